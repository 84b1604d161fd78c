// Parameter table, conversions, display texts and the text parser.
#include "plugin/shell/params.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/case_names.h"

using namespace sv;

namespace {

std::string textOf(int32_t id, double x) {
  char buffer[64];
  formatParamValue(id, x, buffer, sizeof buffer);
  return buffer;
}

struct FormatCase {
  int32_t id;
  double normalized;
  const char* text;
};

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, ShowsTheUsersText) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(textOf(c.id, c.normalized), c.text) << "id " << c.id << " x " << c.normalized;
}

INSTANTIATE_TEST_SUITE_P(
    DisplayTexts, FormatTest,
    testing::Values(
        // Speed: square law, "Robot" below half a millisecond, judged on the raw value.
        FormatCase{kParamSpeed, 0.03, "Robot"}, FormatCase{kParamSpeed, 0.04, "1 ms"},
        FormatCase{kParamSpeed, 1.0, "400 ms"}, FormatCase{kParamSpeed, 0.5, "100 ms"},
        FormatCase{kParamSpeed, -0.2, "Robot"}, FormatCase{kParamSpeed, 1.5, "400 ms"},
        // Stepped degree counts.
        FormatCase{kParamShift, 0.5, "+4 steps"}, FormatCase{kParamShift, 7.0 / 21.0, "0 steps"},
        FormatCase{kParamShift, 8.0 / 21.0, "+1 step"}, FormatCase{kParamShift, 6.0 / 21.0, "-1 step"},
        FormatCase{kParamShift, 0.0, "-7 steps"}, FormatCase{kParamHarmonySteps, 9.0 / 14.0, "+2 steps"},
        // Signed decimals with a zero band.
        FormatCase{kParamFormant, 0.5, "0.0 st"}, FormatCase{kParamFormant, 0.5 + 0.04 / 24.0, "0.0 st"},
        FormatCase{kParamFormant, 0.75, "+6.0 st"}, FormatCase{kParamFormant, 0.0, "-12.0 st"},
        FormatCase{kParamOutput, 24.0 / 36.0, "0.0 dB"}, FormatCase{kParamOutput, 23.0 / 36.0, "-1.0 dB"},
        FormatCase{kParamOutput, 1.0, "+12.0 dB"},
        // Percentages and switches.
        FormatCase{kParamMix, 1.0, "100%"}, FormatCase{kParamHarmony, 0.28, "28%"},
        FormatCase{kParamCharacterAmount, 0.506, "51%"}, FormatCase{kParamLowLatency, 1.0, "On"},
        FormatCase{kParamLowLatency, 0.0, "Off"}, FormatCase{kParamLowLatency, 0.49, "Off"},
        FormatCase{kParamGlitchHold, 0.0, "0.00"}, FormatCase{kParamGlitchHold, 1.0, "1.00"},
        // Detune: whole hertz drop the decimal.
        FormatCase{kParamDetune, 0.5, "440.5 Hz"}, FormatCase{kParamDetune, 25.0 / 51.0, "440 Hz"},
        FormatCase{kParamDetune, 0.0, "415 Hz"}, FormatCase{kParamDetune, 1.0, "466 Hz"},
        // Lists.
        FormatCase{kParamKey, 1.0 / 11.0, "C#"}, FormatCase{kParamKey, 1.0, "B"},
        FormatCase{kParamScale, 2.0 / 9.0, "Harm. Minor"}, FormatCase{kParamCharacter, 5.0 / 6.0, "Downsample"},
        FormatCase{kParamStutter, 0.5, "Gate"}, FormatCase{kParamStutterRate, 0.8, "1/16T"},
        FormatCase{kParamKey, 7.0, "B"}, FormatCase{kParamKey, -1.0, "C"},
        // Outputs: raw values.
        FormatCase{kParamPitchIn, 0.0, "-"}, FormatCase{kParamPitchIn, 0.02, "24.0"},
        FormatCase{kParamPitchOut, 1.0, "108.0"}, FormatCase{kParamPitchIn, 0.009, "-"},
        FormatCase{kParamLevel, 0.5, "0.50"}, FormatCase{kParamTempo, 0.0, "20"},
        FormatCase{kParamTempo, 100.0 / 380.0, "120"}, FormatCase{kParamBeat, 0.25, "0.25"},
        FormatCase{kParamPlaying, 1.0, "1.00"}),
    [](const testing::TestParamInfo<FormatCase>& one) {
      return sv_test::joinNames({sv_test::caseName(paramSpec(one.param.id).title),
                                 sv_test::numberName(one.param.normalized)});
    });

