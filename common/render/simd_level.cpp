/*
 * Picks the vector level once and keeps it in a process-wide atomic, which force and
 * resetToDetected may overwrite later.
 */
#include "common/render/simd_level.h"

#include <atomic>

namespace sv::simd {

namespace {

Level detected() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
  return __builtin_cpu_supports("avx2") ? Level::Avx2 : Level::Baseline;
#else
  return Level::Baseline;
#endif
}

// -1: not chosen yet.
std::atomic<int> chosen{-1};

}  // namespace

bool avx2Available() { return detected() == Level::Avx2; }

Level active() {
  int level = chosen.load(std::memory_order_relaxed);
  // A race on first use only makes both threads store the same detected value.
  if (level < 0) {
    level = int(detected());
    chosen.store(level, std::memory_order_relaxed);
  }
  return Level(level);
}

Level force(Level level) {
  const Level previous = active();
  // Asking for Avx2 where detection fails stores Baseline instead.
  const Level usable = level == Level::Avx2 && !avx2Available() ? Level::Baseline : level;
  chosen.store(int(usable), std::memory_order_relaxed);
  return previous;
}

void resetToDetected() { chosen.store(int(detected()), std::memory_order_relaxed); }

}  // namespace sv::simd
