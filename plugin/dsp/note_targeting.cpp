#include "plugin/dsp/note_targeting.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/scale_table.h"

namespace sv {

namespace {
constexpr float kStandardA4Hz = 440.0f;
constexpr float kHysteresisSemitones = 0.2f;
constexpr float kMaxHeldDistanceSemitones = 1.0f;
constexpr float kMaxGlideSemitones = 24.0f;
constexpr float kRobotSpeedMs = 0.5f;  // at or below this the target is taken at once
constexpr float kMinPeriodFractionOfMs = 0.5f;
constexpr float kMaxPeriodFractionOfLongest = 1.5f;
}  // namespace

void NoteTargeting::configure(const EngineTiming& timing) {
  sampleRate_ = timing.sampleRate;
  minPeriodSamples_ = kMinPeriodFractionOfMs * static_cast<float>(timing.oneMsSamples);
  maxPeriodSamples_ = kMaxPeriodFractionOfLongest * static_cast<float>(timing.longestPeriodSamples);
}

void NoteTargeting::applySettings(const VoiceSettings& settings) {
  key_ = settings.key;
  scale_ = std::clamp(settings.scale, 0, ScaleTable::kScaleCount - 1);
  shiftSteps_ = settings.shiftSteps;
  speedMs_ = settings.speedMs;
  referenceOffset_ = settings.a4Hz != kStandardA4Hz ? 12.0f * std::log2(settings.a4Hz / kStandardA4Hz) : 0.0f;
  ++generation_;
}

float NoteTargeting::noteFor(SynthVoice& voice, float detectedPitch) const {
  const float x = detectedPitch - referenceOffset_;
  const ScaleRow& row = ScaleTable::row(scale_);
  const int32_t g = row.degrees;
  const auto octave = static_cast<int32_t>(std::floor((x - static_cast<float>(key_)) / 12.0f));

  int32_t best = (octave - 1) * g;
  float bestDistance = std::fabs(x - static_cast<float>(ScaleTable::degreePitch(row, key_, best)));
  for (int32_t i = best + 1; i < (octave + 2) * g; ++i) {
    const float distance = std::fabs(x - static_cast<float>(ScaleTable::degreePitch(row, key_, i)));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }

  int32_t chosen = best;
  if (voice.note != SynthVoice::kNoNote && best != voice.note) {
    const float heldDistance = std::fabs(x - static_cast<float>(ScaleTable::degreePitch(row, key_, voice.note)));
    if (heldDistance < bestDistance + kHysteresisSemitones && heldDistance < kMaxHeldDistanceSemitones)
      chosen = voice.note;
  }
  voice.note = chosen;

  const int32_t target = chosen + shiftSteps_ + voice.stepOffset;
  return static_cast<float>(ScaleTable::degreePitch(row, key_, target)) + referenceOffset_;
}

float NoteTargeting::targetPeriod(SynthVoice& voice, const PitchFrame* frame, float analysisPeriod) const {
  if (frame == nullptr || !frame->voiced) {
    resetVoice(voice);
    return analysisPeriod;
  }
  float target = noteFor(voice, frame->pitch);
  const float current = voice.currentPitch;
  if (current >= 0.0f && speedMs_ > kRobotSpeedMs && std::fabs(target - current) <= kMaxGlideSemitones) {
    const float periodSeconds = analysisPeriod / static_cast<float>(sampleRate_);
    const float k = std::exp(-periodSeconds / (speedMs_ / 1000.0f));
    target = current + (1.0f - k) * (target - current);
  }
  voice.currentPitch = target;
  voice.displayPitch = target;

  const double frequency = 440.0 * std::exp2((static_cast<double>(target) - 69.0) / 12.0);
  const auto period = static_cast<float>(sampleRate_ / frequency);
  return std::clamp(period, minPeriodSamples_, maxPeriodSamples_);
}

}  // namespace sv