// The buffer is prefilled with 'x' so a missing terminator would show; four bytes give the first
// three characters of the entry at 5/9 plus the terminator, and a size of one leaves room for the
// terminator only.
TEST(ParamsFormat, TruncatesToTheBufferAndAlwaysTerminates) {
  char buffer[4] = {'x', 'x', 'x', 'x'};
  formatParamValue(kParamScale, 5.0 / 9.0, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Phr");
  formatParamValue(kParamScale, 5.0 / 9.0, buffer, 1);
  EXPECT_STREQ(buffer, "");
}

TEST(ParamsFormat, HostileValuesGiveTheTextOfTheNearestEnd) {
  // A host may hand any double to a parameter's text. Each must give valid
  // text: printable, terminated inside the buffer, untouched bytes after it,
  // and the text of the nearest end of 0..1 (NaN: that of 0).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Infinities and the largest doubles must clamp to the nearest end rather than overflow the
  // conversion to plain values.
  const double inf = std::numeric_limits<double>::infinity();
  const double max = std::numeric_limits<double>::max();
  // Each hostile input is paired with the in-range value whose text it must reproduce.
  const struct {
    double hostile;
    double nearest;
  } values[] = {{nan, 0.0},   {-nan, 0.0},  {inf, 1.0},  {-inf, 0.0},  {1e300, 1.0},
                {-1e300, 0.0}, {max, 1.0},  {-max, 0.0}, {-5.0, 0.0},  {5.0, 1.0}};
  // The stack buffer is 16 bytes longer than the largest size passed, so writes past the announced
  // size land in guard bytes the test can inspect.
  constexpr size_t kBufferSize = 64;
  for (int32_t id = 0; id < kNumParams; ++id) {
    for (const auto& v : values) {
      SCOPED_TRACE("id " + std::to_string(id) + " x " + std::to_string(v.hostile));
      const std::string expected = textOf(id, v.nearest);
      // Three sizes are checked: room for the whole text, a size of 6 that truncates most texts,
      // and a size of 1 that leaves room for the terminator only.
      for (size_t size : {kBufferSize, size_t{6}, size_t{1}}) {
        char buffer[kBufferSize + 16];
        // 0x7f is neither a terminator nor printable under the check below, so any byte the
        // formatter writes, or fails to write, stands out.
        std::memset(buffer, 0x7f, sizeof buffer);
        formatParamValue(id, v.hostile, buffer, size);
        // The terminator must lie within the first `size` bytes, not merely somewhere in the
        // larger buffer.
        const void* end = std::memchr(buffer, '\0', size);
        ASSERT_NE(end, nullptr) << "not terminated within " << size << " bytes";
        for (size_t i = size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '\x7f') << "wrote past the buffer at " << i;
        const std::string text = buffer;
        for (char c : text) EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "unprintable byte " << int(c);
        // A truncated text must be a prefix of the full one, size minus one characters long, so
        // the buffer of one expects the empty string.
        EXPECT_EQ(text, expected.substr(0, size - 1)) << "buffer of " << size;
      }
    }
  }
  // What those ends are for the outputs.
  EXPECT_EQ(textOf(kParamPitchIn, nan), "-");
  // Outputs use the same clamping, so the top end of Pitch Out reads 108.0, and Tempo runs from 20
  // at 0 to 400 at 1, since 20 + 380 is 400.
  EXPECT_EQ(textOf(kParamPitchOut, 1e300), "108.0");
  EXPECT_EQ(textOf(kParamTempo, -5.0), "20");
  EXPECT_EQ(textOf(kParamTempo, inf), "400");
  EXPECT_EQ(textOf(kParamLevel, nan), "0.00");
  EXPECT_EQ(textOf(kParamBeat, 1e300), "1.00");
  EXPECT_EQ(textOf(kParamSpeed, nan), "Robot");
}

TEST(ParamsFormat, IgnoresTheHostsNumericLocale) {
  // A host running with a comma decimal separator must still see "440.5 Hz".
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The string setlocale returns may be overwritten by the next setlocale call, so the name is
  // copied before switching.
  const std::string saved = previous ? previous : "C";
  // scripts/setup generates this locale; Russian uses a comma as the decimal separator.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "ru_RU.UTF-8"), nullptr) << "locale ru_RU.UTF-8 missing: run scripts/setup";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // Without this probe the test would pass vacuously on a machine where the locale switch had no
  // effect on printf.
  ASSERT_STREQ(probe, "1,5") << "the locale must really use a comma for this test to mean anything";
  EXPECT_EQ(textOf(kParamDetune, 0.5), "440.5 Hz");
  double x = 0.0;
  // Parsing must also read a dot as the decimal point under the comma locale: 6.5 semitones in the
  // -12..+12 range is 18.5/24.
  ASSERT_TRUE(parseParamText(kParamFormant, "6.5", &x));
  EXPECT_DOUBLE_EQ(x, (6.5 + 12.0) / 24.0);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// One parse case; when ok is false the parse must fail and `normalized` is ignored.
struct ParseCase {
  int32_t id;
  const char* text;
  bool ok;
  double normalized;
};

class ParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsWhatTheUserTyped) {
  const ParseCase& c = GetParam();
  // -42 lies outside 0..1 and outside any value a successful parse could give, so an output
  // written by a failed parse is detected.
  double x = -42.0;
  EXPECT_EQ(parseParamText(c.id, c.text, &x), c.ok) << c.text;
  if (c.ok) {
    EXPECT_NEAR(x, c.normalized, 1e-12) << c.text;
  } else {
    EXPECT_EQ(x, -42.0) << "a failed parse must leave the value alone";
  }
}

// Worked cases: "Cb" wraps from C down to B (1.0) and "B#" wraps up to C (0.0); "minor pentatonic"
// is no whole display name, so its first four characters match list entry 0; "1/16 note" does not
// start with "1/16T", so 1/16 wins; Output "12,5" reads 12 because the comma ends the number,
// giving +12 dB, the top; Detune 432 is (432 - 415)/51; Shift "2" is (2 + 7)/21; Output "1e-400"
// underflows to 0 dB, which is 24/36.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseTest,
    testing::Values(
        // Keys: the accidental is tried before the plain letter, any case, prefix of the text.
        ParseCase{kParamKey, "c# major", true, 1.0 / 11.0}, ParseCase{kParamKey, "C", true, 0.0},
        ParseCase{kParamKey, "a#", true, 10.0 / 11.0}, ParseCase{kParamKey, "b", true, 1.0},
        ParseCase{kParamKey, "B minor", true, 1.0}, ParseCase{kParamKey, "  D# ", true, 3.0 / 11.0},
        ParseCase{kParamKey, "H", false, 0}, ParseCase{kParamKey, "", false, 0},
        ParseCase{kParamKey, "#", false, 0},
        // Flats name the key a semitone below, in ASCII or with the music signs (UTF-8).
        ParseCase{kParamKey, "Bb", true, 10.0 / 11.0}, ParseCase{kParamKey, "Db", true, 1.0 / 11.0},
        ParseCase{kParamKey, "eb", true, 3.0 / 11.0}, ParseCase{kParamKey, "Gb", true, 6.0 / 11.0},
        ParseCase{kParamKey, "AB", true, 8.0 / 11.0}, ParseCase{kParamKey, "Cb", true, 1.0},
        ParseCase{kParamKey, "Fb", true, 4.0 / 11.0}, ParseCase{kParamKey, "E#", true, 5.0 / 11.0},
        ParseCase{kParamKey, "B#", true, 0.0}, ParseCase{kParamKey, "B\xE2\x99\xAD", true, 10.0 / 11.0},
        ParseCase{kParamKey, "C\xE2\x99\xAF minor", true, 1.0 / 11.0}, ParseCase{kParamKey, "\xE2\x99\xAD", false, 0},
        // Scales: whole display names first, then the first four characters in list order.
        ParseCase{kParamScale, "Minor Pent.", true, 6.0 / 9.0}, ParseCase{kParamScale, "major pent.", true, 7.0 / 9.0},
        ParseCase{kParamScale, "Phryg. Dominant", true, 5.0 / 9.0}, ParseCase{kParamScale, " harm. minor ", true, 2.0 / 9.0},
        ParseCase{kParamScale, "minor pent", true, 6.0 / 9.0}, ParseCase{kParamScale, "Mino", true, 0.0},
        ParseCase{kParamScale, "minor pentatonic", true, 0.0}, ParseCase{kParamScale, "Phry", true, 3.0 / 9.0},
        ParseCase{kParamScale, "chromatic", true, 1.0}, ParseCase{kParamScale, "Lydian", false, 0},
        ParseCase{kParamScale, "Maj", false, 0},
        // Character and Stutter: three characters.
        ParseCase{kParamCharacter, "lo-fi", true, 1.0}, ParseCase{kParamCharacter, "Dow", true, 5.0 / 6.0},
        ParseCase{kParamCharacter, "Fuzz", false, 0}, ParseCase{kParamStutter, "rep", true, 1.0},
        ParseCase{kParamStutter, " Gate", true, 0.5},
        // Stutter Rate: longest entries first.
        ParseCase{kParamStutterRate, "1/16t", true, 0.8}, ParseCase{kParamStutterRate, "1/16", true, 0.6},
        ParseCase{kParamStutterRate, "1/8T", true, 0.4}, ParseCase{kParamStutterRate, "1/4", true, 0.0},
        ParseCase{kParamStutterRate, "1/2", false, 0},
        // Text after a short form: the longest form the text starts with wins.
        ParseCase{kParamStutterRate, "1/16T note", true, 0.8}, ParseCase{kParamStutterRate, "1/8t triplet", true, 0.4},
        ParseCase{kParamStutterRate, "1/16triplet", true, 0.8}, ParseCase{kParamStutterRate, "1/16 note", true, 0.6},
        ParseCase{kParamStutterRate, "1/32nd", true, 1.0},
        // Numbers: leading number, units ignored, clamped.
        ParseCase{kParamSpeed, "100", true, 0.5}, ParseCase{kParamSpeed, "  100 ms", true, 0.5},
        ParseCase{kParamSpeed, "900", true, 1.0}, ParseCase{kParamFormant, "-3 st", true, 9.0 / 24.0},
        ParseCase{kParamFormant, "+6", true, 0.75}, ParseCase{kParamOutput, "12,5", true, 1.0},
        ParseCase{kParamOutput, "-30", true, 0.0}, ParseCase{kParamDetune, "432", true, 17.0 / 51.0},
        ParseCase{kParamDetune, "  440.5 Hz", true, 0.5}, ParseCase{kParamMix, "1e999", true, 1.0},
        ParseCase{kParamShift, "2", true, 9.0 / 21.0}, ParseCase{kParamGlitchHold, "1.00", true, 1.0},
        // No number at all is refused, so the host keeps the old value.
        ParseCase{kParamSpeed, "fast", false, 0}, ParseCase{kParamSpeed, "abc", false, 0},
        ParseCase{kParamSpeed, "", false, 0}, ParseCase{kParamSpeed, "ms", false, 0},
        ParseCase{kParamOutput, "-", false, 0}, ParseCase{kParamShift, "steps", false, 0},
        ParseCase{kParamLowLatency, "maybe", false, 0}, ParseCase{kParamPitchIn, "none", false, 0},
        // Hex and non-finite words are no number either.
        ParseCase{kParamDetune, "0x1B0", false, 0}, ParseCase{kParamMix, "inf", false, 0},
        ParseCase{kParamMix, "nan", false, 0}, ParseCase{kParamOutput, "-infinity", false, 0},
        // The words some parameters show read back as their values.
        ParseCase{kParamSpeed, "Robot", true, 0.0}, ParseCase{kParamSpeed, " robot ", true, 0.0},
        ParseCase{kParamLowLatency, "On", true, 1.0}, ParseCase{kParamLowLatency, "off", true, 0.0},
        ParseCase{kParamGlitchHold, "ON", true, 1.0}, ParseCase{kParamPitchOut, "-", true, 0.0},
        // Numbers too small to represent are 0 (or the nearest value in
        // range), never the top; only a true overflow reaches an end.
        ParseCase{kParamOutput, "1e-400", true, 24.0 / 36.0}, ParseCase{kParamOutput, "-1e-400 dB", true, 24.0 / 36.0},
        ParseCase{kParamSpeed, "1e-400", true, 0.0}, ParseCase{kParamMix, "1e-400 %", true, 0.0},
        ParseCase{kParamDetune, "1e-400", true, 0.0}, ParseCase{kParamFormant, "2e-324", true, 0.5},
        ParseCase{kParamOutput, "1e999", true, 1.0}, ParseCase{kParamOutput, "-1e999", true, 0.0},
        ParseCase{kParamFormant, "1e-310", true, 0.5}, ParseCase{kParamFormant, "2.5e0 st", true, 14.5 / 24.0},
        ParseCase{kParamSpeed, "+100", true, 0.5}, ParseCase{kParamSpeed, "\t1e2ms", true, 0.5}),
    [](const testing::TestParamInfo<ParseCase>& one) {
      // Case names combine the parameter title and the typed text through the support helpers.
      return sv_test::joinNames({sv_test::caseName(paramSpec(one.param.id).title), sv_test::caseName(one.param.text)});
    });

