#include "plugin/dsp/character_fx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "tests/support/allocation_counter.h"
#include "plugin/dsp/biquad.h"
#include "tests/support/case_names.h"

using namespace sv;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 44100.0;

std::vector<float> sine(double freqHz, float amplitude, size_t samples, double sampleRate = kRate) {
  std::vector<float> out(samples);
  for (size_t n = 0; n < samples; ++n) {
    out[n] = amplitude * static_cast<float>(std::sin(2.0 * kPi * freqHz * static_cast<double>(n) / sampleRate));
  }
  return out;
}

// A voice-like test signal: two unrelated partials plus a little deterministic noise.
std::vector<float> busySignal(size_t samples) {
  std::vector<float> out(samples);
  uint32_t state = 12345;
  for (size_t n = 0; n < samples; ++n) {
    state = state * 1664525u + 1013904223u;
    const double noise = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    const double t = static_cast<double>(n) / kRate;
    out[n] = static_cast<float>(0.4 * std::sin(2.0 * kPi * 220.0 * t) + 0.25 * std::sin(2.0 * kPi * 1375.0 * t) +
                                0.1 * noise);
  }
  return out;
}

double rms(const std::vector<float>& x, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t n = from; n < to; ++n) sum += static_cast<double>(x[n]) * static_cast<double>(x[n]);
  return std::sqrt(sum / static_cast<double>(to - from));
}

std::vector<float> run(CharacterFx& fx, const std::vector<float>& in, int32_t effect, float amount) {
  std::vector<float> out(in.size());
  for (size_t n = 0; n < in.size(); ++n) out[n] = fx.process(in[n], effect, amount);
  return out;
}

CharacterFx configured(double sampleRate = kRate) {
  CharacterFx fx;
  fx.configure(sampleRate);
  return fx;
}

const char* effectName(int32_t effect) {
  static const char* const names[] = {"Off", "Drive", "Radio", "Crush", "Glitch", "Downsample", "Lo-Fi"};
  return effect >= 0 && effect <= 6 ? names[effect] : "unknown";
}

constexpr int32_t kPerChannelEffects[] = {CharacterFx::kDrive, CharacterFx::kRadio, CharacterFx::kCrush,
                                          CharacterFx::kDownsample, CharacterFx::kLoFi};

// ---------------------------------------------------------------------------
// Biquad designs: steady-state gain measured through process() at DC (a
// constant), at Nyquist (an alternating sequence) and at the cut-off (a sine).
// The cookbook sections have gain Q at their cut-off.

enum class Kind { kLowPass, kHighPass };

struct BiquadCase {
  Kind kind;
  double cutoffHz;
  double q;
  double sampleRate;
};

std::ostream& operator<<(std::ostream& os, const BiquadCase& c) {
  return os << (c.kind == Kind::kLowPass ? "low-pass " : "high-pass ") << c.cutoffHz << " Hz Q " << c.q << " at "
            << c.sampleRate << " Hz";
}

Biquad design(const BiquadCase& c) {
  Biquad section;
  if (c.kind == Kind::kLowPass) {
    section.designLowPass(c.cutoffHz, c.q, c.sampleRate);
  } else {
    section.designHighPass(c.cutoffHz, c.q, c.sampleRate);
  }
  return section;
}

double steadyGain(Biquad section, double freqHz, double sampleRate) {
  const size_t settle = 20000;
  const size_t measure = 48000;
  double sumIn = 0.0;
  double sumOut = 0.0;
  for (size_t n = 0; n < settle + measure; ++n) {
    double x = 1.0;
    if (freqHz >= sampleRate / 2.0) {
      x = (n % 2 == 0) ? 1.0 : -1.0;
    } else if (freqHz > 0.0) {
      x = std::sin(2.0 * kPi * freqHz * static_cast<double>(n) / sampleRate);
    }
    const double y = section.process(x);
    if (n >= settle) {
      sumIn += x * x;
      sumOut += y * y;
    }
  }
  return std::sqrt(sumOut / sumIn);
}

class BiquadResponse : public ::testing::TestWithParam<BiquadCase> {};

