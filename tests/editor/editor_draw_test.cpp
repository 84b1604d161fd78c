// The editor's drawing shortcuts against plain evaluations kept here (the
// knob's value-arc passes, the pulse ring glow, the clipped capsule), and the
// frame composition rules: a partial draw keeps the animated rectangles, a
// resize repaints the background, the stage's corners are trimmed to the
// rounded panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "editor/editor_pixel_helpers.h"
#include "plugin/editor/editor.h"
#include "plugin/editor/editor_draw_shapes.h"
#include "tests/support/case_names.h"
#include "tests/support/simd_levels.h"

using namespace sv;

namespace {

using editor_test::boxesEqual;
using editor_test::canvasesEqual;
using editor_test::patternCanvas;
using editor_test::ScaledEditor;
using sv::editor_draw::ArcPass;
using sv::editor_draw::PixelBox;

// Per-channel linear blend from violet at t = 0 to pink at t = 1; t = 0.5 gives the channel
// midpoints. It is the plain gradient the fused ramp passes must reproduce bit for bit.
sv::RGB rampReference(float t) {
  return sv::RGB{sv::violet.r + (sv::pink.r - sv::violet.r) * t, sv::violet.g + (sv::pink.g - sv::violet.g) * t,
                 sv::violet.b + (sv::pink.b - sv::violet.b) * t};
}

// ---- value arc passes ----

// The enabled knob's stack: eight glows, the arc, the highlight line.
std::vector<ArcPass> enabledPasses(float glowAlpha) {
  // Thickness 3k + 3.5 runs 27.5, 24.5, … 6.5, so the widest glow lands first and narrower ones
  // blend over it. The core arc and the fixed-colour highlight follow. The RGB{} of a ramp pass is
  // never read by the reference loop below.
  std::vector<ArcPass> passes;
  for (int k = 8; k >= 1; --k) passes.push_back({3.0f * float(k) + 3.5f, glowAlpha, true, sv::RGB{}});
  passes.push_back({3.5f, 1.0f, true, sv::RGB{}});
  passes.push_back({1.2f, 0.45f, false, sv::rgbHex(0xFFE0F6)});
  return passes;
}

// Angles are in radians, and the centre and radius are in layout units. The canvas scale turns
// them into device pixels. The label feeds both failure messages and the generated test name.
struct ArcCase {
  const char* what;
  float scale;
  float cx, cy, r;
  float a0, a1;
  std::vector<ArcPass> passes;
};

class ArcPassesTest : public ::testing::TestWithParam<ArcCase> {};

// Both canvases start from the same pattern, so each blend difference shows. The fused arcPasses
// call must leave exactly the pixels of one Canvas::arc per pass, in the same order, because
// blends on top of each other do not commute. The second check fails if neither path drew
// anything.
TEST_P(ArcPassesTest, LeavesThePixelsOfOneArcCallPerPass) {
  const ArcCase& c = GetParam();
  constexpr float kCanvasUnits = 120.0f;
  // Canvas side in device pixels, e.g. 120 × 1.15 = 138.
  const int sizePx = int(std::lround(kCanvasUnits * c.scale));
  sv::Canvas fused = patternCanvas(sizePx, sizePx, c.scale);
  // Copied before any drawing, so both paths blend over identical pixels.
  sv::Canvas plain = fused;
  sv::editor_draw::arcPasses(fused, c.cx, c.cy, c.r, c.a0, c.a1, c.passes.data(), int(c.passes.size()));
  for (const ArcPass& pass : c.passes) {
    if (pass.ramp) {
      // A ramp pass takes its colour from the gradient; any other pass uses its own colour,
      // captured by value into a constant lambda.
      plain.arc(c.cx, c.cy, c.r, pass.thickness, c.a0, c.a1, rampReference, pass.alpha);
    } else {
      const sv::RGB colour = pass.colour;
      plain.arc(c.cx, c.cy, c.r, pass.thickness, c.a0, c.a1, [colour](float) { return colour; }, pass.alpha);
    }
  }
  EXPECT_TRUE(canvasesEqual(fused, plain)) << c.what;
  // Relies on patternCanvas giving the same pixels for the same size and scale.
  EXPECT_FALSE(canvasesEqual(fused, patternCanvas(sizePx, sizePx, c.scale))) << c.what << ": nothing drawn";
}

// The reversed-angle, tiny-sweep, edge-clipped and full-circle cases probe the places where a
// fused pass loop can part from single calls.
INSTANTIATE_TEST_SUITE_P(
    Knobs, ArcPassesTest,
    ::testing::Values(
        ArcCase{"from the minimum to the top", 1.0f, 60.0f, 60.0f, 29.0f, -2.35619f, 0.0f, enabledPasses(0.014f)},
        ArcCase{"full sweep, odd scale", 1.15f, 60.0f, 60.0f, 29.0f, -2.35619f, 2.35619f, enabledPasses(0.022f)},
        ArcCase{"bipolar below the centre (angles reversed)", 2.0f, 60.0f, 60.0f, 29.0f, 0.0f, -1.7f,
                enabledPasses(0.014f)},
        ArcCase{"small knob, a short arc", 2.0f, 60.0f, 60.0f, 24.0f, 1.2f, 1.23f, enabledPasses(0.014f)},
        ArcCase{"near the bottom, scale 1.75", 1.75f, 60.0f, 60.0f, 24.0f, 2.0f, 2.35619f, enabledPasses(0.022f)},
        ArcCase{"cut by the canvas edges", 1.3f, 12.0f, 110.0f, 29.0f, -2.35619f, 1.0f, enabledPasses(0.014f)},
        ArcCase{"disabled: one dim pass", 1.15f, 60.0f, 60.0f, 24.0f, -2.35619f, 0.4f,
                {ArcPass{3.5f, 0.35f, true, sv::RGB{}}}},
        ArcCase{"pulse ring: a whole circle in one colour", 2.0f, 60.0f, 60.0f, 17.0f, -sv::kPi, sv::kPi,
                {ArcPass{1.0f, 0.15f, false, sv::hotPink}}},
        ArcCase{"pulse ring, odd scale", 1.15f, 60.0f, 60.0f, 12.0f, -sv::kPi, sv::kPi,
                {ArcPass{1.0f, 0.19f, false, sv::hotPink}}}),
    [](const ::testing::TestParamInfo<ArcCase>& one) { return sv_test::caseName(one.param.what); });

// ---- pulse ring glow ----

struct RingCase {
  // Centre and radii are in layout units; strength scales the squared fade.
  float scale;
  float cx, cy, inner, outer, strength;
  PixelBox clip;  // device pixels; x1 < 0 means the whole canvas
};

// Evaluates every pixel at its centre (i + 0.5, j + 0.5) against the device-pixel annulus. Fade
// runs from 1 at the inner radius to 0 at the outer one and is squared. At scale 1, inner 27,
// outer 55, strength 0.075 and d = 41, fade = 0.5 and weight = 0.075 × 0.25 = 0.01875.
void ringGlowReference(sv::Canvas& canvas, const RingCase& c, const PixelBox& clip) {
  const float s = canvas.scale;
  for (int j = 0; j < canvas.height; ++j) {
    for (int i = 0; i < canvas.width; ++i) {
      // The clip is half-open: x0 and y0 are included, x1 and y1 are not.
      if (i < clip.x0 || i >= clip.x1 || j < clip.y0 || j >= clip.y1) continue;
      const float d = sv::canvas_detail::hypotOf(float(i) + 0.5f - c.cx * s, float(j) + 0.5f - c.cy * s);
      if (d < c.inner * s || d > c.outer * s) continue;
      const float fade = 1.0f - (d - c.inner * s) / (c.outer * s - c.inner * s);
      const float weight = c.strength * fade * fade;
      // Zero weight at the outer radius blends nothing. The cap matters for strength 1.7, where
      // weights near the inner edge would reach 1.7.
      if (weight > 0.0f) canvas.blend(i, j, sv::pink, std::min(weight, 1.0f));
    }
  }
}

// The ring glow and the capsule, with the eight-pixel AVX2 path and with
// the SSE2 path alone.
class RingGlow : public simd_levels::EachLevel {};
SV_EACH_SIMD_LEVEL(RingGlow);
class Capsule : public simd_levels::EachLevel {};
SV_EACH_SIMD_LEVEL(Capsule);

TEST_P(RingGlow, LeavesThePixelsOfThePlainEvaluation) {
  // A clip of {0, 0, -1, -1} is the whole-canvas sentinel, resolved below. Case five clips to a
  // box; case six puts the centre near a corner.
  const RingCase cases[] = {
      {1.0f, 70.0f, 70.0f, 27.0f, 55.0f, 0.075f, {0, 0, -1, -1}},
      {1.15f, 70.0f, 70.0f, 22.0f, 44.0f, 0.0135f, {0, 0, -1, -1}},
      {2.0f, 70.0f, 70.0f, 27.0f, 55.0f, 0.075f, {0, 0, -1, -1}},
      {2.0f, 70.0f, 70.0f, 27.0f, 55.0f, 1.7f, {0, 0, -1, -1}},  // weights capped at 1
      {1.3f, 70.0f, 70.0f, 27.0f, 55.0f, 0.5f, {40, 30, 120, 97}},
      {1.5f, 10.0f, 130.0f, 22.0f, 44.0f, 0.5f, {0, 0, -1, -1}},  // cut by the canvas edges
  };
  constexpr float kCanvasUnits = 140.0f;
  for (const RingCase& c : cases) {
    const int sizePx = int(std::lround(kCanvasUnits * c.scale));
    sv::Canvas fast = patternCanvas(sizePx, sizePx, c.scale);
    sv::Canvas plain = fast;
    // Both paths get the same resolved clip, so only their pixel evaluation differs.
    const PixelBox clip = c.clip.x1 < 0 ? sv::editor_draw::wholeCanvas(fast) : c.clip;
    sv::editor_draw::ringGlow(fast, c.cx, c.cy, c.inner, c.outer, sv::pink, c.strength, clip);
    ringGlowReference(plain, c, clip);
    EXPECT_TRUE(canvasesEqual(fast, plain)) << "scale " << c.scale << " strength " << c.strength;
    EXPECT_FALSE(canvasesEqual(fast, patternCanvas(sizePx, sizePx, c.scale))) << "nothing drawn";
  }
}

// ---- capsule ----

// fillSdf over the segment's box with the plain segment distance.
void capsuleReference(sv::Canvas& canvas, float x0, float y0, float x1, float y1, float thickness, sv::RGB colour,
                      float alpha) {
  // Endpoints and half thickness go to device pixels first. The distance is to the nearest point
  // on the segment, minus the half thickness, so it is negative inside. Clamping t to [0, 1] gives
  // the round caps. The tiny denominator term keeps a zero-length segment finite: t becomes 0 and
  // the shape is a disc.
  const float s = canvas.scale;
  const float ax = x0 * s, ay = y0 * s, bx = x1 * s, by = y1 * s;
  const float half = thickness * s / 2.0f;
  const auto distance = [=](float px, float py) {
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy + 0.000001f), 0.0f, 1.0f);
    return sv::canvas_detail::hypotOf(px - (ax + t * dx), py - (ay + t * dy)) - half;
  };
  // The fill box is the segment's bounding box grown by the half thickness on every side.
  canvas.fillSdf(std::min(ax, bx) - half, std::min(ay, by) - half, std::max(ax, bx) + half, std::max(ay, by) + half,
                 distance, [colour](float, float) { return colour; }, alpha);
}