TEST(ParamsParse, EveryShownTextReadsBackAsItsValue) {
  // What a host's generic editor shows, typed back or pasted, must give the
  // same text again, and for lists and stepped parameters the same entry.
  constexpr int kSweepSteps = 2000;
  // Only input parameters are swept; output ids are reported by the plugin rather than typed in.
  for (int32_t id = 0; id < kNumInputParams; ++id) {
    const ParamSpec& param = paramSpec(id);
    std::vector<double> values;
    // 2001 evenly spaced values, both ends included.
    for (int i = 0; i <= kSweepSteps; ++i) values.push_back(double(i) / kSweepSteps);
    // Stepped parameters also get their exact step positions, so every list entry and step count
    // is checked at its own value and not only near the sweep points.
    if (param.stepCount > 0) {
      for (int32_t step = 0; step <= param.stepCount; ++step) values.push_back(double(step) / param.stepCount);
    }
    for (double x : values) {
      const std::string shown = textOf(id, x);
      SCOPED_TRACE(std::string(param.title) + " at " + std::to_string(x) + " shows \"" + shown + "\"");
      double parsed = -1.0;
      // Every shown text must parse, including words such as "Robot" and "-", not only numbers.
      ASSERT_TRUE(parseParamText(id, shown.c_str(), &parsed));
      // Texts are compared rather than values, because a continuous parameter's text is rounded
      // and cannot give back the exact value.
      EXPECT_EQ(textOf(id, parsed), shown);
      if (param.stepCount > 0) {
        // For stepped parameters the plain step must match too, so the text cannot merely look the
        // same for a neighbouring entry.
        EXPECT_EQ(toPlain(id, parsed), toPlain(id, x));
      }
    }
  }
}

