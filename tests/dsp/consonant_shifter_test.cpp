#include "plugin/dsp/consonant_shifter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_test_signals.h"

using namespace sv;

namespace {

using enginetest::measurePeriod;
using enginetest::noise;

constexpr double kRate = 44100.0;
constexpr size_t kRingSize = 65536;
constexpr double kToneHz = 600.0;
constexpr int64_t kSettledAfter = 9000;  // samples; the fade-in (20 ms time constant) is complete

SampleRing ringOf(const std::vector<float>& samples) {
  SampleRing ring;
  ring.configure(kRingSize);
  for (size_t i = 0; i < samples.size(); ++i) ring.at(static_cast<int64_t>(i)) = samples[i];
  return ring;
}

ConsonantShifter shifterFor(float semitones, bool lowLatency) {
  ConsonantShifter shifter;
  shifter.setFormantSemitones(semitones);
  shifter.setLowLatency(lowLatency);
  shifter.configure(EngineTiming::forSampleRate(kRate));
  return shifter;
}

// Output for read positions first..first+count-1 with the dry sample taken
// from the ring, as the engine does.
std::vector<float> run(ConsonantShifter& shifter, const SampleRing& ring, int64_t first, int64_t count) {
  std::vector<float> out;
  for (int64_t p = first; p < first + count; ++p) out.push_back(shifter.process(ring, p, p >= 0 ? ring.at(p) : 0.0f));
  return out;
}

std::vector<float> tone(size_t samples) {
  std::vector<float> out(samples);
  for (size_t i = 0; i < samples; ++i)
    out[i] = 0.5f * static_cast<float>(std::sin(2.0 * enginetest::kPi * kToneHz * static_cast<double>(i) / kRate));
  return out;
}

TEST(ConsonantShifter, WithoutAShiftTheOutputIsTheDrySampleBitForBit) {
  const SampleRing ring = ringOf(noise(20000, 0.3f));
  for (float semitones : {0.0f, 0.05f, -0.05f}) {
    SCOPED_TRACE(semitones);
    ConsonantShifter shifter = shifterFor(semitones, false);
    for (int64_t p = -300; p < 15000; ++p) {
      const float dry = p >= 0 ? ring.at(p) : 0.25f;
      ASSERT_EQ(shifter.process(ring, p, dry), dry) << "at " << p;
    }
    EXPECT_EQ(shifter.activity(), 0.0f);
  }
}

// The heads resample the input at the formant ratio: a tone comes out at its
// frequency times 2^(semitones/12), in both modes.
TEST(ConsonantShifter, ShiftsATonesFrequencyByTheFormantRatio) {
  const SampleRing ring = ringOf(tone(30000));
  for (bool lowLatency : {false, true}) {
    for (float semitones : {4.0f, -7.0f, 12.0f, -12.0f}) {
      SCOPED_TRACE(std::string(lowLatency ? "low latency, " : "normal, ") + std::to_string(semitones));
      ConsonantShifter shifter = shifterFor(semitones, lowLatency);
      const std::vector<float> out = run(shifter, ring, 0, 20000);
      const double expectedPeriod = kRate / (kToneHz * std::exp2(static_cast<double>(semitones) / 12.0));
      // Over several sweeps of the heads. The crossfade of two heads of
      // unrelated phase bends the measured period a little (at most 2.5 %,
      // at -12 semitones); a shift the wrong way would be off by 26 % or more.
      const double period = measurePeriod(out, kSettledAfter, 9000, 20, 160);
      EXPECT_NEAR(period, expectedPeriod, 0.03 * expectedPeriod) << period;
    }
  }
}

// In normal mode the heads look at most half a window (plus the
// interpolation neighbour) ahead of the read position; in low-latency mode
// never ahead. Samples beyond that are poisoned and must not be heard.
TEST(ConsonantShifter, ReadsNoFurtherAheadThanItsMode) {
  const EngineTiming timing = EngineTiming::forSampleRate(kRate);
  const int64_t halfWindow = timing.shifterWindowSamples / 2;
  for (bool lowLatency : {false, true}) {
    SCOPED_TRACE(lowLatency ? "low latency" : "normal");
    const int64_t lookAhead = lowLatency ? 0 : halfWindow + 1;
    const std::vector<float> input = noise(kRingSize, 0.5f);
    SampleRing ring = ringOf(input);
    ConsonantShifter shifter = shifterFor(-9.0f, lowLatency);
    float largest = 0.0f;
    for (int64_t p = 0; p < 12000; ++p) {
      const int64_t poisonBegin = p + lookAhead + 1;
      const int64_t poisonEnd = poisonBegin + timing.shifterWindowSamples;
      for (int64_t q = poisonBegin; q < poisonEnd; ++q) ring.at(q) = 1.0e6f;
      largest = std::max(largest, std::fabs(shifter.process(ring, p, ring.at(p))));
      for (int64_t q = poisonBegin; q < poisonEnd; ++q) ring.at(q) = input[static_cast<size_t>(q)];
    }
    EXPECT_LE(largest, 0.5f);
  }
}

TEST(ConsonantShifter, ResetEqualsAFreshShifter) {
  const SampleRing ring = ringOf(noise(40000, 0.3f, 5u));
  for (bool lowLatency : {false, true}) {
    SCOPED_TRACE(lowLatency ? "low latency" : "normal");
    ConsonantShifter used = shifterFor(5.0f, lowLatency);
    run(used, ring, -200, 7777);
    used.reset();
    ConsonantShifter fresh = shifterFor(5.0f, lowLatency);
    EXPECT_EQ(run(used, ring, 9000, 12000), run(fresh, ring, 9000, 12000));
  }
}

}  // namespace
