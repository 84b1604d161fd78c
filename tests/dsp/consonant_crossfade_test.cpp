// The formant shift of unvoiced sound must not click: each read head jumps a
// whole window when it wraps, and the crossfade must hide that jump (the head
// that wraps has no weight at that moment). Checked on breath-like noise
// whose own sample steps are small, so a jump stands out, and on its level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine_test_signals.h"
#include "plugin/dsp/consonant_shifter.h"

using namespace sv;

namespace {

constexpr double kRate = 44100.0;
constexpr size_t kRingSize = 131072;
constexpr size_t kSamples = 120000;
constexpr int64_t kSettledAfter = 9000;  // samples; the fade-in (20 ms time constant) is complete

// Noise through two one-pole low-passes near 1.5 kHz: a soft "h", whose
// largest sample step is a small share of its amplitude.
std::vector<float> breath() {
  std::vector<float> x = enginetest::noise(kSamples, 0.5f);
  const double k = std::exp(-2.0 * enginetest::kPi * 1500.0 / kRate);
  double a = 0.0, b = 0.0;
  for (float& s : x) {
    a = (a - static_cast<double>(s)) * k + static_cast<double>(s);
    b = (b - a) * k + a;
    s = static_cast<float>(b);
  }
  return x;
}

double maxStep(const std::vector<float>& x, size_t from) {
  double step = 0.0;
  for (size_t i = from + 1; i < x.size(); ++i)
    step = std::max(step, std::fabs(static_cast<double>(x[i]) - static_cast<double>(x[i - 1])));
  return step;
}

double rmsDb(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * static_cast<double>(x[i]);
  return 10.0 * std::log10(sum / static_cast<double>(to - from));
}

TEST(ConsonantCrossfade, ShiftedBreathStaysClickFreeAndKeepsItsLevel) {
  // Limits with the largest measured value over the table noted beside each.
  // Largest step of the output over the input's (raised by the ratio for an
  // upward shift): measured 0.92; with the two heads' weights swapped 3.0 to 5.8.
  constexpr double kMaxStepRatio = 1.5;
  // Level against the unshifted input: measured -1.24 to -1.33 dB. Two heads
  // of unrelated noise crossfaded by amplitude (sin² + cos² = 1) keep on
  // average 3/4 of the power, -1.25 dB.
  constexpr double kMaxLevelDb = 1.5;
  const std::vector<float> input = breath();
  SampleRing ring;
  ring.configure(kRingSize);
  for (size_t i = 0; i < input.size(); ++i) ring.at(static_cast<int64_t>(i)) = input[i];
  const int64_t last = static_cast<int64_t>(kSamples) - 1024;  // the normal mode reads half a window ahead
  const auto from = static_cast<size_t>(kSettledAfter);
  const double inputStep = maxStep(std::vector<float>(input.begin(), input.begin() + last), from);
  const double inputDb = rmsDb(input, from, static_cast<size_t>(last));
  for (bool lowLatency : {false, true}) {
    for (float semitones : {-12.0f, -5.0f, -1.0f, 3.0f, 7.0f, 12.0f}) {
      SCOPED_TRACE(testing::Message() << (lowLatency ? "low latency, " : "normal, ") << semitones << " semitones");
      ConsonantShifter shifter;
      shifter.setFormantSemitones(semitones);
      shifter.setLowLatency(lowLatency);
      shifter.configure(EngineTiming::forSampleRate(kRate));
      std::vector<float> out;
      for (int64_t p = 0; p < last; ++p) out.push_back(shifter.process(ring, p, ring.at(p)));
      // An upward shift raises the noise's frequencies and so its steps by the ratio.
      const double expectedStep = inputStep * std::max(1.0, std::exp2(static_cast<double>(semitones) / 12.0));
      EXPECT_LT(maxStep(out, from) / expectedStep, kMaxStepRatio);
      EXPECT_NEAR(rmsDb(out, from, out.size()), inputDb, kMaxLevelDb);
    }
  }
}

}  // namespace
