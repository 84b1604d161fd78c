// sovrita-x11test: the plug-in's editor in a real X11 session, the test host
// acting as a Linux host (its own top-level window, plug frame and run loop).
//
//   sovrita-x11test [--only CHECK]... [--skip CHECK]... [--window-manager]
//                   [--xembed ignore|strict] MODULE SNAPSHOT_DIR SCRATCH_DIR
//       runs the X11 window checks on $DISPLAY; prints "PASS name" /
//       "FAIL name: why" and "N passed, M failed"; exit code 0 only when all
//       passed. With --window-manager, a window manager must come up on the
//       display first (the checks then expect what it does). With --xembed
//       strict the checks' host is a strict XEmbed embedder, and what it
//       refuses fails the check that opened the editor.
//   sovrita-x11test --screenshot OUT.png [--size S] [--dancer] MODULE SCRATCH_DIR
//       opens the editor like a host, lets it run for a second and saves
//       what its window shows, read back from the X server; with --dancer,
//       pops the mascot out with a click and saves her window instead.
//   sovrita-x11test --bench MODULE SCRATCH_DIR
//       measures the render threads' share of a core in the real windows
//       (the same cases as sovrita-windowtest --bench).
//
// SCRATCH_DIR holds the folder the plug-in sees as XDG_CONFIG_HOME (its
// presets and settings) and the pictures of failed comparisons. An alarm
// ends the program when a check hangs.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/presets/settings_file.h"
#include "tools/testhost/scenarios/layout_points.h"
#include "tools/testhost/scenarios/window_bench.h"
#include "tools/testhost/plugin_instance.h"
#include "tools/testhost/pictures/screen_pictures.h"
#include "tools/testhost/vst3_module.h"
#include "tools/testhost/x11/x11_checks.h"
#include "tools/testhost/x11/x11_desktop.h"
#include "tools/testhost/x11/x11_host.h"
#include "tools/testhost/x11/x11_input.h"

using namespace sv;

namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr unsigned kCheckTimeoutSeconds = 120;

const char kUsage[] = R"(Usage: sovrita-x11test [--only CHECK]... [--skip CHECK]... [--window-manager]
                       [--xembed ignore|strict] MODULE SNAPSHOT_DIR SCRATCH_DIR
       sovrita-x11test --screenshot OUT.png [--size S] [--dancer] MODULE SCRATCH_DIR
       sovrita-x11test --bench MODULE SCRATCH_DIR

Opens the plug-in's editor in a real X11 window on $DISPLAY, as a Linux host
does: runs the window checks against the headless snapshots in SNAPSHOT_DIR,
saves what the editor's window shows, or measures the render threads.
SCRATCH_DIR holds the folder the
plug-in sees as XDG_CONFIG_HOME and the pictures of failed comparisons.
Exit status 0 when every check passed, 1 when one failed, 2 for a usage error.

Options:
  --only CHECK          run only this check (repeatable)
  --skip CHECK          leave this check out (repeatable)
  --xembed MODE         the host's embedding: ignore (the default: a host that
                        never speaks XEmbed) or strict (a strict XEmbed
                        embedder, which refuses a window that breaks the
                        protocol)
  --window-manager      wait for a window manager on the display; fail
                        when none comes up within five seconds
  --screenshot OUT.png  save the editor's window as the X server shows it
  --size S              editor size for --screenshot, e.g. 1.15
  --dancer              with --screenshot: the dancer window, popped out
  --bench               measure the render threads' share of a core
  --help                this text
)";

int usageError(const std::string& message) {
  std::fprintf(stderr, "sovrita-x11test: %s\n", message.c_str());
  return kExitUsage;
}

// The folder the plug-in sees as XDG_CONFIG_HOME; set before the module loads.
std::filesystem::path redirectConfig(const std::filesystem::path& scratch) {
  const std::filesystem::path config = std::filesystem::absolute(scratch / "config");
  std::error_code ignored;
  std::filesystem::create_directories(config, ignored);
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  return config;
}

