// sovrita-render's command line: user units to normalised values, presets
// combined with explicit options, and one clear message per kind of mistake.
#include "tools/render/render_options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "plugin/presets/factory_presets.h"

using namespace sv;

namespace {

// Holds one parse outcome. ok is what parseRenderOptions returned, while options and error hold
// whatever it filled in. Later tests read options even when ok is false, for the notices.
struct Parsed {
  bool ok;
  RenderOptions options;
  std::string error;
};

// Adds the program name that argv[0] carries, so each test lists only the arguments that follow
// it.
Parsed parse(std::vector<const char*> args) {
  args.insert(args.begin(), "sovrita-render");
  Parsed result;
  result.ok = parseRenderOptions(static_cast<int>(args.size()), args.data(), &result.options, &result.error);
  return result;
}

// Puts IN and OUT first so a case can test options on their own. Files and options may also be
// mixed in any order, as RenderSettingsAndDefaults shows.
Parsed parseWithFiles(std::vector<const char*> options) {
  options.insert(options.begin(), {"in.wav", "out.wav"});
  return parse(options);
}

TEST(RenderOptions, ParameterValuesBecomeNormalisedValues) {
  // args are the option words, id is the one parameter they must set, and expected is that
  // parameter's normalised value between 0 and 1.
  struct Case {
    std::vector<const char*> args;
    int32_t id;
    double expected;
  };
  // The values follow from the ranges the error cases name. --gain -1 is (-1 + 24) / 36 = 23/36,
  // --detune 432 is (432 - 415) / 51 = 17/51, and --formant -3 is (-3 + 12) / 24 = 9/24. --speed
  // maps as sqrt(ms / 400), so 25 ms gives sqrt(1/16) = 0.25 and 100 ms gives 0.5. Keys are 12
  // entries over 11, scales 10 over 9, characters 7 over 6 and stutter rates 6 over 5. Cb wraps to
  // B (1.0) and B# to C (0.0). 1e-400 reads as 0, so --gain gives 24/36.
  const Case cases[] = {
      {{"--key", "C#"}, kParamKey, 1.0 / 11.0},
      {{"--key", "b"}, kParamKey, 1.0},
      {{"--scale", "harm. minor"}, kParamScale, 2.0 / 9.0},
      // Entries that share their first letters with an earlier one.
      {{"--scale", "Minor Pent."}, kParamScale, 6.0 / 9.0},
      {{"--scale", "Major Pent."}, kParamScale, 7.0 / 9.0},
      {{"--scale", "Phryg. Dominant"}, kParamScale, 5.0 / 9.0},
      {{"--speed", "25"}, kParamSpeed, 0.25},
      {{"--speed", "0"}, kParamSpeed, 0.0},
      {{"--shift", "2"}, kParamShift, 9.0 / 21.0},
      {{"--shift", "-7"}, kParamShift, 0.0},
      {{"--formant", "-3"}, kParamFormant, 9.0 / 24.0},
      {{"--consonants", "90"}, kParamConsonants, 0.9},
      {{"--mix", "100"}, kParamMix, 1.0},
      {{"--gain", "-1"}, kParamOutput, 23.0 / 36.0},
      {{"--low-latency"}, kParamLowLatency, 1.0},
      {{"--harmony", "40"}, kParamHarmony, 0.4},
      {{"--harmony-steps", "4"}, kParamHarmonySteps, 11.0 / 14.0},
      {{"--character", "drive"}, kParamCharacter, 1.0 / 6.0},
      {{"--character", "Lo-Fi"}, kParamCharacter, 1.0},
      {{"--amount", "60"}, kParamCharacterAmount, 0.6},
      {{"--stutter", "Gate"}, kParamStutter, 0.5},
      {{"--stutter-rate", "1/16"}, kParamStutterRate, 3.0 / 5.0},
      {{"--stutter-rate", "1/16t"}, kParamStutterRate, 4.0 / 5.0},
      {{"--detune", "432"}, kParamDetune, 17.0 / 51.0},
      {{"--glitch-hold"}, kParamGlitchHold, 1.0},
      // Every decimal form the reader takes; what is checked is what is applied.
      {{"--detune", "4.32e2"}, kParamDetune, 17.0 / 51.0},
      {{"--speed", "+1E2"}, kParamSpeed, 0.5},
      {{"--shift", "2.0"}, kParamShift, 9.0 / 21.0},
      {{"--amount", ".5e2"}, kParamCharacterAmount, 0.5},
      // Too small to represent is 0, not the top of the range.
      {{"--gain", "1e-400"}, kParamOutput, 24.0 / 36.0},
      // "--name=value" as well as "--name value".
      {{"--speed=25"}, kParamSpeed, 0.25},
      {{"--shift=-7"}, kParamShift, 0.0},
      {{"--key=Bb"}, kParamKey, 10.0 / 11.0},
      {{"--scale=Minor Pent."}, kParamScale, 6.0 / 9.0},
      {{"--stutter-rate=1/16T"}, kParamStutterRate, 4.0 / 5.0},
      {{"--character=lofi"}, kParamCharacter, 1.0},
      {{"--character", "LO FI"}, kParamCharacter, 1.0},
      // Flats, the sharp and flat signs, and the notes a flat or sharp moves
      // across a letter boundary.
      {{"--key", "Db"}, kParamKey, 1.0 / 11.0},
      {{"--key", "eb"}, kParamKey, 3.0 / 11.0},
      {{"--key", "Gb"}, kParamKey, 6.0 / 11.0},
      {{"--key", "Ab"}, kParamKey, 8.0 / 11.0},
      {{"--key", "B\u266D"}, kParamKey, 10.0 / 11.0},
      {{"--key", "F\u266F"}, kParamKey, 6.0 / 11.0},
      {{"--key", "A #"}, kParamKey, 10.0 / 11.0},
      {{"--key", "Cb"}, kParamKey, 1.0},
      {{"--key", "B#"}, kParamKey, 0.0},
      {{"--key", "E#"}, kParamKey, 5.0 / 11.0},
      // Natural scale names in any case, spacing and hyphenation.
      {{"--scale", "natural minor"}, kParamScale, 0.0},
      {{"--scale", "Aeolian"}, kParamScale, 0.0},
      {{"--scale", "ionian"}, kParamScale, 1.0 / 9.0},
      {{"--scale", "harmonic minor"}, kParamScale, 2.0 / 9.0},
      {{"--scale", "HARMONIC-MINOR"}, kParamScale, 2.0 / 9.0},
      {{"--scale", "harm minor"}, kParamScale, 2.0 / 9.0},
      {{"--scale", "phrygian dominant"}, kParamScale, 5.0 / 9.0},
      {{"--scale", "minor pentatonic"}, kParamScale, 6.0 / 9.0},
      {{"--scale", "Major_Pentatonic"}, kParamScale, 7.0 / 9.0},
      {{"--scale", "  blues "}, kParamScale, 8.0 / 9.0},
      {{"--speed", "1e-400"}, kParamSpeed, 0.0},
      {{"--mix", "-1e-400"}, kParamMix, 0.0},
      {{"--formant", "1e-310"}, kParamFormant, 0.5},
  };
  // Every parameter is checked, not only id: all the others must keep defaultNormalized, so an
  // option that also moved a second parameter fails here.
  for (const Case& c : cases) {
    // The trace shows the option and its value, or just the flag for --low-latency and
    // --glitch-hold.
    SCOPED_TRACE(std::string(c.args[0]) + (c.args.size() > 1 ? std::string(" ") + c.args[1] : ""));
    const Parsed parsed = parseWithFiles(c.args);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    for (int32_t id = 0; id < kNumInputParams; ++id) {
      const double expected = id == c.id ? c.expected : defaultNormalized(id);
      // 1e-12 absorbs rounding in the conversion but no real error. The finest step among these
      // lists, 1/51 for --detune, is far larger.
      EXPECT_NEAR(parsed.options.params[static_cast<size_t>(id)], expected, 1e-12) << "id " << id;
    }
  }
}

TEST(RenderOptions, RenderSettingsAndDefaults) {
  // Extensions are matched in any case: out.AIFF selects AIFF and, further down, out.Flac selects
  // FLAC. With no options the render runs at 120 BPM in blocks of 512 samples, aligned, without a
  // report.
  const Parsed plain = parse({"in.flac", "out.AIFF"});
  ASSERT_TRUE(plain.ok) << plain.error;
  EXPECT_EQ(plain.options.inputPath, "in.flac");
  EXPECT_EQ(plain.options.outputPath, "out.AIFF");
  EXPECT_EQ(plain.options.outputFormat, OutputFormat::Aiff);
  EXPECT_EQ(plain.options.tempoBpm, 120.0);
  EXPECT_EQ(plain.options.blockSamples, 512);
  EXPECT_TRUE(plain.options.align);
  EXPECT_FALSE(plain.options.report);

  // Options may come before, between and after the files. The two words that are neither options
  // nor option values become IN and OUT in that order, and ".aif" selects AIFF just as ".aiff"
  // does.
  const Parsed set = parse({"--tempo", "98.5", "in.wav", "--block", "100", "out.aif", "--no-align", "--report"});
  ASSERT_TRUE(set.ok) << set.error;
  EXPECT_EQ(set.options.inputPath, "in.wav");
  EXPECT_EQ(set.options.outputFormat, OutputFormat::Aiff);
  EXPECT_EQ(set.options.tempoBpm, 98.5);
  EXPECT_EQ(set.options.blockSamples, 100);
  EXPECT_FALSE(set.options.align);
  EXPECT_TRUE(set.options.report);

  EXPECT_FALSE(plain.options.quiet);

  const Parsed flac = parse({"in.wav", "out.Flac", "--quiet"});
  ASSERT_TRUE(flac.ok) << flac.error;
  EXPECT_EQ(flac.options.outputFormat, OutputFormat::Flac);
  EXPECT_TRUE(flac.options.quiet);
}

TEST(RenderOptions, ExplicitOptionsOverrideThePresetInAnyOrder) {
  // A negative index would mean the name is not among the factory presets, and everything after
  // this check depends on it.
  const int32_t softDuet = findFactoryPreset("Soft Duet");
  ASSERT_GE(softDuet, 0);
  // expected is built in the order the parser must apply whatever the argument order: defaults
  // first, then the preset's values, then the explicit --speed and --key.
  std::array<double, kNumInputParams> expected{};
  for (int32_t id = 0; id < kNumInputParams; ++id) expected[static_cast<size_t>(id)] = defaultNormalized(id);
  double presetValues[kPresetValueCount];
  factoryPresetValues(softDuet, presetValues);
  applyPresetToParams(presetValues, expected.data());
  ASSERT_NEAR(expected[kParamHarmony], 0.28, 1e-12) << "the preset must change something that stays visible";
  // 30 ms goes through the square-root mapping: sqrt(30 / 400) = sqrt(0.075) ≈ 0.2739. D is key 2
  // of 0 to 11.
  expected[kParamSpeed] = std::sqrt(30.0 / 400.0);
  expected[kParamKey] = 2.0 / 11.0;

  // The preset appears after, between and before the explicit options, spelt in three letter
  // cases. All three orders must give the same parameters, so a preset named later never undoes an
  // explicit option.
  const std::vector<std::vector<const char*>> orders = {
      {"--speed", "30", "--preset", "soft duet", "--key", "D"},
      {"--preset", "Soft Duet", "--speed", "30", "--key", "D"},
      {"--key", "D", "--speed", "30", "--preset", "SOFT DUET"},
  };
  for (const auto& order : orders) {
    const Parsed parsed = parseWithFiles(order);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    for (int32_t id = 0; id < kNumInputParams; ++id)
      EXPECT_NEAR(parsed.options.params[static_cast<size_t>(id)], expected[static_cast<size_t>(id)], 1e-12)
          << "id " << id << ", preset at position " << order[0];
  }
}

// One line per mistake, naming what was typed; unknown names get the
// nearest valid ones when there are close ones, else the list.
TEST(RenderOptions, MistakesGiveOneClearMessage) {
  // message is the whole expected error, compared for equality, so its wording and punctuation
  // must match exactly.
  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  // In turn these cover missing and extra files, unknown options and options missing a value,
  // ranges, words the number reader refuses, and values too large or too small to represent. Those
  // last ones count as numbers, so they fail the range check rather than the number check, while
  // inf and nan are refused as words. Then come whole-number options and misspelt options, where
  // --outptu is answered with --gain. Last come the key, scale, preset, character and stutter
  // lists: close spellings get at most three suggestions, distant ones get the full list.
  const Case cases[] = {
      {{}, "missing IN and OUT files (see --help)"},
      {{"in.wav"}, "missing OUT file (see --help)"},
      {{"a.wav", "b.wav", "c.wav"}, "unexpected argument c.wav (only IN and OUT are positional)"},
      {{"in.wav", "out.mp3"}, "out.mp3: unsupported output type (use .wav, .aif, .aiff or .flac)"},
      {{"in.wav", "out"}, "out: unsupported output type (use .wav, .aif, .aiff or .flac)"},
      {{"in.wav", "out.wav", "--bogus"}, "unknown option --bogus (see --help)"},
      {{"in.wav", "out.wav", "--speed"}, "--speed needs a value"},
      {{"in.wav", "out.wav", "--report=yes"}, "--report takes no value"},
      {{"in.wav", "out.wav", "--speed", "500"}, "--speed 500: out of range 0 to 400 ms"},
      {{"in.wav", "out.wav", "--speed=500"}, "--speed 500: out of range 0 to 400 ms"},
      {{"in.wav", "out.wav", "--formant", "-13"}, "--formant -13: out of range -12 to 12 st"},
      {{"in.wav", "out.wav", "--gain", "12.5"}, "--gain 12.5: out of range -24 to 12 dB"},
      {{"in.wav", "out.wav", "--detune", "400"}, "--detune 400: out of range 415 to 466 Hz"},
      {{"in.wav", "out.wav", "--harmony", "101"}, "--harmony 101: out of range 0 to 100 %"},
      {{"in.wav", "out.wav", "--mix", "abc"}, "--mix abc: not a number"},
      {{"in.wav", "out.wav", "--mix", "50%"}, "--mix 50%: not a number"},
      {{"in.wav", "out.wav", "--mix", "nan"}, "--mix nan: not a number"},
      {{"in.wav", "out.wav", "--mix", ""}, "--mix : not a number"},
      {{"in.wav", "out.wav", "--mix="}, "--mix : not a number"},
      // Only decimal numbers, the whole value: hex, words and blanks are refused.
      {{"in.wav", "out.wav", "--detune", "0x1B0"}, "--detune 0x1B0: not a number"},
      {{"in.wav", "out.wav", "--detune", "0X1b0"}, "--detune 0X1b0: not a number"},
      {{"in.wav", "out.wav", "--tempo", "0x78"}, "--tempo 0x78: not a number"},
      {{"in.wav", "out.wav", "--block", "0x200"}, "--block 0x200: not a number"},
      {{"in.wav", "out.wav", "--mix", "inf"}, "--mix inf: not a number"},
      {{"in.wav", "out.wav", "--mix", "-Infinity"}, "--mix -Infinity: not a number"},
      {{"in.wav", "out.wav", "--mix", " 50"}, "--mix  50: not a number"},
      {{"in.wav", "out.wav", "--mix", "50 "}, "--mix 50 : not a number"},
      {{"in.wav", "out.wav", "--mix", "5e"}, "--mix 5e: not a number"},
      {{"in.wav", "out.wav", "--mix", "50,5"}, "--mix 50,5: not a number"},
      // An overflow is a number, just far out of range.
      {{"in.wav", "out.wav", "--gain", "1e999"}, "--gain 1e999: out of range -24 to 12 dB"},
      {{"in.wav", "out.wav", "--tempo", "-1e999"}, "--tempo -1e999: out of range 20 to 400 BPM"},
      {{"in.wav", "out.wav", "--detune", "1e-400"}, "--detune 1e-400: out of range 415 to 466 Hz"},
      {{"in.wav", "out.wav", "--shift", "1.5"}, "--shift 1.5: must be a whole number"},
      {{"in.wav", "out.wav", "--tempo", "0"}, "--tempo 0: out of range 20 to 400 BPM"},
      {{"in.wav", "out.wav", "--block", "0"}, "--block 0: out of range 1 to 65536 samples"},
      {{"in.wav", "out.wav", "--block", "12.5"}, "--block 12.5: must be a whole number"},
      // Misspelt options: the nearest names, at most three.
      {{"in.wav", "out.wav", "--sped", "25"}, "unknown option --sped (did you mean --speed?)"},
      {{"in.wav", "out.wav", "--Speed=25"}, "unknown option --Speed (did you mean --speed?)"},
      {{"in.wav", "out.wav", "-speed", "25"}, "unknown option -speed (did you mean --speed?)"},
      {{"in.wav", "out.wav", "--low_latency"}, "unknown option --low_latency (did you mean --low-latency?)"},
      {{"in.wav", "out.wav", "--formnat", "2"}, "unknown option --formnat (did you mean --formant?)"},
      {{"in.wav", "out.wav", "--harm", "20"}, "unknown option --harm (did you mean --harmony?)"},
      {{"in.wav", "out.wav", "--stuter", "gate"}, "unknown option --stuter (did you mean --stutter?)"},
      {{"in.wav", "out.wav", "--ratee", "1/8"}, "unknown option --ratee (did you mean --stutter-rate?)"},
      {{"in.wav", "out.wav", "--outptu", "1"}, "unknown option --outptu (did you mean --gain?)"},
      {{"in.wav", "out.wav", "--volume", "3"}, "unknown option --volume (see --help)"},
      // Keys: close misspellings, else the list.
      {{"in.wav", "out.wav", "--key", "H"},
       "--key H: unknown key (valid: C, C#, D, D#, E, F, F#, G, G#, A, A#, B or flats such as Bb)"},
      {{"in.wav", "out.wav", "--key", "C#m"}, "--key C#m: unknown key (did you mean \"C#\"?)"},
      {{"in.wav", "out.wav", "--key", "Bbb"}, "--key Bbb: unknown key (did you mean \"Bb\"?)"},
      {{"in.wav", "out.wav", "--key", ""},
       "--key : unknown key (valid: C, C#, D, D#, E, F, F#, G, G#, A, A#, B or flats such as Bb)"},
      // Scales: the plug-in's names and the natural ones are both suggested.
      {{"in.wav", "out.wav", "--scale", "harmonik minor"}, "--scale harmonik minor: unknown scale (did you mean \"harmonic minor\"?)"},
      {{"in.wav", "out.wav", "--scale", "minor pentatonik"},
       "--scale minor pentatonik: unknown scale (did you mean \"minor pentatonic\"?)"},
      {{"in.wav", "out.wav", "--scale", "Mixolydian"},
       "--scale Mixolydian: unknown scale (valid: Minor, Major, Harm. Minor, Phrygian, Dorian, Phryg. Dominant, "
       "Minor Pent., Major Pent., Blues, Chromatic, or names such as \"harmonic minor\")"},
      {{"in.wav", "out.wav", "--scale", "dorain"}, "--scale dorain: unknown scale (did you mean \"Dorian\"?)"},
      {{"in.wav", "out.wav", "--scale", "pent"},
       "--scale pent: unknown scale (did you mean \"pentatonic minor\" or \"pentatonic major\"?)"},
      // Presets: the nearest factory presets.
      {{"in.wav", "out.wav", "--preset", "soft-duat"}, "--preset soft-duat: unknown preset (did you mean \"Soft Duet\"?)"},
      {{"in.wav", "out.wav", "--preset", "Natural"}, "--preset Natural: unknown preset (did you mean \"Natural Fix\"?)"},
      {{"in.wav", "out.wav", "--preset", "glitch"},
       "--preset glitch: unknown preset (did you mean \"Glitch Bars\" or \"Glitch Angel\"?)"},
      {{"in.wav", "out.wav", "--preset", "Robot"},
       "--preset Robot: unknown preset (did you mean \"Robot Crush\"?)"},
      // The other lists.
      {{"in.wav", "out.wav", "--character", "Dri"}, "--character Dri: unknown character (did you mean \"Drive\"?)"},
      {{"in.wav", "out.wav", "--character", "Distortion"},
       "--character Distortion: unknown character (valid: Off, Drive, Radio, Crush, Glitch, Downsample, Lo-Fi)"},
      {{"in.wav", "out.wav", "--stutter", "On"}, "--stutter On: unknown stutter mode (valid: Off, Gate, Repeat)"},
      {{"in.wav", "out.wav", "--stutter-rate", "1/2"},
       "--stutter-rate 1/2: unknown stutter rate (did you mean \"1/4\", \"1/8\" or \"1/32\"?)"},
      {{"in.wav", "out.wav", "--stutter-rate", "whole"},
       "--stutter-rate whole: unknown stutter rate (valid: 1/4, 1/8, 1/8T, 1/16, 1/16T, 1/32)"},
      // The old names give their errors under the name typed.
      {{"in.wav", "out.wav", "--rate", "1/2"}, "--rate 1/2: unknown stutter rate (did you mean \"1/4\", \"1/8\" or \"1/32\"?)"},
      {{"in.wav", "out.wav", "--output", "1e999"}, "--output 1e999: out of range -24 to 12 dB"},
      // "--output FILE" was meant as the output file.
      {{"in.wav", "--output", "out.wav"},
       "--output out.wav: --output is now --gain, the output level in dB; OUT is the second file name after IN"},
      {{"in.wav", "--output=out.wav"},
       "--output out.wav: --output is now --gain, the output level in dB; OUT is the second file name after IN"},
  };
  // ok must be false and error must equal message exactly. The first expectation prints the wanted
  // message, so a case that wrongly parsed is easy to spot.
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.args);
    EXPECT_FALSE(parsed.ok) << c.message;
    EXPECT_EQ(parsed.error, c.message);
  }
}

