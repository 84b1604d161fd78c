#pragma once
// VoiceRandom: the voice generator's own seeded random source (SplitMix64).
//
// The standard library's distributions differ between implementations, so the
// generator draws every random value from here to stay reproducible for a seed
// on every toolchain. Not cryptographic; no allocation.
#include <cstdint>

namespace voicegen {

class VoiceRandom {
 public:
  explicit VoiceRandom(uint64_t seed) : state_(seed) {}

  uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ull;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  // Uniform in [0, 1), 53 bits.
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

  // Uniform in [lo, hi).
  double between(double lo, double hi) { return lo + (hi - lo) * uniform(); }

  // Uniform in [-1, 1): white noise of variance 1/3.
  double bipolar() { return 2.0 * uniform() - 1.0; }

  // Approximately normal with unit variance (sum of four uniforms), bounded to
  // about +-3.5, which keeps jitter and shimmer from producing wild outliers.
  double normalish() {
    constexpr double kScale = 1.7320508075688772;  // sqrt(12 / 4)
    return (uniform() + uniform() + uniform() + uniform() - 2.0) * kScale;
  }

  bool chance(double probability) { return uniform() < probability; }

 private:
  uint64_t state_;
};

}  // namespace voicegen