struct Segment {
  float x0, y0, x1, y1, thickness;
};
// A thick diagonal, a thin vertical, a zero-length point giving a disc of radius 3.5, and a
// segment partly off the canvas. The last one starts at x = -5, and its 1.5 half thickness reaches
// past the bottom edge at 99.5.
constexpr Segment kSegments[] = {{10.0f, 20.0f, 90.0f, 60.0f, 10.0f},
                                 {50.0f, 5.0f, 50.0f, 95.0f, 1.6f},
                                 {30.0f, 30.0f, 30.0f, 30.0f, 7.0f},
                                 {-5.0f, 97.0f, 40.0f, 99.5f, 3.0f}};  // off the canvas edges

// Three scales times four segments, each with the whole-canvas clip, so only the stroke's own
// pixel traversal is under test.
TEST_P(Capsule, LeavesThePixelsOfThePlainShapeFill) {
  for (const float scale : {1.0f, 1.15f, 2.0f}) {
    for (const Segment& g : kSegments) {
      const int sizePx = int(std::lround(100.0f * scale));
      sv::Canvas fast = patternCanvas(sizePx, sizePx, scale);
      sv::Canvas plain = fast;
      sv::editor_draw::strokeCapsule(fast, g.x0, g.y0, g.x1, g.y1, g.thickness, sv::lilac, 0.8f,
                                     sv::editor_draw::wholeCanvas(fast));
      capsuleReference(plain, g.x0, g.y0, g.x1, g.y1, g.thickness, sv::lilac, 0.8f);
      EXPECT_TRUE(canvasesEqual(fast, plain)) << "scale " << scale << " segment from x " << g.x0;
    }
  }
}

