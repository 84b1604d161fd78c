#pragma once
// The setup program's command line: "--uninstall" and "/S", each matched
// without regard to letter case and in any order; anything else is ignored.
// Portable; the caller splits the Unicode command line into arguments.

#include <string>
#include <vector>

namespace inst {

enum class SetupMode { InteractiveInstall, InteractiveUninstall, SilentInstall, SilentUninstall };

struct SetupFlags {
  bool uninstall = false;
  bool silent = false;
};

// args[0] is the program path and is never taken for a flag.
SetupFlags parseSetupFlags(const std::vector<std::wstring>& args);
SetupMode modeOf(SetupFlags flags);

// Letter case folded for ASCII letters only: the flags are ASCII, and a
// non-ASCII argument never matches one.
bool equalsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b);

}  // namespace inst
