// The editor view's Windows back end: a child window ("SovritaEditorWnd") of
// the host's HWND. Its window procedure turns mouse, wheel and key messages
// into the view core's input calls; paint takes the front buffer's lock
// alone; the render thread asks for repaints with InvalidateRect (no lock
// held, never waiting for the window's thread).
#include "plugin/vst3/view/view_window.h"

// After the drawing headers: windows.h defines a macro RGB that would
// replace the name of sv::RGB.
#include <windows.h>
#include <windowsx.h>
#undef RGB

#include <algorithm>
#include <atomic>
#include <mutex>

#include "common/platform/win32/blit_win32.h"
#include "common/platform/win32/poll_sleep_win32.h"

namespace {

constexpr wchar_t kWindowClass[] = L"SovritaEditorWnd";
constexpr wchar_t kWindowTitle[] = L"Sovrita";

constexpr float kMinDpiScale = 1.0f;
constexpr float kMaxDpiScale = 3.0f;
constexpr float kDefaultDpi = 96.0f;
constexpr float kWheelDelta = 120.0f;
constexpr LPARAM kKeyRepeatBit = LPARAM(1) << 30;
constexpr WPARAM kGlitchKey = 'G';

// The screen's DPI as a scale, 1..3; 1 without a screen device context.
float screenDpiScale() {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return kMinDpiScale;
  const float dpi = float(GetDeviceCaps(screen, LOGPIXELSX));
  ReleaseDC(nullptr, screen);
  return std::clamp(dpi / kDefaultDpi, kMinDpiScale, kMaxDpiScale);
}

LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The plug-in module's instance handle, found from an address inside it
// without changing its reference count.
HINSTANCE moduleInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&editorWindowProc), &module);
  return module;
}

// The window class is registered while any editor window exists. Windows
// keeps a DLL's classes registered after the DLL is unloaded; a class left
// behind would point at a window procedure that no longer exists when the
// host loads the module again at another address.
std::mutex classMutex;
int classUsers = 0;

bool acquireWindowClass(HINSTANCE instance) {
  std::lock_guard<std::mutex> guard(classMutex);
  if (classUsers == 0) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (!GetClassInfoExW(instance, kWindowClass, &existing)) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = CS_DBLCLKS;
      wc.lpfnWndProc = &editorWindowProc;
      wc.hInstance = instance;
      wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
      wc.lpszClassName = kWindowClass;
      if (RegisterClassExW(&wc) == 0) return false;
    }
  }
  ++classUsers;
  return true;
}

void releaseWindowClass(HINSTANCE instance) {
  std::lock_guard<std::mutex> guard(classMutex);
  if (classUsers > 0 && --classUsers == 0) UnregisterClassW(kWindowClass, instance);
}

class Win32ViewWindow final : public ViewWindow {
 public:
  explicit Win32ViewWindow(ViewWindowOwner& owner) : owner_(owner) { owner_.core().setSleep(sv::makePreciseSleep()); }
  ~Win32ViewWindow() override { close(); }

  const char* platformType() const override { return Steinberg::kPlatformTypeHWND; }
  float initialContentScale() const override { return screenDpiScale(); }
  void* dancerContext() override { return moduleInstance(); }
  std::uint32_t tickMs() const override { return GetTickCount(); }

  bool open(void* parent, Steinberg::IPlugFrame* /*frame*/, int width, int height) override {
    const HINSTANCE instance = moduleInstance();
    if (!acquireWindowClass(instance)) return false;
    HWND window = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, width,
                                  height, static_cast<HWND>(parent), nullptr, instance, this);
    if (window == nullptr) {
      releaseWindowClass(instance);
      return false;
    }
    window_.store(window);
    return true;
  }

  void start() override {}

  void close() override {
    HWND window = window_.exchange(nullptr);
    if (window == nullptr) return;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    releaseWindowClass(moduleInstance());
  }

  void resize(int width, int height) override {
    if (HWND window = window_.load()) {
      SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }

  void invalidateAll() override {
    if (HWND window = window_.load()) InvalidateRect(window, nullptr, FALSE);
  }

  void invalidateBoxes(const sv::PixelBox* boxes, int count) override {
    HWND window = window_.load();
    if (window == nullptr) return;
    for (int k = 0; k < count; ++k) {
      const RECT r{boxes[k].x0, boxes[k].y0, boxes[k].x1, boxes[k].y1};
      InvalidateRect(window, &r, FALSE);
    }
  }

  LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  void paint(HWND window);

  ViewWindowOwner& owner_;
  std::atomic<HWND> window_{nullptr};
  bool leaveTracking_ = false;
};

LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<Win32ViewWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return view->handleMessage(window, message, wParam, lParam);
}

void Win32ViewWindow::paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (dc != nullptr) {
    owner_.core().withFrontBuffer([&](const std::uint32_t* pixels, int width, int height) {
      sv::blitTopDown(dc, pixels, width, height, ps.rcPaint);
    });
  }
  EndPaint(window, &ps);
}

LRESULT Win32ViewWindow::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  sv::ViewCore& core = owner_.core();
  switch (message) {
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_MOUSEMOVE:
      if (!leaveTracking_) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        leaveTracking_ = TrackMouseEvent(&track) != FALSE;
      }
      core.pointerMove(float(x), float(y), (wParam & MK_SHIFT) != 0);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      SetFocus(window);
      SetCapture(window);
      core.pointerDown(float(x), float(y), message == WM_LBUTTONDBLCLK, (wParam & MK_CONTROL) != 0);
      return 0;
    case WM_LBUTTONUP:
      // Delivers WM_CAPTURECHANGED before it returns, which ends the gesture;
      // the pointer's release then finds nothing left to end.
      ReleaseCapture();
      core.pointerUp();
      return 0;
    case WM_CAPTURECHANGED:
      core.pointerUp();
      return 0;
    case WM_RBUTTONUP:
      owner_.contextMenu(x, y);
      return 0;
    case WM_MOUSEWHEEL: {
      POINT p{x, y};
      ScreenToClient(window, &p);
      const float notches = float(GET_WHEEL_DELTA_WPARAM(wParam)) / kWheelDelta;
      core.pointerWheel(float(p.x), float(p.y), notches, (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0);
      return 0;
    }
    case WM_MOUSELEAVE:
      leaveTracking_ = false;
      core.pointerLeave();
      return 0;
    case WM_KEYDOWN:
      if (core.typing()) return 0;  // the character follows as WM_CHAR
      if (wParam != kGlitchKey) break;
      if ((lParam & kKeyRepeatBit) == 0) core.glitchKey(true);
      return 0;
    case WM_KEYUP:
      if (wParam != kGlitchKey) break;
      core.glitchKey(false);
      return 0;
    case WM_CHAR:
      if (!core.typing()) break;
      core.windowChar(int(wParam), GetTickCount());
      return 0;
    case WM_NCDESTROY:
      // The host destroyed its window (and ours with it) without removing
      // the view first: stop drawing for a window that is gone.
      if (window_.load() == window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        owner_.windowGone();
        window_.store(nullptr);
        releaseWindowClass(moduleInstance());
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::unique_ptr<ViewWindow> makeViewWindow(ViewWindowOwner& owner) {
  return std::make_unique<Win32ViewWindow>(owner);
}
