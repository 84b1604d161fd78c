// sovrita-setup-window-check SETUP.exe MODULE.vst3 (Windows build, run under
// Wine on a virtual display in the installer's own prefix by
// run-under-wine.sh --display): starts the real setup program without flags
// (and its installed copy with --uninstall) and drives its window as a user
// does, with pointer and key events at screen coordinates. What the window
// shows is compared pixel for pixel with a headless inst::UI on the same
// page, with both animation clocks restarted and held at the same tick; what
// the interactive install leaves behind is checked as the silent runs check
// theirs and compared with what a silent install leaves.
// Prints one line per scenario and per failed check; exit status 0 when all
// checks pass.
#include <windows.h>
#include <dlgs.h>
#include <objbase.h>
#include <tlhelp32.h>
#undef RGB

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "installer/agreement.h"
#include "installer/install_paths.h"
#include "installer/setup_product.h"
#include "installer/ui/ui.h"
#include "installer/win32/install_worker.h"
#include "installer/win32/setup_window.h"
#include "installer/win32/system_paths.h"
#include "installer/win32/uninstall.h"
#include "tests/installer/wine/setup_check_support.h"
#include "tools/testhost/window/desktop_win32.h"

namespace {

using inst::joinPath;

using setupcheck::check;
using setupcheck::exists;
using setupcheck::failures;
using setupcheck::Installation;
using setupcheck::keyExists;
using setupcheck::readBytes;
using setupcheck::readInstallation;
using setupcheck::scenario;

// A started setup program and its window.
struct Running {
  HANDLE process = nullptr;
  HWND window = nullptr;
};

HANDLE start(const std::wstring& program, const std::wstring& arguments) {
  std::wstring commandLine = L"\"" + program + L"\"";
  if (!arguments.empty()) commandLine += L" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  return process.hProcess;
}

HWND setupWindow() {
  HWND found = FindWindowW(L"SovritaSetup", nullptr);
  return found != nullptr && IsWindowVisible(found) ? found : nullptr;
}

Running open(const std::wstring& program, const std::wstring& arguments) {
  Running run;
  run.process = start(program, arguments);
  check(run.process != nullptr, "the setup program starts");
  wintest::pumpUntil([&] { return setupWindow() != nullptr; }, 20000);
  run.window = setupWindow();
  check(run.window != nullptr, "the setup window appears");
  wintest::pump(300);
  return run;
}

// Waits for the program to end; its exit code or -1.
int finish(Running& run, int timeoutMs = 10000) {
  if (run.process == nullptr) return -1;
  DWORD code = DWORD(-1);
  if (WaitForSingleObject(run.process, DWORD(timeoutMs)) == WAIT_OBJECT_0) {
    GetExitCodeProcess(run.process, &code);
  } else {
    TerminateProcess(run.process, 1);
    WaitForSingleObject(run.process, 5000);
  }
  CloseHandle(run.process);
  run.process = nullptr;
  return int(code);
}

bool ended(const Running& run) { return WaitForSingleObject(run.process, 0) == WAIT_OBJECT_0; }

// Ids of the threads a process runs now.
std::vector<DWORD> threadsOf(HANDLE process) {
  std::vector<DWORD> ids;
  const DWORD processId = GetProcessId(process);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == processId) ids.push_back(entry.th32ThreadID);
  }
  CloseHandle(snapshot);
  return ids;
}

// The threads a process started since `before` (the install worker, once
// the install button was pressed), suspended from outside as a debugger
// would, so that the worker's channel keeps what it last reported while the
// window goes on ticking. Resumed on release() or destruction.
class HeldThreads {
 public:
  HeldThreads(HANDLE process, const std::vector<DWORD>& before) {
    for (const DWORD id : threadsOf(process)) {
      if (std::find(before.begin(), before.end(), id) != before.end()) continue;
      HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, id);
      if (thread == nullptr) continue;
      if (SuspendThread(thread) == DWORD(-1)) {
        CloseHandle(thread);
        continue;
      }
      threads.push_back(thread);
    }
  }
  HeldThreads(const HeldThreads&) = delete;
  HeldThreads& operator=(const HeldThreads&) = delete;
  ~HeldThreads() { release(); }

  bool any() const { return !threads.empty(); }
  void release() {
    for (HANDLE thread : threads) {
      ResumeThread(thread);
      CloseHandle(thread);
    }
    threads.clear();
  }

 private:
  std::vector<HANDLE> threads;
};


