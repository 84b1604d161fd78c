/*
 * Runs the interactive setup window and connects it to the UI, the install worker and the system.
 * runSetupWindow prepares the UI and wires its hooks, which can destroy or minimise the window,
 * start and join the worker thread, uninstall and open the folder dialog. It then creates a
 * centred borderless popup, rounds its corners, starts a 30 ms timer and pumps messages until the
 * window is destroyed. windowProc feeds mouse and key input to the UI and blits the UI canvas on
 * paint. Each timer tick advances the UI by a capped step and reads the worker channel. The global
 * window pointer is the state windowProc works on; it is set only while runSetupWindow runs.
 */
#include "installer/win32/setup_window.h"

#include <windows.h>
#include <shobjidl.h>
#include <windowsx.h>
#undef RGB

#include <algorithm>
#include <chrono>
#include <thread>

#include "installer/agreement.h"
#include "installer/ui/ui.h"
#include "installer/win32/install_worker.h"
#include "installer/win32/system_paths.h"
#include "installer/win32/uninstall.h"
#include "installer/worker_channel.h"
#include "common/platform/win32/blit_win32.h"
#include "sv_version.h"

namespace inst {

namespace {

constexpr const wchar_t* kClassName = L"SovritaSetup";
constexpr const wchar_t* kInstallTitle = L"Установка Sovrita " SV_VERSION_SHORT;
constexpr const wchar_t* kUninstallTitle = L"Удаление Sovrita";
constexpr const wchar_t* kFolderDialogTitle = L"Папка VST3-плагинов";
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTickMs = 30;
constexpr float kMaxStepSec = 0.1f;
constexpr float kPanelCornerUnits = 16.0f;  // the region fallback's corner diameter
// The attribute id and value passed to DwmSetWindowAttribute by roundCorners.
constexpr DWORD kDwmWindowCornerPreference = 33;
constexpr DWORD kDwmCornerRound = 2;
using DwmSetWindowAttributeFn = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

// Everything the window thread keeps. One setup window per process.
struct SetupWindow {
  UI ui;
  // Null until CreateWindowExW returns, so creation messages fail windowProc's handle check and
  // take the default path.
  HWND hwnd = nullptr;
  // Started by the startWorker hook and joined by joinWorker or after the message loop.
  std::thread worker;
  std::chrono::steady_clock::time_point previousTick;
  // False until the first tick, which then measures a step of 0.
  bool ticked = false;
  // True while a TME_LEAVE request is pending; WM_MOUSELEAVE clears it so the next move requests
  // it again.
  bool trackingLeave = false;
  // While true, tick keeps the time but does not advance the UI.
  bool clockHeld = false;
  // Zero if registration failed; windowProc then never matches it.
  UINT holdClockMessage = 0;
};

// windowProc keeps no per-window data, so it reaches the state through this pointer;
// runSetupWindow clears it on every return.
SetupWindow* window = nullptr;


// Shows the shell folder dialog modally over owner, starting in startUtf8 when that parses to a
// shell item. On success it writes the file-system path to chosenUtf8 and returns true. On cancel
// or failure chosenUtf8 is untouched and the result is false. Every COM object obtained is
// released on each path.
bool pickFolder(HWND owner, const std::string& startUtf8, std::string& chosenUtf8) {
  IFileOpenDialog* dialog = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
    return false;
  }
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // FOS_FORCEFILESYSTEM ensures the result has a SIGDN_FILESYSPATH name.
  dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
  dialog->SetTitle(kFolderDialogTitle);
  IShellItem* start = nullptr;
  if (SUCCEEDED(SHCreateItemFromParsingName(wideFromUtf8(startUtf8).c_str(), nullptr, IID_PPV_ARGS(&start)))) {
    dialog->SetFolder(start);
    start->Release();
  }
  bool picked = false;
  if (SUCCEEDED(dialog->Show(owner))) {
    IShellItem* result = nullptr;
    if (SUCCEEDED(dialog->GetResult(&result))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        chosenUtf8 = utf8FromWide(path);
        // GetDisplayName allocates the string with the COM task allocator, so it is freed here
        // after copying.
        CoTaskMemFree(path);
        picked = true;
      }
      result->Release();
    }
  }
  dialog->Release();
  return picked;
}

