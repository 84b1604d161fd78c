// What X key symbols type in the editor's text entries, and which keysym of
// a key's row a modifier state selects.
#include "plugin/vst3/view/x11/keysym_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using sv::x11::keysymForState;
using sv::x11::keysymToCharacter;

struct CharCase {
  const char* name;
  std::uint32_t keysym;
  std::uint32_t character;
};

class KeysymCharacter : public ::testing::TestWithParam<CharCase> {};

TEST_P(KeysymCharacter, TypesTheCharacter) {
  EXPECT_EQ(keysymToCharacter(GetParam().keysym), GetParam().character);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeysymCharacter,
    ::testing::Values(CharCase{"space", 0x20, ' '}, CharCase{"tilde", 0x7E, '~'}, CharCase{"digit", 0x35, '5'},
                      CharCase{"nbsp", 0xA0, 0xA0}, CharCase{"y_diaeresis", 0xFF, 0xFF},
                      // The legacy Cyrillic block is not in code point order.
                      CharCase{"cyrillic_yu", 0x6C0, 0x44E}, CharCase{"cyrillic_a", 0x6C1, 0x430},
                      CharCase{"cyrillic_hardsign", 0x6DF, 0x44A}, CharCase{"cyrillic_YU", 0x6E0, 0x42E},
                      CharCase{"cyrillic_EN", 0x6EE, 0x41D}, CharCase{"cyrillic_HARDSIGN", 0x6FF, 0x42A},
                      CharCase{"cyrillic_io", 0x6A3, 0x451}, CharCase{"cyrillic_IO", 0x6B3, 0x401},
                      CharCase{"ukrainian_ghe_upturn", 0x6AD, 0x491}, CharCase{"numero", 0x6B0, 0x2116},
                      CharCase{"unassigned_cyrillic", 0x6A0, 0},
                      // Keysyms that carry the code point.
                      CharCase{"unicode_en", 0x100041D, 0x41D}, CharCase{"unicode_euro", 0x10020AC, 0x20AC},
                      CharCase{"unicode_control", 0x1000007, 0},
                      CharCase{"backspace", 0xFF08, 8}, CharCase{"return", 0xFF0D, 13},
                      CharCase{"keypad_enter", 0xFF8D, 13}, CharCase{"escape", 0xFF1B, 27},
                      CharCase{"keypad_7", 0xFFB7, '7'}, CharCase{"keypad_decimal", 0xFFAE, '.'},
                      CharCase{"keypad_minus", 0xFFAD, '-'}, CharCase{"shift_l", 0xFFE1, 0},
                      CharCase{"left_arrow", 0xFF51, 0}, CharCase{"f1", 0xFFBE, 0}, CharCase{"delete", 0xFFFF, 0},
                      CharCase{"no_symbol", 0, 0}),
    [](const ::testing::TestParamInfo<CharCase>& p) { return std::string(p.param.name); });

// Every keypad digit (KP_0 0xFFB0 .. KP_9 0xFFB9) types its own digit.
TEST(KeysymCharacter, EveryKeypadDigitTypesItsDigit) {
  for (std::uint32_t digit = 0; digit <= 9; ++digit) {
    EXPECT_EQ(keysymToCharacter(0xFFB0 + digit), '0' + digit) << "KP_" << digit;
  }
}

constexpr std::uint16_t kShift = 1, kLock = 2, kGroup2 = 1 << 13;

struct StateCase {
  const char* name;
  std::uint16_t state;
  std::uint32_t keysym;
};

class KeysymState : public ::testing::TestWithParam<StateCase> {};

// The key that types a / A in the first layout and Cyrillic ef / EF in the
// second.
TEST_P(KeysymState, PicksTheKeysym) {
  const std::uint32_t row[] = {'a', 'A', 0x6C6, 0x6E6};
  EXPECT_EQ(keysymForState(row, 4, GetParam().state), GetParam().keysym);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeysymState,
    ::testing::Values(StateCase{"plain", 0, 'a'}, StateCase{"shift", kShift, 'A'}, StateCase{"lock", kLock, 'A'},
                      StateCase{"shift_and_lock", kShift | kLock, 'a'}, StateCase{"group2", kGroup2, 0x6C6},
                      StateCase{"group2_shift", kGroup2 | kShift, 0x6E6},
                      StateCase{"group2_lock", kGroup2 | kLock, 0x6E6}),
    [](const ::testing::TestParamInfo<StateCase>& p) { return std::string(p.param.name); });

TEST(KeysymState, RowsWithoutTheGroupOrShiftedSymbolFallBack) {
  // A digit key: one group, lock does not shift it.
  const std::uint32_t digit[] = {'1', '!'};
  EXPECT_EQ(keysymForState(digit, 2, kGroup2), std::uint32_t('1'));
  EXPECT_EQ(keysymForState(digit, 2, kLock), std::uint32_t('1'));
  EXPECT_EQ(keysymForState(digit, 2, kShift), std::uint32_t('!'));
  // Only an unshifted symbol: Shift keeps it.
  const std::uint32_t single[] = {0xFF0D, 0};
  EXPECT_EQ(keysymForState(single, 2, kShift), 0xFF0Du);
  // Group 2 columns present but empty: group 1.
  const std::uint32_t empty2[] = {'g', 'G', 0, 0};
  EXPECT_EQ(keysymForState(empty2, 4, kGroup2 | kShift), std::uint32_t('G'));
  EXPECT_EQ(keysymForState(nullptr, 0, 0), 0u);
}

}  // namespace
