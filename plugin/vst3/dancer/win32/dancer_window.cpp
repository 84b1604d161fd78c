// The dancer window on Windows: a borderless, resizable top-level popup whose
// whole area is client area. It translates window messages into the shared
// geometry (hit test, buttons, wheel zoom), feeds the client size and the pin
// state to the render thread (DancerFrameLoop) and blits the thread's front
// buffer when painting.
//
// Thread: open(), close() and the window procedure run on the host's UI
// thread; the render thread only reads the cursor position and window
// rectangle and invalidates the window, none of which waits for the UI
// thread, so close() can join it from inside the window procedure.
#include "plugin/vst3/dancer/dancer_window.h"

#include <atomic>
#include <cstdint>

#include "plugin/dancer/dancer_frame_loop.h"
#include "plugin/dancer/dancer_geometry.h"
#include "plugin/dancer/dancer_scene.h"

// After the project's headers: wingdi.h defines a macro RGB that would
// replace the canvas's colour type.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <windowsx.h>

#include "common/platform/win32/blit_win32.h"
#include "common/platform/win32/poll_sleep_win32.h"

using namespace sv;

namespace {

constexpr const wchar_t* kClassName = L"SovritaDancerWnd";
constexpr const wchar_t* kTitle = L"Sovrita";
constexpr DWORD kStyle = WS_POPUP | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX;
constexpr DWORD kExStyle = WS_EX_APPWINDOW;

// Rounded corners through the desktop window manager, where it offers them.
constexpr DWORD kDwmWindowCornerPreference = 33;
constexpr DWORD kDwmCornerRound = 2;
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

sv::PixelRect pixelRectOf(const RECT& r) { return sv::PixelRect{r.left, r.top, r.right, r.bottom}; }

LRESULT hitCode(sv::DancerHit hit) {
  switch (hit) {
    case sv::DancerHit::Client:
      return HTCLIENT;
    case sv::DancerHit::Caption:
      return HTCAPTION;
    case sv::DancerHit::Left:
      return HTLEFT;
    case sv::DancerHit::Right:
      return HTRIGHT;
    case sv::DancerHit::Top:
      return HTTOP;
    case sv::DancerHit::Bottom:
      return HTBOTTOM;
    case sv::DancerHit::TopLeft:
      return HTTOPLEFT;
    case sv::DancerHit::TopRight:
      return HTTOPRIGHT;
    case sv::DancerHit::BottomLeft:
      return HTBOTTOMLEFT;
    case sv::DancerHit::BottomRight:
      return HTBOTTOMRIGHT;
  }
  return HTCAPTION;
}

// The monitor scale of the screen: its horizontal pixels per inch over 96.
float screenDpi() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return sv::dancerDpi(0);
  const int logPixelsX = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return sv::dancerDpi(logPixelsX);
}

bool workAreaOf(HMONITOR monitor, sv::PixelRect& area) {
  if (monitor == nullptr) return false;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return false;
  area = pixelRectOf(info.rcWork);
  return true;
}

// The work area of the monitor under the mouse cursor (the nearest one).
sv::PixelRect workAreaUnderCursor() {
  sv::PixelRect area = sv::kDancerFallbackWorkArea;
  POINT cursor{};
  if (GetCursorPos(&cursor)) workAreaOf(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), area);
  return area;
}

void registerClassOnce(HINSTANCE instance, WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, kClassName, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DROPSHADOW;
  wc.lpfnWndProc = procedure;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.lpszClassName = kClassName;
  RegisterClassExW(&wc);
}

void roundCorners(HWND hwnd) {
  HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  if (dwm == nullptr) return;
  const auto setAttribute = reinterpret_cast<DwmSetWindowAttributeFn>(
      reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
  if (setAttribute != nullptr) {
    const DWORD preference = kDwmCornerRound;
    setAttribute(hwnd, kDwmWindowCornerPreference, &preference, sizeof preference);
  }
  FreeLibrary(dwm);
}

LRESULT CALLBACK dancerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

struct DancerWindow::Impl {
  const sv::ParamSource* source = nullptr;
  std::atomic<bool> isOpen{false};
  HWND hwnd = nullptr;
  float dpi = 1.0f;  // monitor scale, 1..3
  // Declared before the loop so that the loop (and its thread) goes first.
  sv::DancerScene scene;
  // Render thread, running flag, client size, pinned flag, frame lock and
  // front buffer.
  sv::DancerFrameLoop loop;

  void open(HINSTANCE instance);
  void close();
  LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void paint(HWND window);
  void buttonUp(HWND window, int x, int y);
  void zoom(HWND window, int wheelDelta);
  sv::DancerFrameLoop::Hooks renderHooks(HWND window);
};

namespace {

LRESULT CALLBACK dancerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* impl = reinterpret_cast<DancerWindow::Impl*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (impl == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  return impl->handle(hwnd, message, wParam, lParam);
}

}  // namespace

void DancerWindow::Impl::open(HINSTANCE instance) {
  if (hwnd != nullptr) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    return;
  }
  registerClassOnce(instance, dancerWindowProc);
  scene.analysis();  // decodes the mascot images on the first opening only

  dpi = screenDpi();
  const sv::PixelRect rect = sv::centredOn(workAreaUnderCursor(), sv::dancerInitialSize(dpi));
  HWND created = CreateWindowExW(kExStyle, kClassName, kTitle, kStyle, rect.left, rect.top, rect.width(),
                                 rect.height(), nullptr, nullptr, instance, this);
  if (created == nullptr) return;
  hwnd = created;
  // Recompute the (empty) non-client area now that the procedure is attached.
  SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.width(), rect.height(),
               SWP_FRAMECHANGED | SWP_NOACTIVATE | SWP_NOZORDER);
  roundCorners(hwnd);

  RECT client{};
  GetClientRect(hwnd, &client);
  loop.setClientSize(client.right - client.left, client.bottom - client.top);
  // A new window is never topmost, so the pin starts released.
  loop.setPinned(false);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  UpdateWindow(hwnd);
  isOpen.store(true);
  loop.configure(scene, source, dpi, renderHooks(hwnd));
  loop.start();
}

