/*
 * Runs the editor view on Windows. The constructor prepares the sv::ViewCore: scale, hooks,
 * presets and parameter values. attachedToParent then creates a child window of the host's HWND
 * and only after that starts the render thread; removal and destruction stop rendering before the
 * window goes. Window messages pass through editorWindowProc into handleMessage, which feeds the
 * editor under core_.stateLock. The render thread marks regions dirty with InvalidateRect, and
 * WM_PAINT blits them from the front buffer. The window class is shared by all views through a use
 * count.
 */
#include "plugin/vst3/view/win32/sv_view.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "plugin/vst3/view/editor_view.h"
#include "common/platform/win32/blit_win32.h"
#include "common/platform/win32/poll_sleep_win32.h"
#include "plugin/presets/settings_file.h"
#include "plugin/vst3/editor_hooks.h"
#include "plugin/vst3/sv_controller.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"

using namespace Steinberg;

// Defines the storage for ISVViewTestSeam::iid, which the header only declares; it must appear in
// exactly one translation unit.
DEF_CLASS_IID(ISVViewTestSeam)

namespace {

constexpr wchar_t kWindowClass[] = L"SovritaEditorWnd";
constexpr wchar_t kWindowTitle[] = L"Sovrita";

constexpr float kMinContentScale = 0.75f;
constexpr float kMaxContentScale = 4.0f;
constexpr float kMinDpiScale = 1.0f;
constexpr float kMaxDpiScale = 3.0f;
// Windows' 100% DPI; a 144 DPI screen gives 144 / 96 = 1.5.
constexpr float kDefaultDpi = 96.0f;
// A content scale that moves the pixel scale by less than this changes nothing.
constexpr float kScaleTolerance = 0.01f;
// One wheel notch; a delta of 240 gives 2 notches and -120 gives -1.
constexpr float kWheelDelta = 120.0f;
// Bit 30 of a key message's lParam is the previous key state; it is set on auto-repeat.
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

// WM_NCCREATE carries the SVView passed to CreateWindowExW. Messages arriving before it, or after
// the pointer is cleared to 0, go to DefWindowProcW.
LRESULT CALLBACK editorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* view = reinterpret_cast<SVView*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (view == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return view->handleMessage(window, message, wParam, lParam);
}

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

// Only the first user registers the class, and only if GetClassInfoExW finds none. A failed
// registration returns false without counting a user, so the caller must not release.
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
  // The classUsers > 0 test keeps an unmatched release from driving the count below zero.
  if (classUsers > 0 && --classUsers == 0) UnregisterClassW(kWindowClass, instance);
}

}  // namespace

Steinberg::IPlugView* createEditorView(SVController& controller) { return new SVView(controller); }

// The addRef here is balanced by release in the destructor. With size 1.15 and a 2.0 DPI scale,
// currentScale_ = 2.3 and the view is 1978 x 1656. rect is set now so the host can read the size
// before attaching. The presenter is set before anything can render.
SVView::SVView(SVController& controller) : controller_(controller), core_(controller) {
  controller_.addRef();
  dpiScale_ = screenDpiScale();
  userSize_ = loadEditorSize();
  currentScale_ = userSize_ * dpiScale_;
  core_.setScale(currentScale_);
  rect = ViewRect(0, 0, core_.pixelWidth(), core_.pixelHeight());
  core_.editor.sizeFactor = userSize_;
  core_.setPresenter(this);
  core_.setPollSleep(sv::makePreciseSleep());
  installHooks();
  core_.editor.loadUserPresets();
  core_.copyAllParams();
  core_.editor.dancerOut = controller_.dancer().isOpen();
}

// The render thread stops first, so no frame asks to repaint a window that is being destroyed.
SVView::~SVView() {
  stopRender();
  destroyWindow();
  controller_.release();
}

