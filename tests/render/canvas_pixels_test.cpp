// Blend arithmetic, edge coverage, alpha handling, clipping and value
// semantics of the canvas, checked pixel for pixel on tiny canvases.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/render/canvas.h"
#include "common/render/embedded_fonts.h"
#include "pixel_helpers.h"

namespace {

using svtest::blankCanvas;
using svtest::grey;
using svtest::pixelAt;
using svtest::rowOf;

// Plain colours in 0..1; blended onto black or white they give easily checked words, e.g. white at
// weight 0.5 over black is 127.5 per channel and so 0x808080.
constexpr sv::RGB kWhite{1.0f, 1.0f, 1.0f};
constexpr sv::RGB kBlack{0.0f, 0.0f, 0.0f};
constexpr sv::RGB kRed{1.0f, 0.0f, 0.0f};

// One pixel's word before a blend, the colour and weight blended onto it, and the exact word
// expected afterwards, red in the third byte and blue in the lowest.
struct BlendCase {
  const char* name;
  std::uint32_t before;
  sv::RGB colour;
  float weight;
  std::uint32_t after;
};

// Each case uses a one-pixel canvas, so any change to the mixing, clamping or rounding in blend
// shows directly: white at 0.25 over black gives 0 + 255 x 0.25 = 63.75, which rounds half up to
// 64, or 0x40.
TEST(CanvasBlend, RoundsEachChannelHalfUpAfterMixing) {
  const BlendCase cases[] = {
      {"white at half onto black: 127.5 rounds to 128", 0x000000, kWhite, 0.5f, 0x808080},
      {"black at half onto white", 0xFFFFFF, kBlack, 0.5f, 0x808080},
      {"full weight replaces any colour", 0x123456, kWhite, 1.0f, 0xFFFFFF},
      {"weight above 1 acts as 1", 0x000000, kWhite, 3.0f, 0xFFFFFF},
      {"quarter weight: 63.75 gives 64", 0x000000, kWhite, 0.25f, 0x404040},
      {"channels mix independently", 0x00FF00, kRed, 0.5f, 0x808000},
      {"the top byte is written as zero", 0xFF000000, kWhite, 0.5f, 0x808080},
  };
  for (const BlendCase& c : cases) {
    sv::Canvas canvas = blankCanvas(1, 1);
    canvas.pixels[0] = c.before;
    canvas.blend(0, 0, c.colour, c.weight);
    EXPECT_EQ(canvas.pixels[0], c.after) << c.name;
  }
}

// Coordinates left of, above, right of, below and far past a 2 x 2 buffer; blend must drop each
// one, so the whole buffer stays zero.
TEST(CanvasBlend, IgnoresPixelsOutsideTheBuffer) {
  sv::Canvas canvas = blankCanvas(2, 2);
  for (const auto& [i, j] : std::vector<std::pair<int, int>>{{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {5, 5}}) {
    canvas.blend(i, j, kWhite, 1.0f);
  }
  EXPECT_TRUE(svtest::allZero(canvas));
}

// x and w are in canvas units and are multiplied by scale to reach pixels; row holds the expected
// words of the canvas's only row.
struct EdgeCase {
  const char* name;
  float scale;
  float x;
  float w;
  std::vector<std::uint32_t> row;
};

// A rectangle far taller than the canvas leaves one row that shows only the
// horizontal anti-aliasing ramp: centre on the edge 0.5, half a pixel inside 1.
TEST(CanvasCoverage, EdgeRampIsOnePixelWideAndCentredOnTheEdge) {
  // With x 0.5 and w 2 the rectangle spans pixels 0.5..2.5: pixel 0's centre lies on the left edge
  // and gets 0.5, or 128, pixel 1 is fully inside, pixel 2's centre lies on the right edge and
  // pixel 3 is outside. In the last case pixel 1's centre, 1.5, is 0.25 inside 1.25, so it gets
  // 0.75, or 191.
  const EdgeCase cases[] = {
      {"edges through pixel centres", 1.0f, 0.5f, 2.0f, {grey(128), grey(255), grey(128), 0}},
      {"same edges at scale 2", 2.0f, 0.25f, 1.0f, {grey(128), grey(255), grey(128), 0}},
      {"edges on pixel boundaries are sharp", 1.0f, 0.0f, 4.0f, {grey(255), grey(255), grey(255), grey(255)}},
      {"centres a quarter inside get 0.75", 1.0f, 1.25f, 1.5f, {0, grey(191), grey(191), 0}},
  };
  for (const EdgeCase& c : cases) {
    sv::Canvas canvas = blankCanvas(4, 1, c.scale);
    // y -10 and height 30 put the top and bottom edges far outside the one-row canvas, and radius
    // 0 leaves no corners, so only the left and right edges shape the row.
    canvas.rrect(c.x, -10.0f, c.w, 30.0f, 0.0f, kWhite, 1.0f);
    EXPECT_EQ(rowOf(canvas, 0), c.row) << c.name;
  }
}

TEST(CanvasCoverage, AlphaScalesCoverageAndIsClampedPerPixel) {
  sv::Canvas canvas = blankCanvas(4, 1);
  canvas.rrect(0.5f, -10.0f, 2.0f, 30.0f, 0.0f, kWhite, 1.5f);
  // Edge pixels: 0.5 x 1.5 = 0.75 (191); the inside pixel: 1.5 clamped to 1.
  EXPECT_EQ(rowOf(canvas, 0), (std::vector<std::uint32_t>{grey(191), grey(255), grey(191), 0}));
}

TEST(CanvasCoverage, DiscOfRadiusZeroTouchesOnlyThePixelUnderItsCentre) {
  struct Case {
    const char* name;
    float cx, cy, alpha;
    std::uint32_t centre;
  };
  const Case cases[] = {
      {"centre on the pixel centre: coverage 0.5", 1.5f, 1.5f, 1.0f, grey(128)},
      {"a quarter pixel off: coverage 0.25", 1.25f, 1.5f, 1.0f, grey(64)},
      {"alpha multiplies the coverage", 1.5f, 1.5f, 0.5f, grey(64)},
  };
  for (const Case& c : cases) {
    sv::Canvas canvas = blankCanvas(3, 3);
    canvas.circle(c.cx, c.cy, 0.0f, kWhite, c.alpha);
    for (int j = 0; j < 3; ++j) {
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pixelAt(canvas, i, j), (i == 1 && j == 1) ? c.centre : 0u) << c.name << " at " << i << "," << j;
      }
    }
  }
}