// parseKeyName returns the key index, or -1, and reports through `end` where the name stops: "c#
// major" gives 1 with `end` just past '#', the leading space before "B" is skipped and the
// three-byte sign after it is consumed to reach the terminator (10), and "Bm" stops after 'B'
// (11).
TEST(ParamsParse, KeyNameReaderSaysWhereTheNameEnds) {
  const char* end = nullptr;
  const char* text = "c# major";
  EXPECT_EQ(parseKeyName(text, &end), 1);
  EXPECT_EQ(end, text + 2);
  text = " B\xE2\x99\xAD";
  EXPECT_EQ(parseKeyName(text, &end), 10);
  EXPECT_EQ(*end, '\0');
  text = "Bm";
  EXPECT_EQ(parseKeyName(text, &end), 11);
  EXPECT_EQ(end, text + 1);
  EXPECT_EQ(parseKeyName("H"), -1);
  EXPECT_EQ(parseKeyName(""), -1);
  EXPECT_EQ(parseKeyName(nullptr), -1);
  // Every name the Key list shows reads as its own index.
  for (int32_t key = 0; key < listEntryCount(kParamKey); ++key) EXPECT_EQ(parseKeyName(listEntry(kParamKey, key)), key);
}

// Speed 0.5 is 400 × 0.5², which is 100 ms; Formant 0.25 is -12 + 0.25 × 24, which is -6;
// HarmonySteps 9/14 over -7..+7 is +2.
TEST(ParamsConversion, SpeedIsSquareLawAndOthersLinear) {
  EXPECT_DOUBLE_EQ(toPlain(kParamSpeed, 0.5), 100.0);
  EXPECT_DOUBLE_EQ(toNormalized(kParamSpeed, 100.0), 0.5);
  EXPECT_DOUBLE_EQ(toPlain(kParamFormant, 0.25), -6.0);
  EXPECT_DOUBLE_EQ(toNormalized(kParamFormant, 30.0), 1.0);  // clamped into range
  EXPECT_DOUBLE_EQ(toPlain(kParamShift, 0.5), 4.0);          // stepped: round(3.5) away from zero
  EXPECT_DOUBLE_EQ(toPlain(kParamDetune, -1.0), 415.0);      // saturated
  EXPECT_DOUBLE_EQ(defaultNormalized(kParamKey), 1.0 / 11.0);
  EXPECT_DOUBLE_EQ(defaultNormalized(kParamScale), 0.0);
  EXPECT_DOUBLE_EQ(defaultNormalized(kParamHarmonySteps), 9.0 / 14.0);
  // Each default must be in 0..1 and convert back to its plain default, so the table's normalized
  // and plain defaults agree.
  for (int32_t id = 0; id < kNumParams; ++id) {
    const double x = defaultNormalized(id);
    EXPECT_GE(x, 0.0);
    EXPECT_LE(x, 1.0);
    EXPECT_NEAR(toPlain(id, x), paramSpec(id).defaultPlain, 1e-9) << paramSpec(id).title;
  }
}

