// The canvas's shapes: fillSdf's calling contract, gradients, arcs, glows
// and shadows, on canvases of a few pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "common/render/canvas.h"
#include "pixel_helpers.h"

namespace {

using svtest::blankCanvas;
using svtest::grey;
using svtest::pixelAt;
using svtest::rowOf;

constexpr sv::RGB kWhite{1.0f, 1.0f, 1.0f};
constexpr sv::RGB kBlack{0.0f, 0.0f, 0.0f};
constexpr float kPi = 3.14159265f;

std::uint32_t redOf(std::uint32_t p) { return (p >> 16) & 0xFF; }
std::uint32_t blueOf(std::uint32_t p) { return p & 0xFF; }

TEST(CanvasFillSdf, CallsTheColourOncePerCoveredPixelInRowOrder) {
  sv::Canvas canvas = blankCanvas(4, 2);
  std::vector<std::pair<float, float>> calls;
  // Half-plane x < 2: centres 0.5 and 1.5 are covered, 2.5 sits half a pixel
  // outside (coverage 0) and is skipped without asking for a colour.
  canvas.fillSdf(
      0, 0, 4, 2, [](float px, float) { return px - 2.0f; },
      [&calls](float px, float py) {
        calls.emplace_back(px, py);
        return kWhite;
      },
      1.0f);
  const std::vector<std::pair<float, float>> expected{{0.5f, 0.5f}, {1.5f, 0.5f}, {0.5f, 1.5f}, {1.5f, 1.5f}};
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(rowOf(canvas, 1), (std::vector<std::uint32_t>{grey(255), grey(255), 0, 0}));
}

TEST(CanvasFillSdf, VisitsOnlyTheBoxGrownByOnePixel) {
  sv::Canvas canvas = blankCanvas(8, 1);
  // The distance says "inside" everywhere; the box 3..4 grown by one pixel
  // limits the fill to columns floor(2) .. ceil(5).
  canvas.fillSdf(
      3, 0, 4, 0, [](float, float) { return -5.0f; }, [](float, float) { return kWhite; }, 1.0f);
  EXPECT_EQ(rowOf(canvas, 0), (std::vector<std::uint32_t>{0, 0, grey(255), grey(255), grey(255), grey(255), 0, 0}));
}

TEST(CanvasFillSdf, AnEmptyColourFunctionThrowsOnlyWhenAPixelNeedsIt) {
  sv::Canvas canvas = blankCanvas(4, 4);
  const auto inside = [](float, float) { return -1.0f; };
  EXPECT_THROW(canvas.fillSdf(0, 0, 4, 4, inside, sv::ColourFn(), 1.0f), std::bad_function_call);
  // Entirely off the canvas: no pixel is visited, nothing is called.
  EXPECT_NO_THROW(canvas.fillSdf(100, 100, 104, 104, inside, sv::ColourFn(), 1.0f));
}

TEST(CanvasRoundedRect, PillEndsAreSemicirclesAndRadiusIsNotLimited) {
  // r = h/2 with w > h: a pill; the same shape as a disc at each end.
  sv::Canvas pill = blankCanvas(24, 10);
  pill.rrect(2, 1, 20, 8, 4, kWhite, 1.0f);
  sv::Canvas disc = blankCanvas(24, 10);
  disc.circle(6, 5, 4, kWhite, 1.0f);
  for (int j = 0; j < 10; ++j) {
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pixelAt(pill, i, j), pixelAt(disc, i, j)) << i << "," << j;
  }
  // A radius larger than half the side is used as given (no clamping to a
  // pill): the corners cut in further than r = h/2 would.
  sv::Canvas bulge = blankCanvas(24, 10);
  bulge.rrect(2, 1, 20, 8, 6, kWhite, 1.0f);
  EXPECT_NE(bulge.pixels, pill.pixels);
}

TEST(CanvasGradients, HorizontalGradientDependsOnXOnly) {
  sv::Canvas canvas = blankCanvas(20, 6);
  canvas.rrectGrad(0, 0, 20, 6, 0, kBlack, kWhite, 1.0f);
  for (int j = 1; j < 6; ++j) EXPECT_EQ(rowOf(canvas, j), rowOf(canvas, 0));
  // t = (px - x) / w at the pixel centre: first column t = 0.025, last 0.975.
  EXPECT_EQ(pixelAt(canvas, 0, 0), grey(6));
  EXPECT_EQ(pixelAt(canvas, 19, 0), grey(249));
  for (int i = 1; i < 20; ++i) EXPECT_GT(pixelAt(canvas, i, 0), pixelAt(canvas, i - 1, 0));
}

TEST(CanvasGradients, VerticalDiscGradientDependsOnYOnly) {
  sv::Canvas canvas = blankCanvas(20, 20);
  canvas.circleVGrad(10, 10, 9, sv::RGB{1, 0, 0}, sv::RGB{0, 0, 1});
  for (int j = 3; j < 17; ++j) {
    // Fully covered pixels of one row share a colour.
    EXPECT_EQ(pixelAt(canvas, 8, j), pixelAt(canvas, 11, j)) << j;
    EXPECT_GT(blueOf(pixelAt(canvas, 10, j + 1)), blueOf(pixelAt(canvas, 10, j)));
  }
  EXPECT_GT(redOf(pixelAt(canvas, 10, 2)), 200u);
  EXPECT_GT(blueOf(pixelAt(canvas, 10, 17)), 200u);
  EXPECT_EQ(pixelAt(canvas, 0, 0), 0u);
}

