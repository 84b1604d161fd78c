// The synthetic singer: reproducible, bounded, sung where and at the pitch its
// notes say, at every supported sample rate.
#include "voicegen/voice_phrase.h"
#include "tests/support/case_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

constexpr double kCentsPerOctave = 1200.0;

double centsBetween(double hz, double referenceHz) {
  return kCentsPerOctave * std::log2(hz / referenceHz);
}

double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

// Fundamental of x[0..n) by the cumulative mean normalised difference, with
// lags from half to twice the expected period, so an octave error in the
// signal shows up as a wrong answer rather than being excluded.
double estimateFundamentalHz(const float* x, size_t n, double sampleRateHz, double expectedHz) {
  const size_t minLag = std::max<size_t>(2, static_cast<size_t>(0.5 * sampleRateHz / expectedHz));
  const size_t maxLag = static_cast<size_t>(2.0 * sampleRateHz / expectedHz) + 2;
  if (n <= 2 * maxLag) return 0.0;
  const size_t width = n - maxLag;
  std::vector<double> cmnd(maxLag + 1, 1.0);
  double running = 0.0;
  for (size_t lag = 1; lag <= maxLag; ++lag) {
    double d = 0.0;
    for (size_t j = 0; j < width; ++j) {
      const double diff = static_cast<double>(x[j]) - static_cast<double>(x[j + lag]);
      d += diff * diff;
    }
    running += d;
    cmnd[lag] = running > 0.0 ? d * static_cast<double>(lag) / running : 1.0;
  }
  size_t best = 0;
  for (size_t lag = minLag; lag < maxLag; ++lag) {
    if (cmnd[lag] < 0.2) {
      while (lag + 1 < maxLag && cmnd[lag + 1] < cmnd[lag]) ++lag;
      best = lag;
      break;
    }
  }
  if (best == 0) return 0.0;
  const double a = cmnd[best - 1], b = cmnd[best], c = cmnd[best + 1];
  const double denominator = a - 2.0 * b + c;
  const double refined = std::fabs(denominator) > 1e-12 ? best + 0.5 * (a - c) / denominator
                                                        : static_cast<double>(best);
  return sampleRateHz / refined;
}

VoicePhraseOptions optionsAt(double sampleRateHz, double lengthSeconds) {
  VoicePhraseOptions options;
  options.sampleRate = sampleRateHz;
  options.lengthSeconds = lengthSeconds;
  return options;
}

TEST(VoicePhrase, SameSeedGivesTheSameSamplesAndAnotherSeedDoesNot) {
  VoicePhraseOptions options = optionsAt(16000.0, 3.0);
  options.seed = 5;
  const std::vector<float> first = synthesiseVoicePhrase(options);
  const std::vector<float> again = synthesiseVoicePhrase(options);
  options.seed = 6;
  const std::vector<float> other = synthesiseVoicePhrase(options);
  ASSERT_EQ(first.size(), 48000u);
  EXPECT_EQ(first, again);
  ASSERT_EQ(other.size(), first.size());
  EXPECT_NE(first, other);
}

class VoicePhraseAtRate : public ::testing::TestWithParam<double> {};

TEST_P(VoicePhraseAtRate, IsFiniteReachesItsLevelAndStartsAndEndsSilent) {
  VoicePhraseOptions options = optionsAt(GetParam(), 3.0);
  options.level = 0.5f;
  const std::vector<float> samples = synthesiseVoicePhrase(options);
  ASSERT_EQ(samples.size(), static_cast<size_t>(std::llround(3.0 * GetParam())));
  float peak = 0.0f;
  for (float s : samples) {
    ASSERT_TRUE(std::isfinite(s));
    peak = std::max(peak, std::fabs(s));
  }
  EXPECT_NEAR(peak, 0.5f, 1e-4f);
  EXPECT_EQ(samples.front(), 0.0f);
  EXPECT_LT(std::fabs(samples.back()), 1e-4f);
}

