/*
 * Parses the testhost arguments, loads the module, runs the selected checks one after another with
 * a fresh Findings for each, and prints a PASS or FAIL line per check followed by a closing count.
 * It then unloads the module. Checks are looked up by name in the moduleChecks table; without
 * --only, every check runs in table order. Usage errors and a module that fails to load return 2
 * before any check runs.
 */
#include "tools/testhost/checks/checks_command.h"

#include "tools/testhost/checks/module_checks.h"
#include "tools/testhost/vst3_module.h"

namespace testhost {

namespace {

// The three exit statuses: every check passed, at least one failed, or the run could not start.
constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr const char* kUsage = R"(Usage: sovrita-testhost [--only CHECK]... MODULE

Loads MODULE (a .vst3 bundle folder or the library inside it) like a host,
runs the module checks on it and prints one line per check ("PASS name" or
"FAIL name: what was wrong") and "N passed, M failed". Exit status 0 when
every check passed, 1 when one failed, 2 for a usage error or a module that
does not load.

Options:
  --only CHECK          run only this check (repeatable); the names are those
                        the PASS and FAIL lines show
  --help                this text
)";

int usageError(const std::string& message) {
  std::fprintf(stderr, "sovrita-testhost: %s\n", message.c_str());
  return kExitUsage;
}

// Linear search by exact name. The returned pointer points into the static table of moduleChecks,
// so it stays valid while checks run.
const NamedCheck* findCheck(const std::string& name) {
  for (const NamedCheck& check : moduleChecks())
    if (name == check.name) return &check;
  return nullptr;
}

}  // namespace

int runChecksCommand(const std::vector<std::string>& args, std::FILE* out) {
  std::string modulePath;
  std::vector<const NamedCheck*> selected;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, out);
      return kExitPassed;
    }
    if (arg == "--only") {
      if (i + 1 >= args.size()) return usageError("--only needs a value");
      // The value is taken even when it starts with '-', because ++i consumes it before the option
      // tests see it.
      const NamedCheck* check = findCheck(args[++i]);
      if (check == nullptr) {
        std::fprintf(stderr, "sovrita-testhost: unknown check \"%s\"; checks are:\n", args[i].c_str());
        for (const NamedCheck& known : moduleChecks()) std::fprintf(stderr, "  %s\n", known.name);
        return kExitUsage;
      }
      selected.push_back(check);
    } else if (arg.size() > 1 && arg[0] == '-') {
      return usageError("unknown option " + arg + " (see --help)");
    } else if (modulePath.empty() && !arg.empty()) {
      modulePath = arg;
    } else {
      return usageError("unexpected argument " + arg + " (only MODULE is positional)");
    }
  }
  if (modulePath.empty()) return usageError("missing MODULE (see --help)");
  // With --only, checks run in the order given, and a name given twice runs twice.
  if (selected.empty())
    for (const NamedCheck& check : moduleChecks()) selected.push_back(&check);

  Vst3Module module;
  std::string error;
  // A module that does not load is reported like a usage error (2), not as a failed check.
  if (!module.load(modulePath, &error)) {
    std::fprintf(stderr, "sovrita-testhost: %s\n", error.c_str());
    return kExitUsage;
  }
  int passed = 0;
  int failed = 0;
  for (const NamedCheck* check : selected) {
    // A fresh Findings per check, so one check's problems never show up in another check's FAIL
    // line.
    Findings findings;
    check->run(module, findings);
    if (findings.passed()) {
      ++passed;
      std::fprintf(out, "PASS %s\n", check->name);
    } else {
      ++failed;
      std::fprintf(out, "FAIL %s: %s\n", check->name, findings.summary().c_str());
    }
    std::fflush(out);
  }
  // A refused unload counts as one more failure without a check behind it, so the closing counts
  // can add up to one more than the checks run.
  if (!module.unload()) {
    ++failed;
    std::fprintf(out, "FAIL module unload: the module's exit function refused\n");
  }
  std::fprintf(out, "%d passed, %d failed\n", passed, failed);
  return failed == 0 ? kExitPassed : kExitFailed;
}

}  // namespace testhost