TEST_P(BiquadResponse, GainAtDcCutoffAndNyquist) {
  const BiquadCase c = GetParam();
  const Biquad section = design(c);
  const bool lowPass = c.kind == Kind::kLowPass;
  EXPECT_NEAR(steadyGain(section, 0.0, c.sampleRate), lowPass ? 1.0 : 0.0, 1e-6);
  EXPECT_NEAR(steadyGain(section, c.sampleRate / 2.0, c.sampleRate), lowPass ? 0.0 : 1.0, 1e-6);
  EXPECT_NEAR(steadyGain(section, c.cutoffHz, c.sampleRate), c.q, 0.005 * c.q);
}

INSTANTIATE_TEST_SUITE_P(Designs, BiquadResponse,
                         ::testing::Values(BiquadCase{Kind::kLowPass, 3000.0, 0.707, 44100.0},
                                           BiquadCase{Kind::kHighPass, 450.0, 0.707, 44100.0},
                                           BiquadCase{Kind::kLowPass, 9500.0, 0.6, 44100.0},
                                           BiquadCase{Kind::kHighPass, 160.0, 0.7, 48000.0},
                                           BiquadCase{Kind::kLowPass, 2300.0, 0.65, 96000.0}),
                         sv_test::PrintedName());

TEST(Biquad, UndesignedSectionPassesInputThrough) {
  Biquad section;
  for (double x : {0.5, -0.25, 1e-3, 3.0}) EXPECT_EQ(section.process(x), x);
}

TEST(Biquad, ClearStateKeepsTheDesign) {
  Biquad fresh;
  fresh.designLowPass(1000.0, 0.707, kRate);
  Biquad used = fresh;
  for (int n = 0; n < 100; ++n) used.process(n % 7 == 0 ? 1.0 : -0.3);
  used.clearState();
  for (int n = 0; n < 200; ++n) {
    const double x = std::sin(0.1 * n);
    ASSERT_EQ(used.process(x), fresh.process(x)) << "sample " << n;
  }
}

// ---------------------------------------------------------------------------
// Bypass: Off, Glitch and amounts <= 0.001 return the input bit for bit and
// leave no trace in the state (the following wet run equals a fresh one).

struct BypassCase {
  int32_t bypassEffect;
  float bypassAmount;
  int32_t followEffect;
};

std::ostream& operator<<(std::ostream& os, const BypassCase& c) {
  return os << effectName(c.bypassEffect) << " at amount " << c.bypassAmount << ", then " << effectName(c.followEffect);
}

class CharacterFxBypass : public ::testing::TestWithParam<BypassCase> {};

TEST_P(CharacterFxBypass, ReturnsInputUntouchedWithoutStateChange) {
  const BypassCase c = GetParam();
  const std::vector<float> in = busySignal(3000);
  CharacterFx fx = configured();
  for (float x : in) ASSERT_EQ(fx.process(x, c.bypassEffect, c.bypassAmount), x);

  CharacterFx fresh = configured();
  EXPECT_EQ(run(fx, in, c.followEffect, 0.7f), run(fresh, in, c.followEffect, 0.7f));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, CharacterFxBypass,
    ::testing::Values(BypassCase{CharacterFx::kOff, 1.0f, CharacterFx::kLoFi},
                      BypassCase{CharacterFx::kGlitch, 1.0f, CharacterFx::kCrush},
                      BypassCase{CharacterFx::kDrive, 0.001f, CharacterFx::kDrive},
                      BypassCase{CharacterFx::kRadio, 0.001f, CharacterFx::kRadio},
                      BypassCase{CharacterFx::kCrush, 0.0f, CharacterFx::kCrush},
                      BypassCase{CharacterFx::kDownsample, 0.001f, CharacterFx::kDownsample},
                      BypassCase{CharacterFx::kLoFi, 0.0005f, CharacterFx::kLoFi},
                      BypassCase{CharacterFx::kLoFi, -0.5f, CharacterFx::kLoFi},
                      BypassCase{CharacterFx::kDrive, kNaN, CharacterFx::kDrive},
                      BypassCase{7, 1.0f, CharacterFx::kDownsample}),
    sv_test::PrintedName());

TEST(CharacterFx, LoFiJustAboveBypassThresholdChangesTheSignal) {
  const std::vector<float> in = busySignal(2000);
  CharacterFx fx = configured();
  const std::vector<float> out = run(fx, in, CharacterFx::kLoFi, 0.0011f);
  EXPECT_NE(out, in);
}

// ---------------------------------------------------------------------------
// Blend: out = x + (y*gain - x) * min(2*amount, 1), checked against the
// effect's own raw output and its current matching gain.

