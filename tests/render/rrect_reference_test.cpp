// The rounded rectangle and its horizontal gradient are filled four pixels
// at a time. They must leave exactly the pixels of the plain shape filler
// (fillSdf, one pixel at a time) with the rounded-box distance and the
// gradient's colour, which are kept here as the reference: random
// boxes, radii from 0 to beyond half a side, opacities below 0, in 0..1 and
// above 1, partly or wholly off the canvas, on noisy canvases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "common/render/canvas.h"

namespace {

// The colour at a pixel: constant, or from `c` at the left edge to `right`
// at the right edge (clamped).
sv::RGB gradientAt(float px, float leftPx, float widthPx, sv::RGB c, sv::RGB right) {
  const float v = (px - leftPx) / widthPx;
  const float t = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
  return sv::RGB{c.r + (right.r - c.r) * t, c.g + (right.g - c.g) * t, c.b + (right.b - c.b) * t};
}

void referenceRrect(sv::Canvas& canvas, float x, float y, float w, float h, float r, sv::RGB c, float alpha,
                    const sv::RGB* right = nullptr) {
  const float s = canvas.scale;
  const float centreX = (x + w / 2.0f) * s;
  const float centreY = (y + h / 2.0f) * s;
  const float halfW = (w / 2.0f) * s;
  const float halfH = (h / 2.0f) * s;
  const float radius = r * s;
  canvas.fillSdf(
      x * s, y * s, (x + w) * s, (y + h) * s,
      [=](float px, float py) {
        const float qx = std::fabs(px - centreX) - (halfW - radius);
        const float qy = std::fabs(py - centreY) - (halfH - radius);
        const float ox = std::max(qx, 0.0f);
        const float oy = std::max(qy, 0.0f);
        return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
      },
      [=](float px, float) { return right == nullptr ? c : gradientAt(px, x * s, w * s, c, *right); }, alpha);
}

TEST(CanvasRrectReference, BoxesAndGradientsFourPixelsAtATimeMatchThePlainShapeFiller) {
  std::mt19937 rng(20261217u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::uniform_int_distribution<std::uint32_t> word(0, 0xFFFFFFu);
  const float scales[] = {1.0f, 1.15f, 1.5f, 2.0f};
  for (int caseIndex = 0; caseIndex < 600; ++caseIndex) {
    const float s = scales[caseIndex % 4];
    sv::Canvas start;
    start.setSize(61, 47, s);
    for (std::uint32_t& p : start.pixels) p = word(rng);
    const float x = -10.0f + 60.0f * unit(rng) / s;
    const float y = -10.0f + 50.0f * unit(rng) / s;
    const float w = (caseIndex % 7 == 0) ? 0.0f : 40.0f * unit(rng) / s;
    const float h = (caseIndex % 5 == 0) ? 1.0f : 30.0f * unit(rng) / s;  // hairlines, as the grid draws
    const float radiusChoice = unit(rng);
    const float r = radiusChoice < 0.3f ? 0.0f : (radiusChoice < 0.5f ? h / 2.0f : 25.0f * unit(rng) / s);
    const float alphaChoice = unit(rng);
    const float alpha = alphaChoice < 0.1f ? -0.5f : (alphaChoice < 0.3f ? 1.0f + 2.0f * unit(rng) : unit(rng));
    const sv::RGB c{unit(rng), unit(rng), unit(rng)};
    sv::Canvas expected = start;
    sv::Canvas actual = start;
    referenceRrect(expected, x, y, w, h, r, c, alpha);
    actual.rrect(x, y, w, h, r, c, alpha);
    ASSERT_EQ(expected.pixels, actual.pixels) << "case " << caseIndex << ": " << x << ", " << y << ", " << w
                                              << " x " << h << ", r " << r << ", alpha " << alpha;
    const sv::RGB right{unit(rng), unit(rng), unit(rng)};
    sv::Canvas expectedGrad = start;
    sv::Canvas actualGrad = start;
    referenceRrect(expectedGrad, x, y, w, h, r, c, alpha, &right);
    actualGrad.rrectGrad(x, y, w, h, r, c, right, alpha);
    ASSERT_EQ(expectedGrad.pixels, actualGrad.pixels) << "gradient case " << caseIndex;
  }
}

TEST(CanvasRrectReference, NotFiniteGeometryMatchesThePlainShapeFiller) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const float cases[][6] = {
      {5.0f, 5.0f, 20.0f, 10.0f, nan, 1.0f},  {nan, 5.0f, 20.0f, 10.0f, 2.0f, 1.0f},
      {5.0f, 5.0f, inf, 10.0f, 2.0f, 1.0f},   {5.0f, 5.0f, 20.0f, 10.0f, 2.0f, nan},
      {5.0f, 5.0f, 20.0f, 10.0f, inf, 0.5f},  {-inf, 5.0f, 20.0f, 10.0f, 2.0f, 1.0f},
  };
  for (const auto& c : cases) {
    sv::Canvas start;
    start.setSize(40, 30, 1.0f);
    for (std::size_t k = 0; k < start.pixels.size(); ++k) start.pixels[k] = std::uint32_t(k * 2654435761u) & 0xFFFFFFu;
    sv::Canvas expected = start;
    sv::Canvas actual = start;
    referenceRrect(expected, c[0], c[1], c[2], c[3], c[4], sv::pink, c[5]);
    actual.rrect(c[0], c[1], c[2], c[3], c[4], sv::pink, c[5]);
    EXPECT_EQ(expected.pixels, actual.pixels) << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3] << ", r "
                                              << c[4] << ", alpha " << c[5];
  }
}

}  // namespace
