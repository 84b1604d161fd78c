// The editor's static background, the composition of a frame and every
// control of the 860 x 720-unit layout: header, selectors, ring knobs,
// buttons, the preset name field and the dropdown lists. The pitch display,
// the stage and the level pulse live in editor_live_draw.cpp.
//
// All positions are layout units (the canvas multiplies by its scale); every
// text is drawn with the bold font.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "plugin/editor/editor.h"
#include "plugin/editor/editor_draw_shapes.h"
#include "plugin/presets/factory_presets.h"
#include "sv_version.h"

namespace sv {

namespace {

using editor_draw::ArcPass;
using editor_draw::PixelBox;
using editor_draw::kEdgeHighlight;
using editor_draw::kSidePanelLineHeight;

// ---- colours beyond the shared palette ----
constexpr RGB kCentrePanelFill = rgbHex(0x12081C);
// Text colour used on gradient-filled pills: the lit toggles, the selected dropdown item and the
// found key.
constexpr RGB kDarkText = rgbHex(0x1A1030);
constexpr RGB kLogoSecondColour = rgbHex(0xFFE6FA);
constexpr RGB kKnobBodyTopActive = rgbHex(0x2E1E3A);
constexpr RGB kKnobBodyTopIdle = rgbHex(0x24182E);
constexpr RGB kKnobBodyBottom = rgbHex(0x07040A);
constexpr RGB kKnobHighlightLine = rgbHex(0xFFE0F6);
constexpr RGB kDeleteConfirm = rgbHex(0xFF5A7A);
constexpr RGB kNameFieldInside = rgbHex(0x120F22);
constexpr RGB kValueEntryInside = rgbHex(0x14081E);
constexpr RGB kDropdownPanel = rgbHex(0x170C21);
constexpr RGB kBlack{0.0f, 0.0f, 0.0f};

// A glow that no clip rectangle limits.
constexpr float kNoClipLow = -1.0e9f;
// Paired with kNoClipLow as the clip rectangle passed to glow(), so the glow is clipped only by
// the canvas.
constexpr float kNoClipHigh = 1.0e9f;

// ---- background ----
struct BackgroundGlow {
  float cx, cy, radius;
  RGB colour;
  float strength;
};
// Soft glows painted over the base colour: centre, radius, colour and strength, in layout units.
constexpr BackgroundGlow kBackgroundGlows[] = {
    {140.0f, 120.0f, 380.0f, rgbHex(0x6A1BB0), 0.45f},
    {740.0f, 160.0f, 360.0f, rgbHex(0xFF2DB4), 0.40f},
    {430.0f, 700.0f, 420.0f, rgbHex(0xC21E8C), 0.30f},
};
// Panels painted into the background under the controls, as x, y, width and height.
constexpr LayoutRect kSidePanels[] = {
    {30.0f, 96.0f, 800.0f, 130.0f},   // top: pitch display
    {30.0f, 544.0f, 800.0f, 156.0f},  // bottom: knob row
    {30.0f, 240.0f, 230.0f, 290.0f},  // left: presets and character
    {600.0f, 240.0f, 230.0f, 290.0f}, // right: stutter and harmony
};
// The centre panel gets an opaque fill, this faint pink tint and a highlight line along its top
// edge.
constexpr float kCentrePanelTintAlpha = 0.06f;
constexpr float kCentrePanelLineX0 = 290.0f;
constexpr float kCentrePanelLineX1 = 570.0f;
// With a radius of half this height, the top line draws as a capsule.
constexpr float kCentrePanelLineHeight = 1.4f;
constexpr float kCentrePanelLineAlpha = 0.5f;

// ---- header ----
constexpr const char* kLogoFirstRun = "Sov";
// The second run of the logo draws just right of the first, in its own colour, with a halo.
constexpr const char* kLogoSecondRun = "rita";
constexpr float kLogoX = 34.0f;
constexpr float kLogoBaseline = 58.0f;
constexpr float kLogoSize = 30.0f;
constexpr float kLogoSpacing = -0.5f;
constexpr float kLogoRunGap = 2.0f;
// The halo is 12 faint copies of the second run, offset 2.2 units in 30-degree steps.
constexpr int kLogoHaloCopies = 12;
constexpr float kLogoHaloOffset = 2.2f;
constexpr float kLogoHaloAlpha = 0.045f;

constexpr const char* kVersionText = SV_VERSION_SHORT;
constexpr float kVersionX = 36.0f;
constexpr float kVersionBaseline = 80.0f;
constexpr float kVersionSize = 9.0f;
constexpr float kVersionSpacing = 1.4f;

// The size control is a small pill whose tint brightens on hover.
constexpr float kSizeControlRadius = 9.0f;
constexpr float kSizeControlAlpha = 0.09f;
constexpr float kSizeControlHoverAlpha = 0.18f;
constexpr float kSizeTextX = 91.0f;
constexpr float kSizeTextBaseline = 80.5f;
constexpr float kSizeTextSize = 7.5f;
constexpr float kSizeTextSpacing = 1.2f;

// "MIDI Notes" in the header: a pill like the size control with a lamp at
// its left and "MIDI <MODE>" beside it; lit (the gradient, as LOW LAT when
// on) while MIDI notes drive the correction. The halo stays inside the
// header's free strip.
constexpr LayoutRect kMidiHalo{kMidiIndicator.x - 2.0f, kMidiIndicator.y - 2.0f, kMidiIndicator.w + 4.0f,
                               kMidiIndicator.h + 4.0f};
// The MIDI pill keeps the size control's radius; its halo is 2 units larger on each side.
constexpr float kMidiRadius = 9.0f;
constexpr float kMidiHaloRadius = 11.0f;
constexpr float kMidiHaloAlpha = 0.15f;
constexpr float kMidiLampDx = 11.0f;  // lamp centre from the pill's left edge
constexpr float kMidiLampRadius = 2.5f;
// A dimmer pink lamp marks a mode that is on while no MIDI note drives the correction yet.
constexpr float kMidiLampArmedAlpha = 0.7f;  // a mode is on, no MIDI note drives yet
constexpr float kMidiTextLeftDx = 18.0f;     // the text is centred right of the lamp
constexpr float kMidiTextBaseline = 80.5f;
constexpr float kMidiTextSize = 7.5f;
constexpr float kMidiTextSpacing = 1.2f;

// LOW LAT shows this halo and a full gradient only while the switch is on.
constexpr LayoutRect kLowLatHalo{247.0f, 35.0f, 110.0f, 36.0f};
constexpr float kLowLatRadius = 15.0f;
constexpr float kLowLatHaloRadius = 18.0f;
constexpr float kLowLatHaloAlpha = 0.15f;
constexpr float kLowLatTextX = 302.0f;
constexpr float kLowLatTextBaseline = 57.5f;
constexpr float kLowLatTextSize = 9.5f;
constexpr float kLowLatTextSpacing = 1.2f;

// Unlit boxes: a dark base under a pink tint that brightens on hover.
// "Learn", in the size control's small-pill style; while listening a bar
// fills it from the left, a key found shows on the full gradient.
constexpr float kLearnRadius = 9.0f;
constexpr float kLearnAlpha = 0.09f;
constexpr float kLearnHoverAlpha = 0.18f;
constexpr float kLearnListeningAlpha = 0.14f;
constexpr float kLearnBarAlpha = 0.75f;
// 18 units: a bar whose corners have radius 9 needs at least its own diameter, so a small progress
// still draws a whole pill.
constexpr float kLearnBarMinWidth = 2.0f * kLearnRadius;  // a rounded bar no narrower than its ends
constexpr float kLearnTextBaseline = 84.0f;
constexpr float kLearnTextSize = 7.5f;
constexpr float kLearnTextSpacing = 1.2f;
constexpr float kLearnResultTextSize = 8.5f;
constexpr float kLearnResultTextSpacing = 0.6f;
// Converts learn progress 0..1 into the percentage shown.
constexpr float kPercent = 100.0f;

// Unlit boxes get a black base at this alpha, then a pink tint that is stronger on hover.
constexpr float kDarkBaseAlpha = 0.35f;
constexpr float kTintAlpha = 0.10f;
constexpr float kTintHoverAlpha = 0.16f;

// ---- selectors ----

constexpr float kSelectorRadius = 17.0f;
// The selector label sits 4 units right of the box and 8 units above it.
constexpr float kSelectorLabelDx = 4.0f;
constexpr float kSelectorLabelDy = -8.0f;
constexpr float kSelectorLabelSize = 8.5f;
constexpr float kSelectorLabelSpacing = 1.8f;
constexpr float kSelectorTextDy = 22.0f;
constexpr float kSelectorTextSize = 12.0f;
// Each arrow's tip sits 15.2 units in from the box edge and its arms sit 20.8 units in, so the
// left arrow points left and the right one points right.
constexpr float kChevronTipInset = 15.2f;
constexpr float kChevronArmInset = 20.8f;
constexpr float kChevronArmRise = 4.8f;
constexpr float kChevronThickness = 2.2f;
constexpr float kChevronHoverThickness = 2.6f;

// ---- ring knobs ----
constexpr float kKnobStartAngle = -2.35619f;  // -135 degrees: the value 0
// 270 degrees from -135: value 0 at -135, 0.5 straight up, 1 at +135.
constexpr float kKnobSweep = 4.71238f;        // 270 degrees
// Value arcs shorter than this are skipped, so a knob at its anchor shows only the track.
constexpr float kKnobMinArc = 0.01f;          // radians; shorter value arcs are not drawn
constexpr float kKnobShadowInset = 6.0f;
constexpr float kKnobShadowDrop = 4.0f;
constexpr float kKnobShadowBlur = 10.0f;
constexpr float kKnobShadowAlpha = 0.8f;
constexpr float kKnobBodyInset = 7.0f;
constexpr float kKnobTrackThickness = 3.5f;
// Each glow pass is 3 units thicker than the next, from 27.5 down to 6.5, under the solid arc.
constexpr int kKnobGlowPasses = 8;
constexpr float kKnobGlowGrowth = 3.0f;  // thickness added per glow pass
constexpr float kKnobGlowAlpha = 0.014f;
constexpr float kKnobGlowActiveAlpha = 0.022f;
constexpr float kKnobHighlightThickness = 1.2f;
constexpr float kKnobHighlightAlpha = 0.45f;
constexpr float kKnobDisabledArcAlpha = 0.35f;
constexpr float kPointerGlowRadius = 14.0f;
constexpr float kPointerGlowStrength = 0.2f;
constexpr float kPointerGlowActiveStrength = 0.3f;
constexpr float kPointerRadiusLarge = 4.5f;
constexpr float kPointerRadiusSmall = 4.0f;
constexpr float kPointerDisabledAlpha = 0.5f;
// A knob with r above 25 gets the larger pointer, value text, label and value-entry box.
constexpr float kLargeKnobMinRadius = 25.0f;  // knobs above this radius count as large
constexpr float kValueTextDy = 4.5f;
constexpr float kValueTextSizeLarge = 12.5f;
constexpr float kValueTextSizeDetune = 11.5f;
constexpr float kValueTextSizeSmall = 11.0f;
// Detune more than 0.05 Hz from its centre lights the value and the label.
constexpr double kDetuneShownAwayHz = 0.05;
constexpr float kKnobLabelDy = 26.0f;
constexpr float kKnobLabelSizeLarge = 9.0f;
constexpr float kKnobLabelSizeSmall = 8.0f;
constexpr float kKnobLabelSpacing = 1.8f;

// Value entry over a knob.
constexpr float kEntryHalfWidthLarge = 28.0f;
constexpr float kEntryHalfWidthSmall = 23.0f;
constexpr float kEntryRimGrow = 1.5f;
constexpr float kEntryRimTop = 11.5f;
constexpr float kEntryRimHeight = 23.0f;
constexpr float kEntryRimRadius = 11.5f;
constexpr float kEntryRimAlpha = 0.9f;
constexpr float kEntryInsideTop = 10.0f;
constexpr float kEntryInsideHeight = 20.0f;
constexpr float kEntryInsideRadius = 10.0f;
constexpr float kEntryTextDy = 4.2f;
constexpr float kEntryTextSize = 11.5f;
constexpr float kEntryCaretGap = 2.5f;
constexpr float kEntryCaretHalfHeight = 6.0f;
constexpr float kEntryCaretThickness = 1.4f;
constexpr float kEntryUnitDy = 21.0f;
constexpr float kEntryUnitSize = 7.5f;
constexpr float kEntryUnitSpacing = 0.8f;

// ---- buttons ----
constexpr float kSmallButtonRadius = 9.0f;
constexpr float kSmallButtonAlpha = 0.12f;
constexpr float kSmallButtonHoverAlpha = 0.22f;
// Save and Delete share this baseline.
constexpr float kSmallButtonTextBaseline = 266.5f;
constexpr float kSmallButtonTextSize = 8.0f;
constexpr float kSaveTextSpacing = 1.4f;
constexpr float kDeleteTextSpacing = 1.2f;
constexpr float kDeleteConfirmAlpha = 0.9f;

// GLITCH shows this halo and the full gradient only while held.
constexpr LayoutRect kGlitchHalo{615.0f, 395.0f, 200.0f, 34.0f};
constexpr float kGlitchRadius = 14.0f;
constexpr float kGlitchHaloRadius = 17.0f;
constexpr float kGlitchHaloAlpha = 0.17f;
constexpr float kGlitchHoverAlpha = 0.18f;
constexpr float kGlitchTextX = 715.0f;
constexpr float kGlitchTextBaseline = 416.5f;
constexpr float kGlitchTextSize = 9.5f;
constexpr float kGlitchTextSpacing = 1.3f;

// ---- preset name field ----
constexpr float kNameLabelX = 52.0f;
// While naming, this label and a pill-shaped text field replace the preset selector.
constexpr float kNameLabelBaseline = 272.0f;
constexpr LayoutRect kNameRim{46.0f, 278.0f, 198.0f, 38.0f};
constexpr float kNameRimRadius = 19.0f;
constexpr float kNameRimAlpha = 0.35f;
constexpr LayoutRect kNameField{48.0f, 280.0f, 194.0f, 34.0f};
constexpr float kNameFieldRadius = 17.0f;
constexpr float kNameFieldAlpha = 0.92f;
constexpr float kNameTextX = 145.0f;
constexpr float kNameTextBaseline = 302.0f;
constexpr float kNameTextSize = 12.0f;
// Text wider than this shows only its end, inside the 194-unit field.
constexpr float kNameMaxShownWidth = 154.0f;
constexpr float kNameCaretGap = 3.0f;
constexpr float kNameCaretTop = 290.0f;
constexpr float kNameCaretBottom = 305.0f;
constexpr float kNameCaretThickness = 1.7f;

// ---- dropdown lists ----
constexpr float kDropdownRadius = 16.0f;
// The dropdown gets a hot-pink rim 2 units outside the panel, an opaque panel, a tint and a top
// highlight line.
constexpr float kDropdownRimGrow = 2.0f;
constexpr float kDropdownRimAlpha = 0.25f;
constexpr float kDropdownPanelAlpha = 0.98f;
constexpr float kDropdownTintAlpha = 0.06f;
constexpr float kDropdownLineInset = 14.0f;
constexpr float kDropdownLineAlpha = 0.55f;
constexpr float kDropdownItemHoverAlpha = 0.17f;
constexpr float kDropdownTextDy = 4.2f;
constexpr float kDropdownTextSpacing = 0.3f;
// The highlight of an item sits this far inside its cell, a pill, so that
// neighbouring cells stay apart.
constexpr float kDropdownItemInset = 2.0f;

// ---- helpers ----

const char* listText(const Editor& editor, std::int32_t id) {
  // listEntry can return null for an index it has no text for; the selector then draws an empty
  // string.
  const char* entry = listEntry(id, editor.listIndex(id));
  return entry != nullptr ? entry : "";
}

void drawText(Canvas& canvas, const char* text, float x, float baseline, float size, RGB colour, int align,
              float spacing, float alpha = 1.0f) {
  // The true argument asks for the bold font, which every text here uses.
  canvas.text(text, x, baseline, size, colour, align, true, spacing, alpha);
}

void gradientBox(Canvas& canvas, const LayoutRect& r, float radius, float alpha) {
  // Lit boxes share one violet-to-pink gradient.
  canvas.rrectGrad(r.x, r.y, r.w, r.h, radius, violet, pink, alpha);
}

void fillBox(Canvas& canvas, const LayoutRect& r, float radius, RGB colour, float alpha) {
  canvas.rrect(r.x, r.y, r.w, r.h, radius, colour, alpha);
}

void panelWithTopLine(Canvas& canvas, const LayoutRect& panel, RGB fill, float fillAlpha, float tintAlpha,
                      float lineX0, float lineX1, float lineHeight, float lineAlpha) {
  // Drawn in order: solid fill, pink tint over it, then the thin highlight along the top edge
  // between lineX0 and lineX1.
  fillBox(canvas, panel, kPanelCornerRadius, fill, fillAlpha);
  fillBox(canvas, panel, kPanelCornerRadius, hotPink, tintAlpha);
  canvas.rrect(lineX0, panel.y, lineX1 - lineX0, lineHeight, lineHeight / 2.0f, kEdgeHighlight, lineAlpha);
}

// Radius strictly above 25 counts as large.
bool isLargeKnob(const KnobDef& def) { return def.r > kLargeKnobMinRadius; }

bool detuneAway(const Editor& editor, const KnobDef& def) {
  if (def.param != kParamDetune) return false;
  // Compares in hertz, not normalised units, so the 0.05 Hz window is the same at any detune
  // range.
  return std::fabs(toPlain(kParamDetune, editor.values[kParamDetune]) - kDetuneCentreHz) > kDetuneShownAwayHz;
}

// Angles run clockwise from straight up: 0 gives -2.356 rad, 0.5 gives 0, 1 gives +2.356.
float knobAngle(double normalized) { return float(normalized) * kKnobSweep + kKnobStartAngle; }

// The knob's value text: the display text, except that Shift and Harmony
// Steps show a bare signed step count.
void knobValueText(const Editor& editor, std::int32_t param, char* out, std::size_t size) {
  const double v = editor.values[std::size_t(param)];
  if (param == kParamShift || param == kParamHarmonySteps) {
    // Plain 3 prints "+3" and -2 prints "-2"; zero gets its own branch because "%+ld" would print
    // "+0".
    const long steps = std::lround(toPlain(param, v));
    if (steps == 0) {
      std::snprintf(out, size, "0");
    } else {
      std::snprintf(out, size, "%+ld", steps);
    }
    return;
  }
  formatParamValue(param, v, out, size);
}

// The preset selector's text: the matching preset's name or "Custom".
std::string presetText(const Editor& editor, std::int32_t preset) {
  // Negative means no preset matches; indices below kFactoryPresetCount are factory presets; the
  // rest index userPresets, and an out-of-range index falls back to "Custom".
  if (preset < 0) return "Custom";
  if (preset < kFactoryPresetCount) return factoryPreset(preset).name;
  const std::size_t user = std::size_t(preset - kFactoryPresetCount);
  return user < editor.userPresets.size() ? editor.userPresets[user].name : std::string("Custom");
}

void drawMidiIndicator(Editor& editor) {
  Canvas& canvas = editor.canvas;
  const std::int32_t mode = editor.midiNotesMode();
  const bool lit = editor.midiDriving();
  const bool hovered = editor.hoverOn(HitKind::MidiNotes);
  RGB textColour = kDarkText;
  RGB lampColour = white;
  float lampAlpha = 1.0f;
  // While MIDI drives, the pill is the full gradient with a white lamp and dark text; otherwise it
  // is tinted, with a plum lamp for Off and a dimmed pink lamp for an armed mode.
  if (lit) {
    gradientBox(canvas, kMidiHalo, kMidiHaloRadius, kMidiHaloAlpha);
    gradientBox(canvas, kMidiIndicator, kMidiRadius, 1.0f);
  } else {
    fillBox(canvas, kMidiIndicator, kMidiRadius, hotPink, hovered ? kSizeControlHoverAlpha : kSizeControlAlpha);
    textColour = hovered ? white : lavender;
    lampColour = mode == 0 ? plum : pink;
    lampAlpha = mode == 0 ? 1.0f : kMidiLampArmedAlpha;
  }
  const float cy = kMidiIndicator.y + kMidiIndicator.h / 2.0f;
  canvas.circle(kMidiIndicator.x + kMidiLampDx, cy, kMidiLampRadius, lampColour, lampAlpha);

  std::string text = "MIDI ";
  // The mode's name is upper-cased one byte at a time; the cast keeps toupper from getting a
  // negative char.
  for (const char* c = kMidiNotesNames[mode]; *c != '\0'; ++c) {
    text.push_back(char(std::toupper(static_cast<unsigned char>(*c))));
  }
  // The text is centred between the lamp's right side (18 units in) and the pill's right edge.
  const float textX = (kMidiIndicator.x + kMidiTextLeftDx + kMidiIndicator.right()) / 2.0f;
  drawText(canvas, text.c_str(), textX, kMidiTextBaseline, kMidiTextSize, textColour, alignCentre, kMidiTextSpacing);
}

}  // namespace

void Editor::capsule(float x0, float y0, float x1, float y1, float thickness, RGB colour, float alpha) {
  // The capsule may draw anywhere on the canvas.
  editor_draw::strokeCapsule(canvas, x0, y0, x1, y1, thickness, colour, alpha, editor_draw::wholeCanvas(canvas));
}

void Editor::drawBackground() {
  Canvas& bg = background;
  // Packs bgDeep into a 0xRRGGBB pixel, each 0..1 channel scaled to 0..255 and rounded: 0.5
  // becomes 128.
  const std::uint32_t deep = (std::uint32_t(std::lround(bgDeep.r * 255.0f)) << 16) |
                             (std::uint32_t(std::lround(bgDeep.g * 255.0f)) << 8) |
                             std::uint32_t(std::lround(bgDeep.b * 255.0f));
  // Fills the whole background, then the glows, side panels and centre panel are painted over it.
  std::fill(bg.pixels.begin(), bg.pixels.end(), deep);
  for (const BackgroundGlow& g : kBackgroundGlows) {
    bg.glow(g.cx, g.cy, g.radius, g.colour, g.strength, kNoClipLow, kNoClipLow, kNoClipHigh, kNoClipHigh);
  }
  for (const LayoutRect& panel : kSidePanels) editor_draw::sidePanel(bg, panel);
  panelWithTopLine(bg, kCentrePanel, kCentrePanelFill, 1.0f, kCentrePanelTintAlpha, kCentrePanelLineX0,
                   kCentrePanelLineX1, kCentrePanelLineHeight, kCentrePanelLineAlpha);
  // Stays valid until setCanvasScale clears it, so later frames only copy it.
  backgroundValid = true;
}

void Editor::draw(bool full) {
  // Hits are rebuilt first so hover lookups during drawing match this frame's layout.
  layoutHits();
  // Drawing is skipped until setCanvasScale has sized both canvases to the same pixel count.
  const bool sized = canvas.width > 0 && canvas.height > 0 &&
                     canvas.pixels.size() == std::size_t(canvas.width) * std::size_t(canvas.height) &&
                     background.pixels.size() == canvas.pixels.size();
  if (!sized) return;
  // A partial draw keeps last frame's pitch display and stage pixels. A dropdown open now or last
  // frame rules it out, because the list covers the display and its pixels would be stale.
  const bool partial = !full && !dropdownOpen() && !dropdownWasOpen && backgroundValid;
  const PixelBox displayBox = editor_draw::updateBox(kPitchDisplayArea, canvas.scale, canvas.width, canvas.height);
  const PixelBox stageBox = editor_draw::updateBox(kStageArea, canvas.scale, canvas.width, canvas.height);
  if (partial) {
    savedPixels.clear();
    // Saved before the background copy overwrites them: display first, then stage. The restore
    // below reads them back in that order.
    editor_draw::saveBox(canvas.pixels, canvas.width, displayBox, savedPixels);
    editor_draw::saveBox(canvas.pixels, canvas.width, stageBox, savedPixels);
  }

  if (!backgroundValid) drawBackground();
  // Every frame starts from a copy of the static background.
  std::copy(background.pixels.begin(), background.pixels.end(), canvas.pixels.begin());

  // Header.
  {
    const float firstWidth = canvas.textWidth(kLogoFirstRun, kLogoSize, true, kLogoSpacing);
    drawText(canvas, kLogoFirstRun, kLogoX, kLogoBaseline, kLogoSize, white, alignLeft, kLogoSpacing);
    const float secondX = kLogoX + firstWidth + kLogoRunGap;
    for (int k = 0; k < kLogoHaloCopies; ++k) {
      // k = 0..11 times pi/6 covers the full circle in 30-degree steps.
      const float angle = float(k) * kPi / 6.0f;
      drawText(canvas, kLogoSecondRun, secondX + kLogoHaloOffset * std::cos(angle),
               kLogoBaseline + kLogoHaloOffset * std::sin(angle), kLogoSize, hotPink, alignLeft, kLogoSpacing,
               kLogoHaloAlpha);
    }
    drawText(canvas, kLogoSecondRun, secondX, kLogoBaseline, kLogoSize, kLogoSecondColour, alignLeft, kLogoSpacing);
    drawText(canvas, kVersionText, kVersionX, kVersionBaseline, kVersionSize, lavender, alignLeft, kVersionSpacing);

    const bool sizeHovered = hoverOn(HitKind::Size);
    fillBox(canvas, kSizeControl, kSizeControlRadius, hotPink,
            sizeHovered ? kSizeControlHoverAlpha : kSizeControlAlpha);
    char sizeText[32];
    // sizeFactor 1.25 prints "SIZE 125%".
    std::snprintf(sizeText, sizeof sizeText, "SIZE %ld%%", std::lround(sizeFactor * 100.0f));
    drawText(canvas, sizeText, kSizeTextX, kSizeTextBaseline, kSizeTextSize, sizeHovered ? white : lavender,
             alignCentre, kSizeTextSpacing);

    drawMidiIndicator(*this);

    const bool lowLatOn = isSwitchOn(values[kParamLowLatency]);
    RGB lowLatText = kDarkText;
    if (lowLatOn) {
      gradientBox(canvas, kLowLatHalo, kLowLatHaloRadius, kLowLatHaloAlpha);
      gradientBox(canvas, kLowLatencyToggle, kLowLatRadius, 1.0f);
    } else {
      const bool hovered = hoverOn(HitKind::Toggle);
      fillBox(canvas, kLowLatencyToggle, kLowLatRadius, kBlack, kDarkBaseAlpha);
      fillBox(canvas, kLowLatencyToggle, kLowLatRadius, hotPink, hovered ? kTintHoverAlpha : kTintAlpha);
      lowLatText = hovered ? white : lavender;
    }
    drawText(canvas, "LOW LAT", kLowLatTextX, kLowLatTextBaseline, kLowLatTextSize, lowLatText, alignCentre,
             kLowLatTextSpacing);

    drawLearnControl();

    for (const SelectorPlace& place : {kKeySelector, kScaleSelector}) {
      selector(place.id, place.x, place.y, place.w, place.label, listText(*this, place.id), false);
    }
  }

  // In a partial draw the pitch display is restored from the saved pixels instead of redrawn.
  if (!partial) drawPitchDisplay(false);

  for (const KnobDef& def : kKnobDefs) ringKnob(def);

  // Presets.
  {
    if (naming) {
      drawText(canvas, "NAME YOUR PRESET", kNameLabelX, kNameLabelBaseline, kSelectorLabelSize, lavender,
               alignLeft, kSelectorLabelSpacing);
      fillBox(canvas, kNameRim, kNameRimRadius, pink, kNameRimAlpha);
      fillBox(canvas, kNameField, kNameFieldRadius, kNameFieldInside, kNameFieldAlpha);
      // A long name shows its end, so the caret stays next to what is typed.
      std::size_t skip = 0;
      float shownWidth = canvas.textWidth(nameText.c_str(), kNameTextSize, true, 0.0f);
      // Drops leading characters until the rest fits within 154 units or nothing is left.
      while (shownWidth > kNameMaxShownWidth && skip < nameText.size()) {
        // Whole characters: a name read from a file may hold multi-byte UTF-8.
        do {
          ++skip;
        } while (skip < nameText.size() && (static_cast<unsigned char>(nameText[skip]) & 0xC0u) == 0x80u);
        shownWidth = canvas.textWidth(nameText.c_str() + skip, kNameTextSize, true, 0.0f);
      }
      drawText(canvas, nameText.c_str() + skip, kNameTextX, kNameTextBaseline, kNameTextSize, white, alignCentre,
               0.0f);
      // The text is centred on kNameTextX, so its right end lies half its shown width to the
      // right; the caret goes 3 units past that.
      const float caretX = kNameTextX + shownWidth / 2.0f + kNameCaretGap;
      capsule(caretX, kNameCaretTop, caretX, kNameCaretBottom, kNameCaretThickness, pink, 1.0f);
    } else {
      const std::int32_t preset = currentPreset();
      const std::string text = presetText(*this, preset);
      // The selector text is pink whenever the values match a preset.
      selector(kPresetSelector.id, kPresetSelector.x, kPresetSelector.y, kPresetSelector.w, kPresetSelector.label,
               text.c_str(), preset >= 0);
    }

    const bool saveHovered = hoverOn(HitKind::Save);
    // While naming, the Save button becomes a gradient "OK".
    if (naming) {
      gradientBox(canvas, kSaveButton, kSmallButtonRadius, 1.0f);
      drawText(canvas, "OK", kSaveButton.x + kSaveButton.w / 2.0f, kSmallButtonTextBaseline, kSmallButtonTextSize,
               kDarkText, alignCentre, kSaveTextSpacing);
    } else {
      fillBox(canvas, kSaveButton, kSmallButtonRadius, hotPink,
              saveHovered ? kSmallButtonHoverAlpha : kSmallButtonAlpha);
      drawText(canvas, "SAVE", kSaveButton.x + kSaveButton.w / 2.0f, kSmallButtonTextBaseline,
               kSmallButtonTextSize, saveHovered ? white : lavender, alignCentre, kSaveTextSpacing);
    }

    // Delete appears only for user presets, and not while naming. While deleteTimer, counted down
    // in update(), is above zero it asks "SURE?".
    if (!naming && currentPreset() >= kFactoryPresetCount) {
      const float textX = kDeleteButton.x + kDeleteButton.w / 2.0f;
      if (deleteTimer > 0.0f) {
        fillBox(canvas, kDeleteButton, kSmallButtonRadius, kDeleteConfirm, kDeleteConfirmAlpha);
        drawText(canvas, "SURE?", textX, kSmallButtonTextBaseline, kSmallButtonTextSize, white, alignCentre,
                 kDeleteTextSpacing);
      } else {
        const bool hovered = hoverOn(HitKind::Delete);
        fillBox(canvas, kDeleteButton, kSmallButtonRadius, hotPink,
                hovered ? kSmallButtonHoverAlpha : kSmallButtonAlpha);
        drawText(canvas, "DELETE", textX, kSmallButtonTextBaseline, kSmallButtonTextSize,
                 hovered ? white : lavender, alignCentre, kDeleteTextSpacing);
      }
    }
  }

  // Character, stutter, glitch.
  {
    // The rate selector is highlighted whenever stutter is on, since the rate only matters then.
    const bool stutterOn = listIndex(kParamStutter) != 0;
    selector(kCharacterSelector.id, kCharacterSelector.x, kCharacterSelector.y, kCharacterSelector.w,
             kCharacterSelector.label, listText(*this, kParamCharacter), listIndex(kParamCharacter) != 0);
    selector(kStutterSelector.id, kStutterSelector.x, kStutterSelector.y, kStutterSelector.w,
             kStutterSelector.label, listText(*this, kParamStutter), stutterOn);
    selector(kRateSelector.id, kRateSelector.x, kRateSelector.y, kRateSelector.w, kRateSelector.label,
             listText(*this, kParamStutterRate), stutterOn);

    const float textX = kGlitchTextX;
    // Held glitch draws on the full gradient with a halo; otherwise it is a tinted box naming the
    // G key.
    if (glitchHeld) {
      gradientBox(canvas, kGlitchHalo, kGlitchHaloRadius, kGlitchHaloAlpha);
      gradientBox(canvas, kGlitchButton, kGlitchRadius, 1.0f);
      drawText(canvas, "GLITCH ON", textX, kGlitchTextBaseline, kGlitchTextSize, kDarkText, alignCentre,
               kGlitchTextSpacing);
    } else {
      const bool hovered = hoverOn(HitKind::Glitch);
      fillBox(canvas, kGlitchButton, kGlitchRadius, kBlack, kDarkBaseAlpha);
      fillBox(canvas, kGlitchButton, kGlitchRadius, hotPink, hovered ? kGlitchHoverAlpha : kTintAlpha);
      drawText(canvas, "GLITCH  (hold G)", textX, kGlitchTextBaseline, kGlitchTextSize, hovered ? white : lavender,
               alignCentre, kGlitchTextSpacing);
    }
  }

  if (!partial) drawStage(false);

  if (partial) {
    // restoreBox returns where the stage's pixels start in savedPixels.
    std::size_t offset = editor_draw::restoreBox(savedPixels, 0, canvas.width, displayBox, canvas.pixels);
    editor_draw::restoreBox(savedPixels, offset, canvas.width, stageBox, canvas.pixels);
  }

  // The finished frame, minus pulse and dropdown, is kept so drawPulse can redraw the pulse alone
  // from it.
  pulseBase = canvas.pixels;
  drawPulse();

  // The dropdown is drawn last, over everything. Recording that it was open makes the next frame a
  // full draw.
  if (dropdownOpen()) drawDropdown();
  dropdownWasOpen = dropdownOpen();
}

void Editor::selector(std::int32_t id, float x, float y, float w, const char* label, const char* text,
                      bool active) {
  drawText(canvas, label, x + kSelectorLabelDx, y + kSelectorLabelDy, kSelectorLabelSize, lavender, alignLeft,
           kSelectorLabelSpacing);
  const bool leftHovered = hoverOn(HitKind::StepDown, id);
  const bool rightHovered = hoverOn(HitKind::StepUp, id);
  // The whole box brightens when either arrow or the box itself is hovered.
  const bool boxHovered = leftHovered || rightHovered || hoverOn(HitKind::SelectorBox, id);
  canvas.rrect(x, y, w, kSelectorHeight, kSelectorRadius, kBlack, kDarkBaseAlpha);
  canvas.rrect(x, y, w, kSelectorHeight, kSelectorRadius, hotPink, boxHovered ? kTintHoverAlpha : kTintAlpha);
  drawText(canvas, text, x + w / 2.0f, y + kSelectorTextDy, kSelectorTextSize, active ? pink : white, alignCentre,
           0.0f);

  const float cy = y + kSelectorHeight / 2.0f;
  // Each arrow is two capsules meeting at the tip, on the box's vertical centre.
  const auto chevron = [&](float armX, float tipX, bool hovered) {
    const float thickness = hovered ? kChevronHoverThickness : kChevronThickness;
    const RGB colour = hovered ? white : kEdgeHighlight;
    capsule(armX, cy - kChevronArmRise, tipX, cy, thickness, colour, 1.0f);
    capsule(tipX, cy, armX, cy + kChevronArmRise, thickness, colour, 1.0f);
  };
  chevron(x + kChevronArmInset, x + kChevronTipInset, leftHovered);
  chevron(x + w - kChevronArmInset, x + w - kChevronTipInset, rightHovered);
}

void Editor::ringKnob(const KnobDef& def) {
  const float x = def.x;
  const float y = def.y;
  const float r = def.r;
  const bool large = isLargeKnob(def);
  const bool disabled = knobDisabled(def);
  const bool active = dragId == def.param || hoverOn(HitKind::Knob, def.param);
  const bool entryOpen = valueEntryId == def.param;
  const bool detuned = detuneAway(*this, def);

  canvas.circleShadow(x, y, r - kKnobShadowInset, kKnobShadowDrop, kKnobShadowBlur, kKnobShadowAlpha);
  canvas.circleVGrad(x, y, r - kKnobBodyInset, active ? kKnobBodyTopActive : kKnobBodyTopIdle, kKnobBodyBottom);
  // The plum track always covers the full sweep from -135 to +135 degrees.
  canvas.arc(x, y, r, kKnobTrackThickness, kKnobStartAngle, -kKnobStartAngle, [](float) { return plum; }, 1.0f);

  const float valueAngle = knobAngle(values[std::size_t(def.param)]);
  // Bipolar knobs anchor at their centre, so a value below centre draws its arc counter-clockwise
  // from the top.
  const float anchorAngle = knobAngle(knobAnchor(def));
  if (std::fabs(valueAngle - anchorAngle) > kKnobMinArc) {
    ArcPass passes[kKnobGlowPasses + 2];
    int count = 0;
    if (disabled) {
      // A disabled knob gets one faint pass at track width, with no glow or highlight.
      passes[count++] = ArcPass{kKnobTrackThickness, kKnobDisabledArcAlpha, true, RGB{}};
    } else {
      const float glowAlpha = active ? kKnobGlowActiveAlpha : kKnobGlowAlpha;
      // Widest glow first: k = 8 gives 3 x 8 + 3.5 = 27.5 units. The solid arc and the thin
      // highlight line follow on top.
      for (int k = kKnobGlowPasses; k >= 1; --k) {
        passes[count++] = ArcPass{kKnobGlowGrowth * float(k) + kKnobTrackThickness, glowAlpha, true, RGB{}};
      }
      passes[count++] = ArcPass{kKnobTrackThickness, 1.0f, true, RGB{}};
      passes[count++] = ArcPass{kKnobHighlightThickness, kKnobHighlightAlpha, false, kKnobHighlightLine};
    }
    editor_draw::arcPasses(canvas, x, y, r, anchorAngle, valueAngle, passes, count);
  }

  // With sin for x and -cos for y, angle 0 puts the pointer at the top of the ring.
  const float pointerX = x + std::sin(valueAngle) * r;
  const float pointerY = y - std::cos(valueAngle) * r;
  const float pointerRadius = large ? kPointerRadiusLarge : kPointerRadiusSmall;
  if (disabled) {
    canvas.circle(pointerX, pointerY, pointerRadius, white, kPointerDisabledAlpha);
  } else {
    canvas.glow(pointerX, pointerY, kPointerGlowRadius, pink,
                active ? kPointerGlowActiveStrength : kPointerGlowStrength, kNoClipLow, kNoClipLow, kNoClipHigh,
                kNoClipHigh);
    canvas.circle(pointerX, pointerY, pointerRadius, white, 1.0f);
  }

  // While a value is being typed, a pill with the text, a caret and the unit replaces the value
  // text.
  if (entryOpen) {
    const float half = large ? kEntryHalfWidthLarge : kEntryHalfWidthSmall;
    canvas.rrect(x - half - kEntryRimGrow, y - kEntryRimTop, 2.0f * half + 2.0f * kEntryRimGrow, kEntryRimHeight,
                 kEntryRimRadius, pink, kEntryRimAlpha);
    canvas.rrect(x - half, y - kEntryInsideTop, 2.0f * half, kEntryInsideHeight, kEntryInsideRadius,
                 kValueEntryInside, 1.0f);
    drawText(canvas, valueEntryText.c_str(), x, y + kEntryTextDy, kEntryTextSize, white, alignCentre, 0.0f);
    const float textWidth = canvas.textWidth(valueEntryText.c_str(), kEntryTextSize, true, 0.0f);
    // The text is centred on x, so the caret sits half the text width right of centre plus 2.5
    // units.
    const float caretX = x + textWidth / 2.0f + kEntryCaretGap;
    capsule(caretX, y - kEntryCaretHalfHeight, caretX, y + kEntryCaretHalfHeight, kEntryCaretThickness, pink, 1.0f);
    const char* unit = paramSpec(def.param).units;
    // A parameter with no units, or empty ones, shows no unit line under the entry.
    if (unit != nullptr && unit[0] != '\0') {
      drawText(canvas, unit, x, y + kEntryUnitDy, kEntryUnitSize, pink, alignCentre, kEntryUnitSpacing);
    }
  } else {
    char text[64];
    knobValueText(*this, def.param, text, sizeof text);
    // Detune's value text is slightly smaller on a large knob.
    float size = large ? (def.param == kParamDetune ? kValueTextSizeDetune : kValueTextSizeLarge)
                       : kValueTextSizeSmall;
    RGB colour = white;
    // Dimmed when disabled; otherwise pink when hovered, dragged or detuned, white otherwise.
    if (disabled) {
      colour = mauve;
    } else if (active || detuned) {
      colour = pink;
    }
    if (detuned) size = large ? kValueTextSizeDetune : kValueTextSizeSmall;
    drawText(canvas, text, x, y + kValueTextDy, size, colour, alignCentre, 0.0f);
  }

  // The label lights for the same reasons as the value text, and also while a value is being
  // typed.
  const bool labelLit = active || entryOpen || detuned;
  drawText(canvas, def.label, x, y + r + kKnobLabelDy, large ? kKnobLabelSizeLarge : kKnobLabelSizeSmall,
           labelLit ? pink : lavender, alignCentre, kKnobLabelSpacing);
}

void Editor::drawDropdown() {
  // Cleared before the early return, so the next partial draw redraws the display that the list
  // covered.
  pitchDisplayShown = false;  // the list lies over the display
  if (!dropdownOpen()) return;
  const bool keys = dropdown == kDropdownKey;
  const DropdownPlace& place = keys ? kKeyList : kScaleList;
  const std::int32_t param = keys ? kParamKey : kParamScale;
  const float x = place.panelX;
  const float w = place.panelW;
  const float h = place.panelH;
  const float y = kDropdownPanelY;
  canvas.rrect(x - kDropdownRimGrow, y - kDropdownRimGrow, w + 2.0f * kDropdownRimGrow, h + 2.0f * kDropdownRimGrow,
               kDropdownRadius, hotPink, kDropdownRimAlpha);
  canvas.rrect(x, y, w, h, kDropdownRadius, kDropdownPanel, kDropdownPanelAlpha);
  canvas.rrect(x, y, w, h, kDropdownRadius, hotPink, kDropdownTintAlpha);
  canvas.rrect(x + kDropdownLineInset, y, w - 2.0f * kDropdownLineInset, kSidePanelLineHeight,
               kSidePanelLineHeight / 2.0f, kEdgeHighlight, kDropdownLineAlpha);

  const int current = listIndex(param);
  const int count = listEntryCount(param);
  for (int i = 0; i < count; ++i) {
    // Items fill rows left to right: with 4 columns, item 6 sits in column 2 of row 1.
    const LayoutRect cell{place.itemX + float(i % place.columns) * place.itemW,
                          place.itemY + float(i / place.columns) * place.itemH, place.itemW, place.itemH};
    // Each highlight pill is inset 2 units inside its cell, and its radius is half its height.
    const LayoutRect pill{cell.x + kDropdownItemInset, cell.y + kDropdownItemInset,
                          cell.w - 2.0f * kDropdownItemInset, cell.h - 2.0f * kDropdownItemInset};
    const float pillRadius = pill.h / 2.0f;
    bool hovered = false;
    // The guard covers hover == -1 and an index past the end of hits.
    if (hover >= 0 && std::size_t(hover) < hits.size()) {
      const HitArea& area = hits[std::size_t(hover)];
      hovered = area.kind == HitKind::DropdownItem && area.id == param && area.value == i;
    }
    RGB textColour = lavender;
    // The current item's gradient wins over the hover tint.
    if (i == current) {
      gradientBox(canvas, pill, pillRadius, 1.0f);
      textColour = kDarkText;
    } else if (hovered) {
      fillBox(canvas, pill, pillRadius, hotPink, kDropdownItemHoverAlpha);
      textColour = white;
    }
    const char* name = listEntry(param, i);
    drawText(canvas, name != nullptr ? name : "", cell.x + cell.w / 2.0f, cell.y + cell.h / 2.0f + kDropdownTextDy,
             place.textSize, textColour, alignCentre, kDropdownTextSpacing);
  }
}

void Editor::drawLearnControl() {
  const LayoutRect& box = kLearnButton;
  const float textX = box.x + box.w / 2.0f;
  const bool hovered = hoverOn(HitKind::Learn);
  if (learn.listening) {
    fillBox(canvas, box, kLearnRadius, hotPink, hovered ? kLearnHoverAlpha : kLearnListeningAlpha);
    if (learn.progress > 0.0f) {
      // At progress 0 no bar is drawn; any positive progress shows at least an 18-unit bar,
      // growing to the full box width at 1.
      const float barWidth = std::max(kLearnBarMinWidth, box.w * learn.progress);
      gradientBox(canvas, {box.x, box.y, barWidth, box.h}, kLearnRadius, kLearnBarAlpha);
    }
    char text[32];
    std::snprintf(text, sizeof text, "LISTENING %ld%%", std::lround(learn.progress * kPercent));
    drawText(canvas, text, textX, kLearnTextBaseline, kLearnTextSize, white, alignCentre, kLearnTextSpacing);
    return;
  }
  // The found key shows only while resultTimer runs and a key has been found.
  if (learn.resultTimer > 0.0f && learn.key >= 0) {
    gradientBox(canvas, box, kLearnRadius, 1.0f);
    // Joins the key and scale names with a space.
    const std::string found = std::string(listEntry(kParamKey, learn.key)) + " " + listEntry(kParamScale, learn.scale);
    drawText(canvas, found.c_str(), textX, kLearnTextBaseline, kLearnResultTextSize, kDarkText, alignCentre,
             kLearnResultTextSpacing);
    return;
  }
  // Idle: a tinted pill with "LEARN KEY", brighter when hovered.
  fillBox(canvas, box, kLearnRadius, hotPink, hovered ? kLearnHoverAlpha : kLearnAlpha);
  drawText(canvas, "LEARN KEY", textX, kLearnTextBaseline, kLearnTextSize, hovered ? white : lavender, alignCentre,
           kLearnTextSpacing);
}

}  // namespace sv