// Screen position of a layout point of the window.
POINT at(HWND window, float xUnits, float yUnits) {
  const RECT client = wintest::clientRectOnScreen(window);
  const float scale = inst::screenWindowScale();
  return POINT{client.left + LONG(xUnits * scale), client.top + LONG(yUnits * scale)};
}

void clickAt(HWND window, float xUnits, float yUnits) {
  const POINT p = at(window, xUnits, yUnits);
  wintest::click(p.x, p.y);
  wintest::pump(80);
}

// A spot of the window with no region under it (between the panel and the
// buttons), where hover and press are empty.
void restPointer(HWND window) {
  const POINT p = at(window, 330.0f, 468.0f);
  wintest::moveTo(p.x, p.y);
  wintest::pump(120);
}

void pressKey(WORD key) {
  wintest::keyDown(key);
  wintest::keyUp(key);
  wintest::pump(80);
}

// The window's pixels against a headless UI brought to the same state by
// prepare(), both with the animation restarted and held at kHeldTicks. The
// rounded outline is the system's (corner region or the desktop window
// manager), so the corner squares are left out.
constexpr int kHeldTicks = 30;

bool showsHeadless(HWND window, const std::function<void(inst::UI&)>& prepare, const char* label) {
  const UINT hold = RegisterWindowMessageW(inst::kHoldClockMessage);
  restPointer(window);
  SendMessageW(window, hold, WPARAM(kHeldTicks), 1);
  wintest::pump(200);
  const RECT client = wintest::clientRectOnScreen(window);
  const std::vector<std::uint32_t> screen = wintest::captureScreen(client);
  SendMessageW(window, hold, 0, 0);

  inst::UI ui;
  ui.setup(inst::screenWindowScale());
  ui.folderText = inst::utf8FromWide(inst::chosenVst3Folder());
  ui.splitAgreement(inst::agreementText());
  ui.start(false);
  prepare(ui);
  ui.restartAnimation(kHeldTicks, inst::kTickSec);

  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  if (width != ui.canvas.width || height != ui.canvas.height || screen.size() != ui.canvas.pixels.size()) {
    std::printf("%s: window %d x %d, headless %d x %d\n", label, width, height, ui.canvas.width, ui.canvas.height);
    return false;
  }
  const int corner = int(std::ceil(16.0f * ui.canvas.scale));
  int differing = 0;
  RECT box{width, height, 0, 0};  // where they differ, in layout units below
  for (int j = 0; j < height; ++j) {
    const bool cornerRow = j < corner || j >= height - corner;
    for (int i = 0; i < width; ++i) {
      if (cornerRow && (i < corner || i >= width - corner)) continue;
      const std::size_t k = std::size_t(j) * std::size_t(width) + std::size_t(i);
      if ((screen[k] & 0xFFFFFFu) == (ui.canvas.pixels[k] & 0xFFFFFFu)) continue;
      ++differing;
      box = RECT{std::min(box.left, LONG(i)), std::min(box.top, LONG(j)), std::max(box.right, LONG(i) + 1),
                 std::max(box.bottom, LONG(j) + 1)};
    }
  }
  if (differing != 0) {
    const float s = ui.canvas.scale;
    std::printf("%s: %d pixels differ from the headless frame, within x %.0f .. %.0f, y %.0f .. %.0f\n", label,
                differing, double(float(box.left) / s), double(float(box.right) / s), double(float(box.top) / s),
                double(float(box.bottom) / s));
  }
  return differing == 0;
}

// The system's dialog box (class #32770) a process shows, if any.
HWND dialogOf(HANDLE process) {
  struct Search {
    DWORD processId;
    HWND found;
  } search{GetProcessId(process), nullptr};
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto& s = *reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (owner != s.processId || std::wstring(name) != L"#32770" || !IsWindowVisible(window)) return TRUE;
        s.found = window;
        return FALSE;
      },
      LPARAM(&search));
  return search.found;
}

std::wstring textOf(HWND window) {
  wchar_t text[260] = {};
  GetWindowTextW(window, text, 260);
  return text;
}

// Alt+F4 as the keyboard sends it; the window that has the focus gets it.
void pressAltF4() {
  wintest::keyDown(VK_MENU);
  wintest::keyDown(VK_F4);
  wintest::keyUp(VK_F4);
  wintest::keyUp(VK_MENU);
  wintest::pump(80);
}

