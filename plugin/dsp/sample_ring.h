#pragma once
// SampleRing: a circular float buffer of power-of-two size indexed by an
// absolute 64-bit sample position (masked, never divided). configure()
// allocates; read and write never do. Reading a position that has been
// overwritten returns whatever now sits in its slot; callers keep their
// look-back within size().
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

class SampleRing {
 public:
  // Allocates a zeroed ring of at least minSize samples (rounded up to a power of two).
  void configure(size_t minSize) {
    size_t size = 1;
    while (size < minSize) size <<= 1;
    data_.assign(size, 0.0f);
    mask_ = static_cast<int64_t>(size) - 1;
  }
  void clear() { std::fill(data_.begin(), data_.end(), 0.0f); }

  size_t size() const { return data_.size(); }
  int64_t mask() const { return mask_; }

  // Raw slots, for loops that have checked their span does not wrap.
  const float* data() const { return data_.data(); }

  float& at(int64_t position) { return data_[static_cast<size_t>(position & mask_)]; }
  float at(int64_t position) const { return data_[static_cast<size_t>(position & mask_)]; }

  // Linear interpolation between the samples at floor(position) and the next one.
  float interpolate(double position) const {
    const double base = std::floor(position);
    const int64_t i = static_cast<int64_t>(base);
    const float frac = static_cast<float>(position - base);
    const float a = at(i);
    const float b = at(i + 1);
    return a + (b - a) * frac;
  }

 private:
  std::vector<float> data_;
  int64_t mask_ = 0;
};
