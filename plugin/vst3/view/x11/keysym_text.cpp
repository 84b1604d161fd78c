/*
 * Turns an X key event into the character it types, in two steps that handleKey chains.
 * keysymForState picks one keysym from a keycode's row of the keyboard map, using the state's
 * group bits and Shift or Lock. keysymToCharacter then maps that keysym by range: Latin-1 as is,
 * legacy Cyrillic through a table, Unicode keysyms minus their base, and keypad and control keys
 * by a switch. Anything else gives 0.
 */
#include "plugin/vst3/view/x11/keysym_text.h"

namespace sv::x11 {

namespace {

// Legacy Cyrillic keysyms 0x6A1..0x6FF and the characters they type
// (0 where the keysym is unassigned).
constexpr char16_t kCyrillic[0x6FF - 0x6A1 + 1] = {
    // 0x6A1..0x6AF
    u'\u0452', u'\u0453', u'\u0451', u'\u0454', u'\u0455', u'\u0456', u'\u0457', u'\u0458', u'\u0459', u'\u045A',
    u'\u045B', u'\u045C', u'\u0491', u'\u045E', u'\u045F',
    // 0x6B0..0x6BF
    u'\u2116', u'\u0402', u'\u0403', u'\u0401', u'\u0404', u'\u0405', u'\u0406', u'\u0407', u'\u0408', u'\u0409',
    u'\u040A', u'\u040B', u'\u040C', u'\u0490', u'\u040E', u'\u040F',
    // 0x6C0..0x6DF: lower case in the order of the old KOI8 table
    u'\u044E', u'\u0430', u'\u0431', u'\u0446', u'\u0434', u'\u0435', u'\u0444', u'\u0433', u'\u0445', u'\u0438',
    u'\u0439', u'\u043A', u'\u043B', u'\u043C', u'\u043D', u'\u043E', u'\u043F', u'\u044F', u'\u0440', u'\u0441',
    u'\u0442', u'\u0443', u'\u0436', u'\u0432', u'\u044C', u'\u044B', u'\u0437', u'\u0448', u'\u044D', u'\u0449',
    u'\u0447', u'\u044A',
    // 0x6E0..0x6FF: the same for upper case
    u'\u042E', u'\u0410', u'\u0411', u'\u0426', u'\u0414', u'\u0415', u'\u0424', u'\u0413', u'\u0425', u'\u0418',
    u'\u0419', u'\u041A', u'\u041B', u'\u041C', u'\u041D', u'\u041E', u'\u041F', u'\u042F', u'\u0420', u'\u0421',
    u'\u0422', u'\u0423', u'\u0416', u'\u0412', u'\u042C', u'\u042B', u'\u0417', u'\u0428', u'\u042D', u'\u0429',
    u'\u0427', u'\u042A'};

constexpr std::uint32_t kUnicodeKeysymBase = 0x01000000;
constexpr std::uint32_t kUnicodeMax = 0x10FFFF;
constexpr std::uint16_t kShiftMask = 1;
constexpr std::uint16_t kLockMask = 2;
constexpr int kGroupShift = 13;
constexpr std::uint32_t kNoSymbol = 0;

// Lock capitalises only what this accepts: ASCII letters, the Cyrillic keysyms 0x6C0..0x6FF, and
// Latin-1 0xC0..0xFE apart from the two non-letters at 0xD7 and 0xF7.
bool isLetter(std::uint32_t keysym) {
  return (keysym >= 'a' && keysym <= 'z') || (keysym >= 'A' && keysym <= 'Z') ||
         (keysym >= 0x6C0 && keysym <= 0x6FF) || (keysym >= 0xC0 && keysym <= 0xFE && keysym != 0xD7 && keysym != 0xF7);
}

}  // namespace

std::uint32_t keysymToCharacter(std::uint32_t keysym) {
  // Latin-1 keysyms equal their code point, so 0xE9 returns 0xE9.
  if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) return keysym;
  // 0x6A1 reads kCyrillic[0]; table entries that hold 0 type nothing.
  if (keysym >= 0x6A1 && keysym <= 0x6FF) return kCyrillic[keysym - 0x6A1];
  // The +0x20 bound keeps control code points out, so 0x010020AC gives 0x20AC and 0x01000008 gives
  // 0.
  if (keysym >= kUnicodeKeysymBase + 0x20 && keysym <= kUnicodeKeysymBase + kUnicodeMax) {
    return keysym - kUnicodeKeysymBase;
  }
  // 0xFFB5 gives '0' + 5, which is '5'.
  if (keysym >= 0xFFB0 && keysym <= 0xFFB9) return '0' + (keysym - 0xFFB0);  // keypad digits
  switch (keysym) {
    case 0xFF08: return 8;    // BackSpace
    case 0xFF0D:              // Return
    case 0xFF8D: return 13;   // KP_Enter
    case 0xFF1B: return 27;   // Escape
    case 0xFF80: return ' ';  // KP_Space
    case 0xFFAA: return '*';
    case 0xFFAB: return '+';
    case 0xFFAC: return ',';  // KP_Separator
    case 0xFFAD: return '-';
    case 0xFFAE: return '.';  // KP_Decimal
    case 0xFFAF: return '/';
    case 0xFFBD: return '=';
    default: return 0;
  }
}

std::uint32_t keysymForState(const std::uint32_t* row, int count, std::uint16_t state) {
  if (row == nullptr || count <= 0) return kNoSymbol;
  // State 0x2001 has group bits 1, so base is 2: the third and fourth keysyms of the row.
  const int group = (state >> kGroupShift) & 3;
  int base = group * 2;
  // A group past the row's end, or one with an empty unshifted slot, falls back to group 1.
  if (base >= count || row[base] == kNoSymbol) base = 0;
  const std::uint32_t lower = row[base];
  // An empty or missing shifted slot reuses the unshifted keysym.
  const std::uint32_t upper = base + 1 < count && row[base + 1] != kNoSymbol ? row[base + 1] : lower;
  const bool shift = (state & kShiftMask) != 0;
  const bool lock = (state & kLockMask) != 0 && isLetter(lower);
  // Shift and Lock cancel for letters. Shift+Lock on 'a' gives 'a', and Lock alone on '1' gives
  // '1'.
  return shift != lock ? upper : lower;
}

}  // namespace sv::x11
