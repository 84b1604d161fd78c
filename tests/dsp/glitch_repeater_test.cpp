/*
 * Tests the stereo glitch repeater sample by sample. runTrace feeds it one input pair per call,
 * keeps inputs and outputs, and logs a Decision whenever decisionDue, checked before the call,
 * says the call will choose between waiting and starting a glitch. The logged decisions are
 * checked for range and share, then replayed against the logged input to predict what each glitch
 * must play, while every sample outside a glitch must equal the input exactly. Other cases cover
 * amounts that bypass, reset matching a fresh instance, ring size per sample rate and no
 * allocation in process or reset.
 */
#include "plugin/dsp/glitch_repeater.h"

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
// 0.003 * 44100 = 132.3, truncated to 132; segmentGain ramps over exactly this many samples.
constexpr int64_t kFadeSamples = 132;         // 3 ms at 44.1 kHz
constexpr int64_t kEnvelopeSettleSamples = 400;  // takeover envelope within 3e-4 of its target

// Stereo test input with different, non-repeating content per channel.
float inputLeft(int64_t n) {
  // Computed from the absolute sample index alone, so a test can recompute the exact input for any
  // n and compare bit for bit.
  const double t = static_cast<double>(n) / kRate;
  return static_cast<float>(0.5 * std::sin(2.0 * kPi * 220.0 * t) + 0.3 * std::sin(2.0 * kPi * 331.7 * t));
}
float inputRight(int64_t n) {
  const double t = static_cast<double>(n) / kRate;
  return static_cast<float>(0.6 * std::sin(2.0 * kPi * 147.3 * t + 1.0) - 0.2 * std::sin(2.0 * kPi * 913.0 * t));
}

// One decision of the repeater: taken when the countdown has run out and no
// repeat of the current glitch is left.
struct Decision {
  // Index of the process call in which the decision was made; a started glitch plays its first
  // output sample here.
  int64_t sample;
  bool started;
  int32_t lengthSamples;  // the wait, and the segment length when started
  int32_t plays;          // total playbacks of the segment when started
  bool reversed;
};

struct Trace {
  std::vector<float> inLeft, inRight, outLeft, outRight;
  std::vector<Decision> decisions;
};

// A countdown of 1 runs out inside the next process call; an active glitch with repeats left
// replays its segment instead of deciding. Example: countdown 1, active, repeatsLeft 2 gives
// false; countdown 1, repeatsLeft 0 gives true.
bool decisionDue(const GlitchRepeater& glitch) {
  return glitch.countdownSamples() <= 1 && !(glitch.isActive() && glitch.repeatsLeft() > 0);
}

// Read right after the deciding call, so countdownSamples is the full new wait or segment length
// and repeatsLeft + 1 counts the play just begun as well.
Decision decisionTaken(const GlitchRepeater& glitch, int64_t sample) {
  return Decision{sample, glitch.isActive(), glitch.countdownSamples(), glitch.repeatsLeft() + 1,
                  glitch.isReversed()};
}

template <typename Input>
Trace runTrace(GlitchRepeater& glitch, float amount, int64_t samples, Input input) {
  Trace trace;
  for (int64_t n = 0; n < samples; ++n) {
    // Must be sampled before process, which changes the countdown and the repeat count.
    const bool due = decisionDue(glitch);
    float left = 0.0f;
    float right = 0.0f;
    input(n, left, right);
    trace.inLeft.push_back(left);
    trace.inRight.push_back(right);
    glitch.process(left, right, amount);
    trace.outLeft.push_back(left);
    trace.outRight.push_back(right);
    if (due) trace.decisions.push_back(decisionTaken(glitch, n));
  }
  return trace;
}

void busyInput(int64_t n, float& left, float& right) {
  left = inputLeft(n);
  right = inputRight(n);
}

void constantInput(int64_t, float& left, float& right) {
  left = 0.5f;
  right = -0.25f;
}

GlitchRepeater configured() {
  GlitchRepeater glitch;
  glitch.configure(kRate);
  return glitch;
}

// ---------------------------------------------------------------------------

class GlitchBypass : public ::testing::TestWithParam<float> {};

TEST_P(GlitchBypass, SmallAmountLeavesPairAndStateUntouched) {
  GlitchRepeater glitch = configured();
  for (int64_t n = 0; n < 20000; ++n) {
    float left = inputLeft(n);
    float right = inputRight(n);
    // Amounts of zero, 0.001, negative and NaN must pass the pair through unchanged on every
    // sample.
    glitch.process(left, right, GetParam());
    ASSERT_EQ(left, inputLeft(n));
    ASSERT_EQ(right, inputRight(n));
  }
  // If bypassed calls had moved the countdown, the generator or the rings, the later full-amount
  // run would differ from a fresh instance.
  GlitchRepeater fresh = configured();
  const Trace used = runTrace(glitch, 1.0f, 30000, busyInput);
  const Trace reference = runTrace(fresh, 1.0f, 30000, busyInput);
  EXPECT_EQ(used.outLeft, reference.outLeft);
  EXPECT_EQ(used.outRight, reference.outRight);
}

