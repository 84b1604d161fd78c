#pragma once
// What an X key symbol types: the Unicode character of a keysym as the
// editor's text entries take it (Backspace 8, Return and keypad Enter 13,
// Escape 27), or 0 for keys that type nothing (Shift, arrows, F1...).
// Covers Latin-1, the Cyrillic block of the legacy keysyms, the keypad and
// the keysyms that carry a Unicode code point directly (0x01000000 + U).
#include <cstdint>

namespace sv::x11 {

std::uint32_t keysymToCharacter(std::uint32_t keysym);

// Which keysym a key event stands for, from the keyboard map's row for its
// keycode (`count` keysyms: group 1 unshifted and shifted, then group 2 ...)
// and the event's modifier state. The group comes from the state's group
// bits (13 and 14, as the keyboard extension reports it to core clients),
// falling back to group 1 where the row has nothing for it; Shift or Lock
// (for letters) picks the shifted keysym.
std::uint32_t keysymForState(const std::uint32_t* row, int count, std::uint16_t state);

}  // namespace sv::x11