// The earlier names of --gain and --stutter-rate still work, with one notice
// each however often they are given.
TEST(RenderOptions, RenamedOptionsWorkWithANotice) {
  // notices lists the rename notices expected, in order of first use.
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> notices;
  };
  // The third case gives --rate twice and --output once, yet expects one notice each, ordered by
  // first appearance. The last case uses only the current names and expects no notice.
  const Case cases[] = {
      {{"--output", "-1"}, {"--output is now --gain"}},
      {{"--rate", "1/16"}, {"--rate is now --stutter-rate"}},
      {{"--rate=1/16", "--output=-1", "--rate", "1/16"}, {"--rate is now --stutter-rate", "--output is now --gain"}},
      {{"--stutter-rate", "1/16", "--gain", "-1"}, {}},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parseWithFiles(c.args);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.notices, c.notices) << c.args[0];
    // When a renamed option was given, its value must land on the new parameter: -1 dB is (-1 +
    // 24) / 36 = 23/36, and 1/16 is entry 3 of 0 to 5, so 3/5. Where a case did not give it,
    // givenParams is false and only the notices are checked.
    for (int32_t id : {kParamOutput, kParamStutterRate}) {
      const bool given = parsed.options.givenParams[static_cast<size_t>(id)];
      if (id == kParamOutput && given) {
        EXPECT_NEAR(parsed.options.params[kParamOutput], 23.0 / 36.0, 1e-12);
      }
      if (id == kParamStutterRate && given) {
        EXPECT_NEAR(parsed.options.params[kParamStutterRate], 3.0 / 5.0, 1e-12);
      }
    }
  }
  // A notice given before a mistake is still reported.
  const Parsed failed = parseWithFiles({"--rate", "1/8", "--speed", "fast"});
  // The parse fails on "--speed fast", yet the notice from --rate earlier on the line stays in
  // options.notices.
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.options.notices, std::vector<std::string>{"--rate is now --stutter-rate"});
}

