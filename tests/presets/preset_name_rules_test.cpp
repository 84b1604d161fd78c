// Which names a preset may carry, and which names are one preset.
#include "plugin/presets/preset_name_rules.h"

#include <gtest/gtest.h>

#include <string>

using namespace sv;

namespace {

TEST(PresetNameRules, WindowsDeviceNames) {
  const char* devices[] = {
      "CON",     "con",        "Con",     "PRN",   "AUX",   "NUL",       "nul",          "CONIN$",  "conout$",
      "COM0",    "COM1",       "com9",    "LPT0",  "LPT1",  "lpt9",      "CON.txt",      "nul.tar.gz",
      "CON .x",  "COM1  .txt", "CON.",
      "COM\xC2\xB9",  // superscript one
      "LPT\xC2\xB2",  // superscript two
      "com\xC2\xB3.x",
  };
  for (const char* name : devices) EXPECT_TRUE(isWindowsDeviceName(name)) << name;

  const char* files[] = {
      "CONSOLE", "Icon",  "COM",   "COM10", "LPT", "COMA",    "x.CON",  " CON", "NUL_", "AUX2",
      "COM\xC2\xB4",  // acute accent, not a digit
      "COM\xC2\xB0",  // degree sign
      "LPT\xC2",      // a broken sequence
      "",
  };
  for (const char* name : files) EXPECT_FALSE(isWindowsDeviceName(name)) << name;
}

TEST(PresetNameRules, DeviceNamesAreNoSafePresetNames) {
  EXPECT_FALSE(isSafePresetName("CON"));
  EXPECT_FALSE(isSafePresetName("lpt1.wav"));
  EXPECT_TRUE(isSafePresetName("CONSOLE"));
  EXPECT_TRUE(isSafePresetName("x.CON"));
}

TEST(PresetNameRules, CaseFoldedKeys) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"Verse", "VERSE", true},
      {"verse", "vErSe", true},
      {"My Preset 1", "MY PRESET 1", true},
      {"Verse", "Verse ", false},
      {"Verse", "Verses", false},
      // Cyrillic: Песня / ПЕСНЯ, ёлка / ЁЛКА, Їжак / їжак
      {"\xD0\x9F\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F", "\xD0\x9F\xD0\x95\xD0\xA1\xD0\x9D\xD0\xAF", true},
      {"\xD1\x91\xD0\xBB\xD0\xBA\xD0\xB0", "\xD0\x81\xD0\x9B\xD0\x9A\xD0\x90", true},
      {"\xD0\x87\xD0\xB6\xD0\xB0\xD0\xBA", "\xD1\x97\xD0\xB6\xD0\xB0\xD0\xBA", true},
      // Е and Ё stay different letters.
      {"\xD0\x95", "\xD0\x81", false},
      // Latin-1 and Latin Extended-A: Café / CAFÉ, Łódź / ŁÓDŹ
      {"Caf\xC3\xA9", "CAF\xC3\x89", true},
      {"\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xC5\x81\xC3\x93\x44\xC5\xB9", true},
      // × and ÷ are no letters.
      {"\xC3\x97", "\xC3\xB7", false},
      // Greek: Σοφία / ΣΟΦΊΑ, final sigma
      {"\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x8A\xCE\x91", true},
      {"\xCF\x82", "\xCE\xA3", true},
      // Latin letters and look-alike Cyrillic ones differ: A / А
      {"A", "\xD0\x90", false},
      // Bytes that are no UTF-8 stand for themselves.
      {"A\xFF", "a\xFF", true},
      {"\xFF", "\xFE", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    EXPECT_EQ(samePresetName(c.a, c.b), c.same);
  }
  EXPECT_EQ(presetNameKey("Verse 2"), "verse 2");
  EXPECT_EQ(presetNameKey("\xD0\x9F\xD0\x95\xD0\xA1\xD0\x9D\xD0\xAF"), "\xD0\xBF\xD0\xB5\xD1\x81\xD0\xBD\xD1\x8F");
}

}  // namespace