// The stroke visits only the columns of each row near its segment; random
// segments of every direction, length and thickness must still leave the
// plain fill's pixels.
TEST_P(Capsule, RandomSegmentsLeaveThePixelsOfThePlainShapeFill) {
  // A fixed seed makes every failure repeat with the same case index.
  std::mt19937 rng(1217u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int caseIndex = 0; caseIndex < 300; ++caseIndex) {
    // The scale cycles 1, 1.15, 2 with the case index.
    const float scale = caseIndex % 3 == 0 ? 1.0f : (caseIndex % 3 == 1 ? 1.15f : 2.0f);
    const int sizePx = int(std::lround(60.0f * scale));
    sv::Canvas fast = patternCanvas(sizePx, sizePx, scale);
    sv::Canvas plain = fast;
    // Start points range from -5 to 65 units on a 60-unit canvas, so some strokes begin off the
    // canvas.
    const float x0 = -5.0f + 70.0f * unit(rng);
    const float y0 = -5.0f + 70.0f * unit(rng);
    // Every tenth case has zero length, giving a disc.
    const float length = caseIndex % 10 == 0 ? 0.0f : 30.0f * unit(rng);
    const float angle = 6.2831853f * unit(rng);
    // Index multiples of 7 force dx = 0 and multiples of 11 force dy = 0. Cases 0, 77, 154 and 231
    // hit both, giving a point.
    const float x1 = caseIndex % 7 == 0 ? x0 : x0 + length * std::cos(angle);  // vertical now and then
    const float y1 = caseIndex % 11 == 0 ? y0 : y0 + length * std::sin(angle);  // and horizontal
    // Thickness spans 0.3 to 12.3 units, from sub-pixel strokes to wide ones.
    const float thickness = 0.3f + 12.0f * unit(rng);
    // About a fifth of the cases pass alpha 1.5, checking that both paths treat an alpha above 1
    // alike.
    const float alpha = unit(rng) < 0.2f ? 1.5f : unit(rng);
    sv::editor_draw::strokeCapsule(fast, x0, y0, x1, y1, thickness, sv::lilac, alpha,
                                   sv::editor_draw::wholeCanvas(fast));
    capsuleReference(plain, x0, y0, x1, y1, thickness, sv::lilac, alpha);
    // ASSERT stops at the first mismatch, so one bad case does not flood the output.
    ASSERT_TRUE(canvasesEqual(fast, plain)) << "case " << caseIndex;
  }
}

