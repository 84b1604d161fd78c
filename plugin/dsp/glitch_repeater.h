#pragma once
// GlitchRepeater: the "Glitch" character effect, a stereo random segment
// repeater working on both channels together.
//
// After a random wait of 35..145 ms it decides whether to start a glitch
// (probability 0.52*amount): a glitch replays the most recent segment of that
// length 2 to int(4*amount)+2 times in total, 22 % of glitches reversed, with
// 3 ms fades at the segment edges and a smoothed takeover envelope. The random
// sequence is a 32-bit xorshift seeded with 777 at reset, so a run is
// reproducible.
//
// Units: samples; amount 0..1 (<= 0.001 leaves the pair untouched, no state
// change). Thread: audio thread only. configure() allocates two rings of the
// smallest power of two >= 1.2 s; process() and reset() never allocate.
// Latency: none (the dry signal passes while no glitch plays).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/dsp/sample_ring.h"

namespace sv {

class GlitchRepeater {
 public:
  void configure(double sampleRate);
  // Forgets the rings and the glitch state (the random state returns to 777):
  // behaves exactly like a freshly configured repeater. Constant time: slots
  // written before the reset read as silence instead of being zeroed.
  void reset();
  void process(float& left, float& right, float amount);
  size_t memoryBytes() const;

  // Read-only views of the decision state, for tests.
  bool isActive() const { return active_; }
  bool isReversed() const { return reverse_; }
  int32_t segmentSamples() const { return segmentSamples_; }
  int32_t repeatsLeft() const { return repeatsLeft_; }
  int32_t countdownSamples() const { return countdown_; }

 private:
  bool decide(float amount);  // true when a glitch starts playing

  double sampleRate_ = 44100.0;
  SampleRing bufferLeft_;
  SampleRing bufferRight_;
  int32_t mask_ = 0;  // ring size - 1
  int32_t writeIndex_ = 0;
  int32_t filled_ = 0;  // slots written since the reset, at most the ring size
  int32_t fadeSamples_ = 1;

  int32_t countdown_ = 0;
  int32_t segmentSamples_ = 0;
  int32_t segmentStart_ = 0;
  int32_t readOffset_ = 0;
  int32_t repeatsLeft_ = 0;
  bool active_ = false;
  bool reverse_ = false;
  float envelope_ = 0.0f;
  uint32_t randomState_ = 777;
};

}  // namespace sv
