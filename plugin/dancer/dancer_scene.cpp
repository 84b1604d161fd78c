#include "plugin/dancer/dancer_scene.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/render/embedded_fonts.h"
#include "plugin/dancer/two_run_logo.h"
#include "plugin/editor/voice_analysis.h"
#include "plugin/editor/editor_draw_shapes.h"
#include "plugin/editor/param_source.h"
#include "plugin/editor/pitch_lanes.h"
#include "plugin/shell/host_params.h"
#include "plugin/shell/params.h"

namespace sv {

namespace {

// A client area this small or smaller (device pixels) is not drawn: the
// window is minimised or being created.
constexpr int kSmallestDrawnPx = 15;
constexpr float kMaxFrameSec = 0.1f;

// ---- backdrop ----
constexpr std::uint32_t kBackdropWord = 0x12081Cu;  // (18, 8, 28)
// A glow that no clip rectangle limits.
constexpr float kNoClipLow = -1.0e9f;
constexpr float kNoClipHigh = 1.0e9f;
struct StageGlow {
  float xShare;  // of the logical width
  float y;
  float radius;
  RGB colour;
  float strength;
};
constexpr StageGlow kStageGlows[] = {
    {0.15f, 29.0f, 232.0f, rgbHex(0x6A1BB0), 0.35f},
    {0.9f, 58.0f, 203.0f, rgbHex(0xFF2DB4), 0.22f},
};

constexpr LogoStyle kLogo{
    12.0f,              // x
    26.0f,              // baseline
    15.0f,              // size
    -0.3f,              // spacing
    0.92f,              // first run alpha
    1.0f,               // gap between the runs
    1.4f,               // glow copies' distance
    0.05f,              // glow copies' alpha
    -0.3f,              // glow copies' spacing
    rgbHex(0xFFE6FA),  // second run
};

// ---- hairline frame: 1.2 device pixels per unit of dpi ----
constexpr float kFrameLinePx = 1.2f;
constexpr float kFrameTopAlpha = 0.35f;
constexpr float kFrameSideAlpha = 0.25f;  // bottom, left and right

// ---- window controls ----
constexpr float kHoverRate = 10.0f;      // share of the gap per second
constexpr float kControlsShownAbove = 0.02f;
constexpr RGB kControlLine = rgbHex(0xFF8AE6);
constexpr RGB kPinnedIcon = rgbHex(0x1A1030);

// Resize grip: three strokes across the bottom-right corner, in device
// pixels per unit of dpi.
constexpr int kGripStrokes = 3;
constexpr float kGripLengthPx = 22.0f;
constexpr float kGripLengthShare = 0.8f;
constexpr float kGripInsetPx = 5.0f;
constexpr float kGripThicknessPx = 1.5f;
constexpr float kGripFade = 0.8f;  // alpha factor per stroke

constexpr float kButtonSidePx = 26.0f;  // disc diameter per unit of dpi
constexpr float kIconStrokePx = 1.6f * 1.1f;
constexpr float kIconSpan = 0.2f;  // icon half size t, share of the diameter
constexpr float kButtonBaseAlpha = 0.75f;
constexpr float kButtonTintAlpha = 0.18f;
constexpr float kButtonTintHoverAlpha = 0.35f;
constexpr float kPinnedMinAlpha = 0.45f;
// The pin icon, in units of t from the button's centre.
constexpr float kPinHeadDy = -0.45f;
constexpr float kPinHeadRadius = 0.62f;
constexpr float kPinNeedleTop = -0.2f;
constexpr float kPinNeedleBottom = 1.25f;
constexpr float kPinBarDy = 0.15f;
constexpr float kPinBarHalf = 0.9f;

void stroke(Canvas& canvas, float x0, float y0, float x1, float y1, float thickness, RGB colour, float alpha) {
  editor_draw::strokeCapsule(canvas, x0, y0, x1, y1, thickness, colour, alpha, editor_draw::wholeCanvas(canvas));
}

// A button's disc in logical units.
struct Disc {
  float left, top, diameter;
  float cx() const { return left + diameter / 2.0f; }
  float cy() const { return top + diameter / 2.0f; }
};

Disc discOf(const ButtonSquare& square, float dpi, float scale) {
  return Disc{square.left / scale, float(square.top) / scale, kButtonSidePx * dpi / scale};
}

void fillDisc(Canvas& canvas, const Disc& d, RGB colour, float alpha) {
  canvas.rrect(d.left, d.top, d.diameter, d.diameter, d.diameter / 2.0f, colour, alpha);
}

// The dark base and the pink tint of an unlit button.
void unlitDisc(Canvas& canvas, const Disc& d, float hover, bool overIt) {
  fillDisc(canvas, d, bgDeep, kButtonBaseAlpha * hover);
  fillDisc(canvas, d, hotPink, (overIt ? kButtonTintHoverAlpha : kButtonTintAlpha) * hover);
}

}  // namespace

DancerScene::DancerScene() { loadFonts(canvas_, fonts::poppinsMedium(), fonts::poppinsBold()); }

DancerScene::DancerScene(std::unique_ptr<VoiceAnalysis> analysis) : DancerScene() {
  analysis_ = std::move(analysis);
}

DancerScene::~DancerScene() = default;

VoiceAnalysis& DancerScene::analysis() {
  if (!analysis_) analysis_ = std::make_unique<VoiceAnalysis>();
  return *analysis_;
}

bool DancerScene::render(const ParamSource& source, const DancerFrameInput& input) {
  if (input.clientWidth <= kSmallestDrawnPx || input.clientHeight <= kSmallestDrawnPx) return false;
  const float dtSec = std::min(input.dtSec, kMaxFrameSec);

  const float scale = float(input.clientHeight) / kDancerStageUnits;
  const float widthUnits = float(input.clientWidth) / scale;
  if (canvas_.width != input.clientWidth || canvas_.height != input.clientHeight) {
    canvas_.setSize(input.clientWidth, input.clientHeight, scale);
  }

  VoiceAnalysis& live = analysis();
  live.rig.rect = PanelRect{0.0f, 0.0f, widthUnits, kDancerStageUnits};
  const Meters meters = readMeters(source);
  // She judges the voice against what it is corrected to: the notes MIDI
  // targets while they drive the correction, else the key and scale.
  const unsigned midiTargets = decodeMidiTargets(source.paramValue(kParamMidiTargets));
  const unsigned targets =
      midiTargets != 0 ? pitch_lanes::LaneSet::ofMidiTargets(midiTargets).classes
                       : pitch_lanes::LaneSet::ofScale(steppedValue(kParamKey, source.paramValue(kParamKey)),
                                                       steppedValue(kParamScale, source.paramValue(kParamScale)))
                             .classes;
  live.update(meters, dtSec, targets);

  drawBackdrop(widthUnits);
  live.rig.draw(canvas_);
  drawTwoRunLogo(canvas_, kLogo);
  drawFrameLines(widthUnits, input.dpi);

  approach(hover_, input.cursorInside ? 1.0f : 0.0f, kHoverRate, dtSec);
  drawGrip(widthUnits, input.dpi);
  drawButtons(input);
  return true;
}

void DancerScene::drawBackdrop(float widthUnits) {
  // The backdrop depends on the window size only: drawn once per size and
  // copied in every other frame (the two large glows are most of its cost).
  if (backdropWidth_ == canvas_.width && backdropHeight_ == canvas_.height &&
      backdrop_.size() == canvas_.pixels.size()) {
    std::copy(backdrop_.begin(), backdrop_.end(), canvas_.pixels.begin());
    return;
  }
  std::fill(canvas_.pixels.begin(), canvas_.pixels.end(), kBackdropWord);
  for (const StageGlow& g : kStageGlows) {
    canvas_.glow(g.xShare * widthUnits, g.y, g.radius, g.colour, g.strength, kNoClipLow, kNoClipLow, kNoClipHigh,
                 kNoClipHigh);
  }
  backdrop_ = canvas_.pixels;
  backdropWidth_ = canvas_.width;
  backdropHeight_ = canvas_.height;
}

void DancerScene::drawFrameLines(float widthUnits, float dpi) {
  const float e = kFrameLinePx * dpi / canvas_.scale;
  const float h = kDancerStageUnits;
  canvas_.rrect(0.0f, 0.0f, widthUnits, e, 0.0f, hotPink, kFrameTopAlpha);
  canvas_.rrect(0.0f, h - e, widthUnits, e, 0.0f, hotPink, kFrameSideAlpha);
  canvas_.rrect(0.0f, 0.0f, e, h, 0.0f, hotPink, kFrameSideAlpha);
  canvas_.rrect(widthUnits - e, 0.0f, e, h, 0.0f, hotPink, kFrameSideAlpha);
}

void DancerScene::drawGrip(float widthUnits, float dpi) {
  if (!(hover_ > kControlsShownAbove)) return;
  const float unitsPerPx = dpi / canvas_.scale;
  const float inset = kGripInsetPx * unitsPerPx;
  const float corner = kDancerStageUnits - inset;
  const float right = widthUnits - inset;
  float alpha = hover_;
  for (int j = 1; j <= kGripStrokes; ++j) {
    const float length = kGripLengthPx * unitsPerPx * float(j) / float(kGripStrokes) * kGripLengthShare;
    alpha *= kGripFade;
    stroke(canvas_, right - length, corner, right, corner - length, kGripThicknessPx * unitsPerPx, kControlLine,
           alpha);
  }
}

void DancerScene::drawButtons(const DancerFrameInput& input) {
  const float s = canvas_.scale;
  const float dpi = input.dpi;
  const DancerButton over = input.cursorInside
                                ? dancerButtonAt(input.cursorX, input.cursorY, input.clientWidth, dpi)
                                : DancerButton::None;
  const float thickness = kIconStrokePx * dpi / s;
  const bool shown = hover_ > kControlsShownAbove;

  if (shown) {
    const Disc d = discOf(dancerCloseSquare(input.clientWidth, dpi), dpi, s);
    const bool overIt = over == DancerButton::Close;
    unlitDisc(canvas_, d, hover_, overIt);
    const float t = kIconSpan * d.diameter;
    const RGB line = overIt ? white : kControlLine;
    stroke(canvas_, d.cx() - t, d.cy() - t, d.cx() + t, d.cy() + t, thickness, line, hover_);
    stroke(canvas_, d.cx() - t, d.cy() + t, d.cx() + t, d.cy() - t, thickness, line, hover_);
  }

  if (shown || input.pinned) {
    const Disc d = discOf(dancerPinSquare(input.clientWidth, dpi), dpi, s);
    const bool overIt = over == DancerButton::Pin;
    const float a = input.pinned ? std::max(kPinnedMinAlpha, hover_) : hover_;
    RGB icon = kPinnedIcon;
    if (input.pinned) {
      canvas_.rrectGrad(d.left, d.top, d.diameter, d.diameter, d.diameter / 2.0f, violet, pink, a);
    } else {
      unlitDisc(canvas_, d, hover_, overIt);
      icon = overIt ? white : kControlLine;
    }
    const float t = kIconSpan * d.diameter;
    const float cx = d.cx();
    const float cy = d.cy();
    canvas_.circle(cx, cy + kPinHeadDy * t, kPinHeadRadius * t, icon, a);
    stroke(canvas_, cx, cy + kPinNeedleTop * t, cx, cy + kPinNeedleBottom * t, thickness, icon, a);
    stroke(canvas_, cx - kPinBarHalf * t, cy + kPinBarDy * t, cx + kPinBarHalf * t, cy + kPinBarDy * t, thickness,
           icon, a);
  }
}

}  // namespace sv
