/*
 * Tests scale lookup and note targeting. ScaleTable rows give the degree offsets of each scale.
 * NoteTargeting snaps a detected MIDI pitch onto the key's scale, moves it by scale steps and the
 * A4 reference, and holds a note with hysteresis. From pitch frames it derives a synthesis period
 * through glide, jump, unvoiced-reset and clamp rules. Each test builds a Targeting fixture whose
 * SynthVoice keeps its state across calls, so the order of calls within a test matters. Tests that
 * change settings call apply() again before the next query.
 */
#include "plugin/dsp/note_targeting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/scale_table.h"

using namespace sv;

namespace {

constexpr double kSampleRate = 44100.0;
// Scale indices as the ScaleTable test checks them: 1 has the major offsets, 6 the five-note row
// 0,3,5,7,10, and 9 all twelve semitones.
constexpr int32_t kMajor = 1;
constexpr int32_t kMinorPentatonic = 6;
constexpr int32_t kChromatic = 9;

// Bundles a configured targeter, the settings it was last given and one voice whose held note and
// glide state carry over between calls.
struct Targeting {
  NoteTargeting targeting;
  VoiceSettings settings;
  SynthVoice voice;

  Targeting(int32_t key, int32_t scale) {
    targeting.configure(EngineTiming::forSampleRate(kSampleRate));
    settings.key = key;
    settings.scale = scale;
    // Speed 0 is the robot setting: the robot test shows each call lands exactly on the target
    // note.
    settings.speedMs = 0.0f;
    apply();
  }
  void apply() { targeting.applySettings(settings); }
};

// Voiced frame whose period matches the pitch at 44.1 kHz with A4 at 440 Hz; pitch 69 gives 440 Hz
// and a period of about 100.23 samples.
PitchFrame frameWithPitch(float pitch) {
  PitchFrame f;
  f.voiced = true;
  f.pitch = pitch;
  f.period = static_cast<float>(kSampleRate / (440.0 * std::exp2((static_cast<double>(pitch) - 69.0) / 12.0)));
  return f;
}

// Same conversion in double precision, used for expected periods.
double periodOf(double midi) { return kSampleRate / (440.0 * std::exp2((midi - 69.0) / 12.0)); }

// Each row lists semitone offsets from the key. The test uses root 3: degree i gives 3 + offset,
// and i − 2g gives the same degree two octaves lower.
TEST(ScaleTable, RowsSpanOneOctavePerDegreeCount) {
  struct Case {
    int32_t scale;
    std::vector<int32_t> offsets;
  };
  const Case cases[] = {
      {0, {0, 2, 3, 5, 7, 8, 10}}, {1, {0, 2, 4, 5, 7, 9, 11}}, {2, {0, 2, 3, 5, 7, 8, 11}},
      {3, {0, 1, 3, 5, 7, 8, 10}}, {4, {0, 2, 3, 5, 7, 9, 10}}, {5, {0, 1, 4, 5, 7, 8, 10}},
      {6, {0, 3, 5, 7, 10}},       {7, {0, 2, 4, 7, 9}},        {8, {0, 3, 5, 6, 7, 10}},
      {9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    const ScaleRow& row = ScaleTable::row(c.scale);
    const auto g = static_cast<int32_t>(c.offsets.size());
    ASSERT_EQ(row.degrees, g);
    for (int32_t i = 0; i < g; ++i) {
      EXPECT_EQ(ScaleTable::degreePitch(row, 3, i), 3 + c.offsets[static_cast<size_t>(i)]);
      // Negative degree indices continue the scale downwards.
      EXPECT_EQ(ScaleTable::degreePitch(row, 3, i - 2 * g), 3 - 24 + c.offsets[static_cast<size_t>(i)]);
    }
    // Degree g, one past the last, is the root an octave up: 3 + 12 = 15.
    EXPECT_EQ(ScaleTable::degreePitch(row, 3, g), 15);
  }
  // Out-of-range scale values are clamped.
  EXPECT_EQ(&ScaleTable::row(-4), &ScaleTable::row(0));
  EXPECT_EQ(&ScaleTable::row(42), &ScaleTable::row(9));
}

TEST(NoteTargeting, SnapsShiftsAndRefers) {
  struct Case {
    const char* name;
    int32_t key, scale, shift, stepOffset;
    float a4Hz, detected, expected;
  };
  // In C major, B (71) is degree 6, so +2 steps reach degree 8, which is D an octave up at 74. A
  // chromatic shift is in semitones: in key 5, 61.2 snaps to 61 and +3 gives 64. With a 432 Hz
  // reference the grid moves by 12·log2(432/440) ≈ −0.318, so A sits at 68.682 and a detected 69
  // lands there.
  const Case cases[] = {
      {"E plus 40 cents", 0, kMajor, 0, 0, 440.0f, 64.4f, 64.0f},
      {"halfway takes the lower note", 0, kMajor, 0, 0, 440.0f, 64.5f, 64.0f},
      {"shift +2 from B crosses the octave", 0, kMajor, 2, 0, 440.0f, 71.0f, 74.0f},
      {"shift +2 from E gives G", 0, kMajor, 2, 0, 440.0f, 64.0f, 67.0f},
      {"shift -7 is one octave down in a 7-note scale", 0, kMajor, -7, 0, 440.0f, 62.0f, 50.0f},
      {"voice step offset adds to shift", 0, kMajor, 1, 2, 440.0f, 60.0f, 65.0f},
      {"chromatic step is one semitone", 5, kChromatic, 3, 0, 440.0f, 61.2f, 64.0f},
      {"negative degrees below the key", 5, kChromatic, 0, 0, 440.0f, 3.2f, 3.0f},
      {"key offsets the grid", 2, kMajor, 0, 0, 440.0f, 65.4f, 66.0f /* F# in D major */},
      {"A4 432 Hz", 0, kMajor, 0, 0, 432.0f, 69.0f, 68.682342f},
      {"A4 466 Hz", 0, kChromatic, 0, 0, 466.0f, 70.0f, 69.0f + 12.0f * std::log2(466.0f / 440.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Targeting t(c.key, c.scale);
    t.settings.shiftSteps = c.shift;
    t.settings.a4Hz = c.a4Hz;
    t.apply();
    // The voice's step offset is added to the shift: 1 + 2 = 3 steps up from C (60) gives F (65).
    t.voice.stepOffset = c.stepOffset;
    EXPECT_NEAR(t.targeting.noteFor(t.voice, c.detected), c.expected, 1e-4f);
  }
}

TEST(NoteTargeting, HysteresisHoldsTheNoteWithinLimits) {
  struct Step {
    float detected, expected;
  };
  struct Case {
    const char* name;
    int32_t scale;
    std::vector<Step> steps;
  };
  // Margin 0.2 st. 64.55 is 0.1 nearer F and keeps E; 64.65 is 0.3 nearer and takes F.
  const Case cases[] = {
      {"E held against F until 0.2 st nearer", kMajor, {{64.4f, 64}, {64.55f, 64}, {64.65f, 65}}},
      {"moving back needs the same margin", kMajor, {{65.0f, 65}, {64.45f, 65}, {64.35f, 64}}},
      // C held at 1.55 st, E-flat at 1.45: within the margin but a whole
      // semitone away, so the held note is dropped.
      {"never held a semitone or more away", kMinorPentatonic, {{60.0f, 60}, {61.55f, 63}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh fixture per case, so the first step has no held note and takes the nearest one.
    Targeting t(0, c.scale);
    for (const Step& s : c.steps) EXPECT_FLOAT_EQ(t.targeting.noteFor(t.voice, s.detected), s.expected) << s.detected;
  }
}

TEST(NoteTargeting, RobotSpeedLandsExactlyOnTheNote) {
  Targeting t(0, kMajor);
  // All three pitches lie nearer E than any other C-major note.
  for (float detected : {64.3f, 63.8f, 64.2f}) {
    const PitchFrame f = frameWithPitch(detected);
    const float period = t.targeting.targetPeriod(t.voice, &f, f.period);
    EXPECT_EQ(t.voice.currentPitch, 64.0f);
    EXPECT_EQ(t.voice.displayPitch, 64.0f);
    EXPECT_NEAR(period, periodOf(64.0), 1e-3);
  }
}

TEST(NoteTargeting, GlideMovesOnePoleStepPerPeriod) {
  Targeting t(0, kChromatic);
  t.settings.speedMs = 100.0f;
  t.apply();
  const PitchFrame start = frameWithPitch(60.0f);
  t.targeting.targetPeriod(t.voice, &start, start.period);
  EXPECT_FLOAT_EQ(t.voice.currentPitch, 60.0f);  // first voiced grain snaps at once

  const PitchFrame target = frameWithPitch(62.0f);
  // 220.5 samples. The third argument of targetPeriod is the grain length, so with a 100 ms speed
  // each call moves 1 − e^(−5/100) of the remaining distance.
  const float fiveMs = static_cast<float>(0.005 * kSampleRate);
  float expected = 60.0f;
  for (int grain = 0; grain < 3; ++grain) {
    const float period = t.targeting.targetPeriod(t.voice, &target, fiveMs);
    expected += (1.0f - std::exp(-0.05f)) * (62.0f - expected);  // 4.9 % of the remaining distance
    EXPECT_NEAR(t.voice.currentPitch, expected, 1e-4f);
    EXPECT_NEAR(period, periodOf(expected), 1e-2);
  }
  // After three grains the total is 2·(1 − e^(−0.15)) ≈ 0.279 st above 60.
  EXPECT_NEAR(t.voice.currentPitch, 60.0f + 2.0f * (1.0f - std::exp(-0.15f)), 1e-4f);
}

TEST(NoteTargeting, LargeJumpsAreTakenAtOnce) {
  Targeting t(0, kChromatic);
  t.settings.speedMs = 200.0f;
  t.apply();
  const PitchFrame low = frameWithPitch(40.0f);
  t.targeting.targetPeriod(t.voice, &low, low.period);
  t.settings.shiftSteps = 14;  // +14 semitones on top of a 12 semitone rise: 26 > 24
  t.apply();
  const PitchFrame high = frameWithPitch(52.0f);
  t.targeting.targetPeriod(t.voice, &high, high.period);
  EXPECT_FLOAT_EQ(t.voice.currentPitch, 66.0f);
  // Exactly 24 semitones still glides.
  t.settings.shiftSteps = 0;
  t.apply();
  const PitchFrame back = frameWithPitch(42.0f);
  t.targeting.targetPeriod(t.voice, &back, back.period);
  // At 200 ms speed one grain moves only part of the 24 semitones, so the pitch lies strictly
  // between.
  EXPECT_GT(t.voice.currentPitch, 42.0f);
  EXPECT_LT(t.voice.currentPitch, 66.0f);
}

TEST(NoteTargeting, UnvoicedMarksResetTheVoiceAndKeepThePeriod) {
  Targeting t(0, kMajor);
  t.settings.speedMs = 100.0f;
  t.apply();
  const PitchFrame voiced = frameWithPitch(64.0f);
  t.targeting.targetPeriod(t.voice, &voiced, voiced.period);
  ASSERT_NE(t.voice.note, SynthVoice::kNoNote);

  PitchFrame unvoiced;
  // An unvoiced frame hands back the period passed in, unchanged.
  EXPECT_EQ(t.targeting.targetPeriod(t.voice, &unvoiced, 315.0f), 315.0f);
  EXPECT_EQ(t.voice.currentPitch, -1.0f);
  EXPECT_EQ(t.voice.displayPitch, -1.0f);
  EXPECT_EQ(t.voice.note, SynthVoice::kNoNote);
  // The voice is voiced again first, so the null-frame case also starts from a held note.
  t.targeting.targetPeriod(t.voice, &voiced, voiced.period);
  EXPECT_EQ(t.targeting.targetPeriod(t.voice, nullptr, 123.0f), 123.0f);
  EXPECT_EQ(t.voice.note, SynthVoice::kNoNote);

  // The next phrase snaps straight to its note despite the glide setting.
  const PitchFrame next = frameWithPitch(67.0f);
  t.targeting.targetPeriod(t.voice, &next, next.period);
  EXPECT_FLOAT_EQ(t.voice.currentPitch, 67.0f);
}

TEST(NoteTargeting, PeriodIsClampedToTheSynthesisRange) {
  Targeting t(0, kChromatic);
  const EngineTiming timing = EngineTiming::forSampleRate(kSampleRate);
  struct Case {
    int32_t shift;
    float detected;
    float expected;
  };
  // 125 + 14 = MIDI 139, a period of under two samples, clamped to half a millisecond (22
  // samples). 20 − 7 = MIDI 13, about 17 Hz and 2549 samples, clamped to 1.5 × 679 = 1018.5.
  const Case cases[] = {
      {14, 125.0f, 0.5f * static_cast<float>(timing.oneMsSamples)},
      {-7, 20.0f, 1.5f * static_cast<float>(timing.longestPeriodSamples)},
  };
  for (const Case& c : cases) {
    t.settings.shiftSteps = c.shift;
    t.apply();
    const PitchFrame f = frameWithPitch(c.detected);
    EXPECT_FLOAT_EQ(t.targeting.targetPeriod(t.voice, &f, f.period), c.expected);
  }
}

}  // namespace
