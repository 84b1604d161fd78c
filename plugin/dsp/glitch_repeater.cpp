/*
 * Writes each stereo sample into two rings while the amount is above the bypass and counts down
 * the current wait or segment. When the count runs out, it replays the segment from its start
 * while repeats remain, or calls decide() for a new wait or glitch. The read position walks the
 * segment forward or backward with linear edge fades, and a one-pole envelope moves the pair
 * toward what is read. filled_ lets reset() skip zeroing the rings.
 */
#include "plugin/dsp/glitch_repeater.h"

#include <algorithm>
#include <cmath>

namespace sv {

namespace {

constexpr float kBypassAmount = 0.001f;
constexpr uint32_t kSeed = 777;
constexpr double kRingSeconds = 1.2;       // longer than the longest segment
constexpr double kFadeSeconds = 0.003;
constexpr double kWaitMinSeconds = 0.035;  // waits and segments: 35..145 ms
constexpr double kWaitSpanSeconds = 0.11;
constexpr uint32_t kDrawRange = 1000;      // draws are taken modulo 1000 (per mille)
constexpr float kStartPerMille = 520.0f;   // 52 % of decisions start at amount 1
constexpr float kRepeatScale = 4.0f;
constexpr uint32_t kReverseRange = 100;
constexpr uint32_t kReversePercent = 22;
constexpr float kEnvelopeRate = 0.02f;     // per-sample takeover smoothing
constexpr float kEnvelopeFloor = 0.001f;

// This is Marsaglia's 13/17/5 shift triple: a nonzero state never becomes zero, so the 777 seed
// keeps the sequence running.
uint32_t xorshift(uint32_t v) {
  v ^= v << 13;
  v ^= v >> 17;
  v ^= v << 5;
  return v;
}

}  // namespace

void GlitchRepeater::configure(double sampleRate) {
  sampleRate_ = sampleRate;
  const auto ringSamples = static_cast<size_t>(std::ceil(kRingSeconds * sampleRate));
  bufferLeft_.configure(ringSamples);
  bufferRight_.configure(ringSamples);
  mask_ = static_cast<int32_t>(bufferLeft_.mask());
  // At least one sample so the fade divisions stay defined at any rate.
  fadeSamples_ = std::max(1, static_cast<int32_t>(kFadeSeconds * sampleRate));
  reset();
}

void GlitchRepeater::reset() {
  writeIndex_ = 0;
  filled_ = 0;
  countdown_ = 0;
  segmentSamples_ = 0;
  segmentStart_ = 0;
  readOffset_ = 0;
  repeatsLeft_ = 0;
  active_ = false;
  reverse_ = false;
  envelope_ = 0.0f;
  randomState_ = kSeed;
}

size_t GlitchRepeater::memoryBytes() const {
  return bufferLeft_.memoryBytes() + bufferRight_.memoryBytes();
}

bool GlitchRepeater::decide(float amount) {
  active_ = false;
  const uint32_t r1 = xorshift(randomState_);
  const double fraction = static_cast<double>(r1 % kDrawRange) / static_cast<double>(kDrawRange);
  // For example, a draw of 500 gives 0.035 + 0.055 = 0.09 s, or 3969 samples at 44100; the same
  // length serves as the glitch segment or as the next wait.
  const int32_t lengthSamples =
      std::max(1, static_cast<int32_t>((kWaitMinSeconds + kWaitSpanSeconds * fraction) * sampleRate_));
  const uint32_t r2 = xorshift(r1);
  randomState_ = r2;
  // At amount 0.5 the threshold is 260, so 26 % of decisions start a glitch; truncation means
  // amounts below about 0.002 start none.
  const auto startThreshold = static_cast<uint32_t>(static_cast<int32_t>(kStartPerMille * amount));
  if (r2 % kDrawRange < startThreshold) {
    segmentSamples_ = lengthSamples;
    countdown_ = lengthSamples;
    active_ = true;
    readOffset_ = 0;
    // The segment is the lengthSamples samples just before the one written in this call.
    segmentStart_ = (writeIndex_ - lengthSamples) & mask_;
    const uint32_t r3 = xorshift(r2);
    const auto repeatChoices = static_cast<uint32_t>(static_cast<int32_t>(kRepeatScale * amount) + 1);
    // At amount 1 there are five choices, 1..5 repeats after the first play; at amount 0.5 there
    // are 1..3.
    repeatsLeft_ = static_cast<int32_t>(r3 % repeatChoices) + 1;
    const uint32_t r4 = xorshift(r3);
    randomState_ = r4;
    reverse_ = r4 % kReverseRange < kReversePercent;
    return true;
  }
  countdown_ = lengthSamples;
  return false;
}

void GlitchRepeater::process(float& left, float& right, float amount) {
  if (!(amount > kBypassAmount)) return;
  bufferLeft_.at(writeIndex_) = left;
  bufferRight_.at(writeIndex_) = right;
  if (filled_ <= mask_) ++filled_;

  const int32_t remaining = countdown_;
  countdown_ -= 1;
  bool playing = active_;
  // countdown_ had at most one sample left, so the segment or wait ends on this sample.
  if (remaining <= 1) {
    if (active_ && repeatsLeft_ > 0) {
      readOffset_ = 0;
      repeatsLeft_ -= 1;
      countdown_ = segmentSamples_;
      playing = true;
    } else {
      playing = decide(amount);
    }
  }

  // Once playing stops, the envelope shrinks by a factor of 0.98 per sample and takes about 340
  // samples to reach the floor, while readOffset_ holds still.
  envelope_ += ((playing ? 1.0f : 0.0f) - envelope_) * kEnvelopeRate;
  if (envelope_ > kEnvelopeFloor) {
    const int32_t n = segmentSamples_;
    const int32_t j = readOffset_;
    float gain = 1.0f;
    // With 3 ms fades (132 samples at 44100), the gain ramps up from 0 at j = 0 and back down over
    // the segment's last samples.
    if (j < fadeSamples_) {
      gain = static_cast<float>(j) / static_cast<float>(fadeSamples_);
    } else if (j > n - fadeSamples_) {
      gain = static_cast<float>(n - j) / static_cast<float>(fadeSamples_);
    }
    const int32_t read = (segmentStart_ + (reverse_ ? n - j - 1 : j)) & mask_;
    if (playing) {
      // Held at n - 1, so reads stay inside the segment.
      readOffset_ = std::min(j + 1, n - 1);
    }
    // A slot older than the reset holds a stale sample: it reads as silence,
    // as it would from a freshly zeroed ring.
    const bool written = ((writeIndex_ - read) & mask_) < filled_;
    const float heardLeft = written ? bufferLeft_.at(read) : 0.0f;
    const float heardRight = written ? bufferRight_.at(read) : 0.0f;
    left += (heardLeft * gain - left) * envelope_;
    right += (heardRight * gain - right) * envelope_;
  }

  writeIndex_ = (writeIndex_ + 1) & mask_;
}

}  // namespace sv
