/*
 * Tests StutterUnit. Each process call changes one stereo sample in place, given a mode (kGate or
 * kRepeat), a rate index, a beat position and samples per beat. The test input is a fixed sum of
 * sines per channel, indexed by absolute sample number, so any expected sample, including a
 * replayed one, can be recomputed exactly. run feeds a range of that input through the unit and
 * collects what process leaves in the two floats. gateCurve drives a constant 1 through the gate
 * so that the output is the gate envelope itself. Further tests cover non-finite timing, reset,
 * buffer size and allocation-free processing.
 */
#include "plugin/dsp/stutter_unit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "tests/support/allocation_counter.h"
#include "tests/support/case_names.h"

using namespace sv;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 44100.0;
// Half a second per beat: 44100 × 60 / 120 = 22050.
constexpr double kSamplesPerBeat120 = 22050.0;  // 120 BPM at 44.1 kHz
constexpr int64_t kFadeSamples = 88;             // 2 ms at 44.1 kHz
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Both channels depend only on n, so the expectations can rebuild any input sample from its
// absolute index.
float inputLeft(int64_t n) {
  const double t = static_cast<double>(n) / kRate;
  return static_cast<float>(0.5 * std::sin(2.0 * kPi * 220.0 * t) + 0.3 * std::sin(2.0 * kPi * 331.7 * t));
}
float inputRight(int64_t n) {
  const double t = static_cast<double>(n) / kRate;
  return static_cast<float>(0.6 * std::sin(2.0 * kPi * 147.3 * t + 1.0) - 0.2 * std::sin(2.0 * kPi * 913.0 * t));
}

struct Output {
  std::vector<float> left, right;
};

StutterUnit configured() {
  StutterUnit unit;
  unit.configure(kRate);
  return unit;
}

// Runs samples [from, to) of the test input with the position given per sample.
template <typename Position>
Output run(StutterUnit& unit, int32_t mode, int32_t rate, int64_t from, int64_t to, double samplesPerBeat,
           Position position) {
  Output out;
  // from and to are absolute sample indices, while the collected output starts at 0, so out[k]
  // belongs to sample from + k.
  for (int64_t n = from; n < to; ++n) {
    float left = inputLeft(n);
    float right = inputRight(n);
    // position is called once per sample with the absolute index, so a test can model constant
    // positions or jumps.
    unit.process(left, right, mode, rate, position(n), samplesPerBeat);
    out.left.push_back(left);
    out.right.push_back(right);
  }
  return out;
}

// Gate with a constant input of 1: the output is the gate itself.
std::vector<float> gateCurve(StutterUnit& unit, int32_t rate, int64_t samples, double samplesPerBeat) {
  std::vector<float> gate;
  for (int64_t n = 0; n < samples; ++n) {
    float left = 1.0f;
    float right = 1.0f;
    // The position starts at 0 and advances one beat every samplesPerBeat samples, so the grid
    // begins exactly at sample 0.
    unit.process(left, right, StutterUnit::kGate, rate, static_cast<double>(n) / samplesPerBeat, samplesPerBeat);
    gate.push_back(left);
  }
  return gate;
}

// ---------------------------------------------------------------------------
// Gate: open for the first 55 % of each rate length.

struct GateCase {
  int32_t rate;
  double lengthBeats;
};

std::ostream& operator<<(std::ostream& os, const GateCase& c) {
  return os << "rate " << c.rate << " (" << c.lengthBeats << " beat)";
}

class GateOpenTime : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateOpenTime, OpensFor55PercentOfEveryLength) {
  const GateCase c = GetParam();
  // For example, 1/16 at 120 BPM is 0.25 × 22050 = 5512.5 samples.
  const double lengthSamples = c.lengthBeats * kSamplesPerBeat120;
  StutterUnit unit = configured();
  const std::vector<float> gate = gateCurve(unit, c.rate, static_cast<int64_t>(6.0 * lengthSamples), kSamplesPerBeat120);

  // Rising and falling edges cross one half after the same delay, so the
  // samples above one half measure the open time.
  const auto from = static_cast<size_t>(lengthSamples);
  const auto to = static_cast<size_t>(5.0 * lengthSamples);
  // The count runs from the start of the second length to the end of the fifth, which is exactly
  // four lengths away from the start-up, hence the division by 4. At 1/16 that span is 22050
  // samples.
  const auto open = std::count_if(gate.begin() + static_cast<std::ptrdiff_t>(from),
                                  gate.begin() + static_cast<std::ptrdiff_t>(to), [](float g) { return g > 0.5f; });
  const double openMsPerLength = static_cast<double>(open) / 4.0 / kRate * 1000.0;
  const double expectedMs = 0.55 * lengthSamples / kRate * 1000.0;  // 68.75 ms of 125 ms at 1/16
  EXPECT_NEAR(openMsPerLength, expectedMs, 0.05);
}