// The lambdas capture state by reference; they stay valid because the UI that calls them is a
// member of that same state.
void wireHooks(SetupWindow& state) {
  UIHooks& hooks = state.ui.hooks;
  hooks.destroyWindow = [&state] { DestroyWindow(state.hwnd); };
  hooks.minimizeWindow = [&state] { ShowWindow(state.hwnd, SW_MINIMIZE); };
  hooks.joinWorker = [&state] {
    if (state.worker.joinable()) state.worker.join();
  };
  hooks.startWorker = [&state](const std::string& folderUtf8) {
    // Assigning over a joinable std::thread terminates the program, so any earlier worker must
    // already have been joined.
    state.worker = std::thread(installWorker, wideFromUtf8(folderUtf8), 1);
  };
  hooks.uninstallAll = [](bool removeUserData) { uninstallAll(removeUserData); };
  hooks.scheduleSelfDelete = [] { scheduleSelfDelete(); };
  hooks.pickFolder = [&state](const std::string& start, std::string& chosen) {
    return pickFolder(state.hwnd, start, chosen);
  };
}

// Measures the time since the previous timer tick, capped at kMaxStepSec, then advances the UI and
// requests a repaint. With ticks 30 ms apart, dt is 0.03.
void tick(SetupWindow& state) {
  const auto now = std::chrono::steady_clock::now();
  if (!state.ticked) {
    state.previousTick = now;
    state.ticked = true;
  }
  float dt = std::chrono::duration<float>(now - state.previousTick).count();
  dt = std::min(dt, kMaxStepSec);
  state.previousTick = now;
  // previousTick is updated above even while held, so the first step after release covers only one
  // timer interval.
  if (state.clockHeld) return;
  state.ui.tick(dt, workerChannel());
  InvalidateRect(state.hwnd, nullptr, FALSE);
}

// GET_X_LPARAM keeps the sign, so positions left of or above the client area stay negative while
// the mouse is captured.
float pixelX(LPARAM lParam) { return float(GET_X_LPARAM(lParam)); }
float pixelY(LPARAM lParam) { return float(GET_Y_LPARAM(lParam)); }

Key keyOf(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
      return Key::Escape;
    case VK_RETURN:
      return Key::Return;
    case VK_UP:
      return Key::Up;
    case VK_DOWN:
      return Key::Down;
    case VK_PRIOR:
      return Key::PageUp;
    case VK_NEXT:
      return Key::PageDown;
    default:
      return Key::Other;
  }
}

// Messages sent during creation, and messages for any other handle, go to the default procedure.
LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window == nullptr || window->hwnd != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  SetupWindow& state = *window;
  UI& ui = state.ui;
  // message != 0 keeps WM_NULL (0) from matching when registration failed. wParam is the number of
  // ticks to play, and a non-zero lParam holds the clock.
  if (message == state.holdClockMessage && message != 0) {
    ui.restartAnimation(int(wParam), kTickSec);
    state.clockHeld = lParam != 0;
    InvalidateRect(hwnd, nullptr, FALSE);
    // Paints at once, so the new frame is drawn before this message returns.
    UpdateWindow(hwnd);
    return 1;
  }
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(hwnd, &paint);
      // Blits the whole canvas whatever the update rectangle is; the window was created at the
      // canvas size.
      const RECT all{0, 0, ui.canvas.width, ui.canvas.height};
      sv::blitTopDown(dc, ui.canvas.pixels.data(), ui.canvas.width, ui.canvas.height, all);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Skipping the erase avoids a flash of the class background before the blit.
      return 1;
    case WM_NCHITTEST: {
      POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ScreenToClient(hwnd, &point);
      // Screen point to client pixels, then to UI units: at scale 1.5, client x 300 gives 200.
      // Areas whose action is Drag answer HTCAPTION, so the system moves the borderless window by
      // them.
      const std::int32_t action = ui.actionAt(float(point.x) / ui.canvas.scale, float(point.y) / ui.canvas.scale);
      return action == Drag ? HTCAPTION : HTCLIENT;
    }
    case WM_SETCURSOR:
      // Returning TRUE in the client area keeps the cursor set on WM_MOUSEMOVE from being reset to
      // the class arrow.
      if (LOWORD(lParam) == HTCLIENT) return TRUE;
      break;
    case WM_MOUSEMOVE: {
      const bool hand = ui.onMouseMove(pixelX(lParam), pixelY(lParam));
      SetCursor(LoadCursor(nullptr, hand ? IDC_HAND : IDC_ARROW));
      if (!state.trackingLeave) {
        TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
        // Success is stored, so a failed request is tried again on the next move.
        state.trackingLeave = TrackMouseEvent(&track) != FALSE;
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      // Capture delivers the button-up even when the button is released outside the window, so the
      // UI can finish the press.
      SetCapture(hwnd);
      ui.onButtonDown(pixelX(lParam), pixelY(lParam));
      return 0;
    case WM_LBUTTONUP:
      ReleaseCapture();
      // May destroy the window: nothing of it is touched after this.
      ui.onButtonUp(pixelX(lParam), pixelY(lParam));
      return 0;
    case WM_MOUSEWHEEL:
      ui.onWheel(float(GET_WHEEL_DELTA_WPARAM(wParam)));
      return 0;
    case WM_MOUSELEAVE:
      state.trackingLeave = false;
      ui.onMouseLeave();
      return 0;
    case WM_KEYDOWN:
      ui.onKey(keyOf(wParam));
      return 0;
    case WM_CLOSE:
      // Alt+F4 and the system menu go through the UI's Close action instead of destroying the
      // window directly.
      ui.onAction(Close);
      return 0;
    case WM_TIMER:
      if (wParam == kTimerId) tick(state);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kTimerId);
      // Ends the message loop in runSetupWindow.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Asks DWM for rounded corners through a function looked up at run time. If dwmapi.dll, the
// function or the call fails, it falls back to a rounded window region instead. At scale 1.5 that
// region's corner diameter is 24 pixels.
void roundCorners(HWND hwnd, int width, int height, float scale) {
  bool rounded = false;
  if (HMODULE dwm = LoadLibraryW(L"dwmapi.dll")) {
    const auto setAttribute = reinterpret_cast<DwmSetWindowAttributeFn>(
        reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (setAttribute != nullptr) {
      const DWORD preference = kDwmCornerRound;
      rounded = SUCCEEDED(setAttribute(hwnd, kDwmWindowCornerPreference, &preference, sizeof preference));
    }
  }
  if (!rounded) {
    const int diameter = int(kPanelCornerUnits * scale);
    // The +1 lets the region reach the last column and row. After SetWindowRgn the system owns the
    // region.
    SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, width + 1, height + 1, diameter, diameter), FALSE);
  }
}

}  // namespace

