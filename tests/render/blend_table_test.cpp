// The canvas blend reads o / 255 from a table instead of dividing. Every old
// byte, against every 8-bit colour, for a spread of weights, must give the
// byte the division gives.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/render/canvas.h"

namespace {

std::uint32_t dividingBlend(std::uint32_t old8, float c01, float a) {
  const float o = float(old8) / 255.0f;
  const float v = o + (c01 - o) * a;
  return std::uint32_t(std::int32_t(v * 255.0f + 0.5f));
}

TEST(CanvasBlendTable, EveryOldAndNewByteMatchesTheDividingBlend) {
  const float weights[] = {1e-6f, 0.003f, 0.05f, 0.11f, 0.23f, 0.5f, 0.7071f, 0.999f, 1.0f};
  for (const float a : weights) {
    for (std::uint32_t old8 = 0; old8 < 256; ++old8) {
      for (int new8 = 0; new8 < 256; ++new8) {
        const float c01 = float(new8) / 255.0f;
        ASSERT_EQ(sv::canvas_detail::blendChannel(old8, c01, a), dividingBlend(old8, c01, a))
            << "old " << old8 << " new " << new8 << " weight " << a;
      }
    }
  }
}

}  // namespace