// Every primitive, drawn over the middle of a 16 x 16 canvas at a given alpha.
struct Primitive {
  // draw takes the alpha, so one table of shapes serves both the alpha test and the clipping
  // tests.
  const char* name;
  std::function<void(sv::Canvas&, float alpha)> draw;
};

// t runs 0..1 along the arc from its start angle to its end angle, so the colour changes along the
// ring.
sv::RGB rampColour(float t) { return sv::RGB{t, 1.0f - t, 0.5f}; }

std::vector<Primitive> primitives() {
  return {
      {"rrect", [](sv::Canvas& c, float a) { c.rrect(2, 2, 10, 8, 3, kWhite, a); }},
      {"rrectGrad", [](sv::Canvas& c, float a) { c.rrectGrad(2, 2, 10, 8, 3, kRed, kWhite, a); }},
      {"circle", [](sv::Canvas& c, float a) { c.circle(8, 8, 5, kWhite, a); }},
      {"arc", [](sv::Canvas& c, float a) { c.arc(8, 8, 5, 2, -2.0f, 2.0f, rampColour, a); }},
      {"glow", [](sv::Canvas& c, float a) { c.glow(8, 8, 6, kWhite, a, -1e9f, -1e9f, 1e9f, 1e9f); }},
      {"circleShadow", [](sv::Canvas& c, float a) { c.circleShadow(8, 6, 4, 2, 3, a); }},
      {"fillSdf",
       [](sv::Canvas& c, float a) {
         // The distance px - 9 is negative for pixels left of x 9, so that part of the canvas is
         // filled in white.
         c.fillSdf(
             0, 0, 16, 16, [](float px, float) { return px - 9.0f; }, sv::ColourFn([](float, float) { return kWhite; }),
             a);
       }},
  };
}

TEST(CanvasAlpha, NonPositiveAlphaDrawsNothing) {
  for (const Primitive& p : primitives()) {
    for (float alpha : {0.0f, -0.5f}) {
      sv::Canvas canvas = blankCanvas(16, 16);
      // A mid grey rather than zero, so a stray write of black would be caught as well.
      canvas.pixels.assign(canvas.pixels.size(), 0x404040u);
      p.draw(canvas, alpha);
      for (std::uint32_t px : canvas.pixels) ASSERT_EQ(px, 0x404040u) << p.name << " alpha " << alpha;
      // The same call with alpha 1 does draw: the probe above can fail.
      p.draw(canvas, 1.0f);
      EXPECT_NE(canvas.pixels, std::vector<std::uint32_t>(canvas.pixels.size(), 0x404040u)) << p.name;
    }
  }
}

