#include "plugin/dsp/stutter_unit.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/smoothing.h"

namespace sv {

namespace {

constexpr double kRingSeconds = 2.5;
constexpr double kGateSmoothingSeconds = 0.0025;
constexpr double kGateOpenFraction = 0.55;  // of each rate length
constexpr double kMaxFadeSeconds = 0.002;
constexpr int64_t kMinSegmentSamples = 32;
constexpr int32_t kFadeDivisor = 4;         // the fade takes at most a quarter of a segment
// Lengths in samples are derived from doubles; anything beyond this (or not a
// number) is clamped before the integer conversion, far above any real beat.
constexpr double kMaxLengthSamples = 1073741824.0;
constexpr double kRateBeats[] = {1.0, 1.0 / 2.0, 1.0 / 3.0, 1.0 / 4.0, 1.0 / 6.0, 1.0 / 8.0};
constexpr int32_t kRateCount = static_cast<int32_t>(sizeof(kRateBeats) / sizeof(kRateBeats[0]));

int64_t truncatedSamples(double samples) {
  if (!(samples < kMaxLengthSamples)) return static_cast<int64_t>(kMaxLengthSamples);
  if (!(samples > -kMaxLengthSamples)) return -static_cast<int64_t>(kMaxLengthSamples);
  return static_cast<int64_t>(samples);
}

}  // namespace

double StutterUnit::rateBeats(int32_t rate) {
  return kRateBeats[std::clamp(rate, 0, kRateCount - 1)];
}

void StutterUnit::configure(double sampleRate) {
  sampleRate_ = sampleRate;
  const auto ringSamples = static_cast<size_t>(std::ceil(kRingSeconds * sampleRate));
  bufferLeft_.configure(ringSamples);
  bufferRight_.configure(ringSamples);
  mask_ = static_cast<int32_t>(bufferLeft_.mask());
  gateSmoothing_ = smoothingCoefficient(kGateSmoothingSeconds, sampleRate);
  // At least one sample so the fade divisions stay defined at any rate.
  maxFadeSamples_ = std::max(1, static_cast<int32_t>(kMaxFadeSeconds * sampleRate));
  reset();
}

void StutterUnit::reset() {
  // The rings keep their old samples: repeat() only ever reads slots written
  // since its capture began, and every capture after a reset begins after it,
  // so stale samples are never heard. Zeroing several megabytes here would
  // cost hundreds of microseconds at high rates, and a reset can happen
  // inside an audio block.
  writeIndex_ = 0;
  lastBeat_ = -1.0;
  captureStart_ = 0;
  counter_ = 0;
  gate_ = 1.0f;
}

size_t StutterUnit::memoryBytes() const {
  return bufferLeft_.memoryBytes() + bufferRight_.memoryBytes();
}

void StutterUnit::process(float& left, float& right, int32_t mode, int32_t rate, double positionBeats,
                          double samplesPerBeat) {
  bufferLeft_.at(writeIndex_) = left;
  bufferRight_.at(writeIndex_) = right;
  const double lengthBeats = rateBeats(rate);
  if (mode == kGate) {
    gate(left, right, positionBeats, lengthBeats);
  } else if (mode == kRepeat) {
    repeat(left, right, positionBeats, lengthBeats, samplesPerBeat);
  }
  writeIndex_ = (writeIndex_ + 1) & mask_;
}

void StutterUnit::gate(float& left, float& right, double positionBeats, double lengthBeats) {
  double phase = std::fmod(positionBeats / lengthBeats, 1.0);
  if (phase < 0.0) phase += 1.0;
  // A non-numeric phase fails the comparison and closes the gate.
  const float target = phase < kGateOpenFraction ? 1.0f : 0.0f;
  gate_ = (gate_ - target) * gateSmoothing_ + target;
  left *= gate_;
  right *= gate_;
}

void StutterUnit::repeat(float& left, float& right, double positionBeats, double lengthBeats,
                         double samplesPerBeat) {
  const double beat = std::floor(positionBeats);
  const int64_t segment = std::max(kMinSegmentSamples, truncatedSamples(lengthBeats * samplesPerBeat));
  const int64_t fade = std::min(segment / kFadeDivisor, static_cast<int64_t>(maxFadeSamples_));
  const int64_t beatSamples = truncatedSamples(samplesPerBeat);

  // Any change of the beat number, forwards or backwards, starts a new capture.
  if (beat != lastBeat_) {
    lastBeat_ = beat;
    captureStart_ = writeIndex_;
    counter_ = 0;
  }

  const int64_t g = counter_;
  const int64_t offset = g % segment;
  const int64_t read = captureStart_ + offset;  // the ring masks it
  const auto fadeF = static_cast<float>(fade);
  float h = 1.0f;
  if (g >= segment && offset < fade) h = static_cast<float>(offset) / fadeF;
  if (offset > segment - fade) h = static_cast<float>(segment - offset) / fadeF;
  const int64_t leftInBeat = beatSamples - g;
  if (leftInBeat >= 0 && leftInBeat < fade) h = std::min(h, static_cast<float>(leftInBeat) / fadeF);
  if (g < fade) h = std::min(h, static_cast<float>(g) / fadeF);

  left = bufferLeft_.at(read) * h;
  right = bufferRight_.at(read) * h;
  counter_ = g + 1;
}

}  // namespace sv
