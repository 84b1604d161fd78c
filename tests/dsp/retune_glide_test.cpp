// What the retune speed changes: the glide from one sung note to the next.
// A voice-like tone holds A3, slides to C4 within 80 ms as a singer would,
// and holds C4; the corrected output's pitch is tracked with an independent
// autocorrelation estimate, and the time from the start of the sung slide
// until the output has covered 90 % of the interval is reported per speed.
// The demo prints these figures (run with --gtest_also_run_disabled_tests).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine_test_signals.h"
#include "plugin/dsp/voice_engine.h"

using namespace sv;

namespace {

constexpr double kSampleRate = 44100.0;
constexpr double kFromHz = 220.0;       // A3
constexpr double kToHz = 261.6256;      // C4, three semitones up, both in C major
constexpr double kHoldSeconds = 0.8;
constexpr double kSlideSeconds = 0.08;
constexpr double kAfterSeconds = 2.0;

std::vector<float> slidingVoice() {
  const size_t hold = static_cast<size_t>(kHoldSeconds * kSampleRate);
  const size_t slide = static_cast<size_t>(kSlideSeconds * kSampleRate);
  const size_t total = hold + slide + static_cast<size_t>(kAfterSeconds * kSampleRate);
  std::vector<float> x(total);
  double phase = 0.0;
  for (size_t i = 0; i < total; ++i) {
    double semis = 0.0;
    if (i >= hold + slide) semis = 3.0;
    else if (i >= hold) semis = 3.0 * static_cast<double>(i - hold) / static_cast<double>(slide);
    phase += 2.0 * enginetest::kPi * kFromHz * std::exp2(semis / 12.0) / kSampleRate;
    double s = 0.0;
    for (int k = 1; k <= 5; ++k) s += std::sin(k * phase) / k;
    x[i] = static_cast<float>(0.2 * s);
  }
  return x;
}

// Milliseconds from the start of the sung slide until the output's pitch
// stays beyond 90 % of the interval (-1 if it never does).
double glideMs(float speedMs) {
  const std::vector<float> input = slidingVoice();
  VoiceEngine engine;
  engine.configure(kSampleRate);
  VoiceSettings s;
  s.key = 0;
  s.scale = 1;  // major
  s.speedMs = speedMs;
  s.mix = 1.0f;
  engine.applySettings(s);
  std::vector<float> left(input.size()), right(input.size());
  engine.process(input.data(), left.data(), right.data(), static_cast<int32_t>(input.size()));
  const size_t latency = static_cast<size_t>(VoiceEngine::latencyFor(kSampleRate, false));
  const std::vector<float> out(left.begin() + static_cast<std::ptrdiff_t>(latency), left.end());

  const size_t slideStart = static_cast<size_t>(kHoldSeconds * kSampleRate);
  const size_t hop = static_cast<size_t>(0.005 * kSampleRate), length = 1024;
  const double threshold = 0.9 * 3.0;  // semitones above A3
  double reached = -1.0;
  for (size_t at = slideStart - 2 * length; at + length + 300 < out.size(); at += hop) {
    const double period = enginetest::measurePeriod(out, at, length, 120, 260);
    const double semis = 12.0 * std::log2(kSampleRate / period / kFromHz);
    const double centreMs = 1000.0 * (static_cast<double>(at + length / 2) - static_cast<double>(slideStart)) / kSampleRate;
    if (semis >= threshold) {
      if (reached < 0.0) reached = centreMs;
    } else {
      reached = -1.0;
    }
  }
  return reached;
}

TEST(RetuneGlide, DISABLED_PrintsTheGlidePerSpeed) {
  std::printf("   speed    90 %% of A3 -> C4 reached after\n");
  for (float speed : {0.0f, 100.0f, 400.0f})
    std::printf("   %4.0f ms   %5.0f ms\n", static_cast<double>(speed), glideMs(speed));
}

// The speed sets the glide between notes: slower speeds take longer to reach
// the new note (the sung slide itself takes 80 ms). Measured 0 ms: 100 ms,
// 100 ms: 319 ms, 400 ms: 1053 ms.
TEST(RetuneGlide, SlowerSpeedsGlideLongerBetweenNotes) {
  const double instant = glideMs(0.0f), medium = glideMs(100.0f), slow = glideMs(400.0f);
  EXPECT_GT(instant, 0.0);
  EXPECT_LT(instant, 150.0);  // the slide plus the analysis window
  EXPECT_GT(medium, instant + 100.0);
  EXPECT_GT(slow, medium + 400.0);
}

}  // namespace
