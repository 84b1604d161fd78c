/*
 * Converts text between 8-bit strings and the SDK's UTF-16. widenText copies each byte as one code
 * unit. narrowText decodes each UTF-16 unit, joining surrogate pairs into code points, and passes
 * each code point to encodeUtf8. It stops before the first character whose bytes would not fit.
 * Both functions always write a terminator when capacity is above zero.
 */
#include "plugin/vst3/sdk_text.h"

#include <cstdint>

namespace {

// High surrogates are D800 to DBFF and low ones DC00 to DFFF; kSurrogateEnd is exclusive.
constexpr char32_t kHighSurrogateFirst = 0xD800;
constexpr char32_t kLowSurrogateFirst = 0xDC00;
constexpr char32_t kSurrogateEnd = 0xE000;

// Writes the UTF-8 bytes of one code point to out; returns their count.
size_t encodeUtf8(char32_t cp, unsigned char* out) {
  // U+266F falls in the 3-byte branch and encodes as E2 99 AF.
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
  out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
  return 4;
}

}  // namespace

void widenText(const char* src, Steinberg::char16* dst, size_t capacity) {
  if (capacity == 0) return;
  size_t i = 0;
  // Keeping i + 1 below capacity leaves room for the terminator: a capacity of 4 copies at most 3
  // bytes.
  for (; src != nullptr && src[i] != 0 && i + 1 < capacity; ++i)
    dst[i] = static_cast<Steinberg::char16>(static_cast<unsigned char>(src[i]));
  dst[i] = 0;
}

void narrowText(const Steinberg::char16* src, char* dst, size_t capacity) {
  if (capacity == 0) return;
  size_t length = 0;
  for (size_t i = 0; src != nullptr && src[i] != 0; ++i) {
    char32_t cp = static_cast<char16_t>(src[i]);
    if (cp >= kHighSurrogateFirst && cp < kSurrogateEnd) {
      // Reading src[i + 1] stays in bounds because src[i] is nonzero, so at worst it is the
      // terminator.
      const char32_t next = static_cast<char16_t>(src[i + 1]);
      if (cp < kLowSurrogateFirst && next >= kLowSurrogateFirst && next < kSurrogateEnd) {
        // D83C followed by DFB5 gives 0x10000 + (0x3C << 10) + 0x3B5 = 0x1F3B5.
        cp = 0x10000 + ((cp - kHighSurrogateFirst) << 10) + (next - kLowSurrogateFirst);
        ++i;
      } else {
        cp = '?';
      }
    }
    unsigned char bytes[4];
    const size_t count = encodeUtf8(cp, bytes);
    // The + 1 keeps the terminator's byte. Breaking here, rather than skipping, stops shorter
    // characters from being appended after a dropped one.
    if (length + count + 1 > capacity) break;
    for (size_t b = 0; b < count; ++b) dst[length++] = static_cast<char>(bytes[b]);
  }
  dst[length] = 0;
}