TEST(ParamsTable, FlagsFollowTheKindOfParameter) {
  for (int32_t id = 0; id < kNumParams; ++id) {
    // Output ids (from kNumInputParams on) are read-only and hidden; the five list parameters are
    // also flagged as lists; every other input is only automatable.
    int32_t expected = kParamFlagCanAutomate;
    if (id >= kNumInputParams) expected = kParamFlagIsReadOnly | kParamFlagIsHidden;
    else if (id == kParamKey || id == kParamScale || id == kParamCharacter || id == kParamStutter ||
             id == kParamStutterRate)
      expected = kParamFlagCanAutomate | kParamFlagIsList;
    EXPECT_EQ(paramFlags(id), expected) << paramSpec(id).title;
    if (isListParam(id)) {
      // A list has one entry per step plus one, e.g. eleven steps give twelve keys.
      EXPECT_EQ(listEntryCount(id), paramSpec(id).stepCount + 1) << paramSpec(id).title;
    }
  }
}

TEST(ParamsVoiceSettings, AllZeroAndAllOne) {
  // All zeros put every field at the bottom of its range, so a speed of 0 ms, Shift and
  // HarmonySteps at -7, and A4 at 415 Hz.
  double zeros[kNumInputParams] = {};
  const VoiceSettings lo = toVoiceSettings(zeros);
  EXPECT_EQ(lo.key, 0);
  EXPECT_EQ(lo.scale, 0);
  EXPECT_EQ(lo.speedMs, 0.0f);
  EXPECT_EQ(lo.shiftSteps, -7);
  EXPECT_EQ(lo.formantSemitones, -12.0f);
  EXPECT_EQ(lo.outputDb, -24.0f);
  EXPECT_EQ(lo.harmonySteps, -7);
  EXPECT_EQ(lo.a4Hz, 415.0f);
  EXPECT_FALSE(lo.lowLatency);
  EXPECT_FALSE(lo.glitchHold);

  // All ones give each top: 11 keys past C, Shift +14, A4 466 Hz, and the highest list indices.
  double ones[kNumInputParams];
  for (double& v : ones) v = 1.0;
  const VoiceSettings hi = toVoiceSettings(ones);
  EXPECT_EQ(hi.key, 11);
  EXPECT_EQ(hi.scale, 9);
  EXPECT_EQ(hi.speedMs, 400.0f);
  EXPECT_EQ(hi.shiftSteps, 14);
  EXPECT_EQ(hi.a4Hz, 466.0f);
  EXPECT_EQ(hi.stutterRate, 5);
  EXPECT_EQ(hi.character, 6);
  EXPECT_EQ(hi.stutter, 2);
  EXPECT_EQ(hi.harmonySteps, 7);
  EXPECT_EQ(hi.consonants, 1.0f);
  EXPECT_TRUE(hi.lowLatency);
  EXPECT_TRUE(hi.glitchHold);
}

