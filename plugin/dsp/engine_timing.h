#pragma once
// EngineTiming: every sample-rate-dependent size of the voice engine, derived
// once from the sample rate at set-up. Lengths are in input samples unless the
// name says "analysis" (samples of the decimated ~11 kHz analysis signal).
// Plain value type; computing it allocates nothing.
#include <cstddef>
#include <cstdint>

namespace sv {

struct EngineTiming {
  double sampleRate = 44100.0;
  int32_t decimation = 4;              // D: input samples per analysis sample
  double analysisRate = 11025.0;       // sampleRate / decimation
  int32_t windowAnalysis = 512;        // N: analysis window
  int32_t hopAnalysis = 64;            // analysis samples between analyses (N / 8)
  int32_t minLagAnalysis = 11;         // ~1000 Hz
  int32_t maxLagAnalysis = 169;        // ~65 Hz
  int32_t longestPeriodSamples = 679;  // P65 = ceil(sampleRate / 65)
  int32_t oneMsSamples = 44;           // floor(sampleRate / 1000)
  int32_t normalLatencySamples = 2213;
  int32_t lowLatencySamples = 132;
  size_t ringSize = 16384;             // input and voice output rings (power of two)
  int32_t shifterWindowSamples = 970;  // consonant formant shifter window
  int32_t harmonyDelaySamples = 573;   // right-channel harmony delay (13 ms)

  // Sample rates outside kMinSampleRate..kMaxSampleRate are clamped into it;
  // below the minimum the lag range would collapse, above the maximum the
  // 13 ms harmony delay would outgrow its 8192-sample ring.
  static constexpr double kMinSampleRate = 8000.0;
  static constexpr double kMaxSampleRate = 384000.0;
  static double sanitiseSampleRate(double sampleRate);
  static EngineTiming forSampleRate(double sampleRate);
  static int32_t latencyFor(double sampleRate, bool lowLatency);
};

}  // namespace sv
