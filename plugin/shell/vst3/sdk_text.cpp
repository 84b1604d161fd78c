/*
 * Copies text between 8-bit and UTF-16 buffers, truncating to fit and always writing a terminator;
 * a null source gives an empty string.
 */
#include "plugin/shell/vst3/sdk_text.h"

namespace {
constexpr Steinberg::char16 kLastAscii = 0x7F;
}

void widenText(const char* src, Steinberg::char16* dst, size_t capacity) {
  if (capacity == 0) return;
  size_t i = 0;
  // Stopping at i + 1 < capacity keeps a slot for the zero: capacity 4 turns "hello" into "hel".
  for (; src != nullptr && src[i] != 0 && i + 1 < capacity; ++i)
    dst[i] = static_cast<Steinberg::char16>(static_cast<unsigned char>(src[i]));
  dst[i] = 0;
}

void narrowText(const Steinberg::char16* src, char* dst, size_t capacity) {
  if (capacity == 0) return;
  size_t i = 0;
  for (; src != nullptr && src[i] != 0 && i + 1 < capacity; ++i)
    dst[i] = src[i] <= kLastAscii ? static_cast<char>(src[i]) : '?';
  dst[i] = 0;
}
