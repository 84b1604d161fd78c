#pragma once
// Counts global operator new calls between begin and end, on any thread.
// The replacement operators live in allocation_counter.cpp and serve the
// whole test_vst3 program; counting is off unless a test turns it on.
#include <cstdint>

namespace sv_test {

void beginCountingAllocations();
// Stops counting and returns the number of allocations since begin.
int64_t endCountingAllocations();

}  // namespace sv_test