sv::RGB greyRamp(float t) { return sv::RGB{t, t, t}; }

TEST(CanvasArc, SwappedAnglesDrawTheSameArc) {
  sv::Canvas forward = blankCanvas(24, 24);
  forward.arc(12, 12, 8, 3, -1.0f, 2.0f, greyRamp, 1.0f);
  sv::Canvas backward = blankCanvas(24, 24);
  backward.arc(12, 12, 8, 3, 2.0f, -1.0f, greyRamp, 1.0f);
  EXPECT_EQ(forward.pixels, backward.pixels);

  // It runs clockwise from 12 o'clock: the top (angle 0, t = 1/3) and the
  // right (angle pi/2) are drawn, the bottom and the far left are not, and
  // the colour grows along it.
  const std::uint32_t top = pixelAt(forward, 12, 4);
  const std::uint32_t right = pixelAt(forward, 20, 12);
  EXPECT_NE(top, 0u);
  EXPECT_GT(right & 0xFF, top & 0xFF);
  EXPECT_EQ(pixelAt(forward, 12, 20), 0u);
  EXPECT_EQ(pixelAt(forward, 4, 12), 0u);
}

TEST(CanvasArc, EqualAnglesDrawADotTheSizeOfTheThickness) {
  // A ramp that marks which position it was asked for.
  const sv::RampFn ramp = [](float t) { return t == 0.0f ? sv::RGB{1, 1, 1} : sv::RGB{1, 0, 0}; };
  sv::Canvas dot = blankCanvas(16, 16);
  dot.arc(8.5f, 8.5f, 5, 4, 0.0f, 0.0f, ramp, 1.0f);
  sv::Canvas disc = blankCanvas(16, 16);
  disc.circle(8.5f, 3.5f, 2, kWhite, 1.0f);
  EXPECT_EQ(dot.pixels, disc.pixels);
}

struct GlowCase {
  const char* name;
  float scale;
  float cx, cy, radius;
  float clipX0, clipX1;
};

TEST(CanvasGlow, FallsOffQuadraticallyAndExcludesTheClipsFarEdges) {
  // Centre (5, 5), radius 4 device pixels in both cases; weights along row 5
  // are (1 - |i - 5| / 4)^2: 0.0625, 0.25, 0.5625, 1, ... -> 16, 64, 143, 255.
  const GlowCase cases[] = {
      {"scale 1", 1.0f, 5, 5, 4, 3, 7},
      {"scale 2", 2.0f, 2.5f, 2.5f, 2, 1.5f, 3.6f},  // clip 3..7.2: column 7 = trunc(7.2) excluded
  };
  for (const GlowCase& c : cases) {
    sv::Canvas canvas = blankCanvas(10, 10, c.scale);
    canvas.glow(c.cx, c.cy, c.radius, kWhite, 1.0f, c.clipX0, -1e9f, c.clipX1, 6.0f / c.scale);
    const std::vector<std::uint32_t> row5{0, 0, 0, grey(64), grey(143), grey(255), grey(143), 0, 0, 0};
    EXPECT_EQ(rowOf(canvas, 5), row5) << c.name;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(pixelAt(canvas, i, 6), 0u) << c.name << ": row trunc(clipY1) is excluded";
  }
  // Without clipping, distance 3 still glows (16) and distance 4 = radius does not.
  sv::Canvas open = blankCanvas(10, 10);
  open.glow(5, 5, 4, kWhite, 1.0f, -1e9f, -1e9f, 1e9f, 1e9f);
  EXPECT_EQ(rowOf(open, 5), (std::vector<std::uint32_t>{0, 0, grey(16), grey(64), grey(143), grey(255), grey(143),
                                                        grey(64), grey(16), 0}));
  EXPECT_EQ(pixelAt(open, 5, 1), 0u);
}

TEST(CanvasShadow, IsInkInsideAndFadesOutBelowTheDisc) {
  sv::Canvas canvas = blankCanvas(30, 30);
  canvas.pixels.assign(canvas.pixels.size(), 0xFFFFFF);
  canvas.circleShadow(15, 10, 6, 4, 4, 1.0f);
  // Centre moved down by dy = 4: full ink there, nothing beyond r + blur.
  EXPECT_EQ(pixelAt(canvas, 15, 14), 0x0A0816u);
  EXPECT_EQ(pixelAt(canvas, 15, 14 - 11), 0xFFFFFFu);
  EXPECT_EQ(pixelAt(canvas, 15 + 11, 14), 0xFFFFFFu);
  // Within the falloff (r - blur/2 .. r + blur) it is a partial shade.
  const std::uint32_t mid = pixelAt(canvas, 15 + 6, 14);
  EXPECT_GT(mid & 0xFF, 0x16u);
  EXPECT_LT(mid & 0xFF, 0xFFu);
}

}  // namespace
