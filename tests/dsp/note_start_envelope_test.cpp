// A note after silence must come in at the level it keeps: neither the
// character effects' level matching nor the harmony's may add a burst or a
// swell the dry voice does not have, and the matching alone must not push a
// voice peaking at 0.3 past full scale. The steady levels stay where they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine_test_signals.h"
#include "note_start_envelope.h"
#include "plugin/dsp/voice_engine.h"

using namespace sv;

namespace {

using enginetest::NoteStartEnvelope;

constexpr double kSampleRate = 44100.0;
constexpr double kNoteHz = 220.0;  // A3, a note of C major: the correction leaves it in place
constexpr double kHarmonyHz = 261.6256;  // two steps of C major above A3: C4
constexpr float kPeak = 0.3f;
constexpr double kSilenceSeconds = 1.0;
constexpr double kNoteSeconds = 1.2;
constexpr double kTailSeconds = 0.5;

enum class Tone { Sine, Vowel };

std::vector<float> note(Tone tone) {
  std::vector<float> body = tone == Tone::Sine ? enginetest::sine(kNoteHz, kNoteSeconds, kSampleRate, 1.0f)
                                               : enginetest::harmonicTone(kNoteHz, kNoteSeconds, kSampleRate, 1.0f);
  float peak = 0.0f;
  for (float s : body) peak = std::max(peak, std::fabs(s));
  for (float& s : body) s *= kPeak / peak;
  // The note twice, each after a second of silence: once from a fresh
  // engine, once with the followers left by the first note.
  const size_t silence = static_cast<size_t>(kSilenceSeconds * kSampleRate);
  std::vector<float> x(silence, 0.0f);
  x.insert(x.end(), body.begin(), body.end());
  x.resize(x.size() + silence, 0.0f);
  x.insert(x.end(), body.begin(), body.end());
  x.resize(x.size() + static_cast<size_t>(kTailSeconds * kSampleRate), 0.0f);
  return x;
}

std::vector<float> renderLeft(const VoiceSettings& settings, const std::vector<float>& input) {
  VoiceEngine engine;
  engine.configure(kSampleRate);
  engine.applySettings(settings);
  std::vector<float> left(input.size()), right(input.size());
  constexpr int32_t kBlock = 256;
  for (size_t pos = 0; pos < input.size(); pos += kBlock) {
    const auto n = static_cast<int32_t>(std::min<size_t>(kBlock, input.size() - pos));
    engine.process(input.data() + pos, left.data() + pos, right.data() + pos, n);
  }
  return left;
}

VoiceSettings settingsFor(int32_t character, float amount, float harmony) {
  VoiceSettings s;
  s.key = 0;
  s.scale = 1;  // major
  s.speedMs = 0.0f;
  s.mix = 1.0f;
  s.consonants = 1.0f;
  s.harmony = harmony;
  s.character = character;
  s.characterAmount = amount;
  return s;
}

struct Case {
  const char* name;
  int32_t character;
  float amount;
  bool harmonyPart;  // measure the harmony voice alone (its share of the left channel)
  Tone tone;
};

struct Measured {
  double steadyDb = 0.0;
  double overshootDb = -1e9;  // above the steady level, worse of the two notes
  double undershootDb = 0.0;  // below the steady level once the note has begun
  double belowDryDb = 0.0;    // how far the start falls below the same note with no effect
  double overshootAtMs = 0.0;
  double settleMs = 0.0;
  double peak = 0.0;          // of the whole left channel (harmony plus main voice)
};

struct Rendered {
  std::vector<NoteStartEnvelope> notes;
  double peak = 0.0;
};

Rendered renderNotes(const Case& c) {
  const std::vector<float> input = note(c.tone);
  const size_t latency = static_cast<size_t>(VoiceEngine::latencyFor(kSampleRate, false));
  const size_t silence = static_cast<size_t>(kSilenceSeconds * kSampleRate);
  const size_t length = static_cast<size_t>(kNoteSeconds * kSampleRate);
  std::vector<float> left = renderLeft(settingsFor(c.character, c.amount, c.harmonyPart ? 1.0f : 0.0f), input);
  Rendered r;
  for (float s : left) r.peak = std::max(r.peak, static_cast<double>(std::fabs(s)));
  if (c.harmonyPart) {
    const std::vector<float> without = renderLeft(settingsFor(c.character, c.amount, 0.0f), input);
    for (size_t i = 0; i < left.size(); ++i) left[i] -= without[i];
  }
  const double hz = c.harmonyPart ? kHarmonyHz : kNoteHz;
  for (size_t k = 0; k < 2; ++k) {
    const size_t begin = silence + k * (length + silence) + latency;
    r.notes.push_back(enginetest::measureNoteStart(left, begin, begin + length, kSampleRate, hz));
  }
  return r;
}

Measured measure(const Case& c) {
  const Rendered fx = renderNotes(c);
  const Rendered dry = renderNotes({"", CharacterFx::kOff, 0.5f, false, c.tone});
  Measured m;
  m.steadyDb = fx.notes[0].steadyDb;
  m.peak = fx.peak;
  // The start region: the note's first half, where the steady part begins.
  const size_t startWindows = static_cast<size_t>(0.3 / 0.005);
  for (size_t k = 0; k < fx.notes.size(); ++k) {
    const NoteStartEnvelope& e = fx.notes[k];
    if (e.overshootDb > m.overshootDb) {
      m.overshootDb = e.overshootDb;
      m.overshootAtMs = e.overshootAtMs;
    }
    m.undershootDb = std::max(m.undershootDb, e.undershootDb);
    m.settleMs = std::max(m.settleMs, e.settleMs);
    const std::vector<double>& reference = dry.notes[k].levelsDb;
    for (size_t w = 2; w < startWindows && w < e.levelsDb.size() && w < reference.size(); ++w)
      m.belowDryDb = std::max(m.belowDryDb, reference[w] - e.levelsDb[w]);
  }
  return m;
}

const Case kCases[] = {
    {"Off sine", CharacterFx::kOff, 0.5f, false, Tone::Sine},
    {"Off vowel", CharacterFx::kOff, 0.5f, false, Tone::Vowel},
    {"Drive 50 sine", CharacterFx::kDrive, 0.5f, false, Tone::Sine},
    {"Drive 100 sine", CharacterFx::kDrive, 1.0f, false, Tone::Sine},
    {"Drive 100 vowel", CharacterFx::kDrive, 1.0f, false, Tone::Vowel},
    {"Radio 50 sine", CharacterFx::kRadio, 0.5f, false, Tone::Sine},
    {"Radio 50 vowel", CharacterFx::kRadio, 0.5f, false, Tone::Vowel},
    {"Radio 100 vowel", CharacterFx::kRadio, 1.0f, false, Tone::Vowel},
    {"Crush 50 sine", CharacterFx::kCrush, 0.5f, false, Tone::Sine},
    {"Crush 100 vowel", CharacterFx::kCrush, 1.0f, false, Tone::Vowel},
    {"Glitch 50 sine", CharacterFx::kGlitch, 0.5f, false, Tone::Sine},
    {"Glitch 100 sine", CharacterFx::kGlitch, 1.0f, false, Tone::Sine},
    {"Downsample 50 sine", CharacterFx::kDownsample, 0.5f, false, Tone::Sine},
    {"Downsample 100 sine", CharacterFx::kDownsample, 1.0f, false, Tone::Sine},
    {"Downsample 100 vowel", CharacterFx::kDownsample, 1.0f, false, Tone::Vowel},
    {"Lo-Fi 50 sine", CharacterFx::kLoFi, 0.5f, false, Tone::Sine},
    {"Lo-Fi 50 vowel", CharacterFx::kLoFi, 0.5f, false, Tone::Vowel},
    {"Lo-Fi 100 sine", CharacterFx::kLoFi, 1.0f, false, Tone::Sine},
    {"Lo-Fi 100 vowel", CharacterFx::kLoFi, 1.0f, false, Tone::Vowel},
    {"Harmony 100 sine", CharacterFx::kOff, 0.5f, true, Tone::Sine},
    {"Harmony 100 vowel", CharacterFx::kOff, 0.5f, true, Tone::Vowel},
};

// The cases that burst or swelled, with the limits every note start must keep
// (measured values, at 44.1 kHz, noted beside each). The steady levels are
// the ones the matching always settled to: a start-up fix must not move them.
struct Limit {
  Case c;
  double steadyDb;        // measured -13.46 .. -19.39
  double maxOvershootDb;  // above the steady level
  double maxBelowDryDb;   // below the same note without the effect
};
constexpr double kMaxPeak = 1.0;  // the input peaks at 0.3: matching alone must never reach full scale
const Limit kLimits[] = {
    // case                                                               steady    over (measured)  below-dry (measured)
    {{"Lo-Fi 100 sine", CharacterFx::kLoFi, 1.0f, false, Tone::Sine}, -13.46, 1.5 /* 0.92 */, 3.0 /* 1.02 */},
    {{"Lo-Fi 100 vowel", CharacterFx::kLoFi, 1.0f, false, Tone::Vowel}, -15.79, 1.5 /* 0.90 */, 3.0 /* 1.29 */},
    // One 5 ms window right at the onset reads +1.58 dB (the first milliseconds' power ratio).
    {{"Lo-Fi 50 sine", CharacterFx::kLoFi, 0.5f, false, Tone::Sine}, -13.46, 1.7 /* 1.58 */, 3.0 /* 2.50 */},
    {{"Downsample 100 sine", CharacterFx::kDownsample, 1.0f, false, Tone::Sine}, -13.46, 1.5 /* 0.19 */,
     3.0 /* 2.11 */},
    {{"Downsample 100 vowel", CharacterFx::kDownsample, 1.0f, false, Tone::Vowel}, -15.81, 1.5 /* 1.40 */,
     3.0 /* 1.03 */},
    {{"Drive 100 sine", CharacterFx::kDrive, 1.0f, false, Tone::Sine}, -13.47, 1.5 /* 0.03 */, 3.0 /* 1.65 */},
    {{"Drive 100 vowel", CharacterFx::kDrive, 1.0f, false, Tone::Vowel}, -15.80, 1.5 /* 0.63 */, 3.0 /* 1.37 */},
    {{"Harmony 100 sine", CharacterFx::kOff, 0.5f, true, Tone::Sine}, -16.25, 1.5 /* 0.81 */, 3.0 /* 1.40 */},
    // -19.15 dB before the pitch marks followed the fractional period; the
    // harmony grains of this vowel now sit 0.24 dB lower.
    {{"Harmony 100 vowel", CharacterFx::kOff, 0.5f, true, Tone::Vowel}, -19.39, 1.5 /* 1.00 */, 3.0 /* 1.11 */},
};

TEST(NoteStartEnvelope, NotesAfterSilenceStartAtTheLevelTheyKeep) {
  for (const Limit& limit : kLimits) {
    SCOPED_TRACE(limit.c.name);
    const Measured m = measure(limit.c);
    EXPECT_NEAR(m.steadyDb, limit.steadyDb, 0.1);
    EXPECT_LE(m.overshootDb, limit.maxOvershootDb) << "at " << m.overshootAtMs << " ms";
    EXPECT_LE(m.belowDryDb, limit.maxBelowDryDb);
    EXPECT_LT(m.peak, kMaxPeak);
  }
}

// Run with --gtest_also_run_disabled_tests to print the whole table.
TEST(NoteStartEnvelope, DISABLED_PrintsTheTable) {
  std::printf("| case | steady dBFS | overshoot dB | at ms | undershoot dB | below no-effect dB | settles ms | peak |\n"
              "|---|---|---|---|---|---|---|---|\n");
  for (const Case& c : kCases) {
    const Measured m = measure(c);
    std::printf("| %s | %.2f | %+.2f | %.0f | %.2f | %.2f | %.0f | %.3f |\n", c.name, m.steadyDb, m.overshootDb,
                m.overshootAtMs, m.undershootDb, m.belowDryDb, m.settleMs, m.peak);
  }
}

}  // namespace
