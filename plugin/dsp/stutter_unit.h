#pragma once
// StutterUnit: the tempo-synchronised last stage of the output chain.
//
// Gate (mode 1) chops the pair with a gate open for the first 55 % of every
// rate length, smoothed with a 2.5 ms time constant. Repeat (mode 2) captures
// the first segment (rate length, at least 32 samples) of every beat and
// repeats it for the rest of the beat; the first segment is heard live.
// Segment and beat edges fade over min(segment/4, 2 ms); the first sample of
// each beat is silent. A change of the beat number in either direction (new
// beat, loop, jump) restarts the capture.
//
// Units: positionBeats in quarter notes, samplesPerBeat in samples; rate
// 0..5 stands for 1, 1/2, 1/3, 1/4, 1/6, 1/8 beat (clamped). Thread: audio
// thread only. configure() allocates two rings of the smallest power of two
// >= 2.5 s; process() and reset() never allocate. Latency: none.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/dsp/sample_ring.h"

namespace sv {

class StutterUnit {
 public:
  enum Mode : int32_t { kOff = 0, kGate = 1, kRepeat = 2 };

  void configure(double sampleRate);
  // Write index 0, no beat seen yet, gate open: behaves exactly like a
  // freshly configured unit. Constant time (the rings are not touched).
  void reset();
  void process(float& left, float& right, int32_t mode, int32_t rate, double positionBeats,
               double samplesPerBeat);
  size_t memoryBytes() const;

  // Length in beats of a "Stutter Rate" index (clamped to 0..5).
  static double rateBeats(int32_t rate);

 private:
  void gate(float& left, float& right, double positionBeats, double lengthBeats);
  void repeat(float& left, float& right, double positionBeats, double lengthBeats,
              double samplesPerBeat);

  double sampleRate_ = 44100.0;
  SampleRing bufferLeft_;
  SampleRing bufferRight_;
  int32_t mask_ = 0;  // ring size - 1
  int32_t writeIndex_ = 0;
  double lastBeat_ = -1.0;
  int32_t captureStart_ = 0;
  int64_t counter_ = 0;  // samples since the current beat began
  float gate_ = 1.0f;
  float gateSmoothing_ = 0.0f;   // per-sample smoothing coefficient of the gate
  int32_t maxFadeSamples_ = 1;
};

}  // namespace sv
