#pragma once
// Deterministic white noise in -0.5..0.5 from a 32-bit LCG, for tests that
// need a broadband signal whose samples differ in every channel and block.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sv_test {

inline std::vector<float> noise(uint32_t seed, size_t n) {
  std::vector<float> out(n);
  uint32_t state = seed;
  for (float& x : out) {
    state = state * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
  }
  return out;
}

}  // namespace sv_test