// Inside the clip, the clipped stroke must match the unclipped one. Outside it, the canvas must
// keep the original pattern.
TEST_P(Capsule, ClipKeepsTheStrokeInsideAndTouchesNothingOutside) {
  const PixelBox clip{41, 33, 97, 80};
  for (const float scale : {1.0f, 1.15f, 2.0f}) {
    for (const Segment& g : kSegments) {
      const int sizePx = int(std::lround(100.0f * scale));
      const sv::Canvas original = patternCanvas(sizePx, sizePx, scale);
      sv::Canvas whole = original;
      sv::Canvas clipped = original;
      sv::editor_draw::strokeCapsule(whole, g.x0, g.y0, g.x1, g.y1, g.thickness, sv::lilac, 0.8f,
                                     sv::editor_draw::wholeCanvas(whole));
      sv::editor_draw::strokeCapsule(clipped, g.x0, g.y0, g.x1, g.y1, g.thickness, sv::lilac, 0.8f, clip);
      // Only the clip box is compared here.
      EXPECT_TRUE(boxesEqual(clipped.pixels, whole.pixels, sizePx, clip)) << "scale " << scale;
      // Writing the original pixels back inside the clip means any remaining difference from the
      // original lies outside it.
      sv::Canvas outside = clipped;
      for (int j = clip.y0; j < clip.y1; ++j) {
        for (int i = clip.x0; i < clip.x1; ++i) {
          // Row-major index; the stride is sizePx because the canvas is square.
          outside.pixels[std::size_t(j * sizePx + i)] = original.pixels[std::size_t(j * sizePx + i)];
        }
      }
      EXPECT_TRUE(canvasesEqual(outside, original)) << "scale " << scale;
    }
  }
}

