#include "installer/registry_text.h"

namespace inst {

std::wstring textFromRegistryBytes(const std::uint8_t* data, std::size_t byteCount) {
  std::wstring text;
  for (std::size_t i = 0; i + 1 < byteCount; i += 2) {
    const auto unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

}  // namespace inst
