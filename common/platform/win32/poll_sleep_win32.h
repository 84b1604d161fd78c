#pragma once
// The render threads' short pauses on Windows. A plain Sleep(4) lasts a whole
// system timer tick, 15.6 ms unless some program in the session asked for a
// finer one, which would hold the editor and the dancer to about 32 frames a
// second instead of 51. A high-resolution waitable timer (Windows 10 1803
// and later) sleeps the asked time without changing the timer for anyone
// else; where the system offers none, the pause falls back to Sleep.
//
// Each returned function owns its own timer and is used by one thread at a
// time (its render thread). Header only; Windows only.
#include <windows.h>
#undef RGB

#include <functional>
#include <memory>

namespace sv {

inline std::function<void(int)> makePreciseSleep() {
  constexpr DWORD kHighResolution = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
  HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, kHighResolution, TIMER_ALL_ACCESS);
  if (timer == nullptr) return {};
  const std::shared_ptr<void> owned(timer, [](void* handle) { CloseHandle(static_cast<HANDLE>(handle)); });
  return [owned](int milliseconds) {
    LARGE_INTEGER due;
    due.QuadPart = -10000LL * milliseconds;  // relative, in 100 ns units
    if (SetWaitableTimer(owned.get(), &due, 0, nullptr, nullptr, FALSE)) {
      WaitForSingleObject(owned.get(), INFINITE);
    } else {
      Sleep(DWORD(milliseconds));
    }
  };
}

}  // namespace sv
