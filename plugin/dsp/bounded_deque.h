#pragma once
// BoundedDeque: a fixed-capacity double-ended queue stored inline (no heap).
// Elements are addressed 0 = oldest .. size() - 1 = newest. Pushing onto a
// full queue drops the oldest element, which is what the pitch history and
// the pitch-mark list want: they only ever need the most recent entries.
// Capacity is a power of two so that slots are found with a mask.
// Never allocates; safe on the audio thread.
#include <array>
#include <cstddef>

namespace sv {

template <typename T, size_t Capacity>
class BoundedDeque {
  static_assert(Capacity > 0 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

 public:
  static constexpr size_t capacity() { return Capacity; }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  bool full() const { return count_ == Capacity; }

  void clear() {
    head_ = 0;
    count_ = 0;
  }

  // index 0 is the oldest element.
  T& operator[](size_t index) { return items_[(head_ + index) & kMask]; }
  const T& operator[](size_t index) const { return items_[(head_ + index) & kMask]; }

  T& front() { return (*this)[0]; }
  const T& front() const { return (*this)[0]; }
  T& back() { return (*this)[count_ - 1]; }
  const T& back() const { return (*this)[count_ - 1]; }

  // Appends as the newest element; when full, the oldest is dropped first.
  void pushBack(const T& value) {
    if (count_ == Capacity) popFront();
    items_[(head_ + count_) & kMask] = value;
    ++count_;
  }

  void popFront() {
    if (count_ == 0) return;
    head_ = (head_ + 1) & kMask;
    --count_;
  }

 private:
  static constexpr size_t kMask = Capacity - 1;
  std::array<T, Capacity> items_{};
  size_t head_ = 0;
  size_t count_ = 0;
};

}  // namespace sv
