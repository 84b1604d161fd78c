#include "plugin/dsp/character_fx.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/smoothing.h"

namespace sv {

namespace {

constexpr float kBypassAmount = 0.001f;
constexpr double kTwoPi = 6.283185307179586476925;

// Radio: a telephone-like band, two identical sections on each side.
constexpr double kRadioHighPassHz = 450.0;
constexpr double kRadioLowPassHz = 3000.0;
constexpr double kRadioQ = 0.707;
constexpr float kRadioDriveScale = 6.0f;

// Drive: soft clipper followed by a low-pass that tames the added harmonics.
constexpr double kDriveCutoffHz = 9500.0;
constexpr double kDriveCutoffMaxFraction = 0.45;  // of the sample rate
constexpr double kDriveQ = 0.6;
constexpr float kDriveScale = 18.0f;

// Crush: hold length 1..15 samples, resolution 16..4 bits over the amount.
constexpr double kCrushHoldScale = 14.0;
constexpr float kCrushTopBits = 15.0f;
constexpr float kCrushBitsScale = 12.0f;

// Downsample: fractional hold plus a short resonant comb.
constexpr double kDownsampleHoldScale = 22.0;
constexpr double kDownsampleHoldMin = 1.37;
constexpr double kCombBufferSeconds = 0.01;
constexpr double kCombDelaySeconds = 0.0021;
constexpr size_t kCombDelayMinSamples = 8;
constexpr size_t kBufferGuardSamples = 4;
constexpr float kCombFeedbackBase = 0.35f;
constexpr float kCombFeedbackScale = 0.3f;
constexpr float kCombOutputGain = 0.7f;

// Lo-Fi: tape wow and flutter on a 9 ms base delay, then a tone low-pass that
// closes from 9 kHz to 2.3 kHz with the amount and a rumble high-pass.
constexpr double kWowBufferSeconds = 0.04;
constexpr double kWowSlowHz = 0.8;
constexpr double kWowFastHz = 7.0;
constexpr double kWowBaseDelaySeconds = 0.009;
constexpr double kWowSlowDepthSeconds = 0.0055;
constexpr double kWowFastDepthSeconds = 0.0008;
constexpr double kToneOpenHz = 9000.0;
constexpr double kToneClosedHz = 2300.0;
constexpr double kToneQ = 0.65;
constexpr float kToneRedesignStep = 0.01f;
constexpr double kRumbleHz = 160.0;
constexpr double kRumbleQ = 0.7;
constexpr float kLoFiDriveScale = 4.0f;

// Level matching.
constexpr double kPowerSeconds = 0.12;
constexpr double kGainSeconds = 0.04;
constexpr float kPowerFloor = 1e-10f;
constexpr float kGainMin = 0.25f;
constexpr float kGainMax = 8.0f;
constexpr float kFollowersFilled = 0.5f;  // share of the followers' memory that holds sound


}  // namespace

void CharacterFx::configure(double sampleRate) {
  sampleRate_ = sampleRate;
  for (Biquad& section : radioHighPass_) section.designHighPass(kRadioHighPassHz, kRadioQ, sampleRate);
  for (Biquad& section : radioLowPass_) section.designLowPass(kRadioLowPassHz, kRadioQ, sampleRate);
  driveFilter_.designLowPass(std::min(kDriveCutoffMaxFraction * sampleRate, kDriveCutoffHz), kDriveQ,
                             sampleRate);
  toneFilter_ = Biquad();
  lastToneAmount_ = -1.0f;
  rumbleFilter_.designHighPass(kRumbleHz, kRumbleQ, sampleRate);

  const size_t combSize = static_cast<size_t>(kCombBufferSeconds * sampleRate) + kBufferGuardSamples;
  comb_.assign(combSize, 0.0f);
  combDelaySamples_ =
      std::min(std::max(kCombDelayMinSamples, static_cast<size_t>(kCombDelaySeconds * sampleRate)),
               combSize - 1);
  wow_.assign(static_cast<size_t>(kWowBufferSeconds * sampleRate) + kBufferGuardSamples, 0.0f);

  powerSmoothing_ = smoothingCoefficient(kPowerSeconds, sampleRate);
  gainSmoothing_ = smoothingCoefficient(kGainSeconds, sampleRate);
  reset();
}

void CharacterFx::reset() {
  for (Biquad& section : radioHighPass_) section.clearState();
  for (Biquad& section : radioLowPass_) section.clearState();
  driveFilter_.clearState();
  toneFilter_.clearState();
  rumbleFilter_.clearState();
  crushHold_ = 0.0f;
  crushCounter_ = 0.0;
  downsampleHold_ = 0.0f;
  downsampleCounter_ = 0.0;
  // The comb and wow buffers are not zeroed (that would cost a noticeable
  // part of an audio block at high rates): slots written before the reset
  // read as silence instead, exactly as from zeroed buffers.
  combWrite_ = 0;
  combWritten_ = 0;
  wowWrite_ = 0;
  wowWritten_ = 0;
  wowSlowPhase_ = 0.0;
  wowFastPhase_ = 0.0;
  powerIn_ = 0.0f;
  powerFx_ = 0.0f;
  powerFill_ = 0.0f;
  gain_ = 1.0f;
  loFiAligned_ = 0.0f;
  lastEffectSample_ = 0.0f;
}

size_t CharacterFx::memoryBytes() const {
  return (comb_.capacity() + wow_.capacity()) * sizeof(float);
}

float CharacterFx::process(float x, int32_t effect, float amount) {
  // The negated test also bypasses a non-numeric amount.
  if (!(amount > kBypassAmount)) return x;
  float y = 0.0f;
  switch (effect) {
    case kDrive: y = drive(x, amount); break;
    case kRadio: y = radio(x, amount); break;
    case kCrush: y = crush(x, amount); break;
    case kDownsample: y = downsample(x, amount); break;
    case kLoFi: y = loFi(x, amount); break;
    default: return x;  // Off, Glitch and unknown numbers
  }
  lastEffectSample_ = y;
  // Lo-Fi's output lags its input by the wow delay (3 to 15 ms): matched
  // against the undelayed input, a note's first milliseconds would count
  // twice and burst. Its reference is the delayed input, before tone and drive.
  matchLevel(effect == kLoFi ? loFiAligned_ : x, y);
  const float wet = std::min(2.0f * amount, 1.0f);
  return x + (y * gain_ - x) * wet;
}

float CharacterFx::drive(float x, float amount) {
  const float k = kDriveScale * amount + 1.0f;
  return static_cast<float>(driveFilter_.process(static_cast<double>(std::tanh(x * k) / k)));
}

float CharacterFx::radio(float x, float amount) {
  float band = x;
  for (Biquad& section : radioHighPass_) band = static_cast<float>(section.process(static_cast<double>(band)));
  for (Biquad& section : radioLowPass_) band = static_cast<float>(section.process(static_cast<double>(band)));
  const float k = kRadioDriveScale * amount + 1.0f;
  return std::tanh(band * k) / k;
}

float CharacterFx::crush(float x, float amount) {
  const double holdSamples = kCrushHoldScale * static_cast<double>(amount) + 1.0;
  crushCounter_ += 1.0;
  if (crushCounter_ >= holdSamples) {
    crushHold_ = x;
    crushCounter_ -= holdSamples;
  }
  const float steps = std::exp2(kCrushTopBits - kCrushBitsScale * amount);
  return std::round(crushHold_ * steps) / steps;
}

float CharacterFx::downsample(float x, float amount) {
  const double a = static_cast<double>(amount);
  const double holdSamples = kDownsampleHoldScale * a * a + kDownsampleHoldMin;
  downsampleCounter_ += 1.0;
  if (downsampleCounter_ >= holdSamples) {
    downsampleHold_ = x;
    downsampleCounter_ -= holdSamples;
  }
  const size_t size = comb_.size();
  const size_t read = (combWrite_ + size - combDelaySamples_) % size;
  const float feedback = kCombFeedbackScale * amount + kCombFeedbackBase;
  // The read slot lies combDelaySamples_ writes back: stale before that many writes.
  const float echo = combWritten_ >= combDelaySamples_ ? comb_[read] : 0.0f;
  const float m = feedback * echo + downsampleHold_;
  comb_[combWrite_] = m;
  if (combWritten_ < size) ++combWritten_;
  if (++combWrite_ == size) combWrite_ = 0;
  return kCombOutputGain * m;
}

float CharacterFx::loFi(float x, float amount) {
  if (std::fabs(amount - lastToneAmount_) > kToneRedesignStep) {
    lastToneAmount_ = amount;
    const double a = static_cast<double>(amount);
    toneFilter_.designLowPass((1.0 - a) * kToneOpenHz + kToneClosedHz * a, kToneQ, sampleRate_);
  }

  const size_t size = wow_.size();
  wow_[wowWrite_] = x;
  if (wowWritten_ < size) ++wowWritten_;
  wowSlowPhase_ += kTwoPi * kWowSlowHz / sampleRate_;
  wowFastPhase_ += kTwoPi * kWowFastHz / sampleRate_;
  if (wowSlowPhase_ > kTwoPi) wowSlowPhase_ -= kTwoPi;
  if (wowFastPhase_ > kTwoPi) wowFastPhase_ -= kTwoPi;

  const double a = static_cast<double>(amount);
  const double delaySeconds = kWowSlowDepthSeconds * a * std::sin(wowSlowPhase_) + kWowBaseDelaySeconds +
                              kWowFastDepthSeconds * a * std::sin(wowFastPhase_);
  const double sizeSamples = static_cast<double>(size);
  double position = static_cast<double>(wowWrite_) - delaySeconds * sampleRate_;
  while (position < 0.0) position += sizeSamples;
  const double base = std::floor(position);
  // position < size here (the delay is positive), so no division is needed.
  size_t i0 = static_cast<size_t>(base);
  if (i0 >= size) i0 -= size;
  const size_t i1 = i0 + 1 == size ? 0 : i0 + 1;
  const float frac = static_cast<float>(position - base);
  // A slot is fresh when fewer writes than wowWritten_ lie between it and
  // the one just written; older slots are from before the reset.
  const auto fresh = [&](size_t slot) {
    const size_t age = wowWrite_ >= slot ? wowWrite_ - slot : wowWrite_ + size - slot;
    return age < wowWritten_ ? wow_[slot] : 0.0f;
  };
  const float w0 = fresh(i0);
  const float delayed = w0 + (fresh(i1) - w0) * frac;
  loFiAligned_ = delayed;
  if (++wowWrite_ == size) wowWrite_ = 0;

  const float shaped =
      static_cast<float>(rumbleFilter_.process(toneFilter_.process(static_cast<double>(delayed))));
  const float k = kLoFiDriveScale * amount + 1.0f;
  if (amount != loFiNormAmount_) {  // tanh(k) only changes with the amount
    loFiNormAmount_ = amount;
    loFiNorm_ = std::tanh(k);
  }
  return std::tanh(shaped * k) / loFiNorm_;
}

void CharacterFx::matchLevel(float x, float y) {
  const float x2 = x * x;
  const float y2 = y * y;
  powerIn_ = (powerIn_ - x2) * powerSmoothing_ + x2;
  powerFx_ = (powerFx_ - y2) * powerSmoothing_ + y2;
  // How much of the followers' memory holds sound rather than silence (or the
  // zeros they start from): after a reset or a long enough gap the old gain
  // belongs to other material, and smoothing from it would swell or burst.
  const float present = x2 > kPowerFloor ? 1.0f : 0.0f;
  powerFill_ = (powerFill_ - present) * powerSmoothing_ + present;
  if (powerIn_ > kPowerFloor && powerFx_ > kPowerFloor) {
    const float target = std::clamp(std::sqrt(powerIn_ / powerFx_), kGainMin, kGainMax);
    // While the followers fill after silence, their ratio is already an
    // average over the new sound alone, so the gain takes it as it is; once
    // they hold mostly sound it moves with the usual smoothing.
    gain_ = powerFill_ < kFollowersFilled ? target : (gain_ - target) * gainSmoothing_ + target;
  }
}

}  // namespace sv