// ---- frame composition ----

constexpr std::uint32_t kMarker = 0x13579Bu;

// Writes the raw word over a half-open box with canvas.width as the row stride. There is no bounds
// check, so the box must lie on the canvas.
void fillBox(sv::Canvas& canvas, const PixelBox& box, std::uint32_t word) {
  for (int j = box.y0; j < box.y1; ++j) {
    for (int i = box.x0; i < box.x1; ++i) {
      canvas.pixels[std::size_t(j) * std::size_t(canvas.width) + std::size_t(i)] = word;
    }
  }
}

// True only if every pixel in the box holds the word; an empty box is true.
bool boxHolds(const sv::Canvas& canvas, const PixelBox& box, std::uint32_t word) {
  for (int j = box.y0; j < box.y1; ++j) {
    for (int i = box.x0; i < box.x1; ++i) {
      if (editor_test::pixel(canvas, i, j) != word) return false;
    }
  }
  return true;
}

// The marker stands in for the two animated rectangles. A partial draw must leave them alone,
// while every other pixel equals a full frame of the same parameter state.
TEST(FrameComposition, PartialDrawKeepsTheAnimatedRectanglesAndRedrawsTheRest) {
  constexpr float kScale = 1.15f;  // edges that fall between pixels
  ScaledEditor partial(kScale);
  sv::Editor& editor = partial.editor;
  editor.draw(true);
  // Layout rectangles go to device-pixel boxes through updateBox at this test's scale and canvas
  // size.
  const auto boxOf = [&](const sv::LayoutRect& r) {
    return sv::editor_draw::updateBox(r, kScale, editor.canvas.width, editor.canvas.height);
  };
  const PixelBox display = boxOf(sv::kPitchDisplayArea);
  const PixelBox stage = boxOf(sv::kStageArea);
  fillBox(editor.canvas, display, kMarker);
  fillBox(editor.canvas, stage, kMarker);

  // The mix change gives the partial frame something to redraw outside the kept rectangles.
  editor.setParam(kParamMix, 0.3, false);
  editor.draw(false);
  EXPECT_TRUE(boxHolds(editor.canvas, display, kMarker));
  EXPECT_TRUE(boxHolds(editor.canvas, stage, kMarker));

  // Everything else is the full frame of the same state.
  ScaledEditor reference(kScale);
  reference.editor.setParam(kParamMix, 0.3, false);
  reference.editor.draw(true);
  // Marking the same boxes on the reference makes the comparison ignore them.
  fillBox(reference.editor.canvas, display, kMarker);
  fillBox(reference.editor.canvas, stage, kMarker);
  EXPECT_TRUE(canvasesEqual(editor.canvas, reference.editor.canvas));
}

