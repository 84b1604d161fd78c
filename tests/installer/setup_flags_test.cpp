/*
 * Checks how setup's command line is read. parseSetupFlags skips the first argument, which is the
 * program path, and sets silent and uninstall from exact matches that ignore case. modeOf then
 * combines the two flags into one of four modes. Unknown arguments are ignored wherever they
 * stand.
 */
#include "installer/setup_flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using inst::SetupMode;

struct FlagCase {
  std::vector<std::wstring> args;  // without the program path
  SetupMode mode;
};

// The flags may appear in either order and be mixed with unrelated arguments, and either flag can
// give each mode.
TEST(SetupFlags, ModesFromFlagsInAnyCaseAndOrder) {
  const FlagCase cases[] = {
      {{}, SetupMode::InteractiveInstall},
      {{L"/S"}, SetupMode::SilentInstall},
      {{L"/s"}, SetupMode::SilentInstall},
      {{L"--uninstall"}, SetupMode::InteractiveUninstall},
      {{L"--UNINSTALL"}, SetupMode::InteractiveUninstall},
      {{L"--Uninstall", L"/s"}, SetupMode::SilentUninstall},
      {{L"/S", L"--uninstall"}, SetupMode::SilentUninstall},
      {{L"extra", L"/S", L"more", L"--uninstall"}, SetupMode::SilentUninstall},
  };
  for (const FlagCase& c : cases) {
    // The program path is put first, as a real command line has it, so the case arguments start at
    // index 1.
    std::vector<std::wstring> args{L"C:\\setup\\SovritaSetup.exe"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(inst::modeOf(inst::parseSetupFlags(args)), c.mode) << args.size() << " arguments";
  }
}

TEST(SetupFlags, NearMissesAndTheProgramPathAreNoFlags) {
  // Each of these differs from a flag by case-insensitive spelling, extra characters, a prefix or
  // a value, and each must set neither flag.
  const std::vector<std::wstring> nearMisses{L"/SILENT", L"-S", L"S", L"/S ", L"--uninstall=1", L"-uninstall",
                                             L"--uninstal", L"", L"/\u0405"};
  for (const std::wstring& arg : nearMisses) {
    const inst::SetupFlags flags = inst::parseSetupFlags({L"SovritaSetup.exe", arg});
    EXPECT_FALSE(flags.silent || flags.uninstall) << std::string(arg.begin(), arg.end());
  }
  // The program's own path is never read as a flag, even when it looks like one.
  const inst::SetupFlags flags = inst::parseSetupFlags({L"/S"});
  // With only the program path present, even one spelled like the silent flag, nothing is parsed.
  EXPECT_FALSE(flags.silent);
  EXPECT_EQ(inst::modeOf(inst::parseSetupFlags({})), SetupMode::InteractiveInstall);
}

}  // namespace
