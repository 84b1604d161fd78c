// sovrita-windowtest: the plug-in's windows in a real Windows session.
//
//   sovrita-windowtest [--only CHECK]... [--skip CHECK]... MODULE SNAPSHOT_DIR SCRATCH_DIR
//       runs the window checks; prints "PASS name" / "FAIL name: why" and
//       "N passed, M failed"; exit code 0 only when all passed.
//   sovrita-windowtest --screenshot OUT.png [--size S] MODULE SCRATCH_DIR
//       opens the editor like a host, lets it run for a second and saves
//       what its window shows on screen.
//   sovrita-windowtest --bench MODULE SCRATCH_DIR
//       measures the render threads' share of a core (see window_bench).
//
// SCRATCH_DIR holds the user folder the plug-in sees as APPDATA (its presets
// and settings) and the pictures of failed comparisons. A watchdog ends the
// program when a check hangs.
#include <windows.h>
#undef RGB

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "plugin/presets/settings_file.h"
#include "tools/testhost/text_win32.h"
#include "tools/testhost/pictures/screen_pictures.h"
#include "tools/testhost/vst3_module.h"
#include "tools/testhost/scenarios/window_bench.h"
#include "tools/testhost/window/scenario_desktop_win32.h"
#include "tools/testhost/window/window_checks.h"
#include "tools/testhost/window/desktop_win32.h"
#include "tools/testhost/window/view_host_win32.h"
#include "tools/testhost/plugin_instance.h"

using namespace sv;

namespace {

// Exit code 0 means every selected check passed. 1 means a check failed or the screenshot could
// not be made. 2 is for usage errors and for a module that does not load.
constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// Each check gets two minutes, counted from the moment the watchdog is told it started.
constexpr DWORD kCheckTimeoutMs = 120000;

const char kUsage[] = R"(Usage: sovrita-windowtest [--only CHECK]... [--skip CHECK]... MODULE SNAPSHOT_DIR SCRATCH_DIR
       sovrita-windowtest --screenshot OUT.png [--size S] MODULE SCRATCH_DIR
       sovrita-windowtest --bench MODULE SCRATCH_DIR

Opens the plug-in's windows in a real Windows session: runs the window checks
against the headless snapshots in SNAPSHOT_DIR, saves what the editor's
window shows, or measures the render threads. SCRATCH_DIR holds the user
folder the plug-in sees as APPDATA and the pictures of failed comparisons.
Exit status 0 when every check passed, 1 when one failed, 2 for a usage error.

Options:
  --only CHECK          run only this window check (repeatable)
  --skip CHECK          leave this window check out (repeatable)
  --screenshot OUT.png  save the editor's window as the screen shows it
  --size S              editor size for --screenshot, e.g. 1.15
  --bench               measure the render threads' share of a core
  --help                this text
)";

// Prints the message with the program's prefix and yields the usage exit code, so callers can
// return the result directly.
int usageError(const std::string& message) {
  std::fprintf(stderr, "sovrita-windowtest: %s\n", message.c_str());
  return kExitUsage;
}

// The plug-in reads its user folder from APPDATA: point it into the scratch
// folder, for the C runtime the module shares and for the process.
std::filesystem::path redirectAppData(const std::filesystem::path& scratch) {
  const std::filesystem::path appData = scratch / "appdata";
  // This call succeeds when the folder already exists, so reruns reuse it; it throws if the folder
  // cannot be made.
  std::filesystem::create_directories(appData);
  _wputenv_s(L"APPDATA", appData.wstring().c_str());
  SetEnvironmentVariableW(L"APPDATA", appData.wstring().c_str());
  return appData;
}