// While a dropdown is open, and on the first frame after it closes, draw(false) still repaints the
// display. The frame after that is partial again. The order of these steps is what is tested.
TEST(FrameComposition, DropdownFramesAndTheFrameAfterThemAreFull) {
  ScaledEditor scaled(1.0f);
  sv::Editor& editor = scaled.editor;
  editor.draw(true);
  const PixelBox display = sv::editor_draw::updateBox(sv::kPitchDisplayArea, 1.0f, editor.canvas.width,
                                                      editor.canvas.height);
  fillBox(editor.canvas, display, kMarker);
  editor.dropdown = sv::kDropdownKey;
  editor.draw(false);
  EXPECT_FALSE(boxHolds(editor.canvas, display, kMarker)) << "open list";

  editor.dropdown = sv::kDropdownNone;
  // The open-list frame overwrote the marker, so it is laid down again before the closing frame.
  fillBox(editor.canvas, display, kMarker);
  editor.draw(false);
  EXPECT_FALSE(boxHolds(editor.canvas, display, kMarker)) << "first frame after the list closed";

  fillBox(editor.canvas, display, kMarker);
  editor.draw(false);
  EXPECT_TRUE(boxHolds(editor.canvas, display, kMarker)) << "partial again";
}

// After a scale change and a full draw, both the background and the canvas must equal those of an
// editor built at 2.0 from the start.
TEST(FrameComposition, ResizeRepaintsTheBackgroundAndScalesTheLayout) {
  ScaledEditor resized(1.0f);
  resized.editor.draw(true);
  resized.editor.setCanvasScale(2.0f);
  resized.editor.draw(true);
  ScaledEditor fresh(2.0f);
  fresh.editor.draw(true);
  EXPECT_TRUE(canvasesEqual(resized.editor.background, fresh.editor.background));
  EXPECT_TRUE(canvasesEqual(resized.editor.canvas, fresh.editor.canvas));
}

// ---- stage corners ----

