// The pitch detector on a sung voice rather than clean tones, and its reset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine_test_signals.h"
#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/pitch_detector.h"
#include "plugin/dsp/sample_ring.h"
#include "voicegen/voice_phrase.h"

using namespace sv;

namespace {

struct Agreement {
  int fullyVoiced = 0;  // frames whose whole window lies inside sung notes
  int voiced = 0;       // of those, frames the detector called voiced
  int within = 0;       // of those, frames within the tolerance of the sung pitch
  int octaveOff = 0;    // of those, frames about an octave off
};

// Feeds the phrase (with breath noise added) to a detector the way the engine
// does and compares every frame whose analysis window lies wholly in voiced
// singing with the sung pitch averaged over that window.
Agreement agreement(double sampleRate, uint32_t seed, float breathLevel, double toleranceCents) {
  VoicePhraseOptions options;
  options.sampleRate = sampleRate;
  options.seed = seed;
  options.lengthSeconds = 6.0;
  options.vibratoCents = 60.0f;
  options.offPitchCents = 40.0f;
  options.level = 0.3f;
  const VoicePhrase phrase = renderVoicePhrase(options);
  const std::vector<float> breath = enginetest::noise(phrase.samples.size(), breathLevel, seed * 7u + 1u);

  const EngineTiming timing = EngineTiming::forSampleRate(sampleRate);
  PitchDetector detector;
  detector.configure(sampleRate);
  SampleRing ring;
  ring.configure(timing.ringSize);
  const int64_t halfWindow = static_cast<int64_t>(timing.windowAnalysis) * timing.decimation / 2;

  Agreement a;
  int64_t w = 0;
  for (size_t i = 0; i < phrase.samples.size(); ++i) {
    ring.at(w) = phrase.samples[i] + breath[i];
    ++w;
    const int64_t before = detector.framesProduced();
    detector.pushSample(ring, w);
    if (detector.framesProduced() == before) continue;
    const PitchFrame frame = *detector.newestFrame();
    const int64_t from = frame.position - halfWindow;
    const int64_t to = frame.position + halfWindow;
    if (from < 0 || to > static_cast<int64_t>(phrase.f0Hz.size())) continue;
    double sumMidi = 0.0;
    bool allVoiced = true;
    for (int64_t j = from; j < to && allVoiced; ++j) {
      const double f0 = phrase.f0Hz[static_cast<size_t>(j)];
      allVoiced = f0 > 0.0;
      if (allVoiced) sumMidi += 69.0 + 12.0 * std::log2(f0 / 440.0);
    }
    if (!allVoiced) continue;
    ++a.fullyVoiced;
    if (!frame.voiced) continue;
    ++a.voiced;
    const double errorCents = 100.0 * (static_cast<double>(frame.pitch) - sumMidi / static_cast<double>(to - from));
    if (std::fabs(errorCents) <= toleranceCents) ++a.within;
    if (std::fabs(std::fabs(errorCents) - 1200.0) < 100.0) ++a.octaveOff;
  }
  return a;
}

TEST(PitchDetectorOnVoice, FollowsABreathyVibratoPhrase) {
  struct Case {
    double sampleRate;
    uint32_t seed;
    float breath;  // white-noise amplitude added to a voice peaking at 0.3
  };
  const Case cases[] = {{44100.0, 3u, 0.04f}, {48000.0, 11u, 0.04f}, {96000.0, 5u, 0.04f}};
  constexpr double kToleranceCents = 30.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, seed " << c.seed);
    const Agreement a = agreement(c.sampleRate, c.seed, c.breath, kToleranceCents);
    std::printf("[ measured ] %6.0f Hz seed %2u: %d frames in sung notes, %d voiced, %d within %.0f cents, %d octave off\n",
                c.sampleRate, c.seed, a.fullyVoiced, a.voiced, a.within, kToleranceCents, a.octaveOff);
    ASSERT_GT(a.fullyVoiced, 200);
    // Measured: at least 99 % voiced, 91-94 % within 30 cents (the rest at
    // note transitions and under the breath), up to 2 % an octave off.
    EXPECT_GE(a.voiced, a.fullyVoiced * 97 / 100);
    EXPECT_GE(a.within, a.fullyVoiced * 88 / 100);
    EXPECT_LE(a.octaveOff, a.fullyVoiced * 3 / 100);
  }
}

PitchFrame voicedFrame(int64_t position, float pitch) {
  PitchFrame f;
  f.position = position;
  f.voiced = true;
  f.pitch = pitch;
  f.period = static_cast<float>(44100.0 / enginetest::midiToHz(static_cast<double>(pitch)));
  return f;
}

// After an octave jump has been suppressed twice, reset() and the same frames
// again must give what a fresh detector gives: three suppressed jumps, then
// the fourth accepted.
TEST(PitchDetectorOnVoice, ResetForgetsSuppressedOctaveJumps) {
  const float raw[] = {57.0f, 69.0f, 69.0f, 69.0f, 69.0f, 69.0f};
  auto run = [&](PitchDetector& d) {
    std::vector<float> pitches;
    for (size_t k = 0; k < std::size(raw); ++k) {
      d.acceptFrame(voicedFrame(256 * static_cast<int64_t>(k), raw[k]));
      pitches.push_back(d.newestFrame()->pitch);
    }
    return pitches;
  };
  PitchDetector fresh;
  fresh.configure(44100.0);
  const std::vector<float> expected = run(fresh);
  ASSERT_EQ(expected, (std::vector<float>{57.0f, 57.0f, 57.0f, 57.0f, 69.0f, 69.0f}));

  PitchDetector used;
  used.configure(44100.0);
  used.acceptFrame(voicedFrame(0, 57.0f));
  used.acceptFrame(voicedFrame(256, 69.0f));
  used.acceptFrame(voicedFrame(512, 69.0f));  // two jumps suppressed so far
  used.reset();
  EXPECT_EQ(run(used), expected);
}

}  // namespace