// Ends the process when the current check does not finish in time: a hang
// (a deadlock between the window and the render thread) must fail the run,
// not stall it.
class Watchdog {
 public:
  // The event resets itself, so each signal wakes the thread exactly once; the thread then begins
  // a fresh wait, so the timeout measures only the current check.
  Watchdog() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
    thread_ = std::thread([this] {
      for (;;) {
        const DWORD result = WaitForSingleObject(event_, kCheckTimeoutMs);
        // stopping_ is tested before the wait result, so the destructor's wake-up ends the thread
        // instead of being read as the start of a new check.
        if (stopping_) return;
        if (result == WAIT_TIMEOUT) {
          std::fprintf(stdout, "FAIL %s: did not finish within %lu s (hung)\n", current_.c_str(),
                       static_cast<unsigned long>(kCheckTimeoutMs / 1000));
          std::fflush(stdout);
          // The FAIL line is flushed before the process ends, and ExitProcess does not return to
          // the hung check.
          ExitProcess(kExitFailed);
        }
      }
    });
  }
  ~Watchdog() {
    // stopping_ is set before the signal, so the woken thread sees it and returns; the join
    // completes before the event handle is closed.
    stopping_ = true;
    SetEvent(event_);
    thread_.join();
    CloseHandle(event_);
  }
  void starting(const std::string& name) {
    // The name is stored before the signal so that a timeout message names the check now running.
    current_ = name;
    SetEvent(event_);
  }

 private:
  HANDLE event_;
  std::thread thread_;
  std::string current_;
  volatile bool stopping_ = false;
};

// Loads the module with its user folder in the scratch folder; false (with a
// message) when it does not load.
bool loadModule(testhost::Vst3Module& module, const std::string& modulePath) {
  std::string error;
  if (module.load(modulePath, &error)) return true;
  std::fprintf(stderr, "sovrita-windowtest: %s\n", error.c_str());
  return false;
}

wintest::Env envFor(testhost::Vst3Module& module, const std::filesystem::path& appData,
                    const std::filesystem::path& expected, const std::filesystem::path& scratch) {
  const std::wstring libraryName =
      testhost::widenUtf8(std::filesystem::path(module.libraryPath()).filename().string());
  // The handle is looked up by the loaded library's file name, so it is the instance the checks
  // query for window classes; pictures of failed comparisons go to the screens folder under the
  // scratch folder.
  return wintest::Env{module, GetModuleHandleW(libraryName.c_str()), appData, expected, scratch / "screens"};
}

int runBench(const std::string& modulePath, const std::filesystem::path& scratch) {
  const std::filesystem::path appData = redirectAppData(scratch);
  testhost::Vst3Module module;
  if (!loadModule(module, modulePath)) return kExitUsage;
  // The bench compares no snapshots, so the scratch folder also stands in the expected-snapshot
  // slot.
  const wintest::Env env = envFor(module, appData, scratch, scratch);
  wintest::Win32Desktop desk(env);
  return scenarios::runWindowBench(desk, "Windows build");
}

int runChecks(const std::vector<std::string>& only, const std::vector<std::string>& skip, const std::string& modulePath,
              const std::filesystem::path& expected,
              const std::filesystem::path& scratch) {
  const std::filesystem::path appData = redirectAppData(scratch);
  testhost::Vst3Module module;
  if (!loadModule(module, modulePath)) return kExitUsage;
  const wintest::Env env = envFor(module, appData, expected, scratch);
  std::vector<const wintest::WindowCheck*> selected;
  for (const wintest::WindowCheck& check : wintest::windowChecks()) {
    // A check is wanted when no --only was given or an --only names it, and any --skip that names
    // it drops it; "--only A --skip A" therefore runs nothing.
    bool wanted = only.empty();
    for (const std::string& name : only) wanted = wanted || name == check.name;
    for (const std::string& name : skip) wanted = wanted && name != check.name;
    if (wanted) selected.push_back(&check);
  }
  // Every name given to --only or --skip must match a check; an unknown one stops the run before
  // any check executes, and the valid names are listed.
  std::vector<std::string> named = only;
  named.insert(named.end(), skip.begin(), skip.end());
  for (const std::string& name : named) {
    bool known = false;
    for (const wintest::WindowCheck& check : wintest::windowChecks()) known = known || name == check.name;
    if (!known) {
      std::fprintf(stderr, "sovrita-windowtest: unknown check \"%s\"; checks are:\n", name.c_str());
      for (const wintest::WindowCheck& check : wintest::windowChecks()) std::fprintf(stderr, "  %s\n", check.name);
      return kExitUsage;
    }
  }
  int passed = 0, failed = 0;
  {
    // The watchdog lives only in this block; its destructor stops and joins its thread before the
    // totals are printed.
    Watchdog watchdog;
    for (const wintest::WindowCheck* check : selected) {
      watchdog.starting(check->name);
      testhost::Findings findings;
      const DWORD started = GetTickCount();
      check->run(env, findings);
      // The unsigned subtraction of tick counts stays correct across a wrap.
      const double seconds = double(GetTickCount() - started) / 1000.0;
      if (findings.passed()) {
        ++passed;
        std::fprintf(stdout, "PASS %s (%.1f s)\n", check->name, seconds);
      } else {
        ++failed;
        std::fprintf(stdout, "FAIL %s: %s\n", check->name, findings.summary().c_str());
      }
      // Each result is flushed at once, so lines already printed survive if the watchdog ends the
      // process during a later check.
      std::fflush(stdout);
    }
  }
  std::fprintf(stdout, "%d passed, %d failed\n", passed, failed);
  return failed == 0 ? kExitPassed : kExitFailed;
}

