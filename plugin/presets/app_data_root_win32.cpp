#include "plugin/presets/app_data_root.h"

#include <cstdlib>

namespace sv {

std::filesystem::path appDataRoot() {
  // The wide variable keeps user names outside the ANSI code page intact.
  const wchar_t* value = _wgetenv(L"APPDATA");
  if (value == nullptr || *value == L'\0') return std::filesystem::path(L".");
  return std::filesystem::path(value);
}

}  // namespace sv
