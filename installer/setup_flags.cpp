/*
 * Compares each argument after the program path with the two flag strings, folding only ASCII
 * letter case, then maps the two booleans onto one of four modes.
 */
#include "installer/setup_flags.h"

#include "installer/setup_product.h"

namespace inst {

namespace {

wchar_t asciiUpper(wchar_t c) { return (c >= L'a' && c <= L'z') ? wchar_t(c - L'a' + L'A') : c; }

}  // namespace

bool equalsIgnoringAsciiCase(const std::wstring& a, const std::wstring& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  }
  return true;
}

SetupFlags parseSetupFlags(const std::vector<std::wstring>& args) {
  SetupFlags flags;
  // A flag given twice only sets its field again.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (equalsIgnoringAsciiCase(args[i], kUninstallFlag)) flags.uninstall = true;
    if (equalsIgnoringAsciiCase(args[i], kSilentFlag)) flags.silent = true;
  }
  return flags;
}

SetupMode modeOf(SetupFlags flags) {
  // Silent is decided first, so "/S --uninstall" gives SilentUninstall.
  if (flags.silent) return flags.uninstall ? SetupMode::SilentUninstall : SetupMode::SilentInstall;
  return flags.uninstall ? SetupMode::InteractiveUninstall : SetupMode::InteractiveInstall;
}

}  // namespace inst
