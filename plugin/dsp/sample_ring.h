#pragma once
// SampleRing: a circular float buffer of power-of-two size indexed by an
// absolute 64-bit sample position (masked, never divided). configure()
// allocates; read and write never do. Reading a position that has been
// overwritten returns whatever now sits in its slot; callers keep their
// look-back within size().
//
// A ring configured with a spare can be zeroed in constant time
// (clearSoon): the live buffer is exchanged for the spare, which is already
// zero, and the old buffer's dirty slots are zeroed a few at a time by
// continueClearing(), which the owner calls once per audio block. This keeps
// a reset inside an audio block cheap at any sample rate; only a second
// clearSoon() before the spare is clean again pays for the rest at once.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sv {

class SampleRing {
 public:
  // Allocates a zeroed ring of at least minSize samples (rounded up to a power of two).
  void configure(size_t minSize, bool withSpare = false) {
    size_t size = 1;
    while (size < minSize) size <<= 1;
    data_.assign(size, 0.0f);
    spare_.assign(withSpare ? size : 0, 0.0f);
    spareDirtyBegin_ = spareDirtyEnd_ = 0;
    slotsZeroed_ = 0;
    mask_ = static_cast<int64_t>(size) - 1;
  }
  // Zeroes every slot now (and the spare, if any).
  void clear() {
    std::fill(data_.begin(), data_.end(), 0.0f);
    std::fill(spare_.begin(), spare_.end(), 0.0f);
    spareDirtyBegin_ = spareDirtyEnd_ = 0;
  }
  // Zeroes the slots of positions begin..end-1 (all slots when the span is
  // as long as the ring; every other slot must already be zero). With a spare
  // this takes constant time, else it clears at once.
  void clearSoon(int64_t begin, int64_t end) {
    if (end <= begin) return;
    const int64_t size = mask_ + 1;
    const bool whole = end - begin >= size;
    if (spare_.empty()) {
      if (whole) clear();
      else
        for (int64_t p = begin; p < end; ++p) at(p) = 0.0f;
      slotsZeroed_ += whole ? size : end - begin;
      return;
    }
    finishClearing();
    data_.swap(spare_);
    // The dirty span as slot indices; a span that wraps is kept as one run
    // that may pass the end (continueClearing masks it).
    spareDirtyBegin_ = whole ? 0 : (begin & mask_);
    spareDirtyEnd_ = spareDirtyBegin_ + (whole ? size : end - begin);
  }
  void clearSoon() { clearSoon(0, mask_ + 1); }
  // Zeroes up to maxSlots more slots of the spare. Audio thread, per block.
  void continueClearing(int64_t maxSlots) {
    const int64_t stop = std::min(spareDirtyEnd_, spareDirtyBegin_ + std::max<int64_t>(maxSlots, 0));
    for (int64_t slot = spareDirtyBegin_; slot < stop; ++slot) spare_[static_cast<size_t>(slot & mask_)] = 0.0f;
    if (stop > spareDirtyBegin_) slotsZeroed_ += stop - spareDirtyBegin_;
    spareDirtyBegin_ = stop;
  }
  bool spareIsClean() const { return spareDirtyBegin_ >= spareDirtyEnd_; }
  // Slots zeroed by clearSoon() and continueClearing() since configure(): the
  // work a reset costs, counted instead of timed.
  int64_t slotsZeroed() const { return slotsZeroed_; }

  size_t size() const { return data_.size(); }
  int64_t mask() const { return mask_; }

  // Raw slots, for loops that have checked their span does not wrap.
  const float* data() const { return data_.data(); }
  size_t memoryBytes() const { return (data_.capacity() + spare_.capacity()) * sizeof(float); }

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
  void finishClearing() { continueClearing(spareDirtyEnd_ - spareDirtyBegin_); }

  std::vector<float> data_;
  std::vector<float> spare_;       // empty, or zero except its dirty span
  int64_t spareDirtyBegin_ = 0;    // slot run still to zero in spare_
  int64_t spareDirtyEnd_ = 0;
  int64_t slotsZeroed_ = 0;
  int64_t mask_ = 0;
};

}  // namespace sv