float panelDistancePx(float px, float py, float s) {
  // Signed distance, in device pixels, to the rounded centre panel: negative inside, zero on the
  // outline. A point on the left edge at the vertical centre gives qx = r and qy < 0, so hypot(r,
  // 0) + 0 - r = 0.
  const float cx = (sv::kCentrePanel.x + sv::kCentrePanel.w / 2.0f) * s;
  const float cy = (sv::kCentrePanel.y + sv::kCentrePanel.h / 2.0f) * s;
  const float r = sv::kPanelCornerRadius * s;
  const float qx = std::fabs(px - cx) - (sv::kCentrePanel.w / 2.0f * s - r);
  const float qy = std::fabs(py - cy) - (sv::kCentrePanel.h / 2.0f * s - r);
  return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// The parameter is the canvas scale.
class StageCornerTest : public ::testing::TestWithParam<float> {};

TEST_P(StageCornerTest, OutsideTheRoundedPanelIsBackgroundAndTheEdgeIsMixed) {
  const float s = GetParam();
  ScaledEditor scaled(s);
  sv::Editor& editor = scaled.editor;
  editor.draw(true);
  // Something bright over the whole square panel, as the stage lights paint it.
  const PixelBox square{int(sv::kCentrePanel.x * s), int(sv::kCentrePanel.y * s),
                        int(sv::kCentrePanel.right() * s), int(sv::kCentrePanel.bottom() * s)};
  // Marker over the whole square panel, so any corner pixel the rounding fails to trim still shows
  // it.
  fillBox(editor.canvas, square, kMarker);
  sv::Canvas before = editor.canvas;
  // The mascot is drawn from a copy of the rig, so the editor's own rig state is not touched. The
  // result is the expected interior: marker plus mascot.
  sv::MascotRig rigCopy = editor.analysis.rig;
  rigCopy.draw(before);
  editor.drawStage(false);

  const float cornerReach = sv::kPanelCornerRadius * s;
  const float left = sv::kCentrePanel.x * s;
  const float right = sv::kCentrePanel.right() * s;
  const float top = sv::kCentrePanel.y * s;
  const float bottom = sv::kCentrePanel.bottom() * s;
  // Pixels in this box are left out of the interior check, since drawStage changes them beyond the
  // marker and the rig.
  const PixelBox popOut = editor_test::boxOfUnits(editor.canvas, 549.0f, 249.0f, 30.0f, 28.0f);
  int outsideChecked = 0;
  int edgeChecked = 0;
  // The scan reaches two pixels past the square on every side to include pixels just outside the
  // panel.
  for (int j = square.y0 - 2; j < square.y1 + 2; ++j) {
    for (int i = square.x0 - 2; i < square.x1 + 2; ++i) {
      const float px = float(i) + 0.5f;
      const float py = float(j) + 0.5f;
      // Only the four corner squares of side cornerReach are examined; elsewhere the square and
      // rounded outlines coincide.
      const bool nearCornerX = px < left + cornerReach || px > right - cornerReach;
      const bool nearCornerY = py < top + cornerReach || py > bottom - cornerReach;
      if (!nearCornerX || !nearCornerY) continue;
      const bool inPopOut = i >= popOut.x0 && i < popOut.x1 && j >= popOut.y0 && j < popOut.y1;
      const float d = panelDistancePx(px, py, s);
      const std::uint32_t got = editor_test::pixel(editor.canvas, i, j);
      const std::uint32_t back = editor_test::pixel(editor.background, i, j);
      const std::uint32_t was = editor_test::pixel(before, i, j);
      // Any pixel on or beyond the outline must be exactly the background.
      if (d >= 0.0f) {
        ASSERT_EQ(got, back) << "outside at (" << i << ", " << j << ")";
        ++outsideChecked;
      } else if (d < -1.0f) {
        if (!inPopOut) {
          ASSERT_EQ(got, was) << "inside at (" << i << ", " << j << ")";
        }
      } else {
        // Between the drawn pixel and the background, nearer the background the closer to the edge.
        for (int k = 0; k < 3; ++k) {
          // Within the one-pixel band, the weight toward the background is d + 1: d = -0.25 gives
          // three quarters background. The 1.0 tolerance per channel absorbs rounding.
          const float expected = float(editor_test::channel(was, k)) +
                                 float(editor_test::channel(back, k) - editor_test::channel(was, k)) * (d + 1.0f);
          ASSERT_LE(std::fabs(float(editor_test::channel(got, k)) - expected), 1.0f)
              << "edge at (" << i << ", " << j << ") d " << d;
        }
        ++edgeChecked;
      }
    }
  }
  // Guards against a scan that never reached the outside or the edge band at some scale.
  EXPECT_GT(outsideChecked, 0);
  EXPECT_GT(edgeChecked, 0);
}

// Fractional scales put the panel edges between pixels; numberName turns each scale into the test
// name.
INSTANTIATE_TEST_SUITE_P(Scales, StageCornerTest, ::testing::Values(1.0f, 1.15f, 1.3f, 1.75f, 2.0f),
                         [](const ::testing::TestParamInfo<float>& one) { return "scale_" + sv_test::numberName(one.param); });

}  // namespace
