#pragma once
// The interactive setup window: a borderless popup of class "SovritaSetup"
// that shows inst::UI, feeds it the mouse and keys, ticks it every 30 ms and
// runs the install worker on its own thread. Windows only; runs on the
// program's main thread, which has COM initialised apartment-threaded.

#include <string>

namespace inst {

// Shows the window (ConfirmUninstall first when uninstall, else Main), runs
// its message loop until it is destroyed, joins the install worker and
// returns 0.
int runSetupWindow(bool uninstall, const std::wstring& vst3Folder);

// The window's scale on this screen: its DPI and work area through
// windowScaleFor.
float screenWindowScale();

// Window checks: a message registered under this name restarts the window's
// animation and plays wParam ticks of 30 ms (inst::UI::restartAnimation),
// then holds the clock while lParam is 1 (lParam 0 lets it run again), so
// the window shows exactly the frame a headless UI draws on the same page.
inline constexpr const wchar_t* kHoldClockMessage = L"SovritaSetupHoldClock";
inline constexpr float kTickSec = 0.03f;

}  // namespace inst
