#pragma once
// Reading a REG_SZ value's bytes as text without trusting its terminator: the
// registry stores whatever a writer put there, with or without a trailing
// NUL; and the size figure of the uninstall entry. Portable.

#include <cstddef>
#include <cstdint>
#include <string>

namespace inst {

// UTF-16LE code units from the first byteCount bytes of data, up to the first
// NUL; a trailing odd byte is ignored. Never reads past byteCount.
std::wstring textFromRegistryBytes(const std::uint8_t* data, std::size_t byteCount);

// The EstimatedSize value: the installed files' bytes in kilobytes (1024
// bytes), rounded up so that a partly used kilobyte counts; the largest
// 32-bit value when they would not fit.
std::uint32_t estimatedSizeKb(std::uint64_t installedBytes);

}  // namespace inst
