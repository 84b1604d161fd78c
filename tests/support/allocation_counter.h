#pragma once
// Counts heap allocations made through global operator new while a
// ScopedAllocationCount is alive (the replacement operator new lives in
// allocation_counter.cpp and serves every test program that uses it).
#include <cstddef>

namespace alloccount {

void start();
size_t stop();  // allocations since start()

class ScopedAllocationCount {
 public:
  ScopedAllocationCount() { start(); }
  ~ScopedAllocationCount() { stop(); }
  size_t count() { return stop(); }
  ScopedAllocationCount(const ScopedAllocationCount&) = delete;
  ScopedAllocationCount& operator=(const ScopedAllocationCount&) = delete;
};

}  // namespace alloccount
