/*
 * Low-pass filters and decimates the engine's input, runs a cumulative mean normalised difference
 * pitch analysis once per hop over the newest window of decimated samples, and turns each result
 * into a PitchFrame. pushSample drives everything: it feeds the analysis ring and calls analyse,
 * and analyse passes each frame through acceptFrame. acceptFrame guards against octave errors and
 * bridges single unvoiced gaps before the frame enters the history. frameAt and FrameFollower then
 * look up the frame nearest an input position. configure must run before pushSample, because it
 * sizes every buffer the later calls index.
 */
#include "plugin/dsp/pitch_detector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin/dsp/lag_sums.h"

namespace sv {

namespace {
constexpr double kPi = 3.14159265358979323846;
// D is the decimation factor (input samples per analysis sample).
constexpr int32_t kTapsPerDecimation = 8;    // the low-pass has 8·D + 1 taps
constexpr double kCutoffTimesDecimation = 0.45;  // cutoff 0.45 / D cycles per input sample
constexpr int32_t kAnalysisRingWindows = 4;
constexpr float kDipThreshold = 0.15f;       // first normalised-difference dip below this wins
constexpr float kVoicedThreshold = 0.3f;
constexpr double kSilenceRms = 0.0025;
constexpr double kParabolaMinDenominator = 1e-9;
constexpr float kOctave = 12.0f;
constexpr float kOctaveTolerance = 1.0f;
constexpr int32_t kSuppressedOctaveJumps = 3;

// ⌊v / 2⌋ for either sign.
int64_t floorHalf(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Converts a period in input samples to MIDI pitch. For example, 441 samples at 44100 Hz is 100
// Hz, which gives 69 + 12·log2(100/440) ≈ 43.35.
float pitchForPeriod(double sampleRate, double periodSamples) {
  return static_cast<float>(69.0 + 12.0 * std::log2(sampleRate / periodSamples / 440.0));
}
}  // namespace

// Builds a Hann-windowed sinc low-pass and divides every tap by the tap sum, so the DC gain is
// exactly 1. With D = 4 there are 33 taps, the cutoff is 0.1125 cycles per sample, and the centre
// tap is i = 16.
void PitchDetector::configure(double sampleRate) {
  timing_ = EngineTiming::forSampleRate(sampleRate);
  const int32_t d = timing_.decimation;
  const int32_t tapCount = kTapsPerDecimation * d + 1;
  const double fc = kCutoffTimesDecimation / d;
  std::vector<double> taps(static_cast<size_t>(tapCount));
  double sum = 0.0;
  for (int32_t i = 0; i < tapCount; ++i) {
    const int32_t n = i - kTapsPerDecimation * d / 2;
    double h = 2.0 * fc;
    // At n = 0 the sinc takes its limit value 2·fc, which avoids dividing by zero.
    if (n != 0) h = std::sin(2.0 * kPi * fc * n) / (kPi * n);
    h *= 0.5 - 0.5 * std::cos(2.0 * kPi * i / (kTapsPerDecimation * d));
    taps[static_cast<size_t>(i)] = h;
    sum += h;
  }
  taps_.resize(static_cast<size_t>(tapCount));
  for (int32_t i = 0; i < tapCount; ++i)
    taps_[static_cast<size_t>(i)] = static_cast<float>(taps[static_cast<size_t>(i)] / sum);

  // Indexing through analysisMask_ equals a modulo only when 4·windowAnalysis is a power of two.
  const auto ringSize = static_cast<size_t>(kAnalysisRingWindows * timing_.windowAnalysis);
  analysisRing_.assign(ringSize, 0.0f);
  analysisMask_ = static_cast<int64_t>(ringSize) - 1;
  window_.assign(static_cast<size_t>(timing_.windowAnalysis), 0.0);
  normalisedDiff_.assign(static_cast<size_t>(timing_.maxLagAnalysis) + 1, 0.0f);
  reset();
}

void PitchDetector::reset() {
  std::fill(analysisRing_.begin(), analysisRing_.end(), 0.0f);
  analysisWrite_ = 0;
  analysisFill_ = 0;
  decimationPhase_ = 0;
  hopCounter_ = 0;
  history_.clear();
  octaveJumps_ = 0;
  framesProduced_ = 0;
}

size_t PitchDetector::memoryBytes() const {
  return taps_.capacity() * sizeof(float) + analysisRing_.capacity() * sizeof(float) +
         window_.capacity() * sizeof(double) + normalisedDiff_.capacity() * sizeof(float);
}

void PitchDetector::pushSample(const SampleRing& input, int64_t writeCounter) {
  // The filter is evaluated only on every D-th input sample, so the skipped outputs are never
  // computed.
  if (++decimationPhase_ < timing_.decimation) return;
  decimationPhase_ = 0;

  // Tap i meets the sample i steps back from the newest.
  float acc = 0.0f;
  const int64_t newest = writeCounter - 1;
  const auto tapCount = static_cast<int64_t>(taps_.size());
  const float* taps = taps_.data();
  const int64_t newestSlot = newest & input.mask();
  // This is the fast path, taken when slots newestSlot−(tapCount−1) to newestSlot do not wrap.
  // With 33 taps, newestSlot 40 reads slots 8 to 40 directly, while newestSlot 10 wraps and goes
  // through at().
  if (newestSlot >= tapCount - 1) {
    const float* x = input.data() + newestSlot;  // the taps' span does not wrap around the ring
    for (int64_t i = 0; i < tapCount; ++i) acc += taps[i] * x[-i];
  } else {
    for (int64_t i = 0; i < tapCount; ++i) acc += taps[i] * input.at(newest - i);
  }

  analysisRing_[static_cast<size_t>(analysisWrite_)] = acc;
  analysisWrite_ = (analysisWrite_ + 1) & analysisMask_;
  analysisFill_ = std::min(analysisFill_ + 1, static_cast<int32_t>(analysisRing_.size()));

  if (++hopCounter_ < timing_.hopAnalysis) return;
  hopCounter_ = 0;
  // No frame is produced until a full window of N decimated samples has been written.
  if (analysisFill_ >= timing_.windowAnalysis) analyse(writeCounter);
}

void PitchDetector::analyse(int64_t writeCounter) {
  const int32_t n = timing_.windowAnalysis;
  const int32_t half = n / 2;
  const int32_t minLag = timing_.minLagAnalysis;
  const int32_t maxLag = timing_.maxLagAnalysis;

  double energy = 0.0;
  // start can be negative early on; masking a negative value still lands on the right slot for a
  // power-of-two ring.
  const int64_t start = analysisWrite_ - n;
  for (int32_t j = 0; j < n; ++j) {
    const double s = analysisRing_[static_cast<size_t>((start + j) & analysisMask_)];
    window_[static_cast<size_t>(j)] = s;
    energy += s * s;
  }
  const double rms = std::sqrt(energy / n);

  // Difference function d(τ) and its cumulative mean normalisation.
  const double* b = window_.data();
  float* cmnd = normalisedDiff_.data();
  double running = 0.0;
  // Lags are summed in blocks sized by blockFor. running accumulates d over lags 1 to lag, so
  // cmnd(τ) = τ·d(τ) divided by that sum.
  for (int32_t lag0 = 1, lags = 0; lag0 <= maxLag; lag0 += lags) {
    double acc[lagsums::kMaxLagBlock];
    lags = lagsums::blockFor(maxLag - lag0 + 1);
    lagsums::squaredDifferences(b, half, lag0, lags, acc);
    for (int q = 0; q < lags; ++q) {
      const int32_t lag = lag0 + q;
      running += acc[q];
      // While running is zero, as in an all-zero window, cmnd is set to 1, which means no dip.
      cmnd[lag] = running > 0.0 ? static_cast<float>(lag * acc[q] / running) : 1.0f;
    }
  }
  cmnd[0] = 1.0f;

  int32_t candidate = -1;
  // The first lag whose cmnd falls below 0.15 is taken, then followed downhill to its local
  // minimum, so the earliest dip wins over a deeper dip at a longer lag.
  for (int32_t lag = minLag; lag < maxLag; ++lag) {
    if (cmnd[lag] < kDipThreshold) {
      while (lag + 1 < maxLag && cmnd[lag + 1] < cmnd[lag]) ++lag;
      candidate = lag;
      break;
    }
  }
  // If no lag dips below the threshold, the global minimum is used, but only if it is below 1. The
  // voiced test further down still requires a value below 0.3.
  if (candidate < 0) {
    int32_t best = -1;
    for (int32_t lag = minLag; lag < maxLag; ++lag)
      if (best < 0 || cmnd[lag] < cmnd[best]) best = lag;
    if (best >= 0 && cmnd[best] < 1.0f) candidate = best;
  }

  PitchFrame frame;
  // The window covers N·D input samples ending at writeCounter, so its centre lies N·D/2 samples
  // back.
  frame.position = writeCounter - static_cast<int64_t>(n) * timing_.decimation / 2;
  frame.level = static_cast<float>(rms);
  if (candidate >= 0 && cmnd[candidate] < kVoicedThreshold && rms > kSilenceRms) {
    double lag = candidate;
    // Parabolic refinement runs only when both neighbours lie inside the searched range. For
    // example, with values 0.2, 0.1, 0.3 the denominator is 0.3 and the lag moves by −0.167.
    if (candidate > minLag && candidate < maxLag - 1) {
      const double before = cmnd[candidate - 1];
      const double at = cmnd[candidate];
      const double after = cmnd[candidate + 1];
      const double denominator = before - 2.0 * at + after;
      if (std::fabs(denominator) > kParabolaMinDenominator) lag += 0.5 * (before - after) / denominator;
    }
    // The period is held between oneMsSamples and longestPeriodSamples.
    const double period = std::clamp(lag * timing_.decimation, static_cast<double>(timing_.oneMsSamples),
                                      static_cast<double>(timing_.longestPeriodSamples));
    frame.voiced = true;
    frame.period = static_cast<float>(period);
    frame.pitch = pitchForPeriod(timing_.sampleRate, period);
  }
  acceptFrame(frame);
}

void PitchDetector::acceptFrame(PitchFrame frame) {
  ++framesProduced_;
  if (frame.voiced && !history_.empty() && history_.back().voiced) {
    const PitchFrame& previous = history_.back();
    const float change = frame.pitch - previous.pitch;
    // A jump counts as an octave jump when the change is within 1 semitone of ±12 from the
    // previous stored pitch. The first three consecutive jumps are replaced by the previous pitch
    // and period; from the fourth on they pass through. Only a voiced, non-jump successor resets
    // the count, and unvoiced frames leave it unchanged.
    const bool octaveJump =
        std::fabs(change - kOctave) < kOctaveTolerance || std::fabs(change + kOctave) < kOctaveTolerance;
    if (octaveJump) {
      ++octaveJumps_;
      if (octaveJumps_ <= kSuppressedOctaveJumps) {
        frame.pitch = previous.pitch;
        frame.period = previous.period;
      }
    } else {
      octaveJumps_ = 0;
    }
  }

  history_.pushBack(frame);

  const size_t count = history_.size();
  // A single unvoiced frame between two voiced frames is rewritten with the mean pitch and period
  // of its neighbours, while its level is kept. For example, 60 then a gap then 62 gives the gap
  // 61.
  if (count > 2 && frame.voiced) {
    PitchFrame& gap = history_[count - 2];
    const PitchFrame& older = history_[count - 3];
    if (!gap.voiced && older.voiced) {
      gap.voiced = true;
      gap.pitch = (frame.pitch + older.pitch) / 2.0f;
      gap.period = (older.period + frame.period) / 2.0f;
    }
  }
}

const PitchFrame* PitchDetector::newestFrame() const { return history_.empty() ? nullptr : &history_.back(); }

// Ties go to the earlier frame because the comparison is strict. With frames at 1000 and 1256,
// position 1128 is 128 from each and returns the frame at 1000.
size_t PitchDetector::nearestIndex(int64_t position) const {
  const size_t count = history_.size();
  if (position >= history_.back().position) return count - 1;
  if (position < history_.front().position) return 0;
  // Newest frame at or before position: binary search over the ordered history.
  size_t lo = 0;
  size_t hi = count - 1;  // history_[hi].position > position
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (history_[mid].position <= position) lo = mid;
    else hi = mid;
  }
  const int64_t earlier = history_[lo].position;
  const int64_t later = history_[lo + 1].position;
  return (later - position < position - earlier) ? lo + 1 : lo;
}

const PitchFrame* PitchDetector::frameAt(int64_t position) const {
  if (history_.empty()) return nullptr;
  return &history_[nearestIndex(position)];
}

const PitchFrame* FrameFollower::at(const PitchDetector& detector, int64_t position) {
  // The cached frame is reused only if the detector has produced no frame since and the position
  // lies in [validFrom_, validUntil_).
  if (stamp_ == detector.framesProduced() && position >= validFrom_ && position < validUntil_) return frame_;
  const PitchDetector::FrameHistory& history = detector.history();
  stamp_ = detector.framesProduced();
  if (history.empty()) {
    frame_ = nullptr;
    // With an empty history, nullptr is cached for every position until the next frame changes the
    // stamp.
    validFrom_ = std::numeric_limits<int64_t>::min();
    validUntil_ = std::numeric_limits<int64_t>::max();
    return frame_;
  }
  const size_t k = detector.nearestIndex(position);
  frame_ = &history[k];
  // Frame k is the nearest from just past the midpoint with its predecessor
  // (ties go to the earlier frame) up to and including the midpoint with its successor.
  validFrom_ = k > 0 ? floorHalf(history[k - 1].position + frame_->position) + 1
                     : std::numeric_limits<int64_t>::min();
  validUntil_ = k + 1 < history.size() ? floorHalf(frame_->position + history[k + 1].position) + 1
                                       : std::numeric_limits<int64_t>::max();
  return frame_;
}

}  // namespace sv