// Test names come from the amount so that each case, NaN included, gets its own name.
INSTANTIATE_TEST_SUITE_P(Amounts, GlitchBypass,
                         ::testing::Values(0.0f, 0.001f, -1.0f, std::numeric_limits<float>::quiet_NaN()),
                         [](const ::testing::TestParamInfo<float>& one) { return sv_test::numberName(one.param); });

// ---------------------------------------------------------------------------
// Decisions over a long run with constant input (deterministic seed).

struct DecisionCase {
  float amount;
  double startShare;  // 0.52 * amount
  int32_t maxPlays;   // int(4 * amount) + 2
};

// Lets gtest print a readable parameter when a case fails.
std::ostream& operator<<(std::ostream& os, const DecisionCase& c) { return os << "amount " << c.amount; }

class GlitchDecisions : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(GlitchDecisions, WaitsStartsAndRepeatsStayInRange) {
  const DecisionCase c = GetParam();
  constexpr size_t kDecisions = 1500;
  GlitchRepeater glitch = configured();
  std::vector<Decision> decisions;
  // n counts samples; the loop stops after exactly kDecisions decisions, whatever the wait
  // lengths.
  for (int64_t n = 0; decisions.size() < kDecisions; ++n) {
    const bool due = decisionDue(glitch);
    float left = 0.5f;
    float right = -0.25f;
    glitch.process(left, right, c.amount);
    if (due) decisions.push_back(decisionTaken(glitch, n));
  }

  // 0.035 * 44100 = 1543 and 0.145 * 44100 = 6394 samples; every wait and every segment length
  // must lie in between.
  const int32_t shortest = static_cast<int32_t>(0.035 * kRate);
  const int32_t longest = static_cast<int32_t>(0.145 * kRate);
  int32_t minLength = longest;
  int32_t maxLength = 0;
  size_t started = 0;
  size_t reversed = 0;
  // Started at the expected maximum so that a case with no starts would fail the minPlays check
  // below.
  int32_t minPlays = c.maxPlays;
  int32_t maxPlays = 0;
  for (const Decision& d : decisions) {
    ASSERT_GE(d.lengthSamples, shortest);
    ASSERT_LE(d.lengthSamples, longest);
    minLength = std::min(minLength, d.lengthSamples);
    maxLength = std::max(maxLength, d.lengthSamples);
    if (!d.started) continue;
    ++started;
    if (d.reversed) ++reversed;
    minPlays = std::min(minPlays, d.plays);
    maxPlays = std::max(maxPlays, d.plays);
  }
  // The waits cover the whole 35..145 ms range.
  EXPECT_LT(minLength, static_cast<int32_t>(0.040 * kRate));
  EXPECT_GT(maxLength, static_cast<int32_t>(0.140 * kRate));

  // A decision counts as started when the repeater is active right after it.
  const double share = static_cast<double>(started) / static_cast<double>(decisions.size());
  // Measured with seed 777: 0.526 (amount 1), 0.265 (0.5), 0.051 (0.1).
  EXPECT_NEAR(share, c.startShare, 0.03);
  // At least one repeat always follows the first play; the most plays is int(4 * amount) + 2, for
  // example 6 at amount 1 and 2 at amount 0.1.
  EXPECT_EQ(minPlays, 2);
  EXPECT_EQ(maxPlays, c.maxPlays);
  // Roughly 78 starts are expected at amount 0.1, too few for a stable reversed share, so only the
  // larger amounts check it.
  if (started > 300) {
    EXPECT_NEAR(static_cast<double>(reversed) / static_cast<double>(started), 0.22, 0.05);
  }
}

INSTANTIATE_TEST_SUITE_P(Amounts, GlitchDecisions,
                         ::testing::Values(DecisionCase{1.0f, 0.52, 6}, DecisionCase{0.5f, 0.26, 4},
                                           DecisionCase{0.1f, 0.052, 2}),
                         [](const ::testing::TestParamInfo<DecisionCase>& one) {
                           return "amount_" + sv_test::numberName(one.param.amount);
                         });

// ---------------------------------------------------------------------------
// What is heard: every glitch replays the segment that ended at its start,
// forwards or backwards, once per play, with 3 ms fades at the segment edges;
// away from glitches the input passes bit for bit.

float segmentGain(int64_t j, int64_t length) {
  // Linear ramp at both edges: with length 2000, j = 0 gives 0, j = 66 gives 0.5 and j = 1900
  // gives (2000 - 1900) / 132 ≈ 0.76.
  if (j < kFadeSamples) return static_cast<float>(j) / static_cast<float>(kFadeSamples);
  if (j > length - kFadeSamples) return static_cast<float>(length - j) / static_cast<float>(kFadeSamples);
  return 1.0f;
}

