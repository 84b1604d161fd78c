#pragma once
// Helpers shared by the fuzz targets: reading control values off the front
// of a fuzz input, and a failure that every driver (libFuzzer or the seeded
// random driver) reports the same way.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace svfuzz {

// Consumes bytes from the front of the input; reads past the end give 0.
class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  // A value in lo..hi from one byte.
  float unit() { return float(byte()) / 255.0f; }
  float range(float lo, float hi) { return lo + (hi - lo) * unit(); }

  // Eight bytes as they stand: any double, NaN and infinities included.
  double rawDouble() {
    std::uint8_t bytes[8] = {};
    for (std::uint8_t& b : bytes) b = byte();
    double v = 0;
    std::memcpy(&v, bytes, sizeof v);
    return v;
  }

  // The rest of the input as a NUL-terminated string (it may hold earlier NULs).
  std::string rest() {
    std::string text(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
    at_ = size_;
    return text;
  }
  std::size_t remaining() const { return size_ - at_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// An invariant the reader must keep was broken: print it and abort, so the
// driver saves the input as a crash.
[[noreturn]] inline void fail(const char* what, double value = 0.0) {
  std::fprintf(stderr, "fuzz invariant broken: %s (value %.17g)\n", what, value);
  std::abort();
}

inline void check(bool ok, const char* what, double value = 0.0) {
  if (!ok) fail(what, value);
}

}  // namespace svfuzz
