// The rig's heart and capsule: where their edges fall on small canvases,
// how the capsule stays inside the panel, and that both follow the scale.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/mascot/rig_shapes.h"

namespace {

constexpr sv::RGB kWhite{1.0f, 1.0f, 1.0f};

sv::Canvas blank(int w, int h, float scale = 1.0f) {
  sv::Canvas canvas;
  canvas.setSize(w, h, scale);
  return canvas;
}

std::uint32_t red(const sv::Canvas& c, int i, int j) { return (c.pixels[std::size_t(j * c.width + i)] >> 16) & 0xFF; }

bool untouched(const sv::Canvas& c) {
  for (std::uint32_t p : c.pixels) {
    if (p != 0) return false;
  }
  return true;
}

TEST(RigHeart, TipLobesAndWidthFallWhereTheShapePutsThem) {
  // Heart at (20, 20) of size 10: tip 2 units below the centre, lobes
  // (discs of radius 3.54 at +-2.5, -5.5 from the centre) reaching about 9
  // above it and 6 to either side.
  sv::Canvas canvas = blank(40, 40);
  sv::drawHeart(canvas, 20.0f, 20.0f, 10.0f, kWhite, 1.0f);
  struct Case {
    int i, j;
    std::uint32_t value;
  };
  const Case cases[] = {
      {20, 19, 255},  // inside, near the centre
      {20, 20, 255},  // 0.7 px inside the lower edges
      {20, 22, 0},    // below the tip
      {22, 11, 255},  // top of the right lobe
      {22, 9, 0},     // above it (row 10 is grazed)
      {25, 14, 255},  // right flank of the lobe
      {27, 14, 0},    // beyond it
      {20, 12, 255},  // just below the point where the lobes meet
      {20, 10, 0},    // above it
  };
  for (const Case& c : cases) EXPECT_EQ(red(canvas, c.i, c.j), c.value) << c.i << "," << c.j;
  // The centre of (20, 21) lies on the lower edges (up to rounding): about
  // half covered.
  EXPECT_NEAR(double(red(canvas, 20, 21)), 128.0, 2.0);
  // The outermost flank pixel is only lightly touched.
  EXPECT_GT(red(canvas, 26, 14), 0u);
  EXPECT_LT(red(canvas, 26, 14), 20u);
  // Mirror symmetry about the centre line x = 20.
  for (int j = 0; j < 40; ++j) {
    for (int k = 0; k < 20; ++k) EXPECT_EQ(red(canvas, 20 + k, j), red(canvas, 19 - k, j)) << k << "," << j;
  }
}

TEST(RigHeart, AlphaScalesAndScaleEnlarges) {
  sv::Canvas faint = blank(40, 40);
  sv::drawHeart(faint, 20.0f, 20.0f, 10.0f, kWhite, 0.5f);
  EXPECT_EQ(red(faint, 20, 19), 128u);

  sv::Canvas unit = blank(40, 40);
  sv::drawHeart(unit, 20.0f, 20.0f, 10.0f, kWhite, 1.0f);
  sv::Canvas doubled = blank(40, 40, 2.0f);
  sv::drawHeart(doubled, 10.0f, 10.0f, 5.0f, kWhite, 1.0f);
  EXPECT_EQ(doubled.pixels, unit.pixels);
}

TEST(RigCapsule, ThickSegmentWithRoundEnds) {
  const sv::PanelRect panel{0.0f, 0.0f, 40.0f, 20.0f};
  sv::Canvas canvas = blank(40, 20);
  sv::drawCapsule(canvas, panel, 10.0f, 10.0f, 30.0f, 10.0f, 4.0f, kWhite, 1.0f);
  // Four pixel rows thick (centres 8.5 .. 11.5 lie within 2 of y = 10).
  for (int j = 0; j < 20; ++j) EXPECT_EQ(red(canvas, 20, j), (j >= 8 && j <= 11) ? 255u : 0u) << j;
  // Round ends: (31.5, 10.5) lies 1.58 from the end point, 0.42 inside.
  EXPECT_EQ(red(canvas, 31, 10), 234u);
  EXPECT_EQ(red(canvas, 8, 9), 234u);
  EXPECT_EQ(red(canvas, 32, 10), 0u);
}

TEST(RigCapsule, StaysInsideThePanelInset) {
  const sv::PanelRect panel{0.0f, 0.0f, 40.0f, 20.0f};
  sv::Canvas across = blank(40, 20);
  sv::drawCapsule(across, panel, -10.0f, 10.0f, 50.0f, 10.0f, 4.0f, kWhite, 1.0f);
  // Box 2 .. 37 (inset 2 px left, 3 px right), filled one pixel beyond.
  EXPECT_EQ(red(across, 0, 10), 0u);
  EXPECT_EQ(red(across, 1, 10), 255u);
  EXPECT_EQ(red(across, 38, 10), 255u);
  EXPECT_EQ(red(across, 39, 10), 0u);

  sv::Canvas down = blank(40, 20);
  sv::drawCapsule(down, panel, 20.0f, -10.0f, 20.0f, 30.0f, 4.0f, kWhite, 1.0f);
  EXPECT_EQ(red(down, 20, 0), 0u);
  EXPECT_EQ(red(down, 20, 1), 255u);
  EXPECT_EQ(red(down, 20, 18), 255u);
  EXPECT_EQ(red(down, 20, 19), 0u);

  // A capsule whose box lies wholly in the right-hand inset draws nothing,
  // though it would otherwise cover pixels 37 and 38.
  sv::Canvas edge = blank(40, 20);
  sv::drawCapsule(edge, panel, 38.5f, 10.0f, 45.0f, 10.0f, 2.0f, kWhite, 1.0f);
  EXPECT_TRUE(untouched(edge));

  // The panel is in logical units, the inset in device pixels.
  sv::Canvas unit = blank(40, 20);
  sv::drawCapsule(unit, panel, -10.0f, 6.0f, 50.0f, 14.0f, 3.0f, kWhite, 1.0f);
  sv::Canvas doubled = blank(40, 20, 2.0f);
  sv::drawCapsule(doubled, sv::PanelRect{0.0f, 0.0f, 20.0f, 10.0f}, -5.0f, 3.0f, 25.0f, 7.0f, 1.5f, kWhite, 1.0f);
  EXPECT_EQ(doubled.pixels, unit.pixels);
}

TEST(RigCapsule, ZeroLengthIsADot) {
  const sv::PanelRect panel{0.0f, 0.0f, 20.0f, 20.0f};
  sv::Canvas dot = blank(20, 20);
  sv::drawCapsule(dot, panel, 10.0f, 10.0f, 10.0f, 10.0f, 6.0f, kWhite, 1.0f);
  sv::Canvas disc = blank(20, 20);
  disc.circle(10.0f, 10.0f, 3.0f, kWhite, 1.0f);
  EXPECT_EQ(dot.pixels, disc.pixels);
}

}  // namespace