void SVView::installHooks() {
  sv::Editor& editor = core_.editor;
  connectEditorToController(core_, controller_, []() -> void* { return moduleInstance(); });
  // A size chosen in the editor is saved and combined with the current content scale; the host is
  // asked to resize.
  editor.onSizeChange = [this](float size) {
    userSize_ = size;
    saveEditorSize(size);
    applyScale(dpiScale_ * userSize_, true);
  };
}

tresult PLUGIN_API SVView::isPlatformTypeSupported(FIDString type) {
  return type != nullptr && std::strcmp(type, kPlatformTypeHWND) == 0 ? kResultTrue : kResultFalse;
}

// CPluginView::attached stores the parent in systemWindow and calls attachedToParent.
tresult PLUGIN_API SVView::attached(void* parent, FIDString type) {
  // Only a real Windows parent, and only once until removed.
  if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  if (isAttached()) return kResultFalse;
  return CPluginView::attached(parent, type);
}

// If the class cannot be acquired or the window cannot be created, the view stays without a window
// and rendering is not started.
void SVView::attachedToParent() {
  const HINSTANCE instance = moduleInstance();
  if (!acquireWindowClass(instance)) return;
  {
    std::lock_guard<std::recursive_mutex> state(core_.stateLock);
    // Catches up with parameter values that changed while no window existed.
    core_.copyAllParams();
  }
  HWND window = CreateWindowExW(0, kWindowClass, kWindowTitle, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                core_.pixelWidth(), core_.pixelHeight(), static_cast<HWND>(systemWindow), nullptr,
                                instance, this);
  if (window == nullptr) {
    releaseWindowClass(instance);
    return;
  }
  // The window is stored before startRender, because startRender starts the core only when a
  // window exists.
  window_.store(window);
  core_.fullRedraw.store(true);
  startRender();
}

void SVView::removedFromParent() {
  stopRender();
  destroyWindow();
}

void SVView::destroyWindow() {
  // exchange lets only one path destroy the window. Clearing the user data first keeps
  // DestroyWindow's messages out of handleMessage, so the WM_NCDESTROY branch does not release the
  // class a second time.
  HWND window = window_.exchange(nullptr);
  if (window == nullptr) return;
  SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  DestroyWindow(window);
  releaseWindowClass(moduleInstance());
}

void SVView::startRender() {
  if (window_.load() != nullptr) core_.start();
}

void SVView::stopRender() { core_.stop(); }

