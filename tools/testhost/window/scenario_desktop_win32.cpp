/*
 * Implements the scenarios' Desktop interface on Windows. The editor lives in a ViewHost made on
 * first use, and that host's child window is the reference for the editor's rectangle, pixels and
 * keyboard focus. The dancer is this process's first top-level window of its class. Input and
 * waiting are passed on to the wintest functions, with extra steps where the system needs them:
 * drags send their input from a second thread, and the wheel first brings its target to the front.
 * Process figures come from system calls on the current process and thread, and class
 * registrations are looked up under the module instance the environment carries.
 */
#include "tools/testhost/window/scenario_desktop_win32.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <thread>

#include "plugin/dancer/dancer_geometry.h"
#include "tools/testhost/window/desktop_win32.h"

using namespace Steinberg;

namespace wintest {

namespace {

// Where the pointer rests when it must not touch the windows under test.
constexpr POINT kPointerAway{2550, 1590};
// The system reports the pointer's leave a little later (it polls).
constexpr int kLeaveReportMs = 300;
constexpr int kInputSettleMs = 30;  // lets the last input reach the windows

scenarios::ScreenRect toScreenRect(const RECT& r) {
  // RECT holds edges while ScreenRect takes an origin and a size: {10, 20, 110, 70} becomes 10, 20
  // with a size of 100 by 50.
  return scenarios::ScreenRect{int(r.left), int(r.top), int(r.right - r.left), int(r.bottom - r.top)};
}

}  // namespace

HWND dancerWindow() {
  const std::vector<HWND> windows = topLevelWindows(kDancerClass);
  // When several dancer windows are open the first one found is used; with none, the result is
  // null.
  return windows.empty() ? nullptr : windows.front();
}

bool Win32Desktop::createView(Vst::IEditController* controller) {
  // The host is made once and kept, so later calls reuse it for the next view.
  if (!host_) host_ = std::make_unique<ViewHost>();
  return host_->createView(controller);
}

// Attaching counts as a success only when the host reports success and a child window exists.
bool Win32Desktop::attach() { return host_ && host_->attach() && host_->child() != nullptr; }

void Win32Desktop::detach() {
  if (host_) host_->detach();
}

void Win32Desktop::close() {
  if (host_) host_->close();
}

int Win32Desktop::editorWindows() {
  // The editor in the host counts as one, and every top-level editor-class window of this process
  // adds one more, so an editor window opened outside the host raises the count.
  const int inHost = host_ && host_->child() != nullptr ? 1 : 0;
  return inHost + int(topLevelWindows(kEditorClass).size());
}

scenarios::ScreenRect Win32Desktop::editorRect() {
  // With no host or no child window, an empty rectangle comes back here and no pixels in
  // readEditor.
  if (!host_ || host_->child() == nullptr) return {};
  return toScreenRect(clientRectOnScreen(host_->child()));
}

std::vector<std::uint32_t> Win32Desktop::readEditor() {
  if (!host_ || host_->child() == nullptr) return {};
  return captureScreen(clientRectOnScreen(host_->child()));
}

// With no host, the member's empty list is returned, so the reference stays valid for as long as
// the desktop lives.
const std::vector<ViewRect>& Win32Desktop::resizeRequests() { return host_ ? host_->resizeRequests() : noRequests_; }

void Win32Desktop::pump(int ms) { wintest::pump(ms); }

bool Win32Desktop::pumpUntil(const std::function<bool()>& done) { return wintest::pumpUntil(done); }

void Win32Desktop::moveTo(int x, int y) { wintest::moveTo(x, y); }

void Win32Desktop::parkPointer() {
  wintest::moveTo(kPointerAway.x, kPointerAway.y);
  wintest::pump(kLeaveReportMs);
}

void Win32Desktop::click(int x, int y) { wintest::click(x, y); }

void Win32Desktop::rightClick(int x, int y) { wintest::rightClick(x, y); }

// A press on the dancer's caption or border starts the system's own move or
// size loop, which pumps this thread's messages until the button goes up:
// the input comes from a thread of its own while this one pumps.
void Win32Desktop::drag(int x0, int y0, int x1, int y1, int steps) {
  std::atomic<bool> done{false};
  // The lambda captures by reference; the join below keeps the locals alive until the input thread
  // is finished.
  std::thread input([&] {
    wintest::drag(x0, y0, x1, y1, steps);
    done = true;
  });
  // done is set only after the release has been sent, so this thread keeps dispatching for the
  // whole drag, subject to pumpUntil's default timeout.
  wintest::pumpUntil([&] { return done.load(); });
  input.join();
  wintest::pump(kInputSettleMs);
}

// The wheel goes to the focused window: the top-level window under the
// pointer is brought to the front first. One message per notch, as a
// notched wheel sends them.
void Win32Desktop::wheel(int x, int y, int notches) {
  wintest::moveTo(x, y);
  // GA_ROOT climbs from the child window under the point to its top-level window, and that window
  // is brought forward.
  if (HWND under = WindowFromPoint(POINT{x, y})) SetForegroundWindow(GetAncestor(under, GA_ROOT));
  // For notches = -3, three single notches of -1 are sent, each followed by its own pump; zero
  // sends nothing.
  for (int k = 0; k < std::abs(notches); ++k) wintest::wheel(notches > 0 ? 1 : -1);
}

// Letters map to virtual keys by their upper-case code, so 'a' and 'A' press the same key.
void Win32Desktop::keyDown(char letter) { wintest::keyDown(WORD(std::toupper(static_cast<unsigned char>(letter)))); }

void Win32Desktop::keyUp(char letter) { wintest::keyUp(WORD(std::toupper(static_cast<unsigned char>(letter)))); }

void Win32Desktop::tapReturn() {
  wintest::keyDown(VK_RETURN);
  wintest::keyUp(VK_RETURN);
}

bool Win32Desktop::typeText(const std::string& text) {
  // Every character is checked before any key goes out, so text with an untypeable character sends
  // nothing and reports false; wintest::typeText would skip that character instead.
  for (char c : text)
    if (VkKeyScanW(wchar_t(c)) == -1) return false;
  wintest::typeText(text);
  return true;
}

bool Win32Desktop::waitForKeyboardFocus() {
  if (!host_ || host_->child() == nullptr) return false;
  const HWND child = host_->child();
  return wintest::pumpUntil([&] {
    const HWND focus = GetFocus();
    // Focus counts when it is on the editor's child window or on any window nested inside it;
    // GetFocus reports the focus of this thread's queue.
    return focus != nullptr && (focus == child || IsChild(child, focus));
  });
}

scenarios::ScreenRect Win32Desktop::dancerRect() {
  RECT r{};
  const HWND dancer = dancerWindow();
  // GetWindowRect includes the frame and caption, while readDancer captures only the client area.
  if (dancer == nullptr || !GetWindowRect(dancer, &r)) return {};
  return toScreenRect(r);
}

std::vector<std::uint32_t> Win32Desktop::readDancer() {
  const HWND dancer = dancerWindow();
  return dancer == nullptr ? std::vector<std::uint32_t>{} : captureScreen(clientRectOnScreen(dancer));
}

float Win32Desktop::dancerDpi() {
  HDC screen = GetDC(nullptr);
  // The screen's LOGPIXELSX gives the system DPI; with no screen context, 0 is passed on.
  const int logPixels = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return sv::dancerDpi(logPixels);
}

std::optional<bool> Win32Desktop::dancerKeptAbove() {
  const HWND dancer = dancerWindow();
  // On Windows the optional always holds a value, and a missing dancer reads as not kept above.
  return dancer != nullptr && (GetWindowLongPtrW(dancer, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

scenarios::ScreenRect Win32Desktop::workArea() {
  RECT work{};
  // This is the primary screen's work area, the part not covered by the taskbar or docked bars.
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return toScreenRect(work);
}

int Win32Desktop::threadCount() { return wintest::threadCount(); }

std::size_t Win32Desktop::memoryBytes() { return privateBytes(); }

namespace {
double seconds(const FILETIME& t) {
  constexpr double kSecondsPerTick = 1e-7;  // FILETIME counts 100 ns
  // The two 32-bit halves form one 64-bit count, and 10,000,000 ticks make one second.
  return double((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) * kSecondsPerTick;
}
}  // namespace

double Win32Desktop::processCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
  // The sum of kernel and user time covers all of the process's threads; threadCpuSeconds counts
  // the calling thread alone.
  return seconds(kernel) + seconds(user);
}

double Win32Desktop::threadCpuSeconds() {
  FILETIME created, exited, kernel, user;
  GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
  return seconds(kernel) + seconds(user);
}

std::optional<int> Win32Desktop::openHandles() {
  DWORD count = 0;
  // Returns nullopt when the handle count cannot be read.
  if (!GetProcessHandleCount(GetCurrentProcess(), &count)) return std::nullopt;
  return int(count);
}

bool Win32Desktop::classRegistered(const wchar_t* className) const {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  // The class is looked up under the plug-in module's instance, so a class with the same name
  // registered by another module does not count.
  return GetClassInfoExW(env_.moduleInstance, className, &wc) != FALSE;
}

int Win32Desktop::registrations() {
  // The result is 0, 1 or 2, with one for each of the editor and dancer classes still registered.
  return (classRegistered(kEditorClass) ? 1 : 0) + (classRegistered(kDancerClass) ? 1 : 0);
}

}  // namespace wintest
