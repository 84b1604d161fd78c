/*
 * Decides which strings may name a user preset file, and builds the key under which two names
 * count as the same preset. A strict UTF-8 decoder serves both. isSafePresetName checks single
 * bytes first, then the UTF-8 validity of the whole string, then Windows device names.
 * presetNameKey decodes each sequence, folds its case with foldCase and re-encodes it with
 * appendUtf8, copying bytes it cannot decode unchanged.
 */
#include "plugin/presets/preset_name_rules.h"

#include <cstdint>

#include "plugin/presets/user_preset.h"

namespace sv {

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7F;

// One decoded UTF-8 sequence: its code point and byte length; length 0 when
// the bytes at the start are no valid sequence.
struct Utf8Char {
  uint32_t codePoint = 0;
  std::size_t length = 0;
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
Utf8Char decodeUtf8(std::string_view text) {
  // text must not be empty. The lead byte's top bits give the length (110 for two bytes, 1110 for
  // three, 11110 for four); a stray continuation byte or a higher lead byte gives length 0.
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  uint32_t codePoint = 0;
  uint32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1Fu, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0Fu, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
  } else {
    return {};
  }
  // A sequence cut off by the end of the text is invalid, so no byte past the end is read.
  if (length > text.size()) return {};
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[k]);
    if ((next & 0xC0) != 0x80) return {};
    codePoint = (codePoint << 6) | (next & 0x3Fu);
  }
  // Each continuation byte adds six bits: C3 A9 gives (3 << 6) | 0x29 = 0xE9. The overlong C0 80
  // gives 0, which is below the two-byte minimum of 0x80, so it is refused.
  if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return {};
  return {codePoint, length};
}

// Does the reverse of decodeUtf8: the size of the code point picks one to four bytes, with the
// high bits in the lead byte and six more bits in each following byte under a 10 prefix.
void appendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(char(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(char(0xC0 | (codePoint >> 6)));
    out.push_back(char(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(char(0xE0 | (codePoint >> 12)));
    out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(char(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (codePoint >> 18)));
    out.push_back(char(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(char(0x80 | (codePoint & 0x3F)));
  }
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decodeUtf8(text.substr(i));
    if (c.length == 0) return false;
    i += c.length;
  }
  return true;
}

bool inRange(uint32_t c, uint32_t first, uint32_t last) { return c >= first && c <= last; }

// Ranges where capital and small letters alternate, the capital first.
struct AlternatingRange {
  uint32_t first;  // a capital letter
  uint32_t last;
};
// Within each range the even offsets from first are the capitals: 0x0100 folds to 0x0101, and
// 0x0101 stays as it is.
constexpr AlternatingRange kAlternatingRanges[] = {
    {0x0100, 0x012F}, {0x0132, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x0177}, {0x0179, 0x017E},  // Latin Extended-A
    {0x0460, 0x0481}, {0x048A, 0x04BF}, {0x04C1, 0x04CE}, {0x04D0, 0x052F},                    // Cyrillic
};

// The small letter of a capital (simple case folding for the scripts above).
uint32_t foldCase(uint32_t c) {
  if (inRange(c, 'A', 'Z')) return c + 0x20;
  if (c < 0xC0) return c;
  if (inRange(c, 0x00C0, 0x00DE) && c != 0x00D7) return c + 0x20;  // Latin-1, not the multiplication sign
  if (c == 0x0178) return 0x00FF;                                  // Y with diaeresis
  for (const AlternatingRange& range : kAlternatingRanges) {
    if (inRange(c, range.first, range.last)) return ((c - range.first) % 2 == 0) ? c + 1 : c;
  }
  // Greek
  if (inRange(c, 0x0391, 0x03A9) && c != 0x03A2) return c + 0x20;
  if (c == 0x0386) return 0x03AC;
  // Greek capitals with tonos: 0x0388 becomes 0x03AD, and 0x038E and 0x038F become 0x03CD and
  // 0x03CE.
  if (inRange(c, 0x0388, 0x038A)) return c + 0x25;
  if (c == 0x038C) return 0x03CC;
  if (c == 0x038E || c == 0x038F) return c + 0x3F;
  if (c == 0x03C2) return 0x03C3;  // final sigma
  // Cyrillic
  if (inRange(c, 0x0410, 0x042F)) return c + 0x20;
  // These capitals sit 0x50 below their small letters at 0x0450..0x045F.
  if (inRange(c, 0x0400, 0x040F)) return c + 0x50;
  if (c == 0x04C0) return 0x04CF;
  return c;
}

char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// upper must already be in capitals; only text is raised to capitals, and bytes that are not
// letters, such as '$', must match exactly.
bool equalsAsciiUpper(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (asciiUpper(text[i]) != upper[i]) return false;
  }
  return true;
}

}  // namespace

bool isWindowsDeviceName(std::string_view name) {
  // Without a dot, find returns npos and the stem is the whole name. Trailing spaces are then
  // dropped, so "CON .txt" gives "CON".
  std::string_view stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (const std::string_view device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (equalsAsciiUpper(stem, device)) return true;
  }
  if (stem.size() < 4 || !(equalsAsciiUpper(stem.substr(0, 3), "COM") || equalsAsciiUpper(stem.substr(0, 3), "LPT"))) {
    return false;
  }
  const std::string_view number = stem.substr(3);
  // The name is a device only when a single ASCII digit 0..9 follows, so "COM10", whose number is
  // two bytes long, is not one.
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  // Superscript one, two and three (U+00B9, U+00B2, U+00B3) count as digits.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

bool isSafePresetName(std::string_view name) {
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Bytes of 0x80 and above pass this test and are judged by the UTF-8 check below.
    if (byte < kFirstPrintable || byte == kDelete) return false;
    if (sv::kPresetNameForbiddenChars.find(c) != std::string_view::npos) return false;
  }
  return isValidUtf8(name) && !isWindowsDeviceName(name);
}

std::string presetNameKey(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const Utf8Char c = decodeUtf8(name.substr(i));
    if (c.length == 0) {
      // Decoding starts again at the next byte, so one bad byte does not swallow the valid text
      // after it.
      key.push_back(name[i]);  // not UTF-8: the byte stands for itself
      ++i;
      continue;
    }
    // Folding maps "VERSE" to "verse", so the two names share one key.
    appendUtf8(key, foldCase(c.codePoint));
    i += c.length;
  }
  return key;
}

}  // namespace sv
