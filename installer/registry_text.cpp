/*
 * Reads registry bytes as text two at a time and rounds installed bytes up to whole kilobytes for
 * the uninstall entry's size.
 */
#include "installer/registry_text.h"

namespace inst {

std::wstring textFromRegistryBytes(const std::uint8_t* data, std::size_t byteCount) {
  std::wstring text;
  for (std::size_t i = 0; i + 1 < byteCount; i += 2) {
    // Low byte first: 0x41 then 0x00 gives L'A'.
    const auto unit = static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  return text;
}

std::uint32_t estimatedSizeKb(std::uint64_t installedBytes) {
  constexpr std::uint64_t kBytesPerKb = 1024;
  // 1025 bytes gives 1 + 1 = 2 KB; 1024 gives 1.
  const std::uint64_t kb = installedBytes / kBytesPerKb + (installedBytes % kBytesPerKb != 0 ? 1 : 0);
  return kb > UINT32_MAX ? UINT32_MAX : std::uint32_t(kb);
}

}  // namespace inst