struct Fixture {
  std::wstring setup;
  std::string module;
  std::string setupBytes;
  inst::KnownFolders folders;
  std::wstring defaultFolder;
  inst::InstallPaths paths;  // for the default VST3 folder
  std::wstring userData;
};

void cleanSlate(const Fixture& f) {
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, KEY_WOW64_64KEY, 0);
  inst::deleteTree(f.paths.bundle);
  inst::deleteTree(f.paths.startMenuDir);
  inst::deleteTree(f.paths.makerDir);
  inst::deleteTree(f.userData);
}

void windowGeometry(const Running& run) {
  scenario("the window's size follows the work area and DPI, centred in the work area");
  const float scale = inst::screenWindowScale();
  const RECT client = wintest::clientRectOnScreen(run.window);
  check(client.right - client.left == int(std::lround(760.0 * double(scale))), "client width = round(760 x scale)");
  check(client.bottom - client.top == int(std::lround(480.0 * double(scale))), "client height = round(480 x scale)");
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT frame{};
  GetWindowRect(run.window, &frame);
  check(frame.left == work.left + (work.right - work.left - (frame.right - frame.left)) / 2, "centred horizontally");
  check(frame.top == work.top + (work.bottom - work.top - (frame.bottom - frame.top)) / 2, "centred vertically");
  wchar_t title[64] = {};
  GetWindowTextW(run.window, title, 64);
  check(std::wstring(title) == L"Установка Sovrita " SV_VERSION_SHORT, "the install title");
}