TEST(ParamsVoiceSettings, SaturatesAndRoundsHalvesAway) {
  double values[kNumInputParams];
  // Starting from the defaults keeps every field that is not overridden at its default, checked
  // below for Key, HarmonySteps and StutterRate.
  for (int32_t id = 0; id < kNumInputParams; ++id) values[id] = defaultNormalized(id);
  values[kParamShift] = 0.5;          // 3.5 -> 4
  values[kParamDetune] = 0.5;         // 440.5
  values[kParamMix] = 7.0;            // saturated to 1
  values[kParamConsonants] = -2.0;    // saturated to 0
  values[kParamLowLatency] = 0.5;     // round(0.5) = 1 -> on
  // A NaN value must give the bottom of the range, here harmony 0.
  values[kParamHarmony] = std::nan("");
  const VoiceSettings s = toVoiceSettings(values);
  EXPECT_EQ(s.shiftSteps, 4);
  EXPECT_FLOAT_EQ(s.a4Hz, 440.5f);
  EXPECT_EQ(s.mix, 1.0f);
  EXPECT_EQ(s.consonants, 0.0f);
  EXPECT_TRUE(s.lowLatency);
  EXPECT_EQ(s.harmony, 0.0f);
  // Key 1, HarmonySteps 2 and StutterRate 3 are the untouched defaults, showing the overrides did
  // not shift neighbouring fields.
  EXPECT_EQ(s.key, 1);
  EXPECT_EQ(s.harmonySteps, 2);
  EXPECT_EQ(s.stutterRate, 3);
}

