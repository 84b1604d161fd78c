// sovrita-x11test: the plug-in's editor in a real X11 session, the test host
// acting as a Linux host (its own top-level window, plug frame and run loop).
//
//   sovrita-x11test [--only CHECK]... MODULE SNAPSHOT_DIR SCRATCH_DIR
//       runs the X11 window checks on $DISPLAY; prints "PASS name" /
//       "FAIL name: why" and "N passed, M failed"; exit code 0 only when all
//       passed.
//
// SCRATCH_DIR holds the folder the plug-in sees as XDG_CONFIG_HOME (its
// presets and settings) and the pictures of failed comparisons. An alarm
// ends the program when a check hangs.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/testhost/vst3_module.h"
#include "tools/testhost/x11/x11_checks.h"
#include "tools/testhost/x11/x11_host.h"

namespace {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr unsigned kCheckTimeoutSeconds = 120;

const char kUsage[] = R"(Usage: sovrita-x11test [--only CHECK]... MODULE SNAPSHOT_DIR SCRATCH_DIR

Opens the plug-in's editor in a real X11 window on $DISPLAY, as a Linux host
does, and runs the window checks against the headless snapshots in
SNAPSHOT_DIR. SCRATCH_DIR holds the folder the plug-in sees as
XDG_CONFIG_HOME and the pictures of failed comparisons.
Exit status 0 when every check passed, 1 when one failed, 2 for a usage error.

Options:
  --only CHECK   run only this check (repeatable)
  --help         this text
)";

int usageError(const std::string& message) {
  std::fprintf(stderr, "sovrita-x11test: %s\n", message.c_str());
  return kExitUsage;
}

int runChecks(const std::vector<std::string>& only, const std::string& modulePath,
              const std::filesystem::path& expected, const std::filesystem::path& scratch) {
  for (const std::string& name : only) {
    bool known = false;
    for (const x11test::X11Check& check : x11test::x11Checks()) known = known || name == check.name;
    if (!known) {
      std::fprintf(stderr, "sovrita-x11test: unknown check \"%s\"; checks are:\n", name.c_str());
      for (const x11test::X11Check& check : x11test::x11Checks()) std::fprintf(stderr, "  %s\n", check.name);
      return kExitUsage;
    }
  }
  const std::filesystem::path config = std::filesystem::absolute(scratch / "config");
  std::error_code ignored;
  std::filesystem::create_directories(config, ignored);
  // Before the module loads: the plug-in reads it for its user folder.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  x11test::X11Display display;
  if (!display.ok()) return usageError("cannot open the X display (DISPLAY=" +
                                       std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") + ")");
  testhost::Vst3Module module;
  std::string error;
  if (!module.load(modulePath, &error)) return usageError(error);
  const x11test::Env env{module, display, config, expected, scratch / "screens"};

  int passed = 0, failed = 0;
  for (const x11test::X11Check& check : x11test::x11Checks()) {
    bool wanted = only.empty();
    for (const std::string& name : only) wanted = wanted || name == check.name;
    if (!wanted) continue;
    alarm(kCheckTimeoutSeconds);
    testhost::Findings findings;
    const auto started = std::chrono::steady_clock::now();
    check.run(env, findings);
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
  std::vector<std::string> only;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return kExitPassed;
    } else if (arg == "--only") {
      if (i + 1 >= argc) return usageError("--only needs a value");
      only.push_back(argv[++i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option " + arg + " (see --help)");
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 3) return usageError("wrong number of arguments (see --help)");
  return runChecks(only, positional[0], positional[1], positional[2]);
}
