// The rig's capsule visits only the columns of each row near its segment and
// blends four pixels at a time. It must leave exactly the pixels of the plain
// fill: the shape filler over the whole box with the segment's distance. That
// plain fill is kept here as the reference, compared over edge cases and
// random bars, notes and dashes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "common/mascot/rig_shapes.h"

namespace {

void referenceCapsule(sv::Canvas& canvas, const sv::PanelRect& panel, float x0, float y0, float x1, float y1,
                      float thickness, sv::RGB colour, float alpha) {
  const float s = canvas.scale;
  const float ax = x0 * s;
  const float ay = y0 * s;
  const float bx = x1 * s;
  const float by = y1 * s;
  const float radius = thickness * s / 2.0f;
  const float left = std::max(panel.x * s + 2.0f, std::min(ax, bx) - radius);
  const float right = std::min(panel.right() * s - 3.0f, std::max(ax, bx) + radius);
  const float top = std::max(panel.y * s + 2.0f, std::min(ay, by) - radius);
  const float bottom = std::min(panel.bottom() * s - 3.0f, std::max(ay, by) + radius);
  if (!(left < right) || !(top < bottom)) return;
  const float abx = bx - ax;
  const float aby = by - ay;
  const float lengthSq = abx * abx + aby * aby + 0.000001f;
  const auto distance = [=](float px, float py) {
    const float t = std::clamp(((px - ax) * abx + (py - ay) * aby) / lengthSq, 0.0f, 1.0f);
    const float ex = px - (ax + t * abx);
    const float ey = py - (ay + t * aby);
    return float(std::sqrt(double(ex) * double(ex) + double(ey) * double(ey))) - radius;
  };
  canvas.fillSdf(left, top, right, bottom, distance, [colour](float, float) { return colour; }, alpha);
}

struct CapsuleCase {
  float scale;
  sv::PanelRect panel;
  float x0, y0, x1, y1, thickness, alpha;
};

constexpr int kCanvasW = 160;
constexpr int kCanvasH = 120;

void expectSameAsReference(const CapsuleCase& c, sv::RGB colour, int caseIndex, std::mt19937& rng) {
  sv::Canvas start;
  start.setSize(kCanvasW, kCanvasH, c.scale);
  std::uniform_int_distribution<std::uint32_t> word(0, 0xFFFFFFu);
  for (std::uint32_t& p : start.pixels) p = word(rng);
  sv::Canvas expected = start;
  sv::Canvas actual = start;
  referenceCapsule(expected, c.panel, c.x0, c.y0, c.x1, c.y1, c.thickness, colour, c.alpha);
  sv::drawCapsule(actual, c.panel, c.x0, c.y0, c.x1, c.y1, c.thickness, colour, c.alpha);
  for (std::size_t k = 0; k < expected.pixels.size(); ++k) {
    if (expected.pixels[k] != actual.pixels[k]) {
      ADD_FAILURE() << "case " << caseIndex << ": pixel (" << k % kCanvasW << ", " << k / kCanvasW << ") is "
                    << std::hex << actual.pixels[k] << ", expected " << expected.pixels[k];
      return;
    }
  }
}

TEST(CapsuleReference, EdgeCasesMatchThePlainFillExactly) {
  const sv::PanelRect whole{0.0f, 0.0f, 160.0f, 120.0f};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const CapsuleCase cases[] = {
      {1.0f, whole, 20.0f, 60.0f, 140.0f, 60.0f, 6.0f, 1.0f},      // horizontal
      {1.0f, whole, 80.0f, 10.0f, 80.0f, 110.0f, 6.0f, 1.0f},      // vertical
      {2.0f, whole, 30.0f, 30.0f, 31.0f, 50.0f, 3.2f, 0.75f},      // a steep ring bar at 2x
      {1.15f, whole, 40.0f, 40.0f, 40.0f, 40.0f, 9.0f, 1.0f},      // zero length: a disc
      {1.0f, whole, 10.0f, 10.0f, 150.0f, 110.0f, 0.5f, 1.0f},     // thinner than a pixel
      {1.0f, whole, 10.0f, 110.0f, 150.0f, 10.0f, 12.0f, 2.5f},    // alpha above 1
      {1.0f, whole, 30.0f, 30.0f, 120.0f, 90.0f, 0.0f, 1.0f},      // no thickness
      {1.0f, whole, 30.0f, 30.0f, 120.0f, 90.0f, -1.5f, 1.0f},     // negative thickness
      {1.0f, whole, 30.0f, 30.0f, 120.0f, 90.0f, 4.0f, 0.0f},      // no alpha
      {1.0f, {-40.0f, -20.0f, 120.0f, 90.0f}, -60.0f, 50.0f, 200.0f, 70.0f, 8.0f, 1.0f},  // panel off the canvas
      {1.0f, {100.0f, 80.0f, 100.0f, 100.0f}, 90.0f, 70.0f, 170.0f, 130.0f, 5.0f, 1.0f},  // over the far corner
      {1.0f, whole, 1e6f, 60.0f, -1e6f, 61.0f, 4.0f, 1.0f},        // far-off ends
      {1.0f, whole, nan, 60.0f, 100.0f, 60.0f, 4.0f, 1.0f},        // not a number
  };
  std::mt19937 rng(5u);
  int caseIndex = 0;
  for (const CapsuleCase& c : cases) expectSameAsReference(c, sv::violet, caseIndex++, rng);
}

TEST(CapsuleReference, RandomCapsulesMatchThePlainFillExactly) {
  std::mt19937 rng(20261216u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float scales[] = {1.0f, 1.15f, 1.5f, 2.0f};
  for (int caseIndex = 0; caseIndex < 300; ++caseIndex) {
    CapsuleCase c{};
    c.scale = scales[caseIndex % 4];
    const float w = float(kCanvasW) / c.scale;
    const float h = float(kCanvasH) / c.scale;
    c.panel = {-10.0f + 20.0f * unit(rng), -10.0f + 20.0f * unit(rng), w * (0.6f + 0.5f * unit(rng)),
               h * (0.6f + 0.5f * unit(rng))};
    c.x0 = -10.0f + (w + 20.0f) * unit(rng);
    c.y0 = -10.0f + (h + 20.0f) * unit(rng);
    const float length = unit(rng) < 0.2f ? 0.0f : 40.0f * unit(rng);
    const float angle = 6.2831853f * unit(rng);
    c.x1 = c.x0 + length * std::cos(angle);
    c.y1 = c.y0 + length * std::sin(angle);
    c.thickness = 0.5f + 8.0f * unit(rng);
    c.alpha = unit(rng) < 0.3f ? 1.0f : 1.5f * unit(rng);
    const sv::RGB colour{unit(rng), unit(rng), unit(rng)};
    expectSameAsReference(c, colour, caseIndex, rng);
    if (HasFailure()) return;
  }
}

}  // namespace