void chromeInput(const Running& run) {
  scenario("the title strip drags the window; minimise and close win over it");
  RECT before{};
  GetWindowRect(run.window, &before);
  const POINT strip = at(run.window, 400.0f, 24.0f);
  wintest::drag(strip.x, strip.y, strip.x + 120, strip.y + 60, 6);
  wintest::pump(200);
  RECT after{};
  GetWindowRect(run.window, &after);
  check(after.left - before.left == 120 && after.top - before.top == 60, "dragging the strip moves the window");
  clickAt(run.window, 692.0f, 26.0f);
  wintest::pumpUntil([&] { return IsIconic(run.window) != FALSE; }, 2000);
  check(IsIconic(run.window) != FALSE, "the minimise button minimises");
  ShowWindow(run.window, SW_RESTORE);
  wintest::pump(200);
  SetWindowPos(run.window, nullptr, before.left, before.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  wintest::pump(200);
}

// The centre of a control of a dialog, in screen pixels.
POINT centreOf(HWND control) {
  RECT r{};
  GetWindowRect(control, &r);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Presses ИЗМЕНИТЬ (the description takes two lines, so the folder field's
// button lies at 283 .. 311) and waits for the folder dialog.
HWND openFolderDialog(const Running& run) {
  clickAt(run.window, 675.0f, 297.0f);
  wintest::pumpUntil([&] { return dialogOf(run.process) != nullptr; }, 10000);
  return dialogOf(run.process);
}

std::string fieldText(HWND field) {
  wchar_t text[260] = {};
  SendMessageW(field, WM_GETTEXT, WPARAM(260), LPARAM(text));
  return inst::utf8FromWide(text);
}

// Types a path into the dialog's file-name field as a user does: a click
// into it, Backspace over what it holds, then the keys. The dialog fills
// its folder view after it shows and may move the focus there meanwhile,
// so a path typed too early lands in the view: then it is typed again.
// Paths without capitals or colons: under Wine a Shift sent just before a
// key is now and then not yet applied to it.
void typeIntoNameField(HWND dialog, const std::string& path) {
  constexpr int kAttempts = 3;
  HWND field = GetDlgItem(dialog, edt1);
  check(field != nullptr && IsWindowVisible(field) != FALSE, "the dialog has a file-name field");
  if (field == nullptr) return;
  for (int attempt = 0; attempt < kAttempts && fieldText(field) != path; ++attempt) {
    const POINT p = centreOf(field);
    wintest::click(p.x, p.y);
    wintest::pump(80);
    for (std::size_t k = fieldText(field).size(); k > 0; --k) {
      wintest::keyDown(VK_BACK);
      wintest::keyUp(VK_BACK);
    }
    wintest::typeText(path);
    wintest::pump(80);
  }
  check(fieldText(field) == path, "the typed path reached the field");
}

// Clicks one of the dialog's buttons and waits for the dialog to go.
void closeDialogWith(const Running& run, HWND dialog, int buttonId) {
  HWND button = GetDlgItem(dialog, buttonId);
  check(button != nullptr, buttonId == IDOK ? "the dialog has an OK button" : "the dialog has a Cancel button");
  if (button == nullptr) return;
  const POINT p = centreOf(button);
  wintest::click(p.x, p.y);
  check(wintest::pumpUntil([&] { return dialogOf(run.process) == nullptr; }, 5000), "the dialog closes");
  // The dialog is hidden at once, but the program returns from it only a
  // while later (under Wine about two seconds) and reads no input until
  // then: a pointer move meanwhile would reach the window only after the
  // next message sent to it. Wait until it answers again.
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(run.window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
}

void folderDialog(const Fixture& f) {
  scenario("ИЗМЕНИТЬ opens the system's folder picker; a chosen folder replaces the shown one, Cancel keeps it");
  cleanSlate(f);
  // An existing folder (the picker accepts only folders that are there),
  // typed from the root of the drive the dialog starts on.
  const std::string pickedUtf8 = "C:\\plugins";
  const std::wstring picked = inst::wideFromUtf8(pickedUtf8);
  CreateDirectoryW(picked.c_str(), nullptr);
  Running run = open(f.setup, L"");
  if (run.window != nullptr) {
    HWND dialog = openFolderDialog(run);
    check(dialog != nullptr, "a folder dialog opens");
    if (dialog != nullptr) {
      check(textOf(dialog) == L"Папка VST3-плагинов", "the dialog's title");
      check(GetWindow(dialog, GW_OWNER) == run.window && IsWindowEnabled(run.window) == FALSE,
            "the dialog is modal over the setup window");
      typeIntoNameField(dialog, "\\plugins");
      closeDialogWith(run, dialog, IDOK);
    }
    check(showsHeadless(run.window, [&](inst::UI& ui) { ui.folderText = pickedUtf8; }, "folder chosen"),
          "the Main page shows the chosen folder");

    dialog = openFolderDialog(run);
    check(dialog != nullptr, "the dialog opens again");
    if (dialog != nullptr) {
      typeIntoNameField(dialog, "\\");
      closeDialogWith(run, dialog, IDCANCEL);
    }
    check(showsHeadless(run.window, [&](inst::UI& ui) { ui.folderText = pickedUtf8; }, "dialog cancelled"),
          "Cancel leaves the chosen folder shown");

    scenario("Alt+F4 closes the Main page");
    clickAt(run.window, 330.0f, 468.0f);  // a spot with no button: only the focus
    pressAltF4();
  }
  check(finish(run, 5000) == 0, "the window closes; exit code 0");
  check(!keyExists(), "nothing was installed");
  RemoveDirectoryW(picked.c_str());
}

// Returns what the install left behind.
Installation interactiveInstall(const Fixture& f) {
  scenario("interactive install from a clean prefix");
  cleanSlate(f);
  Running run = open(f.setup, L"");
  if (run.window == nullptr) {
    finish(run, 100);
    return {};
  }
  windowGeometry(run);
  check(showsHeadless(run.window, [](inst::UI&) {}, "main page"), "the Main page equals the headless frame");

  scenario("a second interactive instance shows nothing and exits with 0");
  Running second;
  second.process = start(f.setup, L"");
  check(finish(second, 10000) == 0, "the second instance exits with 0");
  int windows = 0;
  EnumWindows(
      [](HWND window, LPARAM count) -> BOOL {
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (std::wstring(name) == L"SovritaSetup") ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      LPARAM(&windows));
  check(windows == 1, "one setup window only");

  chromeInput(run);

  scenario("install needs the agreement; a press released on another button does nothing");
  clickAt(run.window, 536.0f, 433.0f);  // the disabled install button
  check(!keyExists(), "install does not start without the agreement");
  // Press on the checkbox, release on the install button.
  const POINT box = at(run.window, 354.0f, 348.0f);
  const POINT install = at(run.window, 536.0f, 433.0f);
  wintest::moveTo(box.x, box.y);
  wintest::leftDown();
  wintest::moveTo(install.x, install.y);
  wintest::leftUp();
  wintest::pump(100);
  check(showsHeadless(run.window, [](inst::UI&) {}, "after the split press"), "nothing changed");

  scenario("open the agreement, scroll it, accept it");
  clickAt(run.window, 500.0f, 349.0f);  // the agreement link
  const POINT text = at(run.window, 500.0f, 260.0f);
  wintest::moveTo(text.x, text.y);
  wintest::wheel(-2);
  pressKey(VK_NEXT);
  wintest::pump(100);
  check(showsHeadless(run.window,
                      [](inst::UI& ui) {
                        ui.onAction(inst::OpenAgreement);
                        ui.agreementScroll = 2 * 40.0f + 180.0f;
                      },
                      "agreement"),
        "the Agreement page scrolled by two notches and a page equals the headless frame");
  clickAt(run.window, 609.0f, 433.0f);  // ПРИНИМАЮ
  check(showsHeadless(run.window, [](inst::UI& ui) { ui.accepted = true; }, "accepted"),
        "back on Main with the box ticked");

  scenario("install: Escape, Alt+F4, the close button and WM_CLOSE do nothing while installing");
  const std::vector<DWORD> threadsBefore = threadsOf(run.process);
  clickAt(run.window, 536.0f, 433.0f);
  pressKey(VK_ESCAPE);
  pressAltF4();
  clickAt(run.window, 730.0f, 26.0f);
  PostMessageW(run.window, WM_CLOSE, 0, 0);
  wintest::pump(100);
  // A closing window is hidden at once but, under Wine, destroyed only
  // later: its visibility tells at once.
  check(!ended(run) && IsWindowVisible(run.window) != FALSE, "the window stays while installing");

  scenario("the Installing page with the worker held after placing the module equals the headless frame");
  // The module appears by the rename right before the worker reports the
  // shortcut step and pauses (350 ms); the next report comes only after the
  // uninstaller and the shortcut are in place. Held 100 ms into that pause,
  // the channel keeps that step's text and progress, and the shown bar
  // settles on it exactly (the tick snaps the last 0.4 %).
  check(wintest::pumpUntil([&] { return exists(f.paths.module); }, 15000), "the worker places the module");
  Sleep(100);
  HeldThreads worker(run.process, threadsBefore);
  check(worker.any(), "the install worker is held");
  check(!exists(f.paths.shortcut) && !keyExists(), "... before the shortcut and the uninstall entry exist");
  wintest::pump(2500);
  check(showsHeadless(run.window,
                      [](inst::UI& ui) {
                        ui.accepted = true;
                        ui.page = inst::Page::Installing;
                        ui.shownProgress = inst::kStepShortcuts.progress;
                        ui.statusText = inst::kStepShortcuts.text;
                      },
                      "installing"),
        "the Installing page at the shortcut step equals the headless frame");
  worker.release();

  wintest::pumpUntil([&] { return keyExists(); }, 15000);
  wintest::pump(2500);
  check(showsHeadless(run.window,
                      [](inst::UI& ui) {
                        ui.accepted = true;
                        ui.page = inst::Page::Done;
                      },
                      "done"),
        "the Done page equals the headless frame");
  scenario("the interactive install leaves what the silent install is checked for");
  const Installation installed = readInstallation(f.paths);
  setupcheck::checkInstallation(installed, {f.paths, f.defaultFolder, f.module, f.setupBytes});
  pressKey(VK_RETURN);
  check(finish(run) == 0, "Return on Done closes the window; exit code 0");
  return installed;
}

void errorAndRetry(const Fixture& f) {
  scenario("a locked module shows the Error page; Retry after the lock is gone reaches Done");
  HANDLE held = CreateFileW(f.paths.module.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  check(held != INVALID_HANDLE_VALUE, "the test opens the module without sharing");
  Running run = open(f.setup, L"");
  if (run.window == nullptr) {
    CloseHandle(held);
    finish(run, 100);
    return;
  }
  clickAt(run.window, 354.0f, 348.0f);   // tick the box
  clickAt(run.window, 536.0f, 433.0f);   // install
  wintest::pump(3000);
  check(showsHeadless(run.window,
                      [](inst::UI& ui) {
                        ui.accepted = true;
                        ui.page = inst::Page::Error;
                        ui.errorText = inst::kWriteFailureText;
                      },
                      "error"),
        "the Error page shows the locked-module text");
  CloseHandle(held);
  clickAt(run.window, 609.0f, 433.0f);  // ПОВТОРИТЬ
  wintest::pump(4000);
  check(showsHeadless(run.window,
                      [](inst::UI& ui) {
                        ui.accepted = true;
                        ui.page = inst::Page::Done;
                      },
                      "done after retry"),
        "Retry reaches Done");
  check(readBytes(f.paths.module) == f.module, "the module is installed after the retry");
  clickAt(run.window, 536.0f, 433.0f);  // ГОТОВО
  check(finish(run) == 0, "exit code 0");
}

void altF4BeforeUninstalling(const Fixture& f) {
  scenario("Alt+F4 on the uninstaller's first page closes it and removes nothing");
  Running run = open(f.paths.uninstaller, L"--uninstall");
  if (run.window != nullptr) {
    clickAt(run.window, 330.0f, 468.0f);  // a spot with no button: only the focus
    pressAltF4();
  }
  check(finish(run, 5000) == 0, "the window closes; exit code 0");
  check(exists(f.paths.module) && exists(f.paths.uninstaller) && keyExists(), "the installation is untouched");
}

void uninstallRun(const Fixture& f, bool tickBox) {
  scenario(tickBox ? "interactive uninstall with the box ticked removes the user's folder"
                   : "interactive uninstall with the box empty keeps the user's folder");
  const std::wstring presets = joinPath(f.userData, L"Presets");
  CreateDirectoryW(f.userData.c_str(), nullptr);
  CreateDirectoryW(presets.c_str(), nullptr);
  HANDLE file = CreateFileW(joinPath(presets, L"Mine.svp").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
  Running run = open(f.paths.uninstaller, L"--uninstall");
  if (run.window == nullptr) {
    finish(run, 100);
    return;
  }
  check(textOf(run.window) == L"Удаление Sovrita", "the uninstall title");
  if (!tickBox) {
    // Press on the box, release on Cancel: nothing happens.
    const POINT box = at(run.window, 354.0f, 310.0f);
    const POINT cancel = at(run.window, 407.0f, 433.0f);
    wintest::moveTo(box.x, box.y);
    wintest::leftDown();
    wintest::moveTo(cancel.x, cancel.y);
    wintest::leftUp();
    wintest::pump(100);
    check(!ended(run), "a press on the box released on Cancel does nothing");
  } else {
    clickAt(run.window, 354.0f, 310.0f);
  }
  clickAt(run.window, 609.0f, 433.0f);  // УДАЛИТЬ
  wintest::pump(300);
  check(!exists(f.paths.bundle) && !keyExists(), "the bundle and the uninstall entry are gone");
  check(exists(f.userData) != tickBox, tickBox ? "the user's folder is removed" : "the user's folder is kept");
  if (tickBox) {
    clickAt(run.window, 730.0f, 26.0f);  // the close button, inside the title strip
  } else {
    pressKey(VK_ESCAPE);
  }
  check(finish(run) == 0, "closing the Uninstalled page ends the program with 0");
  const DWORD start = GetTickCount();
  while (exists(f.paths.uninstaller) && GetTickCount() - start < 15000) Sleep(200);
  check(!exists(f.paths.uninstaller), "the uninstaller deleted itself after the window closed");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::printf("usage: sovrita-setup-window-check SETUP.exe MODULE.vst3\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Fixture f;
  f.setup = argv[1];
  f.module = readBytes(argv[2]);
  f.setupBytes = readBytes(f.setup);
  if (f.module.empty() || f.setupBytes.empty()) {
    std::printf("FAILED: cannot read the setup program or the module\n");
    return 1;
  }
  f.folders = inst::systemKnownFolders();
  f.defaultFolder = inst::defaultVst3Folder(f.folders);
  f.paths = inst::installPathsFor(f.defaultFolder, f.folders);
  f.userData = inst::userDataDirOf(inst::appDataFolder());
  const DWORD started = GetTickCount();
  // Keep the pointer away from where the window will open.
  wintest::moveTo(2, 2);

  folderDialog(f);
  const Installation interactive = interactiveInstall(f);
  errorAndRetry(f);
  altF4BeforeUninstalling(f);
  uninstallRun(f, false);
  scenario("a silent install leaves exactly what the interactive install left");
  Running silent;
  silent.process = start(f.setup, L"/S");
  check(finish(silent, 60000) == 0, "silent install exits with 0");
  setupcheck::checkSameInstallation(readInstallation(f.paths), interactive,
                                    "files, shortcut and registry values equal the interactive install's");
  uninstallRun(f, true);
  cleanSlate(f);

  std::printf("setup window checks took %lu ms\n", GetTickCount() - started);
  std::printf(failures == 0 ? "all setup window checks passed\n" : "%d setup window checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