TEST(GlitchPlayback, ReplaysRecentSegmentAndPassesDryBetweenGlitches) {
  GlitchRepeater glitch = configured();
  const int64_t total = static_cast<int64_t>(30.0 * kRate);
  const Trace trace = runTrace(glitch, 1.0f, total, busyInput);

  std::vector<bool> mayBeWet(static_cast<size_t>(total), false);
  int forward = 0;
  int backward = 0;
  for (const Decision& d : trace.decisions) {
    if (!d.started) continue;
    (d.reversed ? backward : forward) += 1;
    const int64_t length = d.lengthSamples;
    // The wet span covers every play plus the envelope's release, clipped to the end of the
    // render.
    const int64_t end = std::min(total, d.sample + d.plays * length + kEnvelopeSettleSamples);
    for (int64_t t = d.sample; t < end; ++t) mayBeWet[static_cast<size_t>(t)] = true;

    for (int32_t play = 0; play < d.plays; ++play) {
      for (int64_t j = 0; j < length; ++j) {
        const int64_t t = d.sample + play * length + j;
        if (t >= total) break;
        if (play == 0 && j < kEnvelopeSettleSamples) continue;  // envelope still taking over
        // Forward plays read the length samples before the start in order, backward plays read
        // them from the newest down. Example: sample 10000, length 2000, j = 0 reads 8000 forward
        // and 9999 backward.
        const int64_t source = d.reversed ? d.sample - 1 - j : d.sample - length + j;
        const float gain = segmentGain(j, length);
        // The rings start out silent.
        const float heardLeft = source < 0 ? 0.0f : trace.inLeft[static_cast<size_t>(source)];
        const float heardRight = source < 0 ? 0.0f : trace.inRight[static_cast<size_t>(source)];
        const auto at = static_cast<size_t>(t);
        ASSERT_NEAR(trace.outLeft[at], heardLeft * gain, 1e-3f)
            << "glitch at " << d.sample << " play " << play << " j " << j;
        ASSERT_NEAR(trace.outRight[at], heardRight * gain, 1e-3f)
            << "glitch at " << d.sample << " play " << play << " j " << j;
      }
    }
  }
  EXPECT_GT(forward, 10);
  EXPECT_GT(backward, 3);

  // Outside every wet span the output must be bit-identical to the input.
  int64_t drySamples = 0;
  for (int64_t t = 0; t < total; ++t) {
    const auto at = static_cast<size_t>(t);
    if (mayBeWet[at]) continue;
    ++drySamples;
    ASSERT_EQ(trace.outLeft[at], trace.inLeft[at]) << "sample " << t;
    ASSERT_EQ(trace.outRight[at], trace.inRight[at]) << "sample " << t;
  }
  EXPECT_GT(drySamples, total / 10);
}

// The dips are counted as falls of the left output below 0.05 from at or above it.
TEST(GlitchPlayback, ConstantInputOnlyDipsAtSegmentEdges) {
  // With a constant input every replayed segment is that constant again: the
  // output never exceeds the input and only dips around the segment edges.
  GlitchRepeater glitch = configured();
  const Trace trace = runTrace(glitch, 1.0f, static_cast<int64_t>(10.0 * kRate), constantInput);
  int dips = 0;
  // Starts at 1 so that t - 1 is always a valid index.
  for (size_t t = 1; t < trace.outLeft.size(); ++t) {
    ASSERT_LE(trace.outLeft[t], 0.5f + 1e-6f);
    ASSERT_GE(trace.outRight[t], -0.25f - 1e-6f);
    if (trace.outLeft[t] < 0.05f && trace.outLeft[t - 1] >= 0.05f) ++dips;
  }
  EXPECT_GT(dips, 20);
}

// ---------------------------------------------------------------------------

TEST(GlitchRepeater, ResetBehavesLikeFreshInstance) {
  GlitchRepeater used = configured();
  runTrace(used, 0.8f, 50000, busyInput);
  used.reset();
  GlitchRepeater fresh = configured();
  const Trace a = runTrace(used, 1.0f, 60000, busyInput);
  const Trace b = runTrace(fresh, 1.0f, 60000, busyInput);
  EXPECT_EQ(a.outLeft, b.outLeft);
  EXPECT_EQ(a.outRight, b.outRight);
  // Only the decision counts are compared; matching outputs already imply the same glitches.
  ASSERT_EQ(a.decisions.size(), b.decisions.size());
}

TEST(GlitchRepeater, RingCoversMoreThanTheLongestSegment) {
  GlitchRepeater glitch;
  glitch.configure(44100.0);
  // 65536 samples per channel at 44.1 kHz; at 96 kHz the per-channel size doubles to 131072.
  EXPECT_EQ(glitch.memoryBytes(), 2u * 65536u * sizeof(float));
  glitch.configure(96000.0);
  EXPECT_EQ(glitch.memoryBytes(), 2u * 131072u * sizeof(float));
}

TEST(GlitchRepeater, ProcessAndResetNeverAllocate) {
  GlitchRepeater glitch = configured();
  size_t allocations = 0;
  {
    alloccount::ScopedAllocationCount counter;
    for (int64_t n = 0; n < 100000; ++n) {
      float left = inputLeft(n);
      float right = inputRight(n);
      glitch.process(left, right, 1.0f);
    }
    glitch.reset();
    // Read while the counter is still in scope, so both process and reset are counted.
    allocations = counter.count();
  }
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