void SVView::applyScale(float scale, bool notifyHost) {
  {
    // Scale is changed under stateLock because the render thread draws at core_'s scale.
    std::lock_guard<std::recursive_mutex> state(core_.stateLock);
    currentScale_ = scale;
    core_.setScale(scale);
  }
  ViewRect size(0, 0, core_.pixelWidth(), core_.pixelHeight());
  // rect and the child window follow the new size even when the host is not told, or there is no
  // frame.
  if (notifyHost && plugFrame != nullptr) plugFrame->resizeView(this, &size);
  rect = size;
  if (HWND window = window_.load()) {
    SetWindowPos(window, nullptr, 0, 0, size.getWidth(), size.getHeight(),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

tresult PLUGIN_API SVView::setContentScaleFactor(ScaleFactor factor) {
  // Written as a negated range test so a NaN factor is rejected too.
  if (!(factor >= kMinContentScale && factor <= kMaxContentScale)) return kResultFalse;
  dpiScale_ = factor;
  // With size 1.15, a factor of 1.5 targets 1.725. If currentScale_ is already within 0.01 of
  // that, nothing is resized.
  if (std::fabs(factor * userSize_ - currentScale_) >= kScaleTolerance) applyScale(factor * userSize_, true);
  return kResultOk;
}

tresult PLUGIN_API SVView::onKeyDown(char16 key, int16 keyCode, int16 /*modifiers*/) {
  std::lock_guard<std::recursive_mutex> state(core_.stateLock);
  // kResultOk tells the host the core consumed the key. GetTickCount supplies the millisecond time
  // the core's hostKeyDown takes.
  return core_.hostKeyDown(char16_t(key), keyCode, GetTickCount()) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API SVView::onKeyUp(char16 key, int16 /*keyCode*/, int16 /*modifiers*/) {
  std::lock_guard<std::recursive_mutex> state(core_.stateLock);
  return core_.hostKeyUp(char16_t(key)) ? kResultOk : kResultFalse;
}

void SVView::invalidateAll() {
  if (HWND window = window_.load()) InvalidateRect(window, nullptr, FALSE);
}

// Runs on the render thread and never waits. Each InvalidateRect adds to the window's update
// region, and a later WM_PAINT repaints their union.
void SVView::invalidateBoxes(const sv::PixelBox* boxes, int count) {
  HWND window = window_.load();
  if (window == nullptr) return;
  for (int k = 0; k < count; ++k) {
    const RECT r{boxes[k].x0, boxes[k].y0, boxes[k].x1, boxes[k].y1};
    InvalidateRect(window, &r, FALSE);
  }
}

// Only ps.rcPaint is copied, under the front buffer's own lock. EndPaint runs even without a DC so
// the update region is validated.
void SVView::paint(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (dc != nullptr) {
    core_.withFrontBuffer([&](const std::uint32_t* pixels, int width, int height) {
      sv::blitTopDown(dc, pixels, width, height, ps.rcPaint);
    });
  }
  EndPaint(window, &ps);
}

LRESULT SVView::contextMenu(int x, int y) {
  std::unique_lock<std::recursive_mutex> state(core_.stateLock);
  // A negative id means no parameter is under the click, and no menu is shown.
  const std::int32_t id = core_.editor.paramAt(float(x), float(y));
  if (id < 0) return 0;
  Vst::IComponentHandler* handler = controller_.getComponentHandler();
  if (handler == nullptr) return 0;
  Vst::IComponentHandler3* handler3 = nullptr;
  // Context menus need IComponentHandler3; the reference this query returns is released at the
  // end.
  if (handler->queryInterface(Vst::IComponentHandler3::iid, reinterpret_cast<void**>(&handler3)) != kResultOk ||
      handler3 == nullptr) {
    return 0;
  }
  const Vst::ParamID paramId = Vst::ParamID(id);
  Vst::IContextMenu* menu = handler3->createContextMenu(this, &paramId);
  // The menu is modal: the render thread keeps drawing while it is open.
  state.unlock();
  if (menu != nullptr) {
    menu->popup(UCoord(x), UCoord(y));
    menu->release();
  }
  handler3->release();
  return 0;
}

LRESULT SVView::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Mouse messages carry client coordinates in lParam. The wheel's are screen coordinates,
  // converted below; key messages ignore x and y.
  const int x = GET_X_LPARAM(lParam);
  const int y = GET_Y_LPARAM(lParam);
  sv::Editor& editor = core_.editor;
  switch (message) {
    case WM_PAINT:
      paint(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_GETDLGCODE:
      // Asks for every key, so the host's dialog handling does not take Tab, arrows or Enter.
      return DLGC_WANTALLKEYS;
    case WM_MOUSEMOVE: {
      std::lock_guard<std::recursive_mutex> state(core_.stateLock);
      // TME_LEAVE is one-shot. The flag keeps each move from re-arming it and is cleared again by
      // WM_MOUSELEAVE.
      if (!leaveTracking_) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window;
        leaveTracking_ = TrackMouseEvent(&track) != FALSE;
      }
      if (editor.mouseMove(float(x), float(y), (wParam & MK_SHIFT) != 0)) core_.dirty.store(true);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      std::lock_guard<std::recursive_mutex> state(core_.stateLock);
      // Focus brings the key messages here, and capture keeps a drag going outside the window.
      SetFocus(window);
      SetCapture(window);
      editor.mouseDown(float(x), float(y), message == WM_LBUTTONDBLCLK, (wParam & MK_CONTROL) != 0);
      core_.dirty.store(true);
      return 0;
    }
    case WM_LBUTTONUP: {
      std::lock_guard<std::recursive_mutex> state(core_.stateLock);
      // Delivers WM_CAPTURECHANGED before it returns, which ends the gesture;
      // mouseUp then finds nothing left to end.
      ReleaseCapture();
      editor.mouseUp();
      core_.dirty.store(true);
      return 0;
    }
    case WM_CAPTURECHANGED: {
      std::lock_guard<std::recursive_mutex> state(core_.stateLock);
      editor.mouseUp();
      core_.dirty.store(true);
      return 0;
    }
    case WM_RBUTTONUP:
      return contextMenu(x, y);
    case WM_MOUSEWHEEL: {
      std::lock_guard<std::recursive_mutex> state(core_.stateLock);
      POINT p{x, y};
      ScreenToClient(window, &p);
      const float notches = float(GET_WHEEL_DELTA_WPARAM(wParam)) / kWheelDelta;
      const bool fine = (GET_KEYSTATE_WPARAM(wParam) & MK_SHIFT) != 0;
      if (editor.mouseWheel(float(p.x), float(p.y), notches, fine)) core_.dirty.store(true);
      return 0;
    }
    case WM_MOUSELEAVE: {
      std::lock_guard<std::recursive_mutex> state(core_.stateLock);
      leaveTracking_ = false;
      if (editor.mouseLeave()) core_.dirty.store(true);
      return 0;
    }
    case WM_KEYDOWN: {
      std::lock_guard<std::recursive_mutex> state(core_.stateLock);
      if (core_.typing()) return 0;  // the character follows as WM_CHAR
      // Keys other than G go on to DefWindowProcW.
      if (wParam != kGlitchKey) break;
      // Auto-repeats are skipped so that holding G starts the glitch once.
      if ((lParam & kKeyRepeatBit) == 0) {
        editor.glitchHold(true);
        core_.dirty.store(true);
      }
      return 0;
    }
    case WM_KEYUP: {
      std::lock_guard<std::recursive_mutex> state(core_.stateLock);
      if (wParam != kGlitchKey) break;
      // Releasing G ends the glitch only if it is held, but it always asks for a redraw.
      if (editor.glitchHeld) editor.glitchHold(false);
      core_.dirty.store(true);
      return 0;
    }
    case WM_CHAR: {
      std::lock_guard<std::recursive_mutex> state(core_.stateLock);
      // Characters are handled only while the core is typing; otherwise they go on to
      // DefWindowProcW.
      if (!core_.typing()) break;
      core_.windowChar(int(wParam), GetTickCount());
      return 0;
    }
    case WM_NCDESTROY:
      // The host destroyed its window (and ours with it) without removing
      // the view first: stop drawing for a window that is gone.
      if (window_.load() == window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        stopRender();
        window_.store(nullptr);
        releaseWindowClass(moduleInstance());
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Together with advanceClock and releaseClock, this forwards the test seam to the core's clock.
void PLUGIN_API SVView::holdClock(double atSeconds) { core_.holdClock(atSeconds); }

void PLUGIN_API SVView::advanceClock(double seconds) { core_.advanceHeldClock(seconds); }

void PLUGIN_API SVView::releaseClock() { core_.releaseClock(); }

// Copies one snapshot of the core's counters; a null pointer is ignored.
void PLUGIN_API SVView::frameStats(SVViewFrameStats* stats) {
  if (stats == nullptr) return;
  const sv::ViewCore::Stats s = core_.stats();
  stats->frames = s.frames;
  stats->fullCopies = s.fullCopies;
  stats->boxCopies = s.boxCopies;
  stats->pulseFrames = s.pulseFrames;
  stats->busySeconds = s.busySeconds;
}
