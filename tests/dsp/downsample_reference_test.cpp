// The Downsample character against a reference built here from its
// description: a sample-and-hold that takes a new input value every
// 22·amount² + 1.37 samples (fractional, so the hold lengths alternate),
// followed by a resonant comb m[n] = (0.3·amount + 0.35)·m[n − D] + held[n]
// with D = max(8, int(0.0021·sr)), scaled by 0.7. The hold is written in
// closed form (which input sample is held at time n), not as the counter the
// effect runs, and the sound is also checked in the spectrum: the aliasing
// images a sample-and-hold at sr/T must produce.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine_test_signals.h"
#include "plugin/dsp/character_fx.h"

using namespace sv;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The held input for every output sample: the newest sample whose index is
// ceil(k·T) − 1 for some k ≥ 1 (0 before the first capture).
std::vector<double> referenceDownsample(const std::vector<float>& x, double amount, double sampleRate) {
  const double holdSamples = 22.0 * amount * amount + 1.37;
  const auto delay = std::max<size_t>(8, static_cast<size_t>(0.0021 * sampleRate));
  const double feedback = 0.3 * amount + 0.35;
  std::vector<double> m(x.size(), 0.0), y(x.size(), 0.0);
  for (size_t n = 0; n < x.size(); ++n) {
    // Where k·T is a whole number (every 100th capture at amount 1) the
    // effect's running counter, summed in binary fractions, lands just short
    // of the threshold and captures a sample later: count such a time as not
    // yet reached.
    constexpr double kTolerance = 1e-9;
    const auto k = static_cast<size_t>(std::floor((static_cast<double>(n) + 1.0) / holdSamples - kTolerance));
    const auto captured = static_cast<size_t>(std::ceil(static_cast<double>(k) * holdSamples + kTolerance));
    const double held = k == 0 ? 0.0 : static_cast<double>(x[captured - 1]);
    m[n] = held + (n >= delay ? feedback * m[n - delay] : 0.0);
    y[n] = 0.7 * m[n];
  }
  return y;
}

// Amplitude of frequency hz in x[from, from + length) (single DFT bin, Hann window).
double amplitudeAt(const std::vector<double>& x, size_t from, size_t length, double hz, double sampleRate) {
  double re = 0.0, im = 0.0, windowSum = 0.0;
  for (size_t i = 0; i < length; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(length));
    const double phase = 2.0 * kPi * hz * static_cast<double>(i) / sampleRate;
    re += w * x[from + i] * std::cos(phase);
    im += w * x[from + i] * std::sin(phase);
    windowSum += w;
  }
  return 2.0 * std::hypot(re, im) / windowSum;
}

struct RateAmount {
  double sampleRate;
  float amount;
};

TEST(DownsampleReference, EffectOutputFollowsTheHoldAndCombReference) {
  // Limit: largest difference 1e-5 on a 0.5 sine (measured 4e-8; the effect
  // works in single precision).
  const RateAmount cases[] = {{44100.0, 1.0f}, {44100.0, 0.5f}, {48000.0, 0.8f}, {96000.0, 0.3f}};
  for (const RateAmount& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, amount " << c.amount);
    const std::vector<float> x = enginetest::sine(311.0, 0.5, c.sampleRate, 0.5f);
    CharacterFx fx;
    fx.configure(c.sampleRate);
    const std::vector<double> expected = referenceDownsample(x, static_cast<double>(c.amount), c.sampleRate);
    double worst = 0.0;
    for (size_t n = 0; n < x.size(); ++n) {
      fx.process(x[n], CharacterFx::kDownsample, c.amount);
      worst = std::max(worst, std::fabs(static_cast<double>(fx.lastEffectSample()) - expected[n]));
    }
    EXPECT_LT(worst, 1e-5);
  }
}

TEST(DownsampleReference, FullAmountFoldsASineAroundTheHoldRate) {
  // At amount 1 the hold rate is sr/23.37 (1887 Hz at 44.1 kHz): a 300 Hz sine
  // comes out with images at 1887 ± 300 Hz, while a frequency that is neither
  // the tone nor an image stays near silent. Limits with the measured values.
  constexpr double kSampleRate = 44100.0;
  constexpr double kToneHz = 300.0;
  const double holdRateHz = kSampleRate / 23.37;
  const std::vector<float> x = enginetest::sine(kToneHz, 1.0, kSampleRate, 0.3f);
  CharacterFx fx;
  fx.configure(kSampleRate);
  std::vector<double> y(x.size());
  for (size_t n = 0; n < x.size(); ++n) y[n] = static_cast<double>(fx.process(x[n], CharacterFx::kDownsample, 1.0f));
  const size_t from = x.size() / 2, length = x.size() / 2;
  const double tone = amplitudeAt(y, from, length, kToneHz, kSampleRate);
  const auto relativeDb = [&](double hz) { return 20.0 * std::log10(amplitudeAt(y, from, length, hz, kSampleRate) / tone); };
  EXPECT_GT(relativeDb(holdRateHz - kToneHz), -25.0);  // measured -15.9 dB
  EXPECT_GT(relativeDb(holdRateHz + kToneHz), -30.0);  // measured -20.7 dB
  EXPECT_LT(relativeDb(1000.0), -30.0);                // measured -39.2 dB: no image there
}

}  // namespace
