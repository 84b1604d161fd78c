// The canvas's glow visits only the columns of each row near its disc and
// blends four (with AVX2 eight) pixels at a time. It must leave exactly the pixels of the plain
// evaluation: every pixel of the clipped box, a square root each, blended one
// at a time. That plain evaluation is kept here as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "common/render/canvas.h"
#include "support/reference_glow.h"
#include "support/simd_levels.h"

namespace {

struct GlowCase {
  float scale, cx, cy, radius, strength, clipX0, clipY0, clipX1, clipY1;
};

sv::Canvas noisyCanvas(int w, int h, float scale, std::mt19937& rng) {
  sv::Canvas canvas;
  canvas.setSize(w, h, scale);
  std::uniform_int_distribution<std::uint32_t> word(0, 0xFFFFFFu);
  for (std::uint32_t& p : canvas.pixels) p = word(rng);
  return canvas;
}

void expectSameAsReference(const GlowCase& g, sv::RGB colour, int caseIndex, std::mt19937& rng) {
  const sv::Canvas start = noisyCanvas(150, 110, g.scale, rng);
  sv::Canvas expected = start;
  sv::Canvas actual = start;
  reference::glow(expected, g.cx, g.cy, g.radius, colour, g.strength, g.clipX0, g.clipY0, g.clipX1, g.clipY1);
  actual.glow(g.cx, g.cy, g.radius, colour, g.strength, g.clipX0, g.clipY0, g.clipX1, g.clipY1);
  for (std::size_t k = 0; k < expected.pixels.size(); ++k) {
    if (expected.pixels[k] != actual.pixels[k]) {
      ADD_FAILURE() << "case " << caseIndex << ": pixel (" << k % 150 << ", " << k / 150 << ") is " << std::hex
                    << actual.pixels[k] << ", expected " << expected.pixels[k];
      return;
    }
  }
}

class CanvasGlowReference : public simd_levels::EachLevel {};
SV_EACH_SIMD_LEVEL(CanvasGlowReference);

TEST_P(CanvasGlowReference, EdgeCasesMatchThePlainEvaluationExactly) {
  constexpr float kFar = 1e9f;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const GlowCase cases[] = {
      {1.0f, 75.0f, 55.0f, 40.0f, 0.5f, -kFar, -kFar, kFar, kFar},     // whole disc
      {2.0f, 37.5f, 60.0f, 45.0f, 0.36f, 0.0f, 0.0f, 75.0f, 55.0f},    // the stage's floor glow: lower half clipped
      {1.15f, -10.0f, 30.0f, 70.0f, 3.0f, -kFar, -kFar, kFar, kFar},   // strength above 1, centre off the left
      {1.0f, 149.6f, 109.4f, 25.0f, 1.0f, -kFar, -kFar, kFar, kFar},   // over the bottom-right corner
      {1.0f, 75.3f, 55.7f, 0.0f, 1.0f, -kFar, -kFar, kFar, kFar},      // radius 0
      {1.0f, 75.0f, 55.0f, 0.6f, 1.0f, -kFar, -kFar, kFar, kFar},      // smaller than a pixel
      {1.0f, 75.4f, 55.0f, -0.8f, 1.0f, -kFar, -kFar, kFar, kFar},     // negative radius
      {1.0f, 75.0f, 55.0f, 30.0f, 0.0f, -kFar, -kFar, kFar, kFar},     // no strength
      {1.0f, 75.0f, 55.0f, 30.0f, -0.5f, -kFar, -kFar, kFar, kFar},    // negative strength
      {1.0f, 75.0f, 55.0f, 30.0f, 1.0f, 60.0f, 50.0f, 40.0f, 70.0f},   // inverted clip
      {1.0f, 75.0f, 55.0f, 1e30f, 0.5f, -kFar, -kFar, kFar, kFar},     // huge radius
      {1.0f, nan, 55.0f, 30.0f, 0.5f, -kFar, -kFar, kFar, kFar},       // not a number
      {1.0f, 75.0f, 55.0f, nan, 0.5f, -kFar, -kFar, kFar, kFar},
  };
  std::mt19937 rng(31u);
  int caseIndex = 0;
  for (const GlowCase& g : cases) expectSameAsReference(g, sv::pink, caseIndex++, rng);
}

TEST_P(CanvasGlowReference, RandomGlowsMatchThePlainEvaluationExactly) {
  std::mt19937 rng(20261216u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float scales[] = {1.0f, 1.15f, 1.5f, 2.0f};
  for (int caseIndex = 0; caseIndex < 200; ++caseIndex) {
    GlowCase g{};
    g.scale = scales[caseIndex % 4];
    const float w = 150.0f / g.scale;
    const float h = 110.0f / g.scale;
    g.cx = -20.0f + (w + 40.0f) * unit(rng);
    g.cy = -20.0f + (h + 40.0f) * unit(rng);
    g.radius = 90.0f * unit(rng) * unit(rng);
    g.strength = unit(rng) < 0.2f ? 1.0f + 2.0f * unit(rng) : unit(rng);
    g.clipX0 = w * 0.5f * unit(rng) - 5.0f;
    g.clipY0 = h * 0.5f * unit(rng) - 5.0f;
    g.clipX1 = g.clipX0 + w * unit(rng) + 10.0f;
    g.clipY1 = g.clipY0 + h * unit(rng) + 10.0f;
    const sv::RGB colour{unit(rng), unit(rng), unit(rng)};
    expectSameAsReference(g, colour, caseIndex, rng);
    if (HasFailure()) return;
  }
}

}  // namespace