// Rate 9 is expected to act like rate 5 (1/8) and rate -2 like rate 0 (one beat).
INSTANTIATE_TEST_SUITE_P(Rates, GateOpenTime,
                         ::testing::Values(GateCase{0, 1.0}, GateCase{1, 1.0 / 2.0}, GateCase{2, 1.0 / 3.0},
                                           GateCase{3, 1.0 / 4.0}, GateCase{4, 1.0 / 6.0}, GateCase{5, 1.0 / 8.0},
                                           GateCase{9, 1.0 / 8.0}, GateCase{-2, 1.0}),
                         [](const ::testing::TestParamInfo<GateCase>& one) {
                           return "rate_" + sv_test::numberName(one.param.rate);
                         });

TEST(Gate, SixteenthAt120BpmOpensAt68_75MsWith2_5MsSmoothing) {
  StutterUnit unit = configured();
  // 30000 samples cover more than five 1/16 lengths; the third length starts at 2 × 5512.5 =
  // 11025, and 11025 + 0.55 × 5512.5 = 14056.875 rounds to 14057.
  const std::vector<float> gate = gateCurve(unit, 3, 30000, kSamplesPerBeat120);
  // The third 1/16 note opens at sample 11025 and closes after 55 % of 5512.5
  // samples, at sample 14057.
  const size_t opens = 11025;
  const size_t closes = 14057;
  // Before this edge the gate has been closed since about sample 8544, some 22 time constants
  // earlier, so it has decayed below 1e-6.
  EXPECT_LT(gate[opens - 1], 1e-6f);
  EXPECT_GT(gate[closes - 1], 1.0f - 1e-5f);  // a float one-pole settles within a few ulps of 1
  // One time constant (2.5 ms = 110.25 samples) after each edge the gate has
  // moved 1 - 1/e of the way; sample edge + 109 is the 110th update.
  const double oneTimeConstant = 1.0 - std::exp(-110.0 / 110.25);
  EXPECT_NEAR(gate[opens + 109], oneTimeConstant, 1e-4);
  // The falling edge mirrors the rising one, so the same factor applies downwards from 1.
  EXPECT_NEAR(gate[closes + 109], 1.0 - oneTimeConstant, 1e-4);
}

TEST(Gate, SwitchedOnInAnOpenPhasePassesAtOnce) {
  // The gate starts open: turning Gate on in the open part of a length must
  // not fade in from silence, also after a reset that follows a closed gate.
  StutterUnit unit = configured();
  for (int pass = 0; pass < 2; ++pass) {
    float left = 0.7f;
    float right = -0.4f;
    // Position 0.1 beat at rate 3 (0.25 beat per length) lies 40 % into the first length, inside
    // the open 55 %.
    unit.process(left, right, StutterUnit::kGate, 3, 0.1, kSamplesPerBeat120);
    EXPECT_EQ(left, 0.7f) << "pass " << pass;
    EXPECT_EQ(right, -0.4f) << "pass " << pass;
    // The last of these 4000 samples sits at about 0.18 beat, 73 % into the first length, so the
    // gate ends closed.
    gateCurve(unit, 3, 4000, kSamplesPerBeat120);
    run(unit, StutterUnit::kGate, 3, 0, 3000, kSamplesPerBeat120, [](int64_t) { return 0.2; });  // closed phase
    unit.reset();
  }
}

class GateNonNumericPosition : public ::testing::TestWithParam<double> {};