TEST(ParamsOutputs, PitchAndTempoEncodings) {
  // No detected pitch (-1) encodes as 0; MIDI notes 24..108 map onto 0.02..1 as 0.02 + 0.98 ×
  // (note - 24)/84, with notes outside clamped, so 10 gives 0.02.
  EXPECT_EQ(encodePitchOutput(-1.0f), 0.0);
  EXPECT_DOUBLE_EQ(encodePitchOutput(24.0f), 0.02);
  EXPECT_DOUBLE_EQ(encodePitchOutput(108.0f), 1.0);
  EXPECT_DOUBLE_EQ(encodePitchOutput(10.0f), 0.02);   // clamped
  EXPECT_DOUBLE_EQ(encodePitchOutput(130.0f), 1.0);
  EXPECT_NEAR(decodePitchOutput(encodePitchOutput(69.0f)), 69.0, 1e-9);
  // Tempo encodes as (bpm - 20)/380, clamped to 0..1: 120 BPM gives 100/380, 5 gives 0 and 999
  // gives 1.
  EXPECT_DOUBLE_EQ(encodeTempoOutput(120.0), 100.0 / 380.0);
  EXPECT_EQ(encodeTempoOutput(5.0), 0.0);
  EXPECT_EQ(encodeTempoOutput(999.0), 1.0);
}

}  // namespace
