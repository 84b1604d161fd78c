#pragma once
// PitchDetector: monophonic pitch tracking for the voice engine.
//
// Every input sample is low-pass filtered and decimated to about 11 kHz; every
// hop (N/8 analysis samples, N being the analysis window of 512 or more; 256
// input samples at 44.1 kHz) a cumulative mean normalised difference analysis
// over the newest N analysis samples yields one PitchFrame. Frames pass an
// octave guard and single-gap bridging and are kept in a history of the
// newest 64, looked up by input-sample position.
//
// Units: positions and periods in input samples, pitch in MIDI semitones
// (69 = 440 Hz). Thread: audio thread only. configure() allocates; pushSample,
// frameAt and reset never do. The detector reads the engine's input ring, it
// does not own it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/dsp/bounded_deque.h"
#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/sample_ring.h"

namespace sv {

struct PitchFrame {
  int64_t position = 0;  // input-sample index of the analysed window's centre
  float period = 0.0f;   // input samples, 0 when unvoiced
  bool voiced = false;
  float pitch = 0.0f;    // MIDI semitones, 0 when unvoiced
  float level = 0.0f;    // RMS of the analysed (low-passed) window, linear; 1 = full scale
};

class PitchDetector {
 public:
  static constexpr size_t kHistoryFrames = 64;
  using FrameHistory = BoundedDeque<PitchFrame, kHistoryFrames>;

  void configure(double sampleRate);
  void reset();

  // Call after the newest sample was stored at writeCounter - 1 of input.
  void pushSample(const SampleRing& input, int64_t writeCounter);

  // Nearest frame in time (ties go to the earlier frame); nullptr when none
  // exists yet. The pointer stays valid until the next pushSample or reset.
  const PitchFrame* frameAt(int64_t position) const;
  const PitchFrame* newestFrame() const;

  // Octave guard, append, gap bridging and history trim for one raw analysis
  // result. Public so that the frame logic can be exercised without audio.
  void acceptFrame(PitchFrame frame);

  // Index into history() of the frame frameAt(position) returns; the history
  // must not be empty.
  size_t nearestIndex(int64_t position) const;

  const EngineTiming& timing() const { return timing_; }
  const FrameHistory& history() const { return history_; }
  const std::vector<float>& filterTaps() const { return taps_; }
  int64_t framesProduced() const { return framesProduced_; }
  size_t memoryBytes() const;

 private:
  void analyse(int64_t writeCounter);

  EngineTiming timing_;
  std::vector<float> taps_;            // decimation low-pass (finite impulse response), tap 0 meets the newest sample
  std::vector<float> analysisRing_;    // 4N decimated samples
  int64_t analysisMask_ = 0;
  int64_t analysisWrite_ = 0;
  int32_t analysisFill_ = 0;
  int32_t decimationPhase_ = 0;
  int32_t hopCounter_ = 0;
  std::vector<double> window_;         // the newest N analysis samples in time order
  std::vector<float> normalisedDiff_;  // cumulative mean normalised difference per lag
  FrameHistory history_;
  int32_t octaveJumps_ = 0;
  int64_t framesProduced_ = 0;
};

// Nearest-frame lookups for a position that moves forward one sample at a time
// (the engine's read-out position): the previous answer is reused while the
// position stays within the span where that frame is the nearest and the
// detector has produced no frame since. Gives exactly what frameAt() gives.
class FrameFollower {
 public:
  void reset() { stamp_ = -1; }
  const PitchFrame* at(const PitchDetector& detector, int64_t position);

 private:
  int64_t stamp_ = -1;      // detector.framesProduced() when cached; -1: nothing cached
  int64_t validFrom_ = 0;   // first position answered by frame_
  int64_t validUntil_ = 0;  // first position past it
  const PitchFrame* frame_ = nullptr;
};

}  // namespace sv
