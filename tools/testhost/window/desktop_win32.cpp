/*
 * Drives the desktop the way a user would and reads it back. Input goes through SendInput in
 * absolute screen coordinates. After each injected event, a short message pump runs so the windows
 * on this thread have handled it before the next step. Waiting is always done by pumping, so the
 * windows under test keep painting and answering. The remaining functions read screen pixels
 * through GDI and count this process's threads, private memory and top-level windows with the
 * system's snapshot and query calls.
 */
#include "tools/testhost/window/desktop_win32.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <cctype>

namespace wintest {

namespace {

constexpr int kInputSettleMs = 15;  // lets the input reach the window's queue
constexpr int kAbsoluteRange = 65536;

void sendMouse(DWORD flags, int x, int y, DWORD data = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
  const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // Rounded up, so that the system's conversion back lands on the pixel.
  input.mi.dx = LONG((std::int64_t(x) * kAbsoluteRange + screenWidth - 1) / screenWidth);
  input.mi.dy = LONG((std::int64_t(y) * kAbsoluteRange + screenHeight - 1) / screenHeight);
  input.mi.mouseData = data;
  // The move flag is always set, so a button or wheel event also puts the pointer at (x, y) first.
  input.mi.dwFlags = flags | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  SendInput(1, &input, sizeof input);
  pump(kInputSettleMs);
}

POINT cursor() {
  POINT p{};
  GetCursorPos(&p);
  return p;
}

void sendKey(WORD virtualKey, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  // The hardware scan code goes out together with the virtual key, so the key messages carry both.
  input.ki.wScan = WORD(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &input, sizeof input);
  pump(kInputSettleMs);
}

}  // namespace

void pump(int ms) {
  // Ticks are unsigned; taking the signed difference keeps the deadline test right across the wrap
  // of GetTickCount. The do-while makes even pump(0) dispatch pending messages once.
  const DWORD end = GetTickCount() + DWORD(ms);
  do {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Sleeping between passes keeps the loop from spinning a core while the queue is empty.
    Sleep(1);
  } while (LONG(end - GetTickCount()) > 0);
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs) {
  const DWORD end = GetTickCount() + DWORD(timeoutMs);
  while (!done()) {
    // On timeout, done() is asked one last time, so a condition met during the final pump still
    // counts.
    if (LONG(end - GetTickCount()) <= 0) return done();
    pump(2);
  }
  return true;
}

void moveTo(int x, int y) { sendMouse(0, x, y); }

void leftDown() {
  // Button and wheel events go to the current cursor position, which an earlier moveTo set.
  const POINT p = cursor();
  sendMouse(MOUSEEVENTF_LEFTDOWN, p.x, p.y);
}

void leftUp() {
  const POINT p = cursor();
  sendMouse(MOUSEEVENTF_LEFTUP, p.x, p.y);
}

void rightDown() {
  const POINT p = cursor();
  sendMouse(MOUSEEVENTF_RIGHTDOWN, p.x, p.y);
}

void rightUp() {
  const POINT p = cursor();
  sendMouse(MOUSEEVENTF_RIGHTUP, p.x, p.y);
}

void click(int x, int y) {
  moveTo(x, y);
  leftDown();
  leftUp();
}

void rightClick(int x, int y) {
  moveTo(x, y);
  rightDown();
  rightUp();
}

void drag(int x0, int y0, int x1, int y1, int steps) {
  moveTo(x0, y0);
  leftDown();
  // Points step linearly: steps = 4 from x 0 to 100 gives 25, 50, 75 and 100, and the last point
  // lands exactly on the end. With zero steps, the press and the release both happen at the start
  // point.
  for (int k = 1; k <= steps; ++k) moveTo(x0 + (x1 - x0) * k / steps, y0 + (y1 - y0) * k / steps);
  leftUp();
}

void wheel(int notches) {
  const POINT p = cursor();
  // One notch is WHEEL_DELTA (120); a negative count converts to the DWORD modulo 2^32, which the
  // system reads back as a signed downward delta.
  sendMouse(MOUSEEVENTF_WHEEL, p.x, p.y, DWORD(notches * WHEEL_DELTA));
}

void keyDown(WORD virtualKey) { sendKey(virtualKey, false); }

void keyUp(WORD virtualKey) { sendKey(virtualKey, true); }

void typeText(const std::string& text) {
  for (char c : text) {
    // The low byte holds the virtual key and bit 0x100 the Shift state; -1 means no key produces
    // the character, and that character is skipped.
    const SHORT scan = VkKeyScanW(wchar_t(c));
    if (scan == -1) continue;
    const bool shift = (scan & 0x100) != 0;
    const WORD key = WORD(scan & 0xFF);
    if (shift) keyDown(VK_SHIFT);
    keyDown(key);
    keyUp(key);
    if (shift) keyUp(VK_SHIFT);
  }
}

std::vector<std::uint32_t> captureScreen(const RECT& area) {
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  std::vector<std::uint32_t> pixels;
  if (width <= 0 || height <= 0) return pixels;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the bitmap top-down, so buffer row 0 is the top screen row.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
    // Flushing makes the blit finish before the bits are read.
    GdiFlush();
    const auto* src = static_cast<const std::uint32_t*>(bits);
    pixels.resize(std::size_t(width) * std::size_t(height));
    // The top byte carries no colour and is cleared, so compared values depend only on red, green
    // and blue.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = src[i] & 0x00FFFFFFu;
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return pixels;
}

RECT clientRectOnScreen(HWND window) {
  RECT r{};
  GetClientRect(window, &r);
  POINT topLeft{r.left, r.top};
  ClientToScreen(window, &topLeft);
  // Only the top-left corner needs converting, because the client rectangle always starts at 0,0
  // and its size carries over unchanged.
  return RECT{topLeft.x, topLeft.y, topLeft.x + (r.right - r.left), topLeft.y + (r.bottom - r.top)};
}

int threadCount() {
  const DWORD process = GetCurrentProcessId();
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  // Returns -1 when no snapshot can be taken; the snapshot lists the system's threads, so entries
  // are filtered by owning process.
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

std::size_t privateBytes() {
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters)) {
    return 0;
  }
  // Some systems leave PrivateUsage empty; the commit charge is the same figure.
  return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

std::vector<HWND> topLevelWindows(const wchar_t* className) {
  std::vector<HWND> found;
  HWND window = nullptr;
  // A null parent makes the search walk top-level windows, each time continuing after the previous
  // match; windows of other processes with the same class are left out.
  while ((window = FindWindowExW(nullptr, window, className, nullptr)) != nullptr) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == GetCurrentProcessId()) found.push_back(window);
  }
  return found;
}

}  // namespace wintest
