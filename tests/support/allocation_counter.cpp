// Global operator new / delete replacements that count allocations while
// counting is switched on; memory itself comes from malloc as usual.
#include "tests/support/allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Atomics because operator new can run on any thread. Relaxed order is enough for a flag and a
// running count.
std::atomic<bool> gCounting{false};
std::atomic<size_t> gAllocations{0};

void* allocate(size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, so a zero-byte request asks for one byte and new still returns a
  // distinct non-null pointer.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* allocateAligned(size_t size, std::align_val_t alignment) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  const auto align = static_cast<size_t>(alignment);
  // aligned_alloc needs a size that is a multiple of the alignment. Size 10 with alignment 32
  // rounds to (10 + 31) / 32 * 32 = 32, and size 0 counts as 1.
  const size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
  void* p = std::aligned_alloc(align, rounded);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
}  // namespace

namespace alloccount {
void start() {
  // The count is cleared before counting starts, so earlier allocations never leak into a
  // measurement.
  gAllocations.store(0);
  gCounting.store(true);
}
size_t stop() {
  // Counting stops before the count is read.
  gCounting.store(false);
  return gAllocations.load();
}
}  // namespace alloccount

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
// The nothrow forms turn the bad_alloc from allocate into a null return.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }

// Both malloc and aligned_alloc memory is released with free, so every delete form, sized or
// aligned, calls free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