// Every factory preset by its name in any case and in the kebab-case of file
// names, including the names the demo gives its renders.
TEST(RenderOptions, PresetsByAnySpellingOfTheirName) {
  // Each factory preset must be found under three spellings: its name as written, all upper case,
  // and kebab case.
  for (int32_t i = 0; i < kFactoryPresetCount; ++i) {
    const std::string name = factoryPreset(i).name;
    std::string kebab, upper;
    for (char c : name) {
      // kebab keeps letters and digits in lower case and turns each run of other characters into
      // one hyphen, skipping any at the start. "Gate 1/16" becomes "gate-1-16", and a name ending
      // in punctuation keeps a trailing hyphen.
      const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
      if (word) kebab += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      else if (!kebab.empty() && kebab.back() != '-') kebab += '-';
      upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const std::string& spelling : {name, kebab, upper}) {
      EXPECT_EQ(presetIndexFromName(spelling), i) << spelling;
    }
  }
  // These spellings come from the demo's render names. "lo_fi_dream", with underscores, must still
  // reach "Lo-Fi Dream".
  const std::pair<const char*, const char*> demo[] = {
      {"default", "Default"},           {"natural-fix", "Natural Fix"},   {"soft-duet", "Soft Duet"},
      {"chipmunk-flow", "Chipmunk Flow"}, {"telephone", "Telephone"}, {"trap-stutter", "Trap Stutter"},
      {"gate-1-16", "Gate 1/16"},       {"8-bit-choir", "8-Bit Choir"}, {"lo_fi_dream", "Lo-Fi Dream"},
  };
  for (const auto& [spelling, name] : demo) {
    const Parsed parsed = parseWithFiles({"--preset", spelling});
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_EQ(parsed.options.presetIndex, findFactoryPreset(name)) << spelling;
  }
  // A name with no letters or digits matches nothing, and -1 means no preset.
  EXPECT_EQ(presetIndexFromName(""), -1);
  EXPECT_EQ(presetIndexFromName("--"), -1);
}

