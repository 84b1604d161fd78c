// The canvas sheet: every canvas primitive, text in both fonts, sizes and
// alignments, the mascot composed from her layers at their design placements
// (no rig: every bone at rest), and each of the sixteen layers alone.
// Laid out on 1320 x 860 logical units over the editor's background.
#include <algorithm>
#include <cstdio>

#include "common/render/colour.h"
#include "tools/snapshot/snapshot_frames.h"

namespace snapshot {

namespace {

using sv::Canvas;
using sv::RGB;

constexpr float kMargin = 24.0f;
constexpr float kLabelSize = 11.0f;
constexpr float kLabelGap = 16.0f;  // from a swatch's bottom to its label's baseline
constexpr float kNoClipMin = -1e9f;
constexpr float kNoClipMax = 1e9f;

// The editor's ring knobs sweep +-135 degrees.
constexpr float kKnobStart = -2.35619f;
constexpr float kKnobEnd = 2.35619f;

// The mascot's design frame: feet pivot and the panel's fit of her height.
constexpr float kFeetPivotX = 176.4f;
constexpr float kFeetPivotY = 430.5f;
constexpr float kPanelHeadroom = 14.0f;   // panel height minus her scaled height
constexpr float kPanelFootDrop = 6.0f;    // she stands this far below the panel's bottom edge

struct Panel {
  float x, y, w, h;
};

void label(Canvas& canvas, const char* text, float cx, float baseline) {
  canvas.text(text, cx, baseline, kLabelSize, sv::mauve, sv::alignCentre, false, 0.0f, 1.0f);
}

void heading(Canvas& canvas, const char* text, float x, float baseline) {
  canvas.text(text, x, baseline, 14.0f, sv::lavender, sv::alignLeft, true, 1.0f, 1.0f);
}

RGB pinkToViolet(float t) {
  return RGB{sv::hotPink.r + (sv::violet.r - sv::hotPink.r) * t, sv::hotPink.g + (sv::violet.g - sv::hotPink.g) * t,
             sv::hotPink.b + (sv::violet.b - sv::hotPink.b) * t};
}
RGB plumRamp(float) { return sv::plum; }

void shapesRow(Canvas& canvas, float top) {
  heading(canvas, "Shapes", kMargin, top - 12.0f);
  const float h = 70.0f;
  float x = kMargin;
  const auto next = [&](float w, const char* name) {
    label(canvas, name, x + w / 2.0f, top + h + kLabelGap);
    x += w + 22.0f;
  };
  canvas.rrect(x, top, 90.0f, h, 0.0f, sv::lilac, 1.0f);
  next(90.0f, "rrect r 0");
  canvas.rrect(x, top, 90.0f, h, 16.0f, sv::violet, 1.0f);
  next(90.0f, "rrect r 16");
  canvas.rrect(x, top + 20.0f, 110.0f, 30.0f, 15.0f, sv::pink, 0.6f);
  next(110.0f, "pill, alpha 0.6");
  canvas.rrectGrad(x, top, 110.0f, h, 12.0f, sv::hotPink, sv::violet, 1.0f);
  next(110.0f, "rrectGrad");
  canvas.circle(x + 35.0f, top + 35.0f, 35.0f, sv::lavender, 1.0f);
  next(70.0f, "circle");
  canvas.circleVGrad(x + 35.0f, top + 35.0f, 35.0f, sv::lavender, sv::plum);
  next(70.0f, "circleVGrad");
  canvas.circleShadow(x + 35.0f, top + 35.0f, 29.0f, 4.0f, 10.0f, 0.8f);
  canvas.circleVGrad(x + 35.0f, top + 35.0f, 29.0f, sv::plum, sv::ink);
  next(70.0f, "circleShadow");
}

void arcsRow(Canvas& canvas, float top) {
  heading(canvas, "Arcs and light", kMargin, top - 12.0f);
  const float r = 30.0f;
  float cx = kMargin + 40.0f;
  const float cy = top + 38.0f;
  const auto next = [&](const char* name) {
    label(canvas, name, cx, top + 76.0f + kLabelGap);
    cx += 110.0f;
  };
  // A knob: track, value arc, body.
  canvas.arc(cx, cy, r, 5.0f, kKnobStart, kKnobEnd, plumRamp, 1.0f);
  canvas.arc(cx, cy, r, 5.0f, kKnobStart, 1.0f, pinkToViolet, 1.0f);
  canvas.circleVGrad(cx, cy, r - 9.0f, sv::plum, sv::ink);
  next("knob");
  canvas.arc(cx, cy, r, 12.0f, 1.5f, -1.0f, pinkToViolet, 0.7f);
  next("swapped ends");
  canvas.arc(cx, cy, r, 10.0f, 0.6f, 0.6f, pinkToViolet, 1.0f);
  next("a0 = a1");
  canvas.arc(cx, cy, r, 1.5f, -3.1f, 3.1f, pinkToViolet, 1.0f);
  next("hairline");
  canvas.glow(cx, cy, 40.0f, sv::hotPink, 0.9f, kNoClipMin, kNoClipMin, kNoClipMax, kNoClipMax);
  next("glow");
  // Clipped to its right half: the left edge sits on the centre column.
  canvas.glow(cx, cy, 40.0f, sv::violet, 1.0f, cx, top, cx + 60.0f, top + 70.0f);
  next("glow, clipped");
}

void textRows(Canvas& canvas, float top) {
  heading(canvas, "Text", kMargin, top - 12.0f);
  float y = top + 14.0f;
  char line[96];
  for (const float size : {11.0f, 14.0f, 22.0f}) {
    for (const bool bold : {false, true}) {
      std::snprintf(line, sizeof line, "%s %.0f: Sovrita tunes every voice. 0123456789 AVAWAY",
                    bold ? "Bold" : "Medium", double(size));
      canvas.text(line, kMargin, y, size, sv::white, sv::alignLeft, bold, 0.0f, 1.0f);
      y += size + 8.0f;
    }
  }
  // Alignment against a guide at x = 320; letter spacing and alpha.
  const float guideX = 320.0f;
  canvas.rrect(guideX, y - 4.0f, 1.0f, 76.0f, 0.0f, sv::hotPink, 1.0f);
  y += 14.0f;
  canvas.text("Left aligned", guideX, y, 14.0f, sv::lilac, sv::alignLeft, false, 0.0f, 1.0f);
  y += 20.0f;
  canvas.text("Centred", guideX, y, 14.0f, sv::lilac, sv::alignCentre, true, 0.0f, 1.0f);
  y += 20.0f;
  canvas.text("Right aligned", guideX, y, 14.0f, sv::lilac, sv::alignRight, false, 0.0f, 1.0f);
  canvas.text("SPACED 2", guideX + 120.0f, y - 20.0f, 11.0f, sv::lavender, sv::alignLeft, true, 2.0f, 1.0f);
  canvas.text("alpha 0.5", guideX + 120.0f, y, 14.0f, sv::white, sv::alignLeft, false, 0.0f, 0.5f);
}

// One layer drawn at its design placement inside a panel, the way the rig
// draws it with every bone at rest.
void composedLayer(Canvas& canvas, const Assets& assets, int layerIndex, const Panel& panel) {
  const int count = assets.levelCount[std::size_t(layerIndex)];
  if (count == 0) return;
  const sv::LayerPlacement& place = sv::layerPlacements[std::size_t(layerIndex)];
  const float designH = place.h + (layerIndex == sv::layer::bodyLow ? float(sv::kBodyLowExtraRows) : 0.0f);
  const float unitsPerDesign = (panel.h - kPanelHeadroom) / kFeetPivotY;
  const float baseX = panel.x + panel.w / 2.0f - kFeetPivotX * unitsPerDesign;
  const float baseY = panel.y + panel.h - kFeetPivotY * unitsPerDesign + kPanelFootDrop;
  const float heightUnits = designH * unitsPerDesign;
  const int level0Height = sv::layerLevel(assets.levels, layerIndex, 0).h;
  const int level = sv::chooseLevel(count, level0Height, canvas.scale, heightUnits);
  canvas.image(sv::layerLevel(assets.levels, layerIndex, level), baseX + unitsPerDesign * (place.x + place.w / 2.0f),
               baseY + unitsPerDesign * (place.y + designH / 2.0f), heightUnits, 0.0f, 1.0f, panel.x + 1.0f,
               panel.y + 1.0f, panel.x + panel.w - 1.0f, panel.y + panel.h - 1.0f);
}

void composedMascot(Canvas& canvas, const Assets& assets, const Panel& panel, const char* caption) {
  canvas.rrect(panel.x, panel.y, panel.w, panel.h, 14.0f, sv::plum, 0.45f);
  for (const int layerIndex :
       {sv::layer::tailL, sv::layer::tailR, sv::layer::hairBack, sv::layer::bodyLow, sv::layer::headFront,
        sv::layer::ex_normal}) {
    composedLayer(canvas, assets, layerIndex, panel);
  }
  label(canvas, caption, panel.x + panel.w / 2.0f, panel.y + panel.h + kLabelGap);
}

// Every layer alone, scaled to fit a cell, with its name.
void layerStrip(Canvas& canvas, const Assets& assets, float top) {
  heading(canvas, "Layers", kMargin, top - 12.0f);
  const float cellW = 76.0f;
  const float cellH = 110.0f;
  const float gap = 4.0f;
  for (int layerIndex = 0; layerIndex < sv::kLayerCount; ++layerIndex) {
    const float x = kMargin + float(layerIndex) * (cellW + gap);
    canvas.rrect(x, top, cellW, cellH, 8.0f, sv::plum, 0.45f);
    const sv::LayerPlacement& place = sv::layerPlacements[std::size_t(layerIndex)];
    label(canvas, place.name, x + cellW / 2.0f, top + cellH + kLabelGap);
    const int count = assets.levelCount[std::size_t(layerIndex)];
    if (count == 0) continue;
    const sv::Image& level0 = sv::layerLevel(assets.levels, layerIndex, 0);
    const float inset = 6.0f;
    const float heightUnits =
        std::min(cellH - 2.0f * inset, (cellW - 2.0f * inset) * float(level0.h) / float(level0.w));
    const int level = sv::chooseLevel(count, level0.h, canvas.scale, heightUnits);
    canvas.image(sv::layerLevel(assets.levels, layerIndex, level), x + cellW / 2.0f, top + cellH / 2.0f, heightUnits,
                 0.0f, 1.0f, x, top, x + cellW, top + cellH);
  }
}

}  // namespace

void drawCanvasSheet(Canvas& canvas, const Assets& assets) {
  canvas.rrect(0.0f, 0.0f, kCanvasSheetWidthUnits, kCanvasSheetHeightUnits, 0.0f, sv::bgDeep, 1.0f);
  canvas.text("Canvas sheet", kMargin, 40.0f, 22.0f, sv::white, sv::alignLeft, true, 0.0f, 1.0f);
  shapesRow(canvas, 80.0f);
  arcsRow(canvas, 210.0f);
  textRows(canvas, 350.0f);
  // The editor's mascot panel size, and one at her natural size (1 unit per design unit).
  composedMascot(canvas, assets, Panel{700.0f, 200.0f, 316.0f, 290.0f}, "editor panel 316 x 290");
  composedMascot(canvas, assets, Panel{1030.0f, 180.0f, 270.0f, kFeetPivotY + kPanelHeadroom},
                 "natural size, 1 unit per design unit");
  layerStrip(canvas, assets, 680.0f);
}

}  // namespace snapshot