// Each sung note, measured in the steady stretch after its glide or scoop and
// before it ends, sits at its scale note plus its detune and agrees with the
// reported fundamental track. The detune (24 to 60 cents here) is larger than
// the tolerance, which allows for the slow drift of up to 9 cents plus the
// estimator; measured worst cases: 10 cents against the note, 5 against the
// track (at 8 kHz, where a period spans only about 20 samples).
TEST_P(VoicePhraseAtRate, SteadyNotesHaveTheirIntendedFundamental) {
  const double sr = GetParam();
  VoicePhraseOptions options = optionsAt(sr, 4.0);
  options.vibratoCents = 0.0f;
  options.offPitchCents = 60.0f;
  const VoicePhrase phrase = renderVoicePhrase(options);
  ASSERT_GE(phrase.notes.size(), 4u);

  constexpr double kSettleSeconds = 0.12;
  constexpr double kWindowSeconds = 0.04;
  int measured = 0;
  for (const VoiceNote& note : phrase.notes) {
    const double steadyStart = note.startSeconds + kSettleSeconds;
    if (note.endSeconds - steadyStart < kWindowSeconds + 0.02) continue;
    const size_t first = static_cast<size_t>(steadyStart * sr);
    const size_t count = static_cast<size_t>(kWindowSeconds * sr);
    const double intendedHz = midiToHz(note.midiNote + static_cast<double>(note.detuneCents) / 100.0);
    const double hz = estimateFundamentalHz(&phrase.samples[first], count, sr, intendedHz);
    ASSERT_GT(hz, 0.0) << "no pitch found in the note at " << note.startSeconds << " s";
    EXPECT_NEAR(centsBetween(hz, intendedHz), 0.0, 13.0) << "note at " << note.startSeconds << " s";

    double trackSum = 0.0;
    for (size_t i = first; i < first + count; ++i) trackSum += static_cast<double>(phrase.f0Hz[i]);
    EXPECT_NEAR(centsBetween(hz, trackSum / static_cast<double>(count)), 0.0, 8.0)
        << "note at " << note.startSeconds << " s";
    ++measured;
  }
  EXPECT_GE(measured, 3);
}

INSTANTIATE_TEST_SUITE_P(Rates, VoicePhraseAtRate, ::testing::Values(8000.0, 44100.0, 192000.0),
                         [](const ::testing::TestParamInfo<double>& one) { return sv_test::numberName(one.param) + "_Hz"; });

TEST(VoicePhrase, NotesAreScaleNotesOfTheKeySungOffPitchByTheRequestedAmount) {
  for (int32_t key = 0; key < 12; ++key) {
    VoicePhraseOptions options = optionsAt(8000.0, 8.0);
    options.key = key;
    options.offPitchCents = 35.0f;
    const VoicePhrase phrase = renderVoicePhrase(options);
    ASSERT_GE(phrase.notes.size(), 8u);
    bool sharp = false, flat = false;
    for (const VoiceNote& note : phrase.notes) {
      constexpr int kMajor[] = {0, 2, 4, 5, 7, 9, 11};
      const int step = ((note.midiNote - key) % 12 + 12) % 12;
      EXPECT_NE(std::find(std::begin(kMajor), std::end(kMajor), step), std::end(kMajor))
          << "key " << key << " note " << note.midiNote;
      EXPECT_GE(std::fabs(note.detuneCents), 0.4f * 35.0f);
      EXPECT_LE(std::fabs(note.detuneCents), 35.0f);
      sharp = sharp || note.detuneCents > 0.0f;
      flat = flat || note.detuneCents < 0.0f;
    }
    EXPECT_TRUE(sharp && flat) << "key " << key;
  }

  VoicePhraseOptions inTune = optionsAt(8000.0, 8.0);
  inTune.offPitchCents = 0.0f;
  for (const VoiceNote& note : renderVoicePhrase(inTune).notes) EXPECT_EQ(note.detuneCents, 0.0f);
}

