#pragma once
// What the window tests do to the desktop as a user would: real input
// through the system's input queue (SendInput: pointer moves, clicks, drags,
// the wheel and keys at screen coordinates), message pumping while waiting,
// reading back what the screen shows, and counting this process's threads
// and windows.
//
// Windows only; the thread that owns the windows under test calls all of it.
#include <windows.h>
#undef RGB

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wintest {

// Dispatches this thread's messages for about ms milliseconds.
void pump(int ms);
// Pumps until done() answers true or timeoutMs passed; answers done().
bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000);

// ---- input (screen pixels) ----
void moveTo(int x, int y);
void leftDown();
void leftUp();
void rightDown();
void rightUp();
void click(int x, int y);
void rightClick(int x, int y);
// Presses at (x0, y0), moves to (x1, y1) in steps, releases.
void drag(int x0, int y0, int x1, int y1, int steps);
void wheel(int notches);
void keyDown(WORD virtualKey);
void keyUp(WORD virtualKey);
// Types printable ASCII text key by key (Shift for capitals).
void typeText(const std::string& text);

// ---- screen ----
// The pixels the screen shows in a rectangle (0x00RRGGBB, top row first).
std::vector<std::uint32_t> captureScreen(const RECT& area);
// A window's client area in screen coordinates.
RECT clientRectOnScreen(HWND window);

// ---- this process ----
int threadCount();
// Bytes of private memory the process holds (0 when the system does not say).
std::size_t privateBytes();
// Top-level windows of this process with the class name.
std::vector<HWND> topLevelWindows(const wchar_t* className);

}  // namespace wintest