struct BlendCase {
  int32_t effect;
  float amount;
  float wetShare;
};

std::ostream& operator<<(std::ostream& os, const BlendCase& c) {
  return os << effectName(c.effect) << " at amount " << c.amount;
}

class CharacterFxBlend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(CharacterFxBlend, MixesMatchedEffectWithInputByAmount) {
  const BlendCase c = GetParam();
  const std::vector<float> in = busySignal(6000);
  CharacterFx fx = configured();
  for (size_t n = 0; n < in.size(); ++n) {
    const float out = fx.process(in[n], c.effect, c.amount);
    const float wet = fx.lastEffectSample() * fx.matchGain();
    const float expected = in[n] * (1.0f - c.wetShare) + wet * c.wetShare;
    ASSERT_NEAR(out, expected, 2e-6f) << effectName(c.effect) << " sample " << n;
  }
}

std::vector<BlendCase> blendCases() {
  std::vector<BlendCase> cases;
  for (int32_t effect : kPerChannelEffects) {
    cases.push_back({effect, 0.25f, 0.5f});
    cases.push_back({effect, 0.1f, 0.2f});
    cases.push_back({effect, 0.5f, 1.0f});
    cases.push_back({effect, 0.9f, 1.0f});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, CharacterFxBlend, ::testing::ValuesIn(blendCases()), sv_test::PrintedName());

// ---------------------------------------------------------------------------
// Crush: sample-and-hold every 14*amount+1 samples, quantised to 2^-(15-12*amount).

struct CrushCase {
  float amount;
  size_t holdSamples;
  float step;
};

std::ostream& operator<<(std::ostream& os, const CrushCase& c) { return os << "amount " << c.amount; }

class CrushHold : public ::testing::TestWithParam<CrushCase> {};

TEST_P(CrushHold, HoldsAndQuantisesEachCapturedValue) {
  const CrushCase c = GetParam();
  const std::vector<float> in = sine(523.0, 0.9f, 2000);
  CharacterFx fx = configured();
  for (size_t n = 0; n < in.size(); ++n) {
    fx.process(in[n], CharacterFx::kCrush, c.amount);
    float expected = 0.0f;  // nothing captured before the first full hold
    if (n + 1 >= c.holdSamples) {
      const size_t captured = (n + 1) / c.holdSamples * c.holdSamples - 1;
      expected = std::round(in[captured] / c.step) * c.step;
    }
    ASSERT_EQ(fx.lastEffectSample(), expected) << "sample " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Amounts, CrushHold,
                         ::testing::Values(CrushCase{1.0f, 15, 0.125f}, CrushCase{0.5f, 8, 1.0f / 512.0f}),
                         sv_test::PrintedName());

TEST(CrushQuantise, RoundsToEighthsHalfAwayFromZeroAtFullAmount) {
  struct Case {
    float in;
    float quantised;
  };
  const Case cases[] = {{0.3f, 0.25f}, {0.0625f, 0.125f}, {-0.0625f, -0.125f}, {0.05f, 0.0f},
                        {-0.2f, -0.25f}, {0.99f, 1.0f}};
  for (const Case& c : cases) {
    CharacterFx fx = configured();
    for (int n = 0; n < 15; ++n) fx.process(c.in, CharacterFx::kCrush, 1.0f);
    EXPECT_EQ(fx.lastEffectSample(), c.quantised) << "input " << c.in;
  }
}

// ---------------------------------------------------------------------------
// Lo-Fi tone filter: redesigned only when the amount has moved by more than
// 0.01 from the amount of the last design.

TEST(LoFiTone, RedesignsOnlyWhenAmountMovesMoreThanOnePercent) {
  struct Step {
    float amount;
    float designedFor;
  };
  const Step steps[] = {{0.5f, 0.5f},   {0.505f, 0.5f}, {0.495f, 0.5f}, {0.509f, 0.5f},
                        {0.52f, 0.52f}, {0.512f, 0.52f}, {0.3f, 0.3f},  {0.305f, 0.3f},
                        {0.309f, 0.3f}, {0.3105f, 0.3105f}};
  CharacterFx fx = configured();
  EXPECT_EQ(fx.lastToneAmount(), -1.0f);
  for (const Step& s : steps) {
    fx.process(0.1f, CharacterFx::kLoFi, s.amount);
    EXPECT_EQ(fx.lastToneAmount(), s.designedFor) << "amount " << s.amount;
  }
}

TEST(LoFiTone, ResetKeepsTheLastDesignAndConfigureForgetsIt) {
  CharacterFx fx = configured();
  fx.process(0.1f, CharacterFx::kLoFi, 0.4f);
  fx.reset();
  EXPECT_EQ(fx.lastToneAmount(), 0.4f);
  fx.configure(kRate);
  EXPECT_EQ(fx.lastToneAmount(), -1.0f);
}

TEST(LoFiTone, HigherAmountDarkensTheTone) {
  // The tone low-pass closes from 9 kHz towards 2.3 kHz as the amount rises:
  // an 8 kHz partial loses far more than a 500 Hz one (measured before the
  // level matching, on the raw effect output).
  auto rawLevel = [](double freqHz, float amount) {
    CharacterFx fx = configured();
    const std::vector<float> in = sine(freqHz, 0.05f, 30000);
    std::vector<float> raw(in.size());
    for (size_t n = 0; n < in.size(); ++n) {
      fx.process(in[n], CharacterFx::kLoFi, amount);
      raw[n] = fx.lastEffectSample();
    }
    return rms(raw, 10000, raw.size()) / rms(in, 10000, in.size());
  };
  const double highOverLowAtSmallAmount = rawLevel(8000.0, 0.05f) / rawLevel(500.0, 0.05f);
  const double highOverLowAtFullAmount = rawLevel(8000.0, 1.0f) / rawLevel(500.0, 1.0f);
  EXPECT_GT(highOverLowAtSmallAmount, 0.5);   // 8 kHz still passes near the 8.7 kHz cut-off
  EXPECT_LT(highOverLowAtFullAmount, 0.15);   // 8 kHz is well above the 2.3 kHz cut-off
}

// ---------------------------------------------------------------------------
// Level matching: a steady sine leaves a fully wet effect (amount >= 0.5) at
// the level it came in once the gain has settled (the needed gain stays inside
// 0.25..8). Partial amounts add the matched effect to the dry input, so their
// sum depends on the effect's phase (Lo-Fi's 9 ms delay combs a 1 kHz sine).

struct LevelCase {
  int32_t effect;
  float amount;
};

std::ostream& operator<<(std::ostream& os, const LevelCase& c) {
  return os << effectName(c.effect) << " at amount " << c.amount;
}

class CharacterFxLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(CharacterFxLevel, SteadySineKeepsItsLevel) {
  const LevelCase c = GetParam();
  const size_t total = static_cast<size_t>(1.5 * kRate);
  const size_t from = static_cast<size_t>(1.0 * kRate);
  const std::vector<float> in = sine(1000.0, 0.5f, total);
  CharacterFx fx = configured();
  const std::vector<float> out = run(fx, in, c.effect, c.amount);
  const double ratioDb = 20.0 * std::log10(rms(out, from, total) / rms(in, from, total));
  // Largest deviation measured over this table: 0.021 dB (Downsample at 1).
  EXPECT_NEAR(ratioDb, 0.0, 0.1) << effectName(c.effect) << " amount " << c.amount;
  EXPECT_GT(fx.matchGain(), 0.25f);
  EXPECT_LT(fx.matchGain(), 8.0f);
}

std::vector<LevelCase> levelCases() {
  std::vector<LevelCase> cases;
  for (int32_t effect : kPerChannelEffects) {
    for (float amount : {0.5f, 0.75f, 1.0f}) cases.push_back({effect, amount});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, CharacterFxLevel, ::testing::ValuesIn(levelCases()), sv_test::PrintedName());

// A note that starts after silence and gets louder inside its first 80 ms
// (a sung attack): while the level followers still fill, the gain takes
// their ratio at once instead of smoothing toward it, so the effect comes
// back to the input's level soon after the step. Drive shows it: its
// saturation needs less gain for the loud part than for the quiet one.
TEST(CharacterFxGain, FollowsALevelStepEarlyInANoteAtOnce) {
  struct Case {
    const char* name;
    size_t silenceSamples;
    double measuredDb;  // level of the loud part against the input, as measured
  };
  const Case cases[] = {{"fresh", 0, -1.33}, {"after half a second of silence", static_cast<size_t>(0.5 * kRate), -1.29}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t quiet = static_cast<size_t>(0.03 * kRate);
    const size_t loud = static_cast<size_t>(0.05 * kRate);
    std::vector<float> in(c.silenceSamples, 0.0f);
    const std::vector<float> before = sine(220.0, 0.1f, quiet);
    in.insert(in.end(), before.begin(), before.end());
    const std::vector<float> after = sine(220.0, 0.3f, loud);
    in.insert(in.end(), after.begin(), after.end());
    CharacterFx fx = configured();
    // Sound long before the silence, so the gain has a settled value to forget.
    if (c.silenceSamples > 0) run(fx, sine(220.0, 0.3f, static_cast<size_t>(kRate)), CharacterFx::kDrive, 1.0f);
    const std::vector<float> out = run(fx, in, CharacterFx::kDrive, 1.0f);
    // From 20 ms after the step to the note's 80th ms. A fill follower
    // running at the gain's 40 ms instead of the powers' 120 ms stops the
    // direct take too early and leaves this part about 3 dB lower.
    const size_t from = c.silenceSamples + quiet + static_cast<size_t>(0.02 * kRate);
    const double levelDb = 20.0 * std::log10(rms(out, from, in.size()) / rms(in, from, in.size()));
    EXPECT_NEAR(levelDb, c.measuredDb, 0.5);
  }
}

TEST(CharacterFxGain, IsLimitedToEightWhenTheEffectRemovesTheSignal) {
  // A 60 Hz sine lies far below the radio band; the matching gain saturates at
  // 8 instead of chasing the missing level.
  const std::vector<float> in = sine(60.0, 0.5f, static_cast<size_t>(kRate));
  CharacterFx fx = configured();
  run(fx, in, CharacterFx::kRadio, 1.0f);
  EXPECT_NEAR(fx.matchGain(), 8.0f, 1e-3f);
}

// ---------------------------------------------------------------------------
// reset() equals a freshly configured instance; so does reconfiguring.

class CharacterFxReset : public ::testing::TestWithParam<int32_t> {};

TEST_P(CharacterFxReset, ResetBehavesLikeFreshInstance) {
  const int32_t effect = GetParam();
  const std::vector<float> first = busySignal(5000);
  const std::vector<float> second = sine(700.0, 0.6f, 5000);

  CharacterFx used = configured();
  run(used, first, effect, 0.8f);
  used.reset();
  EXPECT_EQ(used.matchGain(), 1.0f);
  CharacterFx fresh = configured();
  EXPECT_EQ(run(used, second, effect, 0.8f), run(fresh, second, effect, 0.8f)) << effectName(effect);
}

TEST_P(CharacterFxReset, ReconfigureBehavesLikeFreshInstanceAtTheNewRate) {
  const int32_t effect = GetParam();
  const std::vector<float> first = busySignal(5000);
  const std::vector<float> second = sine(700.0, 0.6f, 5000, 48000.0);

  CharacterFx used = configured(kRate);
  run(used, first, effect, 0.3f);
  used.configure(48000.0);
  CharacterFx fresh = configured(48000.0);
  EXPECT_EQ(run(used, second, effect, 0.8f), run(fresh, second, effect, 0.8f)) << effectName(effect);
  EXPECT_EQ(used.memoryBytes(), fresh.memoryBytes());
}

INSTANTIATE_TEST_SUITE_P(Effects, CharacterFxReset, ::testing::ValuesIn(kPerChannelEffects),
                         [](const ::testing::TestParamInfo<int32_t>& one) { return sv_test::caseName(effectName(one.param)); });

TEST(CharacterFx, MemoryIsHeldFromConfigureOnwardAndScalesWithRate) {
  CharacterFx fx;
  EXPECT_EQ(fx.memoryBytes(), 0u);
  fx.configure(44100.0);
  const size_t at44k = fx.memoryBytes();
  EXPECT_GT(at44k, 0u);
  run(fx, busySignal(3000), CharacterFx::kLoFi, 1.0f);
  EXPECT_EQ(fx.memoryBytes(), at44k);
  fx.configure(96000.0);
  EXPECT_GT(fx.memoryBytes(), 2 * at44k);
}

TEST(CharacterFx, ProcessAndResetNeverAllocate) {
  CharacterFx fx = configured();
  size_t allocations = 0;
  {
    alloccount::ScopedAllocationCount counter;
    for (int32_t effect = 0; effect <= 7; ++effect) {
      for (int n = 0; n < 2000; ++n) fx.process(0.3f * std::sin(0.05f * static_cast<float>(n)), effect, 0.9f);
      fx.reset();
    }
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