TEST_P(GateNonNumericPosition, ClosesTheGate) {
  StutterUnit unit = configured();
  float left = 1.0f;
  float right = 1.0f;
  // 4410 samples are 100 ms, 40 time constants of 2.5 ms, which is ample for the closing gate to
  // fall below 1e-9.
  for (int n = 0; n < 4410; ++n) {
    left = 1.0f;
    right = 1.0f;
    unit.process(left, right, StutterUnit::kGate, 3, GetParam(), kSamplesPerBeat120);
  }
  EXPECT_LT(left, 1e-9f);
  EXPECT_LT(right, 1e-9f);
  // The lower bound checks that the decay ends at or above zero.
  EXPECT_GE(left, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Positions, GateNonNumericPosition, ::testing::Values(kNaN, kInf, -kInf),
                         [](const ::testing::TestParamInfo<double>& one) { return sv_test::numberName(one.param); });

// ---------------------------------------------------------------------------
// Repeat.

double beatPosition120(int64_t n) { return static_cast<double>(n) / kSamplesPerBeat120; }

TEST(Repeat, QuarterIsLiveWithADipAtEachBeat) {
  StutterUnit unit = configured();
  const int64_t beat = 22050;
  // At rate 0 the segment is a whole beat, so each beat is heard live and is only faded at its
  // edges.
  const Output out = run(unit, StutterUnit::kRepeat, 0, 0, 3 * beat, kSamplesPerBeat120, beatPosition120);
  for (int64_t n = 0; n < 3 * beat; ++n) {
    const int64_t g = n % beat;
    const auto at = static_cast<size_t>(n);
    // A linear ramp up over the first 88 samples of each beat and down over the last 88, and 1
    // elsewhere; for example, g = 44 gives 0.5.
    const float dip = std::min({1.0f, static_cast<float>(g) / static_cast<float>(kFadeSamples),
                                static_cast<float>(beat - g) / static_cast<float>(kFadeSamples)});
    ASSERT_NEAR(out.left[at], inputLeft(n) * dip, 1e-6f) << "sample " << n;
    ASSERT_NEAR(out.right[at], inputRight(n) * dip, 1e-6f) << "sample " << n;
    // The first sample of every beat must be exactly zero, not just near it.
    if (g == 0) {
      ASSERT_EQ(out.left[at], 0.0f) << "first sample of beat " << n / beat;
      ASSERT_EQ(out.right[at], 0.0f) << "first sample of beat " << n / beat;
    }
  }
}

TEST(Repeat, EighthTripletSegmentIsHeardThreeTimesPerBeat) {
  StutterUnit unit = configured();
  const int64_t beat = 22050;
  const int64_t segment = 7350;  // int(22050 / 3)
  const Output out = run(unit, StutterUnit::kRepeat, 2, 0, 3 * beat, kSamplesPerBeat120, beatPosition120);
  for (int64_t n = 0; n < 3 * beat; ++n) {
    const int64_t beatStart = n / beat * beat;
    const int64_t g = n - beatStart;
    const int64_t play = g / segment;
    const int64_t offset = g % segment;
    ASSERT_LT(play, 3);
    const auto at = static_cast<size_t>(n);
    if (offset == 0) {
      ASSERT_EQ(out.left[at], 0.0f) << "segment edge at " << n;
    } else if (offset >= kFadeSamples && offset <= segment - kFadeSamples) {
      ASSERT_EQ(out.left[at], inputLeft(beatStart + offset)) << "sample " << n << " play " << play;
      ASSERT_EQ(out.right[at], inputRight(beatStart + offset)) << "sample " << n << " play " << play;
    }
  }
}

TEST(Repeat, SegmentShorterThan32SamplesIsLengthenedTo32) {
  // 100 samples per beat at rate 1/8 would give 12-sample segments.
  StutterUnit unit = configured();
  const double samplesPerBeat = 100.0;
  const int64_t segment = 32;
  const int64_t fade = 8;  // a quarter of the segment, below 2 ms
  const Output out = run(unit, StutterUnit::kRepeat, 5, 0, 400, samplesPerBeat,
                         [&](int64_t n) { return static_cast<double>(n) / samplesPerBeat; });
  int checked = 0;
  for (int64_t n = 0; n < 400; ++n) {
    const int64_t beatStart = n / 100 * 100;
    const int64_t g = n - beatStart;
    const int64_t offset = g % segment;
    // The check skips the first segment, the fades at each segment edge and the fade before the
    // beat's end. 100 is not a multiple of 32, so the fourth play is cut short at g = 100.
    if (g < segment || offset < fade || offset > segment - fade || 100 - g < fade) continue;
    ASSERT_EQ(out.left[static_cast<size_t>(n)], inputLeft(beatStart + offset)) << "sample " << n;
    ++checked;
  }
  // Guards against the skip condition leaving too few samples to check.
  EXPECT_GT(checked, 100);
}

TEST(Repeat, PositionJumpingBackwardsRestartsTheCapture) {
  // Rate 1/2 at 120 BPM: 11025-sample segments. Beat 5 is captured from
  // sample 0; at sample 15000 the position jumps back to the start of beat 4.
  StutterUnit unit = configured();
  const int64_t jump = 15000;
  const int64_t segment = 11025;
  // The position is exactly beat 5.0 at sample 0, so beat 5 is captured from inputLeft(0).
  const Output before = run(unit, StutterUnit::kRepeat, 1, 0, jump, kSamplesPerBeat120,
                            [](int64_t n) { return 5.0 + beatPosition120(n); });
  // Before the jump, beat 5 already repeats its first segment.
  EXPECT_EQ(before.left[static_cast<size_t>(segment + 1000)], inputLeft(1000));

  // The position is again on a beat boundary, 4.0, at absolute sample 15000, so after[k] is sample
  // jump + k and the new capture starts at inputLeft(jump).
  const Output after = run(unit, StutterUnit::kRepeat, 1, jump, jump + 22000, kSamplesPerBeat120,
                           [&](int64_t n) { return 4.0 + beatPosition120(n - jump); });
  // The first sample after the jump is the first sample of the new beat, so it must be zero.
  EXPECT_EQ(after.left[0], 0.0f);
  for (int64_t g = kFadeSamples; g < 22000 - kFadeSamples; ++g) {
    const int64_t offset = g % segment;
    if (offset < kFadeSamples || offset > segment - kFadeSamples) continue;
    // Live during the first segment, then the capture taken after the jump.
    ASSERT_EQ(after.left[static_cast<size_t>(g)], inputLeft(jump + offset)) << "sample " << g << " after the jump";
  }
}

TEST(Repeat, NonNumericTimingStaysSilentOrLiveButFinite) {
  struct Case {
    double position;
    double samplesPerBeat;
  };
  // One case has a NaN position; the others pair a valid position with NaN, +inf or -inf samples
  // per beat.
  for (const Case c : {Case{kNaN, kSamplesPerBeat120}, Case{0.5, kNaN}, Case{0.5, kInf}, Case{0.5, -kInf}}) {
    StutterUnit unit = configured();
    const Output out = run(unit, StutterUnit::kRepeat, 3, 0, 2000, c.samplesPerBeat,
                           [&](int64_t) { return c.position; });
    for (size_t n = 0; n < out.left.size(); ++n) {
      ASSERT_TRUE(std::isfinite(out.left[n]) && std::isfinite(out.right[n]))
          << "position " << c.position << " samples per beat " << c.samplesPerBeat;
      // Only a NaN position has to give silence; the bad samples-per-beat cases may pass the input
      // live as long as it stays finite.
      if (std::isnan(c.position)) {
        ASSERT_EQ(out.left[n], 0.0f);
      }
    }
  }
}

// ---------------------------------------------------------------------------

TEST(StutterUnit, ResetBehavesLikeFreshInstance) {
  StutterUnit used = configured();
  // Leaves the gate closed and a capture running.
  run(used, StutterUnit::kGate, 4, 0, 9000, kSamplesPerBeat120, [](int64_t n) { return 0.3 + beatPosition120(n); });
  run(used, StutterUnit::kRepeat, 1, 9000, 40000, kSamplesPerBeat120, [](int64_t n) { return 0.3 + beatPosition120(n); });
  used.reset();
  StutterUnit fresh = configured();
  // 7.6 beats is not on a beat boundary, so both units start in the middle of a beat.
  auto position = [](int64_t n) { return 7.6 + beatPosition120(n); };
  const Output a = run(used, StutterUnit::kRepeat, 2, 0, 30000, kSamplesPerBeat120, position);
  const Output b = run(fresh, StutterUnit::kRepeat, 2, 0, 30000, kSamplesPerBeat120, position);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  // The run continues from sample 30000 with the same position function, so the gate state that
  // follows Repeat must match too.
  const Output c = run(used, StutterUnit::kGate, 3, 30000, 40000, kSamplesPerBeat120, position);
  const Output d = run(fresh, StutterUnit::kGate, 3, 30000, 40000, kSamplesPerBeat120, position);
  EXPECT_EQ(c.left, d.left);
}

TEST(StutterUnit, RingHoldsTwoAndAHalfSeconds) {
  StutterUnit unit;
  unit.configure(44100.0);
  // 131072 = 2^17 floats per channel hold 2.5 s at both rates (110250 and 120000 samples), so the
  // size is the same at 44.1 and 48 kHz.
  EXPECT_EQ(unit.memoryBytes(), 2u * 131072u * sizeof(float));
  unit.configure(48000.0);
  EXPECT_EQ(unit.memoryBytes(), 2u * 131072u * sizeof(float));
}

TEST(StutterUnit, ProcessAndResetNeverAllocate) {
  StutterUnit unit = configured();
  size_t allocations = 0;
  {
    alloccount::ScopedAllocationCount counter;
    for (int32_t mode : {StutterUnit::kGate, StutterUnit::kRepeat}) {
      for (int64_t n = 0; n < 50000; ++n) {
        float left = inputLeft(n);
        float right = inputRight(n);
        // n / 9000 steps the rate index through 0 to 5 over 50000 samples, so rate changes fall
        // inside the counted processing.
        unit.process(left, right, mode, static_cast<int32_t>(n / 9000), beatPosition120(n), kSamplesPerBeat120);
      }
      unit.reset();
    }
    // The count is read while the counter is still in scope.
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