TEST(RenderOptions, HelpWinsAndListsPresetsKeysAndScales) {
  // --help or -h wins over anything else on the line. An unknown option before it, a missing OUT,
  // or an out-of-range value still give a successful parse with help set.
  for (const std::vector<const char*>& args : std::vector<std::vector<const char*>>{
           {"--help"}, {"-h"}, {"--bogus", "--help"}, {"in.wav", "--speed", "500", "-h"}}) {
    const Parsed parsed = parse(args);
    ASSERT_TRUE(parsed.ok) << parsed.error;
    EXPECT_TRUE(parsed.options.help);
  }
  // The usage text must name every factory preset and show the current option names, the
  // --name=value form, a flat key, quoted natural and plug-in scale names, and FLAC output.
  const std::string usage = renderUsage();
  for (int32_t i = 0; i < kFactoryPresetCount; ++i)
    EXPECT_NE(usage.find(factoryPreset(i).name), std::string::npos) << factoryPreset(i).name;
  for (const char* text : {"--gain", "--stutter-rate", "--quiet", "--speed=25", "Bb", "\"harmonic minor\"",
                           "\"Phryg. Dominant\"", ".flac"})
    EXPECT_NE(usage.find(text), std::string::npos) << text;
}

TEST(RenderOptions, TempoAndBlockReadTheSameNumbers) {
  // --tempo and --block read numbers the same way parameters do. 1.2e2 is 120 BPM, and 2.56E2 is
  // 256, accepted as a whole number of samples although it is written with a decimal point.
  const Parsed parsed = parseWithFiles({"--tempo", "1.2e2", "--block", "2.56E2"});
  ASSERT_TRUE(parsed.ok) << parsed.error;
  EXPECT_EQ(parsed.options.tempoBpm, 120.0);
  EXPECT_EQ(parsed.options.blockSamples, 256);
}

