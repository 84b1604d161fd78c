#pragma once
// The render threads' sleeps on Windows. A plain Sleep lasts whole system
// timer ticks, 15.6 ms unless some program in the session asked for a finer
// one, which would hold the editor and the dancer to about 32 frames a second
// instead of 51. A high-resolution waitable timer (Windows 10 1803 and later)
// sleeps the asked time to a fraction of a millisecond without changing the
// timer for anyone else; where the system offers none, the sleep falls back
// to Sleep, rounded up to whole milliseconds.
//
// Each returned function owns its own timer and is used by one thread at a
// time (its render thread). Header only; Windows only.
#include <windows.h>
#undef RGB

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace sv {

inline std::function<void(double)> makePreciseSleep() {
  constexpr DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
  if (timer == nullptr) return {};
  const std::shared_ptr<void> owned(timer, [](void* handle) { CloseHandle(static_cast<HANDLE>(handle)); });
  return [owned](double seconds) {
    constexpr double kTicksPerSecond = 1e7;  // the timer counts 100 ns ticks
    const LONGLONG ticks = std::max<LONGLONG>(1, std::llround(seconds * kTicksPerSecond));
    LARGE_INTEGER due;
    due.QuadPart = -ticks;  // negative: relative to now
    if (SetWaitableTimer(owned.get(), &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(owned.get(), INFINITE);
    } else {
      constexpr double kMillisecondsPerSecond = 1000.0;
      Sleep(DWORD(std::ceil(seconds * kMillisecondsPerSecond)));
    }
  };
}

}  // namespace sv
