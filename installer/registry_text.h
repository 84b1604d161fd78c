#pragma once
// Reading a REG_SZ value's bytes as text without trusting its terminator: the
// registry stores whatever a writer put there, with or without a trailing
// NUL. Portable.

#include <cstddef>
#include <cstdint>
#include <string>

namespace inst {

// UTF-16LE code units from the first byteCount bytes of data, up to the first
// NUL; a trailing odd byte is ignored. Never reads past byteCount.
std::wstring textFromRegistryBytes(const std::uint8_t* data, std::size_t byteCount);

}  // namespace inst