// Peak-to-peak pitch swing over the held part of the longest note, measured in
// short windows: vibrato must be audible when asked for and absent otherwise.
// Measured: 12 cents without vibrato (jitter and drift), 61 cents at 30 cents.
TEST(VoicePhrase, VibratoDepthFollowsTheOption) {
  struct Case {
    float vibratoCents;
    double minSwingCents;
    double maxSwingCents;
  };
  const Case cases[] = {{0.0f, 0.0, 25.0}, {30.0f, 45.0, 75.0}};
  for (const Case& c : cases) {
    VoicePhraseOptions options = optionsAt(16000.0, 8.0);
    options.vibratoCents = c.vibratoCents;
    const VoicePhrase phrase = renderVoicePhrase(options);
    const VoiceNote longest = *std::max_element(
        phrase.notes.begin(), phrase.notes.end(), [](const VoiceNote& a, const VoiceNote& b) {
          return a.endSeconds - a.startSeconds < b.endSeconds - b.startSeconds;
        });
    ASSERT_GT(longest.endSeconds - longest.startSeconds, 0.7);
    const double sr = options.sampleRate;
    const double intendedHz = midiToHz(longest.midiNote + static_cast<double>(longest.detuneCents) / 100.0);
    constexpr double kWindowSeconds = 0.025;
    double lowest = 1e9, highest = -1e9;
    for (double t = longest.startSeconds + 0.5; t + kWindowSeconds < longest.endSeconds - 0.08;
         t += 0.01) {
      const double hz = estimateFundamentalHz(&phrase.samples[static_cast<size_t>(t * sr)],
                                              static_cast<size_t>(kWindowSeconds * sr), sr,
                                              intendedHz);
      ASSERT_GT(hz, 0.0);
      lowest = std::min(lowest, centsBetween(hz, intendedHz));
      highest = std::max(highest, centsBetween(hz, intendedHz));
    }
    EXPECT_GE(highest - lowest, c.minSwingCents) << "vibrato " << c.vibratoCents;
    EXPECT_LE(highest - lowest, c.maxSwingCents) << "vibrato " << c.vibratoCents;
  }
}

// A corrector must meet consonants and breaths, not only vowels: the phrase
// has unvoiced stretches that are audible, and most of it is sung.
TEST(VoicePhrase, MixesSungNotesWithAudibleUnvoicedSounds) {
  const VoicePhraseOptions options = optionsAt(16000.0, 8.0);
  const VoicePhrase phrase = renderVoicePhrase(options);
  const size_t n = phrase.samples.size();
  const size_t voiced = static_cast<size_t>(
      std::count_if(phrase.f0Hz.begin(), phrase.f0Hz.end(), [](float hz) { return hz > 0.0f; }));
  EXPECT_GT(voiced, n / 2);
  EXPECT_LT(voiced, n * 9 / 10);

  const size_t window = static_cast<size_t>(0.02 * options.sampleRate);
  int audibleUnvoicedWindows = 0;
  for (size_t start = 0; start + window <= n; start += window) {
    bool unvoiced = true;
    double energy = 0.0;
    for (size_t i = start; i < start + window; ++i) {
      unvoiced = unvoiced && phrase.f0Hz[i] == 0.0f;
      const double s = static_cast<double>(phrase.samples[i]);
      energy += s * s;
    }
    const double rms = std::sqrt(energy / static_cast<double>(window));
    if (unvoiced && rms > 0.01 * static_cast<double>(options.level)) ++audibleUnvoicedWindows;
  }
  EXPECT_GE(audibleUnvoicedWindows, 10);
}

TEST(VoicePhrase, RejectsUnsupportedRatesAndLengthsAndGivesNothingForNoLength) {
  for (double sr : {7999.0, 192001.0, 0.0, std::nan("")}) {
    EXPECT_THROW(synthesiseVoicePhrase(optionsAt(sr, 1.0)), std::invalid_argument) << sr;
  }
  for (double seconds : {std::nan(""), HUGE_VAL}) {
    EXPECT_THROW(synthesiseVoicePhrase(optionsAt(44100.0, seconds)), std::invalid_argument);
  }
  EXPECT_TRUE(synthesiseVoicePhrase(optionsAt(44100.0, 0.0)).empty());
  EXPECT_TRUE(synthesiseVoicePhrase(optionsAt(44100.0, -1.0)).empty());
}

TEST(VoicePhrase, ShortPhrasesStayValid) {
  // Too short for a note: silence plus at most a breath, still the right length.
  for (double seconds : {0.05, 0.4, 0.9}) {
    const VoicePhrase phrase = renderVoicePhrase(optionsAt(8000.0, seconds));
    EXPECT_EQ(phrase.samples.size(), static_cast<size_t>(std::llround(seconds * 8000.0)));
    for (float s : phrase.samples) ASSERT_LE(std::fabs(s), 0.3f + 1e-6f);
    for (const VoiceNote& note : phrase.notes) EXPECT_LE(note.endSeconds, seconds);
  }
}

}  // namespace