void DancerWindow::Impl::close() {
  loop.stop();
  if (hwnd != nullptr) {
    HWND window = hwnd;
    hwnd = nullptr;
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    UnregisterClassW(kClassName, instance);
  }
  isOpen.store(false);
}

sv::DancerFrameLoop::Hooks DancerWindow::Impl::renderHooks(HWND window) {
  sv::DancerFrameLoop::Hooks hooks;
  // Neither hook sends a message: the UI thread may be joining this thread.
  hooks.cursor = [window] {
    sv::DancerCursor cursor;
    POINT point{};
    RECT bounds{};
    if (!GetCursorPos(&point) || !GetWindowRect(window, &bounds)) return cursor;
    cursor.inside = PtInRect(&bounds, point) != FALSE;
    ScreenToClient(window, &point);
    cursor.clientX = point.x;
    cursor.clientY = point.y;
    return cursor;
  };
  hooks.frameReady = [window] { InvalidateRect(window, nullptr, FALSE); };
  hooks.sleep = sv::makePreciseSleep();
  return hooks;
}

LRESULT DancerWindow::Impl::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      loop.setClientSize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_CLOSE:
      close();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every pixel is painted from the front buffer
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize.x = sv::kDancerMinSidePx;
      info->ptMinTrackSize.y = sv::kDancerMinSidePx;
      return 0;
    }
    case WM_NCCALCSIZE:
      if (wParam != 0) return 0;  // no caption, no borders: all client area
      break;
    case WM_NCHITTEST: {
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(window, &point);
      RECT client{};
      GetClientRect(window, &client);
      return hitCode(sv::dancerHitTest(point.x, point.y, client.right, client.bottom, dpi));
    }
    case WM_LBUTTONUP:
      buttonUp(window, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      return 0;
    case WM_RBUTTONUP:
    case WM_NCRBUTTONUP:
      return 0;  // no system menu
    case WM_MOUSEWHEEL:
      zoom(window, GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void DancerWindow::Impl::paint(HWND window) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  // The whole frame, as the frame loop redraws the whole window every time.
  loop.paintFront([dc](const std::uint32_t* pixels, int width, int height) {
    sv::blitTopDown(dc, pixels, width, height, RECT{0, 0, width, height});
  });
  EndPaint(window, &ps);
}

void DancerWindow::Impl::buttonUp(HWND window, int x, int y) {
  RECT client{};
  GetClientRect(window, &client);
  switch (sv::dancerButtonAt(x, y, client.right, dpi)) {
    case sv::DancerButton::Close:
      close();
      return;
    case sv::DancerButton::Pin: {
      const bool pinned = !loop.pinned();
      loop.setPinned(pinned);
      SetWindowPos(window, pinned ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      return;
    }
    case sv::DancerButton::None:
      return;
  }
}

void DancerWindow::Impl::zoom(HWND window, int wheelDelta) {
  RECT bounds{};
  if (!GetWindowRect(window, &bounds)) return;
  sv::PixelRect area = sv::kDancerZoomFallbackWorkArea;
  workAreaOf(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), area);
  const sv::PixelRect zoomed = sv::dancerZoomedRect(pixelRectOf(bounds), area, wheelDelta);
  SetWindowPos(window, nullptr, zoomed.left, zoomed.top, zoomed.width(), zoomed.height(),
               SWP_NOACTIVATE | SWP_NOZORDER);
}

DancerWindow::DancerWindow() : impl_(std::make_unique<Impl>()) {}

DancerWindow::~DancerWindow() { close(); }

void DancerWindow::setSource(const sv::ParamSource* source) { impl_->source = source; }

void DancerWindow::open(void* moduleInstance) { impl_->open(static_cast<HINSTANCE>(moduleInstance)); }

void DancerWindow::useRunLoop(void* /*platformContext*/) {}

void DancerWindow::close() { impl_->close(); }

bool DancerWindow::isOpen() const { return impl_->isOpen.load(); }

void DancerWindow::holdClock(double atSeconds) { impl_->loop.holdClock(atSeconds); }

void DancerWindow::advanceClock(double seconds) { impl_->loop.advanceHeldClock(seconds); }

void DancerWindow::releaseClock() { impl_->loop.releaseClock(); }

std::uint64_t DancerWindow::frames() const { return impl_->loop.frames(); }