float screenWindowScale() {
  HDC screen = GetDC(nullptr);
  const int logPixelsX = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return windowScaleFor(logPixelsX, work.right - work.left, work.bottom - work.top);
}

// The UI is set up, filled and started before the window exists, so the first paint already shows
// its starting page.
int runSetupWindow(bool uninstall, const std::wstring& vst3Folder) {
  SetupWindow state;
  window = &state;
  state.holdClockMessage = RegisterWindowMessageW(kHoldClockMessage);
  const float scale = screenWindowScale();
  state.ui.setup(scale);
  state.ui.folderText = utf8FromWide(vst3Folder);
  state.ui.splitAgreement(agreementText());
  wireHooks(state);
  state.ui.start(uninstall);

  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  // CS_DROPSHADOW gives the borderless popup a shadow.
  windowClass.style = CS_DROPSHADOW;
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hIconSm = windowClass.hIcon;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);

  const int width = state.ui.canvas.width;
  const int height = state.ui.canvas.height;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // Centres the window in the work area: with a work area 1920 wide from 0 and a width of 600, x
  // is 660.
  const int x = work.left + (work.right - work.left - width) / 2;
  const int y = work.top + (work.bottom - work.top - height) / 2;
  // The window procedure matches messages by handle, which CreateWindowExW
  // only returns after the creation messages: those take the default path.
  state.hwnd = CreateWindowExW(WS_EX_APPWINDOW, kClassName, uninstall ? kUninstallTitle : kInstallTitle,
                               WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, x, y, width, height, nullptr, nullptr, instance,
                               nullptr);
  if (state.hwnd == nullptr) {
    window = nullptr;
    return 0;
  }
  roundCorners(state.hwnd, width, height, scale);
  ShowWindow(state.hwnd, SW_SHOW);
  SetForegroundWindow(state.hwnd);
  // The timer is set only after the window is shown; each WM_TIMER runs one tick.
  SetTimer(state.hwnd, kTimerId, kTickMs, nullptr);

  MSG message;
  // GetMessageW returns -1 on error, so testing for > 0 also ends the loop then.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Joined before state goes out of scope, because destroying a joinable std::thread terminates
  // the program.
  if (state.worker.joinable()) state.worker.join();
  window = nullptr;
  return 0;
}

}  // namespace inst