int takeScreenshot(const std::string& out, float size, const std::string& modulePath,
                   const std::filesystem::path& scratch) {
  const std::filesystem::path appData = redirectAppData(scratch);
  // A positive size is saved to the settings in the redirected user folder before the module
  // loads; 0, a negative value, or text strtof cannot read leaves the settings unchanged.
  if (size > 0.0f) saveEditorSize(size, appData);
  testhost::Vst3Module module;
  std::string error;
  if (!module.load(modulePath, &error)) {
    std::fprintf(stderr, "sovrita-windowtest: %s\n", error.c_str());
    return kExitUsage;
  }
  testhost::PluginInstance plugin;
  // The module did load, so an instance that cannot be made counts as a failure (1), not a usage
  // error.
  if (!plugin.create(module, &error)) {
    std::fprintf(stderr, "sovrita-windowtest: %s\n", error.c_str());
    return kExitFailed;
  }
  wintest::ViewHost host;
  if (!host.createView(plugin.controller()) || !host.attach()) {
    std::fprintf(stderr, "sovrita-windowtest: the plug-in offers no editor window\n");
    return kExitFailed;
  }
  // A second of pumping lets the editor show itself and paint before its client area is read from
  // the screen.
  wintest::pump(1000);
  const RECT area = wintest::clientRectOnScreen(host.child());
  const std::vector<std::uint32_t> pixels = wintest::captureScreen(area);
  if (!testhost::savePicture(pixels, area.right - area.left, area.bottom - area.top, out)) {
    std::fprintf(stderr, "sovrita-windowtest: cannot write %s\n", out.c_str());
    return kExitFailed;
  }
  std::fprintf(stdout, "wrote %s (%ld x %ld, the editor's window as the screen shows it)\n", out.c_str(),
               area.right - area.left, area.bottom - area.top);
  return kExitPassed;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  // wmain receives UTF-16 arguments; they are turned into UTF-8 once, so all parsing works on
  // std::string.
  for (int i = 1; i < argc; ++i) args.push_back(testhost::narrowToUtf8(argv[i]));
  std::vector<std::string> only, skip;
  std::vector<std::string> positional;
  std::string screenshot;
  float size = 0.0f;
  bool bench = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool takesValue = arg == "--only" || arg == "--skip" || arg == "--screenshot" || arg == "--size";
    // An option that needs a value but comes last is rejected here, before args[++i] would read
    // past the end.
    if (takesValue && i + 1 >= args.size()) return usageError(arg + " needs a value");
    // --help prints the usage and ends at once with 0, whatever other arguments came before it.
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitPassed;
    } else if (arg == "--only") {
      only.push_back(args[++i]);
    } else if (arg == "--skip") {
      skip.push_back(args[++i]);
    } else if (arg == "--screenshot") {
      screenshot = args[++i];
    } else if (arg == "--size") {
      // Text strtof cannot read gives 0, which takeScreenshot treats as no size given.
      size = std::strtof(args[++i].c_str(), nullptr);
    } else if (arg == "--bench") {
      bench = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option " + arg + " (see --help)");
    } else {
      positional.push_back(arg);
    }
  }
  // The mode follows the options and the positional count: --screenshot or --bench with two
  // (module, scratch), otherwise the checks with three. --screenshot wins when both options are
  // given, and every other combination is a usage error.
  if (!screenshot.empty() && positional.size() == 2) return takeScreenshot(screenshot, size, positional[0], positional[1]);
  if (bench && positional.size() == 2) return runBench(positional[0], positional[1]);
  if (screenshot.empty() && !bench && positional.size() == 3) return runChecks(only, skip, positional[0], positional[1], positional[2]);
  return usageError("wrong number of arguments (see --help)");
}