int takeScreenshot(const std::string& out, float size, bool dancer, const std::string& modulePath,
                   const std::filesystem::path& scratch) {
  const std::filesystem::path config = redirectConfig(scratch);
  if (size > 0.0f) saveEditorSize(size, config);
  x11test::X11Display display;
  if (!display.ok()) return usageError("cannot open the X display");
  testhost::Vst3Module module;
  std::string error;
  if (!module.load(modulePath, &error)) return usageError(error);
  testhost::PluginInstance plugin;
  if (!plugin.create(module, &error)) {
    std::fprintf(stderr, "sovrita-x11test: %s\n", error.c_str());
    return kExitFailed;
  }
  x11test::ViewHost host(display);
  if (!host.createView(plugin.controller()) || !host.attach()) {
    std::fprintf(stderr, "sovrita-x11test: the plug-in offers no editor window\n");
    return kExitFailed;
  }
  host.pump(1000);
  xcb_window_t shown = host.child();
  if (dancer) {
    // The editor's pop-out button, at the editor's size.
    const float scale = float(host.viewSize().getWidth()) / sv::kEditorWidthUnits;
    x11test::FakeInput input(display.connection(), display.screen()->root, [&host](int ms) { host.pump(ms); });
    input.click(int(std::lround(scenarios::kPopOutButton.x * scale)), int(std::lround(scenarios::kPopOutButton.y * scale)));
    input.moveTo(0, int(display.screen()->height_in_pixels) - 1);
    host.pump(1500);
    shown = x11test::findDancerWindow(display);
    if (shown == 0) {
      std::fprintf(stderr, "sovrita-x11test: the dancer window did not open\n");
      return kExitFailed;
    }
  }
  int width = 0, height = 0;
  host.windowSize(shown, width, height);
  const std::vector<std::uint32_t> pixels = x11test::readWindow(display.connection(), shown, width, height);
  if (pixels.empty() || !testhost::savePicture(pixels, width, height, out)) {
    std::fprintf(stderr, "sovrita-x11test: cannot write %s\n", out.c_str());
    return kExitFailed;
  }
  std::fprintf(stdout, "wrote %s (%d x %d, the %s window as the X server shows it)\n", out.c_str(), width, height,
               dancer ? "dancer's" : "editor's");
  return kExitPassed;
}

int runBench(const std::string& modulePath, const std::filesystem::path& scratch) {
  const std::filesystem::path config = redirectConfig(scratch);
  x11test::X11Display display;
  if (!display.ok()) return usageError("cannot open the X display");
  testhost::Vst3Module module;
  std::string error;
  if (!module.load(modulePath, &error)) return usageError(error);
  const x11test::Env env{module, display, config, scratch, scratch / "screens", x11test::XEmbedMode::Ignore};
  x11test::X11Desktop desk(env);
  return scenarios::runWindowBench(desk, "native build on X11") == 0 ? kExitPassed : kExitFailed;
}

struct CheckOptions {
  std::vector<std::string> only, skip;
  bool windowManager = false;
  x11test::XEmbedMode xembed = x11test::XEmbedMode::Ignore;
};

