// The corrected pitch of steady tones, measured with an estimator that shares
// nothing with the engine: a held note sung off pitch must come out on the
// grid note itself, not a little flat or sharp of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "plugin/dsp/voice_engine.h"
#include "engine_test_signals.h"
#include "pitch_estimator.h"

using namespace sv;

namespace {

constexpr int32_t kChromatic = 9;

struct SteadyCase {
  double sampleRate;
  double a4Hz;
  int32_t midiNote;   // the grid note the tone is sung near
  double offsetCents; // how far off it is sung
};

// Corrected pitch, in cents from the target grid note, of a held harmonic tone
// at Speed 0 (the target reached at once, no glide left to measure).
double correctedCents(const SteadyCase& c) {
  VoiceSettings s;
  s.key = 0;
  s.scale = kChromatic;
  s.speedMs = 0.0f;
  s.a4Hz = static_cast<float>(c.a4Hz);
  s.mix = 1.0f;
  s.harmony = 0.0f;
  s.character = 0;
  VoiceEngine engine;
  engine.configure(c.sampleRate);
  engine.applySettings(s);

  const double targetHz = c.a4Hz * std::pow(2.0, (c.midiNote - 69) / 12.0);
  const double inputHz = targetHz * std::pow(2.0, c.offsetCents / 1200.0);
  const std::vector<float> input = enginetest::harmonicTone(inputHz, 3.0, c.sampleRate);
  std::vector<float> left(input.size()), right(input.size());
  for (size_t pos = 0; pos < input.size(); pos += 512) {
    const auto n = static_cast<int32_t>(std::min<size_t>(512, input.size() - pos));
    engine.process(input.data() + pos, left.data() + pos, right.data() + pos, n);
  }
  // Skip the latency and the first second; measure the next 1.5 s.
  const auto start = static_cast<size_t>(engine.latencySamples()) + static_cast<size_t>(c.sampleRate);
  const auto length = static_cast<size_t>(1.5 * c.sampleRate);
  return pitchest::centsBetween(pitchest::steadyHz(left, start, length, c.sampleRate), targetHz);
}

TEST(PitchEstimator, MeasuresAKnownToneToAHundredthOfACent) {
  for (const double sr : {44100.0, 96000.0}) {
    for (const double hz : {110.3, 219.87, 452.1}) {
      const std::vector<float> tone = enginetest::harmonicTone(hz, 2.0, sr);
      const double measured = pitchest::steadyHz(tone, 1000, static_cast<size_t>(1.5 * sr), sr);
      EXPECT_NEAR(pitchest::centsBetween(measured, hz), 0.0, 0.01) << hz << " Hz at " << sr;
    }
  }
}

TEST(CorrectedPitch, SteadyTonesLandOnTheGridNote) {
  // Measured: within ±0.26 cent in every case below (worst 48 kHz, A3 sung 40
  // cents flat: -0.25); before marks followed the fractional period, up to 5.4.
  constexpr double kLimitCents = 0.5;
  const double rates[] = {44100.0, 48000.0, 96000.0};
  const double references[] = {440.0, 432.0};
  const int32_t notes[] = {45, 57, 64, 69};
  const double offsets[] = {-40.0, 40.0};
  for (const double sr : rates) {
    for (const double a4 : references) {
      for (const int32_t note : notes) {
        for (const double offset : offsets) {
          const SteadyCase c{sr, a4, note, offset};
          const double cents = correctedCents(c);
          std::printf("[ measured ] %6.0f Hz  A4=%3.0f  note %2d  %+3.0f c  ->  %+.3f cents\n", sr, a4, note, offset,
                      cents);
          EXPECT_NEAR(cents, 0.0, kLimitCents) << "rate " << sr << " A4 " << a4 << " note " << note << " offset "
                                               << offset;
        }
      }
    }
  }
}

}  // namespace