TEST(RenderOptions, UnknownPresetListsTheFactoryPresets) {
  const Parsed parsed = parseWithFiles({"--preset", "Nope"});
  ASSERT_FALSE(parsed.ok);
  // Only the two ends of the list are checked. It must open with "Default" and "Robot Crush", and
  // its last entry must be "Chop 1/32" followed by the closing parenthesis.
  EXPECT_EQ(parsed.error.rfind("--preset Nope: unknown preset (valid: \"Default\", \"Robot Crush\", ", 0), 0u)
      << parsed.error;
  EXPECT_NE(parsed.error.find("\"Chop 1/32\")"), std::string::npos) << parsed.error;
}

}  // namespace

namespace {

// The picture, the JSON report and the batch form.
TEST(RenderOptions, PlotReportAndBatchOptions) {
  // The picture's name keeps its case, and the .PNG extension is accepted in any case. Without
  // --plot-width the picture is 1600 pixels wide.
  const Parsed single = parseWithFiles({"--plot", "take.PNG", "--plot-width", "900", "--report-json", "r.json"});
  ASSERT_TRUE(single.ok) << single.error;
  EXPECT_EQ(single.options.plotPath, "take.PNG");
  EXPECT_EQ(single.options.plotWidthPx, 900);
  EXPECT_EQ(single.options.reportJsonPath, "r.json");
  EXPECT_FALSE(single.options.batch());
  EXPECT_EQ(parseWithFiles({}).options.plotWidthPx, 1600);

  // --out-dir switches to a batch. The positional words a.wav and takes both become input paths
  // instead of IN and OUT, --plot then names a folder, and --suffix=-tuned shows that a value
  // starting with '-' is taken through "=".
  const Parsed batch = parse({"--key", "C", "a.wav", "--out-dir", "tuned", "takes", "--suffix=-tuned", "--jobs", "3",
                              "--force", "--plot", "pictures"});
  ASSERT_TRUE(batch.ok) << batch.error;
  EXPECT_TRUE(batch.options.batch());
  EXPECT_EQ(batch.options.outDir, "tuned");
  EXPECT_EQ(batch.options.inputPaths, (std::vector<std::string>{"a.wav", "takes"}));
  EXPECT_EQ(batch.options.suffix, "-tuned");
  EXPECT_EQ(batch.options.jobs, 3);
  EXPECT_TRUE(batch.options.force);
  EXPECT_EQ(batch.options.plotPath, "pictures");
  EXPECT_EQ(parse({"--out-dir", "o", "a.wav"}).options.jobs, 0);  // one per core

  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  // --suffix, --jobs and --force are refused outside a batch. Inside one, --jobs must be 1 to 256
  // and --suffix cannot hold a slash, and a.png is refused for --plot because there it names a
  // folder. The picture width must be a whole number from 400 to 8000.
  const Case cases[] = {
      {{"in.wav", "out.wav", "--plot", "take.jpg"}, "--plot take.jpg: the picture is a PNG (name it .png)"},
      {{"in.wav", "out.wav", "--plot"}, "--plot needs a value"},
      {{"in.wav", "out.wav", "--plot-width", "399"}, "--plot-width 399: out of range 400 to 8000 pixels"},
      {{"in.wav", "out.wav", "--plot-width", "1600.5"}, "--plot-width 1600.5: must be a whole number"},
      {{"in.wav", "out.wav", "--suffix", "-t"}, "--suffix applies to a batch (--out-dir DIR IN...)"},
      {{"in.wav", "out.wav", "--jobs", "2"}, "--jobs applies to a batch (--out-dir DIR IN...)"},
      {{"in.wav", "out.wav", "--force"}, "--force applies to a batch (--out-dir DIR IN...)"},
      {{"--out-dir", "tuned"}, "missing IN files for --out-dir (see --help)"},
      {{"--out-dir", "o", "a.wav", "--jobs", "0"}, "--jobs 0: out of range 1 to 256"},
      {{"--out-dir", "o", "a.wav", "--suffix", "x/y"}, "--suffix x/y: must not contain /"},
      {{"--out-dir", "o", "a.wav", "--plot", "a.png"}, "--plot a.png: in a batch --plot names the folder for the pictures"},
      {{"in.wav", "out.wav", "--jbos", "2"}, "unknown option --jbos (did you mean --jobs?)"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = parse(c.args);
    EXPECT_FALSE(parsed.ok) << c.message;
    EXPECT_EQ(parsed.error, c.message);
  }
}

}  // namespace

TEST(RenderOptions, DetectKeyReadsOnlyIn) {
  // With --detect-key, the one positional word is IN and outputPath stays empty. Other parameters
  // such as --detune are still parsed into params.
  const Parsed detect = parse({"--detect-key", "take.wav", "--detune", "432"});
  ASSERT_TRUE(detect.ok) << detect.error;
  EXPECT_TRUE(detect.options.detectKey);
  EXPECT_EQ(detect.options.inputPath, "take.wav");
  EXPECT_TRUE(detect.options.outputPath.empty());
  // The note grid follows --detune.
  EXPECT_NEAR(detect.options.params[kParamDetune], toNormalized(kParamDetune, 432.0), 1e-12);

  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  // --detect-key needs exactly one IN and no batch. An explicit --scale is refused alongside --key
  // auto.
  const Case cases[] = {
      {{"--detect-key"}, "missing IN file for --detect-key (see --help)"},
      {{"--detect-key", "a.wav", "b.wav"}, "unexpected argument b.wav (--detect-key reads IN only)"},
      {{"--detect-key", "--out-dir", "out", "a.wav"}, "--detect-key takes one IN file, not a batch"},
      {{"in.wav", "out.wav", "--key", "auto", "--scale", "major"},
       "--scale cannot go with --key auto: the scale is found with the key"},
  };
  for (const Case& c : cases) {
    const Parsed p = parse(c.args);
    EXPECT_FALSE(p.ok) << c.message;
    EXPECT_EQ(p.error, c.message);
  }
}

TEST(RenderOptions, KeyAutoLeavesKeyAndScaleToTheFile) {
  // "auto" is read in any case. It sets keyAuto and leaves both key and scale marked as not given
  // on the command line, while other options such as --speed still parse.
  for (const char* spelling : {"auto", "AUTO", "Auto"}) {
    const Parsed p = parseWithFiles({"--key", spelling, "--speed", "25"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_TRUE(p.options.keyAuto) << spelling;
    EXPECT_FALSE(p.options.givenParams[kParamKey]);
    EXPECT_FALSE(p.options.givenParams[kParamScale]);
  }
  // --key=auto also parses in a batch of two inputs, and a named key leaves keyAuto false.
  const Parsed batch = parse({"--key=auto", "--out-dir", "out", "a.wav", "b.wav"});
  ASSERT_TRUE(batch.ok) << batch.error;
  EXPECT_TRUE(batch.options.keyAuto);
  EXPECT_FALSE(parseWithFiles({"--key", "C"}).options.keyAuto);
}