TEST(CanvasClipping, EmptyOrMisSizedCanvasesDrawNothing) {
  struct Size {
    int width, height;
    std::size_t bufferWords;
  };
  // Zero-sized canvases, and one whose owner left the buffer short of
  // width x height (drawing must not write past it).
  const Size sizes[] = {{0, 0, 0}, {0, 5, 0}, {5, 0, 0}, {16, 16, 100}};
  for (const Size& size : sizes) {
    for (const Primitive& p : primitives()) {
      sv::Canvas canvas;
      canvas.width = size.width;
      canvas.height = size.height;
      // bufferWords can be shorter than width x height, as in the 16 x 16 case with only 100
      // words.
      canvas.pixels.assign(size.bufferWords, 0u);
      p.draw(canvas, 1.0f);
      // On the 16 x 16 canvas the index of (1, 1) is 17, which fits in the 100 words, yet nothing
      // may be written, so blend must reject the whole buffer when it is short.
      canvas.blend(1, 1, kWhite, 1.0f);
      EXPECT_TRUE(svtest::allZero(canvas)) << p.name << " on " << size.width << "x" << size.height;
    }
  }
}

// Shapes hanging over every edge and corner are cut at the buffer; run under
// AddressSanitizer this also proves no write lands outside it.
TEST(CanvasClipping, ShapesOverTheEdgesOnlyTouchTheBuffer) {
  // Centres on every corner, in the middle of every edge and beyond every side, so each shape
  // overlaps the 6 x 6 buffer only in part.
  const std::pair<float, float> centres[] = {{0, 0}, {6, 0}, {0, 6}, {6, 6}, {-3, 3}, {9, 3}, {3, -3}, {3, 9}};
  for (const auto& [cx, cy] : centres) {
    sv::Canvas canvas = blankCanvas(6, 6);
    canvas.rrect(cx - 4, cy - 4, 8, 8, 2, kWhite, 1.0f);
    canvas.circle(cx, cy, 4, kWhite, 1.0f);
    canvas.circleVGrad(cx, cy, 4, kRed, kWhite);
    canvas.arc(cx, cy, 3, 3, -3.0f, 3.0f, rampColour, 1.0f);
    canvas.glow(cx, cy, 5, kWhite, 1.0f, -1e9f, -1e9f, 1e9f, 1e9f);
    canvas.circleShadow(cx, cy, 3, 1, 4, 1.0f);
    // Drawing must leave the buffer at width x height words and never grow it.
    EXPECT_EQ(canvas.pixels.size(), 36u);
    EXPECT_FALSE(svtest::allZero(canvas)) << cx << "," << cy;
  }
  // Shapes at plus or minus 1e9 must be skipped outright, while a glow of radius 1e12 still
  // reaches the centre pixel.
  sv::Canvas far = blankCanvas(6, 6);
  far.rrect(1e9f, 1e9f, 10, 10, 2, kWhite, 1.0f);
  far.circle(-1e9f, 3, 4, kWhite, 1.0f);
  far.glow(3, 3, 1e12f, kWhite, 1.0f, -1e12f, -1e12f, 1e12f, 1e12f);
  EXPECT_NE(pixelAt(far, 3, 3), 0u);  // the huge glow covers everything, the far shapes nothing
}

TEST(CanvasValue, ACopyIsIndependentOfItsOriginal) {
  sv::Canvas original = blankCanvas(8, 8);
  ASSERT_TRUE(sv::loadFonts(original, sv::fonts::poppinsMedium(), sv::fonts::poppinsBold()));
  original.circle(4, 4, 2, kWhite, 1.0f);
  original.text("A", 0, 7, 8, kWhite, sv::alignLeft, false, 0, 1);
  const std::vector<std::uint32_t> originalPixels = original.pixels;
  // Counting the glyphs cached so far lets the test show that text drawn on the copy adds to the
  // copy's cache and not to the original's.
  const std::size_t originalGlyphs = original.regular.cache.size();

  sv::Canvas copy = original;
  copy.rrect(0, 0, 8, 8, 0, kRed, 1.0f);
  copy.text("xyz", 0, 7, 8, kWhite, sv::alignLeft, false, 0, 1);
  EXPECT_EQ(original.pixels, originalPixels);
  EXPECT_EQ(original.regular.cache.size(), originalGlyphs);
  EXPECT_GT(copy.regular.cache.size(), originalGlyphs);

  // The copy's fonts work on their own: it draws text exactly as the original.
  sv::Canvas fresh = original;
  fresh.pixels.assign(fresh.pixels.size(), 0u);
  original.pixels.assign(original.pixels.size(), 0u);
  fresh.text("Hg", 0, 6, 7, kWhite, sv::alignLeft, true, 0, 1);
  original.text("Hg", 0, 6, 7, kWhite, sv::alignLeft, true, 0, 1);
  EXPECT_EQ(fresh.pixels, original.pixels);
  EXPECT_FALSE(svtest::allZero(fresh));
}

}  // namespace
