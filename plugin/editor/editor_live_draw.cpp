// The editor's animated parts, redrawn every frame into their own
// rectangles: the scrolling pitch display, the stage with the mascot (or the
// panel that brings her back from her own window) and the level pulse
// around the knobs.
//
// Positions are layout units; every text uses the bold font.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "plugin/editor/editor.h"
#include "plugin/editor/editor_draw_shapes.h"
#include "plugin/editor/pitch_lanes.h"

namespace sv {

namespace {

using editor_draw::PixelBox;
using editor_draw::kEdgeHighlight;


// ---- pitch display ----
constexpr float kVisibleHalfRange = 4.5f;  // semitones above and below the centre
// The top and bottom y values map the visible window of nine semitones (the centre ±
// kVisibleHalfRange) onto 98 units of height, so one semitone spans about 10.9 units.
constexpr float kDisplayTopY = 112.0f;     // y of the highest visible note
constexpr float kDisplayBottomY = 210.0f;  // y of the lowest visible note
// The lane bounds passed to forEachNoteLane reach two units past the trace span at each end.
constexpr float kGridMinY = 110.0f;
constexpr float kGridMaxY = 212.0f;
constexpr float kGridX0 = 88.0f;
constexpr float kGridX1 = 810.0f;
constexpr float kGridLabelX = 50.0f;
// update() keeps notes and the centre within MIDI's 0..127, but the fields are
// open to their owner: drawing clamps them again so that the grid walk's
// conversions to int and the trace coordinates stay finite and defined.
constexpr float kLowestShownNote = 0.0f;
constexpr float kHighestShownNote = 127.0f;

// With 150 samples there are 149 steps, and 722 / 149 = 4.845638. Sample 0 then sits at kGridX0
// and the newest sample at kGridX1.
constexpr float kTraceStepX = 4.845638f;  // 150 samples across 88 .. 810
// fade(i) runs from 0.3 for the oldest sample to 0.3 + 0.7 = 1.0 for the newest.
constexpr float kFadeFloor = 0.3f;
constexpr float kFadeRange = 0.7f;
constexpr float kCurrentHaloRadius = 7.0f;
constexpr float kCurrentHaloAlpha = 0.25f;
constexpr float kCurrentDotRadius = 4.0f;

constexpr float kIdleTextX = 430.0f;
constexpr float kIdleTextBaseline = 165.0f;
constexpr float kIdleTextSize = 11.0f;
constexpr float kIdleTextSpacing = 0.5f;

// A tuning within 0.05 Hz of a whole number prints without a decimal. For example, 442.03 shows as
// "A4 = 442 Hz" and 441.5 as "A4 = 441.5 Hz".
constexpr double kWholeHzTolerance = 0.05;
constexpr float kA4TextX = 814.0f;
constexpr float kA4TextBaseline = 120.0f;
constexpr float kA4TextSize = 9.0f;
constexpr float kA4TextSpacing = 1.2f;

// ---- stage ----
constexpr LayoutRect kDancerOverlay{273.0f, 241.0f, 314.0f, 288.0f};
constexpr float kDancerOverlayRadius = 17.0f;
constexpr float kDancerOverlayAlpha = 0.92f;
constexpr float kDancerTextX = 430.0f;
constexpr float kDancerLine1Baseline = 351.0f;
constexpr float kDancerLine2Baseline = 369.0f;
constexpr float kDancerTextSize = 10.0f;
constexpr float kDancerTextSpacing = 2.0f;
// The halo is kBringBackButton grown by 3 units on each side (357 against 360, 146 against 140),
// and its radius is 3 units larger.
constexpr LayoutRect kBringBackHalo{357.0f, 386.0f, 146.0f, 40.0f};
constexpr float kBringBackHaloRadius = 20.0f;
constexpr float kBringBackHaloAlpha = 0.14f;
constexpr float kBringBackHaloHoverAlpha = 0.28f;
constexpr float kBringBackRadius = 17.0f;
constexpr float kBringBackBaseline = 410.5f;
constexpr float kBringBackSpacing = 1.7f;
constexpr RGB kDarkText = rgbHex(0x1A1030);

constexpr float kPopOutRadius = 9.0f;
constexpr float kPopOutAlpha = 0.12f;
constexpr float kPopOutHoverAlpha = 0.28f;
constexpr float kPopOutStrokeThickness = 1.6f;
// One straight segment of the pop-out icon, in layout units, drawn as a capsule of
// kPopOutStrokeThickness.
struct Stroke {
  float x0, y0, x1, y1;
};
// A box with an arrow leaving its top-right corner.
constexpr Stroke kPopOutIcon[] = {
    {558.0f, 260.0f, 558.0f, 269.0f}, {558.0f, 269.0f, 567.0f, 269.0f}, {562.0f, 265.0f, 570.0f, 257.0f},
    {565.0f, 257.0f, 570.0f, 257.0f}, {570.0f, 257.0f, 570.0f, 262.0f},
};

// ---- level pulse ----
constexpr LayoutRect kPulseAreas[] = {kPulseAreaKnobRow, kPulseAreaLeft, kPulseAreaRight};
// Glow strength is 0.06 * pulse + 0.015. A knob within 1 / 1.6 = 0.625 of its anchor has that
// strength scaled by 0.35 + 0.65 * distance, so a knob sitting exactly on its anchor glows at 35%.
constexpr double kPulseDistanceGain = 1.6;
constexpr float kPulseStrengthGain = 0.06f;
constexpr float kPulseStrengthFloor = 0.015f;
constexpr float kPulseNearWeight = 0.65f;
constexpr float kPulseNearFloor = 0.35f;
constexpr float kPulseMinStrength = 0.002f;
constexpr float kPulseInnerInset = 2.0f;
// For the shown radii the cap never binds. Radius 29 gives min(55, 60.9) = 55, and radius 24 gives
// min(44, 50.4) = 44.
constexpr float kPulseReachLarge = 26.0f;
constexpr float kPulseReachSmall = 20.0f;
constexpr float kPulseMaxReachFactor = 2.1f;  // outer radius at most this times the knob radius
constexpr float kLargeKnobMinRadius = 25.0f;
// The thin ring lies 12 units inside the knob edge: radius 17 for large knobs and 12 for small
// ones. Its alpha is 0.14 * pulse + 0.05.
constexpr float kPulseRingInset = 12.0f;
constexpr float kPulseRingThickness = 1.0f;
constexpr float kPulseRingAlphaGain = 0.14f;
constexpr float kPulseRingAlphaFloor = 0.05f;

// The pixel count is checked against width * height, and background must match in size and width,
// which forces the heights equal too. Later code can then index both buffers with one row start.
bool buffersMatch(const Canvas& canvas, const Canvas& background) {
  return canvas.width > 0 && canvas.height > 0 &&
         canvas.pixels.size() == std::size_t(canvas.width) * std::size_t(canvas.height) &&
         background.pixels.size() == canvas.pixels.size() && background.width == canvas.width;
}

// Signed distance to the centre panel's rounded rectangle, device pixels.
float panelDistance(float px, float py, float scale) {
  const float centreX = (kCentrePanel.x + kCentrePanel.w / 2.0f) * scale;
  const float centreY = (kCentrePanel.y + kCentrePanel.h / 2.0f) * scale;
  const float radius = kPanelCornerRadius * scale;
  const float qx = std::fabs(px - centreX) - ((kCentrePanel.w / 2.0f) * scale - radius);
  const float qy = std::fabs(py - centreY) - ((kCentrePanel.h / 2.0f) * scale - radius);
  const float ox = std::max(qx, 0.0f);
  const float oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

// Blends the channels at bits 16, 8 and 0 from main towards back by t, rounding to nearest. For
// example, 200 towards 100 at t = 0.25 gives 175.5, which truncates to 175.
std::uint32_t mixWords(std::uint32_t main, std::uint32_t back, float t) {
  std::uint32_t out = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const float m = float((main >> shift) & 0xFFu);
    const float b = float((back >> shift) & 0xFFu);
    out |= std::uint32_t(std::int32_t(m + (b - m) * t + 0.5f)) << shift;
  }
  return out;
}

// Brings back the background outside the centre panel's rounded corners
// (the mascot's stage fills the square panel) and blends the last pixel
// inside the edge towards it.
void trimPanelCorners(Canvas& canvas, const Canvas& background) {
  const float s = canvas.scale;
  // Each corner is a square box starting one pixel outside the panel. At scale 1, side is 20 and
  // the boxes span x 271..290 and 569..588, and y 239..258 and 511..530.
  const int side = int(std::ceil(kPanelCornerRadius * s)) + 2;
  const int left = int(std::floor(kCentrePanel.x * s)) - 1;
  const int top = int(std::floor(kCentrePanel.y * s)) - 1;
  const int right = int(std::ceil(kCentrePanel.right() * s)) + 1 - side;
  const int bottom = int(std::ceil(kCentrePanel.bottom() * s)) + 1 - side;
  const int cornersX[] = {left, right};
  const int cornersY[] = {top, bottom};
  for (int cornerY : cornersY) {
    for (int cornerX : cornersX) {
      // Clamping to the canvas skips the parts of a box that fall outside the buffer.
      const int x0 = std::max(cornerX, 0);
      const int y0 = std::max(cornerY, 0);
      const int x1 = std::min(cornerX + side, canvas.width);
      const int y1 = std::min(cornerY + side, canvas.height);
      for (int j = y0; j < y1; ++j) {
        const std::size_t rowStart = std::size_t(j) * std::size_t(canvas.width);
        for (int i = x0; i < x1; ++i) {
          const float d = panelDistance(float(i) + 0.5f, float(j) + 0.5f, s);
          // Pixels more than one pixel inside the edge keep what was drawn. Outside pixels take
          // the background. Pixels in between blend by d + 1, so d = -0.5 mixes halfway.
          if (d < -1.0f) continue;
          std::uint32_t& pixel = canvas.pixels[rowStart + std::size_t(i)];
          const std::uint32_t back = background.pixels[rowStart + std::size_t(i)];
          pixel = d >= 0.0f ? back : mixWords(pixel, back, d + 1.0f);
        }
      }
    }
  }
}

}  // namespace

// Bitwise comparison also treats a repeated NaN as unchanged, where float == would call it
// different on every frame. It also tells +0 from -0.
bool Editor::PitchDisplayInputs::operator==(const PitchDisplayInputs& other) const {
  // Bitwise float comparison on purpose: any change at all is drawn.
  return std::memcmp(&displayCentre, &other.displayCentre, sizeof displayCentre) == 0 && key == other.key &&
         scale == other.scale && midiTargetMask == other.midiTargetMask && pitchSeen == other.pitchSeen &&
         std::memcmp(&detune, &other.detune, sizeof detune) == 0 &&
         std::memcmp(&canvasScale, &other.canvasScale, sizeof canvasScale) == 0 &&
         std::memcmp(input.data(), other.input.data(), sizeof input) == 0 &&
         std::memcmp(output.data(), other.output.data(), sizeof output) == 0;
}

// Gathers every input drawPitchDisplay reads, so that comparing with shownPitchInputs tells
// whether a redraw would change anything. The ring buffers are unrolled in the same order as the
// draw's slot lambda, starting at historyIndex.
Editor::PitchDisplayInputs Editor::pitchDisplayInputs() const {
  PitchDisplayInputs in;
  in.displayCentre = analysis.displayCentre;
  in.key = listIndex(kParamKey);
  in.scale = listIndex(kParamScale);
  in.midiTargetMask = midiTargetMask;
  in.pitchSeen = analysis.pitchSeen;
  in.detune = values[kParamDetune];
  in.canvasScale = canvas.scale;
  for (int i = 0; i < kHistoryLength; ++i) {
    const std::size_t slot = std::size_t((analysis.historyIndex + i) % kHistoryLength);
    in.input[std::size_t(i)] = analysis.inputHistory[slot];
    in.output[std::size_t(i)] = analysis.outputHistory[slot];
  }
  return in;
}

// shownPitchInputs is recorded before drawing. With restore, the display area is first copied back
// from background; without it, this frame's strokes land on the previous frame's. Drawing order
// is: grid, input trace, output trace, current dot, idle text, A4 label.
void Editor::drawPitchDisplay(bool restore) {
  if (!buffersMatch(canvas, background)) return;
  shownPitchInputs = pitchDisplayInputs();
  pitchDisplayShown = true;
  const PixelBox area =
      editor_draw::coveringBox(kPitchDisplayArea, canvas.scale, canvas.width, canvas.height);
  if (restore) editor_draw::copyBox(background.pixels.data(), canvas.pixels.data(), canvas.width, area);

  // A NaN centre fails the > test and becomes note 0. For example, a centre of 60 gives lo 55.5
  // and hi 64.5, and yOf(60) = 210 - 0.5 * 98 = 161.
  const float centre = analysis.displayCentre > kLowestShownNote ? std::min(analysis.displayCentre, kHighestShownNote) : kLowestShownNote;
  const float lo = centre - kVisibleHalfRange;
  const float hi = centre + kVisibleHalfRange;
  const float displaySpan = kDisplayBottomY - kDisplayTopY;
  const auto yOf = [&](float note) { return kDisplayBottomY - (note - lo) / (hi - lo) * displaySpan; };

  // Grid: the notes the voice is pulled to, labelled where there is room
  // (the tonic always): those MIDI notes target while they drive the
  // correction, else the scale's.
  const pitch_lanes::LaneSet lanes = midiDriving()
                                         ? pitch_lanes::LaneSet::ofMidiTargets(midiTargetMask)
                                         : pitch_lanes::LaneSet::ofScale(listIndex(kParamKey), listIndex(kParamScale));
  pitch_lanes::forEachNoteLane(lanes, lo, hi, kGridMinY, kGridMaxY, yOf,
                               [&](const pitch_lanes::NoteLane& lane) {
                                 pitch_lanes::drawNoteLane(canvas, lane, kGridX0, kGridX1, kGridLabelX);
                               });

  // Traces, oldest sample first; older samples fade.
  const auto slot = [&](int i) { return std::size_t((analysis.historyIndex + i) % kHistoryLength); };
  // A history sample as a note to draw: -1 for no pitch (NaN included).
  const auto noteOf = [](float note) { return note >= 0.0f ? std::min(note, kHighestShownNote) : -1.0f; };
  const auto xOf = [](int i) { return kGridX0 + float(i) * kTraceStepX; };
  const float newest = float(kHistoryLength - 1);
  const auto fade = [&](int i) { return kFadeFloor + kFadeRange * float(i) / newest; };
  for (int i = 1; i < kHistoryLength; ++i) {
    const float before = noteOf(analysis.inputHistory[slot(i - 1)]);
    const float now = noteOf(analysis.inputHistory[slot(i)]);
    // A jump between neighbouring samples that is not below kInputJumpLimit breaks the input line
    // instead of drawing a near-vertical stroke.
    if (before < 0.0f || now < 0.0f || !(std::fabs(now - before) < pitch_lanes::kInputJumpLimit)) continue;
    // The input may lie far from the display's centre: the stroke is kept
    // inside the display area, which the next frame restores.
    pitch_lanes::drawInputStep(canvas, xOf(i - 1), yOf(before), xOf(i), yOf(now), fade(i), area);
  }
  // Unlike the input trace, which is only clipped to the area, output samples are pinned to the
  // top or bottom row of the display.
  const auto clampedY = [&](float note) { return std::clamp(yOf(note), kDisplayTopY, kDisplayBottomY); };
  for (int i = 1; i < kHistoryLength; ++i) {
    const float before = noteOf(analysis.outputHistory[slot(i - 1)]);
    const float now = noteOf(analysis.outputHistory[slot(i)]);
    if (before < 0.0f || now < 0.0f) continue;
    // float(i) / newest gives the step's position along the history, from 0 to 1, alongside its
    // fade.
    pitch_lanes::drawOutputStep(canvas, xOf(i - 1), clampedY(before), xOf(i), clampedY(now), float(i) / newest,
                                fade(i), area);
  }
  // The dot marks the newest output sample at the right end of the trace, pinned vertically like
  // the output trace.
  const float current = noteOf(analysis.outputHistory[slot(kHistoryLength - 1)]);
  if (current >= 0.0f) {
    const float x = xOf(kHistoryLength - 1);
    const float y = clampedY(current);
    canvas.circle(x, y, kCurrentHaloRadius, pink, kCurrentHaloAlpha);
    canvas.circle(x, y, kCurrentDotRadius, white, 1.0f);
  }

  if (!analysis.pitchSeen) {
    canvas.text("sing something...", kIdleTextX, kIdleTextBaseline, kIdleTextSize, lavender, alignCentre, true,
                kIdleTextSpacing, 1.0f);
  }

  const double a4Hz = toPlain(kParamDetune, values[kParamDetune]);
  // The A4 label appears only when the plain Detune value lies more than kDetuneShownAwayHz from
  // concert pitch.
  if (std::fabs(a4Hz - pitch_lanes::kConcertPitchHz) > pitch_lanes::kDetuneShownAwayHz) {
    char text[32];
    if (std::fabs(a4Hz - std::round(a4Hz)) < kWholeHzTolerance) {
      std::snprintf(text, sizeof text, "A4 = %.0f Hz", a4Hz);
    } else {
      std::snprintf(text, sizeof text, "A4 = %.1f Hz", a4Hz);
    }
    canvas.text(text, kA4TextX, kA4TextBaseline, kA4TextSize, pink, alignRight, true, kA4TextSpacing, 1.0f);
  }
}

// trimPanelCorners runs whether or not the area was restored, after the mascot and before the
// buttons. The pop-out button (550..578 by 250..276) reaches into the top-right corner box
// (569..588 by 239..258 at scale 1), so drawing it afterwards keeps the button whole.
void Editor::drawStage(bool restore) {
  if (!buffersMatch(canvas, background)) return;
  if (restore) {
    const PixelBox area = editor_draw::coveringBox(kStageArea, canvas.scale, canvas.width, canvas.height);
    editor_draw::copyBox(background.pixels.data(), canvas.pixels.data(), canvas.width, area);
  }
  if (!dancerOut) analysis.rig.draw(canvas);
  trimPanelCorners(canvas, background);

  // One hover kind serves both the pop-out button and BRING BACK; only one of them is drawn,
  // chosen by dancerOut.
  const bool dancerHovered = hoverOn(HitKind::Dancer);
  if (dancerOut) {
    canvas.rrect(kDancerOverlay.x, kDancerOverlay.y, kDancerOverlay.w, kDancerOverlay.h, kDancerOverlayRadius,
                 bgDeep, kDancerOverlayAlpha);
    canvas.text("DANCER IS IN", kDancerTextX, kDancerLine1Baseline, kDancerTextSize, lavender, alignCentre, true,
                kDancerTextSpacing, 1.0f);
    canvas.text("HER OWN WINDOW", kDancerTextX, kDancerLine2Baseline, kDancerTextSize, lavender, alignCentre, true,
                kDancerTextSpacing, 1.0f);
    canvas.rrectGrad(kBringBackHalo.x, kBringBackHalo.y, kBringBackHalo.w, kBringBackHalo.h, kBringBackHaloRadius,
                     violet, pink, dancerHovered ? kBringBackHaloHoverAlpha : kBringBackHaloAlpha);
    canvas.rrectGrad(kBringBackButton.x, kBringBackButton.y, kBringBackButton.w, kBringBackButton.h,
                     kBringBackRadius, violet, pink, 1.0f);
    canvas.text("BRING BACK", kDancerTextX, kBringBackBaseline, kDancerTextSize, kDarkText, alignCentre, true,
                kBringBackSpacing, 1.0f);
  } else {
    canvas.rrect(kPopOutButton.x, kPopOutButton.y, kPopOutButton.w, kPopOutButton.h, kPopOutRadius, hotPink,
                 dancerHovered ? kPopOutHoverAlpha : kPopOutAlpha);
    const RGB strokeColour = dancerHovered ? white : kEdgeHighlight;
    for (const Stroke& stroke : kPopOutIcon) {
      capsule(stroke.x0, stroke.y0, stroke.x1, stroke.y1, kPopOutStrokeThickness, strokeColour, 1.0f);
    }
  }
}

// The three areas are restored from pulseBase, not background, and all of them are restored before
// any glow is drawn. Restoring one area after another knob's glow would otherwise erase part of
// that glow. pulseDrawn keeps the level this frame used.
void Editor::drawPulse() {
  if (canvas.width <= 0 || canvas.height <= 0 ||
      pulseBase.size() != std::size_t(canvas.width) * std::size_t(canvas.height) ||
      canvas.pixels.size() != pulseBase.size()) {
    return;
  }
  pulseDrawn = analysis.pulse;
  PixelBox areas[std::size(kPulseAreas)];
  for (std::size_t k = 0; k < std::size(kPulseAreas); ++k) {
    areas[k] = editor_draw::coveringBox(kPulseAreas[k], canvas.scale, canvas.width, canvas.height);
    editor_draw::copyBox(pulseBase.data(), canvas.pixels.data(), canvas.width, areas[k]);
  }

  for (const KnobDef& def : kKnobDefs) {
    if (knobDisabled(def)) continue;
    // distance is the absolute gap between the knob's value and its anchor, times 1.6. For
    // example, a gap of 0.25 gives 0.4, which scales the strength by 0.35 + 0.26 = 0.61.
    const double distance = std::fabs(values[std::size_t(def.param)] - knobAnchor(def)) * kPulseDistanceGain;
    float strength = kPulseStrengthGain * analysis.pulse + kPulseStrengthFloor;
    if (distance < 1.0) strength *= kPulseNearWeight * float(distance) + kPulseNearFloor;
    if (strength > kPulseMinStrength) {
      const float inner = def.r - kPulseInnerInset;
      // Radius 29 counts as large and 24 as small. The glow band runs from 2 units inside the knob
      // edge out to outer.
      const float reach = def.r > kLargeKnobMinRadius ? kPulseReachLarge : kPulseReachSmall;
      const float outer = std::min(def.r + reach, kPulseMaxReachFactor * def.r);
      // Kept inside the area the next pulse restores; beyond its edge the
      // glow is far too faint to change a pixel anyway.
      PixelBox clip = editor_draw::wholeCanvas(canvas);
      // The clip is the restored area that holds the knob's centre; if areas overlap, the last
      // match wins. A knob outside every area is clipped only to the canvas.
      for (std::size_t k = 0; k < std::size(kPulseAreas); ++k) {
        const LayoutRect& a = kPulseAreas[k];
        if (a.x <= def.x && def.x < a.right() && a.y <= def.y && def.y < a.bottom()) clip = areas[k];
      }
      editor_draw::ringGlow(canvas, def.x, def.y, inner, outer, pink, strength, clip);
    }
    // The thin ring is a full circle from -π to π. It is drawn for every enabled knob, even when
    // the glow fell below kPulseMinStrength.
    const editor_draw::ArcPass ring{kPulseRingThickness, kPulseRingAlphaGain * analysis.pulse + kPulseRingAlphaFloor, false,
                                    hotPink};
    editor_draw::arcPasses(canvas, def.x, def.y, def.r - kPulseRingInset, -kPi, kPi, &ring, 1);
  }
}

}  // namespace sv
