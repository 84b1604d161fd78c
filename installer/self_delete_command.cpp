#include "installer/self_delete_command.h"

namespace inst {

namespace {

// Below it are the control characters, which no file name should carry and
// a command line must not.
constexpr wchar_t kFirstPrintable = 0x20;

bool safeInsideQuotes(const std::wstring& path) {
  if (path.empty()) return false;
  for (wchar_t c : path) {
    if (c == L'"' || c == L'%' || c < kFirstPrintable) return false;
  }
  return true;
}

}  // namespace

std::optional<std::wstring> selfDeleteCommandLine(const std::wstring& programPath,
                                                  const std::vector<std::wstring>& foldersToRemove) {
  if (!safeInsideQuotes(programPath)) return std::nullopt;
  std::wstring command = L"cmd.exe /c ping 127.0.0.1 -n 3 >nul & del /f /q \"" + programPath + L"\"";
  for (const std::wstring& folder : foldersToRemove) {
    if (!safeInsideQuotes(folder)) return std::nullopt;
    command += L" & rmdir \"" + folder + L"\"";
  }
  return command;
}

}  // namespace inst
