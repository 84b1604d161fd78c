/*
 * Turns one sample rate into every size the engine uses. The rate is sanitised first, and a
 * decimation brings the analysis rate near 11025 Hz. The analysis window then doubles from 512
 * until it spans 40 ms of input. Hop, lag range, latencies, ring size and the shifter and harmony
 * lengths all follow from these values.
 */
#include "plugin/dsp/engine_timing.h"

#include <algorithm>
#include <cmath>

namespace sv {

namespace {
constexpr double kAnalysisTargetRate = 11025.0;
constexpr int32_t kInitialWindowAnalysis = 512;
constexpr double kMinWindowSeconds = 0.04;
constexpr int32_t kHopDivisor = 8;
constexpr double kHighestPitchHz = 1000.0;
constexpr double kLowestPitchHz = 65.0;
constexpr double kNormalExtraSeconds = 0.004;
constexpr int32_t kNormalLatencyPeriods = 3;
constexpr double kLowLatencySeconds = 0.003;
constexpr size_t kRingHeadroomSamples = 2048;
constexpr int32_t kMinShifterWindowSamples = 256;
constexpr double kShifterWindowSeconds = 0.022;
constexpr double kHarmonyDelaySeconds = 0.013;
}  // namespace

double EngineTiming::sanitiseSampleRate(double sampleRate) {
  // NaN, infinities, zero and negative rates fall back to 44100 instead of being clamped; finite
  // positive rates are clamped, so 1e6 becomes 384000.
  if (!std::isfinite(sampleRate) || sampleRate <= 0.0) return 44100.0;
  return std::clamp(sampleRate, kMinSampleRate, kMaxSampleRate);
}

int32_t EngineTiming::latencyFor(double sampleRate, bool lowLatency) {
  const double sr = sanitiseSampleRate(sampleRate);
  if (lowLatency) return static_cast<int32_t>(kLowLatencySeconds * sr);
  const auto longest = static_cast<int32_t>(std::ceil(sr / kLowestPitchHz));
  // At 44100 this is three 679-sample periods plus 176 samples (4 ms, truncated), which gives
  // 2213; low latency gives 132.
  return kNormalLatencyPeriods * longest + static_cast<int32_t>(kNormalExtraSeconds * sr);
}

EngineTiming EngineTiming::forSampleRate(double sampleRate) {
  EngineTiming t;
  const double sr = sanitiseSampleRate(sampleRate);
  t.sampleRate = sr;
  // At 44100 the ratio rounds to 4; at 96000, 8.71 rounds to 9, for an analysis rate of about
  // 10667 Hz.
  t.decimation = std::max<int32_t>(1, static_cast<int32_t>(std::lround(sr / kAnalysisTargetRate)));
  t.analysisRate = sr / t.decimation;
  t.windowAnalysis = kInitialWindowAnalysis;
  // At 44100, 512·4 = 2048 input samples already cover the 1764 needed, so the window stays 512.
  const auto minWindowSamples = static_cast<int32_t>(kMinWindowSeconds * sr);
  while (t.windowAnalysis * t.decimation < minWindowSamples) t.windowAnalysis *= 2;
  t.hopAnalysis = t.windowAnalysis / kHopDivisor;
  t.minLagAnalysis = std::max<int32_t>(2, static_cast<int32_t>(t.analysisRate / kHighestPitchHz));
  t.maxLagAnalysis = std::min<int32_t>(t.windowAnalysis / 2 - 2,
                                       static_cast<int32_t>(t.analysisRate / kLowestPitchHz));
  t.longestPeriodSamples = static_cast<int32_t>(std::ceil(sr / kLowestPitchHz));
  t.oneMsSamples = static_cast<int32_t>(std::floor(sr / 1000.0));
  t.normalLatencySamples = latencyFor(sr, false);
  t.lowLatencySamples = latencyFor(sr, true);
  // At 44100: 2·(2213 + 2048 + 2·679 + 2048) = 15334, which the loop below rounds up to 16384.
  const size_t needed = 2 * (static_cast<size_t>(t.normalLatencySamples) +
                             static_cast<size_t>(t.windowAnalysis) * static_cast<size_t>(t.decimation) +
                             2 * static_cast<size_t>(t.longestPeriodSamples) + kRingHeadroomSamples);
  t.ringSize = 1;
  while (t.ringSize < needed) t.ringSize <<= 1;
  // The 256-sample floor wins below about 11.6 kHz; at 8000, 176 becomes 256.
  t.shifterWindowSamples =
      std::max<int32_t>(kMinShifterWindowSamples, static_cast<int32_t>(std::lround(kShifterWindowSeconds * sr)));
  t.harmonyDelaySamples = static_cast<int32_t>(kHarmonyDelaySeconds * sr);
  return t;
}

}  // namespace sv
