#include "installer/self_delete_command.h"

namespace inst {

namespace {

bool safeInsideQuotes(const std::wstring& path) {
  if (path.empty()) return false;
  for (wchar_t c : path) {
    if (c == L'"' || c == L'%' || c < 0x20) return false;
  }
  return true;
}

}  // namespace

std::optional<std::wstring> selfDeleteCommandLine(const std::wstring& programPath, const std::wstring& installDir,
                                                  const std::wstring& makerDir) {
  if (!safeInsideQuotes(programPath) || !safeInsideQuotes(installDir) || !safeInsideQuotes(makerDir)) {
    return std::nullopt;
  }
  return L"cmd.exe /c ping 127.0.0.1 -n 3 >nul & del /f /q \"" + programPath + L"\" & rmdir \"" + installDir +
         L"\" & rmdir \"" + makerDir + L"\"";
}

}  // namespace inst
