#include "plugin/dsp/consonant_shifter.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/smoothing.h"

namespace sv {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kFadeSeconds = 0.02;
constexpr float kActiveSemitones = 0.05f;
// Below this fade level the shifted signal is inaudible and is not computed.
constexpr float kActiveAbove = 0.001f;
// The rotation that follows sin and cos drifts by rounding; recomputing them
// directly this often keeps the drift far below float resolution.
constexpr int32_t kResyncSamples = 1024;
}  // namespace

void ConsonantShifter::configure(const EngineTiming& timing) {
  windowSamples_ = static_cast<double>(timing.shifterWindowSamples);
  halfWindowSamples_ = windowSamples_ / 2.0;
  activitySmoothing_ = smoothingCoefficient(kFadeSeconds, timing.sampleRate);
  updateRotation();
  setLowLatency(lowLatency_);
  reset();
}

void ConsonantShifter::reset() {
  phase_ = -1.0;
  phaseSin_ = 0.0;
  phaseCos_ = 1.0;
  sinceSync_ = 0;
  activity_ = 0.0f;
}

void ConsonantShifter::setFormantSemitones(float formantSemitones) {
  formantRatio_ = std::exp2(static_cast<double>(formantSemitones) / 12.0);
  activityTarget_ = std::fabs(formantSemitones) > kActiveSemitones ? 1.0f : 0.0f;
  updateRotation();
}

void ConsonantShifter::setLowLatency(bool lowLatency) {
  lowLatency_ = lowLatency;
  baseOffsetSamples_ = lowLatency_ ? 0.0 : halfWindowSamples_;
}

void ConsonantShifter::updateRotation() {
  phaseStep_ = 1.0 - formantRatio_;
  rotateCos_ = std::cos(kPi * phaseStep_ / windowSamples_);
  rotateSin_ = std::sin(kPi * phaseStep_ / windowSamples_);
}

float ConsonantShifter::process(const SampleRing& input, int64_t readPosition, float dry) {
  activity_ = (activity_ - activityTarget_) * activitySmoothing_ + activityTarget_;
  if (readPosition < 0 || activity_ <= kActiveAbove) return dry;

  const bool restarted = phase_ < 0.0;
  double phase = phaseStep_ + std::max(phase_, 0.0);
  if (phase >= windowSamples_) phase -= windowSamples_;
  else if (phase < 0.0) phase += windowSamples_;
  phase_ = phase;
  double phase2 = phase + halfWindowSamples_;
  if (phase2 >= windowSamples_) phase2 -= windowSamples_;
  const double base = static_cast<double>(readPosition) + baseOffsetSamples_;
  // sin(π·phase/Lw), Lw being the window length, follows the phase by
  // rotation (a wrap by Lw flips its sign, which sin² ignores), resynchronised
  // regularly against drift.
  if (restarted || ++sinceSync_ >= kResyncSamples) {
    const double angle = kPi * phase / windowSamples_;
    phaseSin_ = std::sin(angle);
    phaseCos_ = std::cos(angle);
    sinceSync_ = 0;
  } else {
    const double nextSin = phaseSin_ * rotateCos_ + phaseCos_ * rotateSin_;
    phaseCos_ = phaseCos_ * rotateCos_ - phaseSin_ * rotateSin_;
    phaseSin_ = nextSin;
  }
  const double weight = phaseSin_ * phaseSin_;  // the other head, half a window away, gets 1 - weight
  const double shifted = (1.0 - weight) * static_cast<double>(input.interpolate(base - phase2)) +
                         weight * static_cast<double>(input.interpolate(base - phase));
  return dry + (static_cast<float>(shifted) - dry) * activity_;
}

}  // namespace sv