bool listed(const std::vector<std::string>& names, const char* name) {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

int runChecks(const CheckOptions& options, const std::string& modulePath, const std::filesystem::path& expected,
              const std::filesystem::path& scratch) {
  std::vector<std::string> named = options.only;
  named.insert(named.end(), options.skip.begin(), options.skip.end());
  for (const std::string& name : named) {
    bool known = false;
    for (const x11test::X11Check& check : x11test::x11Checks()) known = known || name == check.name;
    if (!known) {
      std::fprintf(stderr, "sovrita-x11test: unknown check \"%s\"; checks are:\n", name.c_str());
      for (const x11test::X11Check& check : x11test::x11Checks()) std::fprintf(stderr, "  %s\n", check.name);
      return kExitUsage;
    }
  }
  const std::filesystem::path config = redirectConfig(scratch);

  x11test::X11Display display;
  if (!display.ok()) return usageError("cannot open the X display (DISPLAY=" +
                                       std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + ")");
  if (options.windowManager && !x11test::waitForWindowManager(display)) {
    std::fprintf(stdout, "FAIL window-manager: none came up on the display\n");
    return kExitFailed;
  }
  testhost::Vst3Module module;
  std::string error;
  if (!module.load(modulePath, &error)) return usageError(error);
  const x11test::Env env{module, display, config, expected, scratch / "screens", options.xembed};

  int passed = 0, failed = 0;
  for (const x11test::X11Check& check : x11test::x11Checks()) {
    const bool wanted = (options.only.empty() || listed(options.only, check.name)) && !listed(options.skip, check.name);
    if (!wanted) continue;
    alarm(kCheckTimeoutSeconds);
    testhost::Findings findings;
    const auto started = std::chrono::steady_clock::now();
    check.run(env, findings);
    // A refusal repeats for every editor the check opens: once is enough.
    std::vector<std::string> refusals = display.takeProblems();
    std::sort(refusals.begin(), refusals.end());
    refusals.erase(std::unique(refusals.begin(), refusals.end()), refusals.end());
    for (const std::string& refusal : refusals) findings.fail(refusal);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (findings.passed()) {
      ++passed;
      std::fprintf(stdout, "PASS %s (%.1f s)\n", check.name, seconds);
    } else {
      ++failed;
      std::fprintf(stdout, "FAIL %s: %s\n", check.name, findings.summary().c_str());
    }
    std::fflush(stdout);
  }
  alarm(0);
  std::fprintf(stdout, "%d passed, %d failed\n", passed, failed);
  return failed == 0 ? kExitPassed : kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  CheckOptions options;
  std::vector<std::string> positional;
  std::string screenshot;
  float size = 0.0f;
  bool dancer = false;
  bool bench = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool takesValue =
        arg == "--only" || arg == "--skip" || arg == "--xembed" || arg == "--screenshot" || arg == "--size";
    if (takesValue && i + 1 >= argc) return usageError(arg + " needs a value");
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitPassed;
    } else if (arg == "--dancer") {
      dancer = true;
    } else if (arg == "--bench") {
      bench = true;
    } else if (arg == "--window-manager") {
      options.windowManager = true;
    } else if (arg == "--only") {
      options.only.push_back(argv[++i]);
    } else if (arg == "--skip") {
      options.skip.push_back(argv[++i]);
    } else if (arg == "--xembed") {
      const std::string mode = argv[++i];
      if (mode != "ignore" && mode != "strict") return usageError("--xembed takes ignore or strict, not " + mode);
      options.xembed = mode == "strict" ? x11test::XEmbedMode::Strict : x11test::XEmbedMode::Ignore;
    } else if (arg == "--screenshot") {
      screenshot = argv[++i];
    } else if (arg == "--size") {
      size = std::strtof(argv[++i], nullptr);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option " + arg + " (see --help)");
    } else {
      positional.push_back(arg);
    }
  }
  const bool checkOptions = !options.only.empty() || !options.skip.empty() || options.windowManager ||
                            options.xembed != x11test::XEmbedMode::Ignore;
  if (bench && screenshot.empty() && !checkOptions && !dancer && positional.size() == 2) {
    return runBench(positional[0], positional[1]);
  }
  if (!screenshot.empty() && !bench && !checkOptions && positional.size() == 2) {
    return takeScreenshot(screenshot, size, dancer, positional[0], positional[1]);
  }
  if (screenshot.empty() && size == 0.0f && !dancer && !bench && positional.size() == 3) {
    return runChecks(options, positional[0], positional[1], positional[2]);
  }
  return usageError("wrong number of arguments (see --help)");
}
