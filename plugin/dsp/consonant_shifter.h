#pragma once
// ConsonantShifter: the formant shift of unvoiced sound (consonants, breath),
// which the grain resynthesis does not reach.
//
// Two read heads, half a window apart, sweep through a 22 ms window of the
// input (at least 256 samples) at the formant ratio and are crossfaded with
// sin² / cos² weights, so every read is a resampled copy of the input and the
// spectrum moves by the ratio while the time base stays. The effect fades in
// (with a 20 ms time constant) while the shift is more than 0.05 semitones
// either way and fades out otherwise; faded out, the output is the dry
// sample, bit for bit.
//
// Units: positions and the window in input samples, the shift in semitones.
// Thread: configure() on a set-up thread; setFormantSemitones(),
// setLowLatency(), reset() and process() on the audio thread. Nothing here
// allocates; the input is the engine's ring. Latency: none of its own. In
// normal mode the heads read up to half a window ahead of the read position
// (the engine's latency covers that look-ahead); in low-latency mode they
// read only behind it, up to one window back.
#include <cstdint>

#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/sample_ring.h"

namespace sv {

class ConsonantShifter {
 public:
  // Takes the window length and the sample rate, then reset(). Keeps the
  // shift and mode set before.
  void configure(const EngineTiming& timing);
  // Heads at their start, faded out: behaves exactly like a freshly
  // configured shifter with the same shift and mode. Constant time.
  void reset();
  // -12..12 semitones; the ratio is 2^(semitones/12).
  void setFormantSemitones(float formantSemitones);
  void setLowLatency(bool lowLatency);

  // One output sample: the dry sample at readPosition, or its shifted
  // version crossfaded in by the fade level. Call once per input sample,
  // also while readPosition < 0 (the fade advances; the output is dry).
  float process(const SampleRing& input, int64_t readPosition, float dry);

  double formantRatio() const { return formantRatio_; }
  float activity() const { return activity_; }  // fade level 0..1

 private:
  void updateRotation();

  // Set-up and settings.
  double windowSamples_ = EngineTiming{}.shifterWindowSamples;  // Lw, the window length
  double halfWindowSamples_ = windowSamples_ / 2.0;
  double baseOffsetSamples_ = halfWindowSamples_;  // half a window ahead, 0 in low-latency mode
  float activitySmoothing_ = 0.0f;                 // per-sample coefficient of the fade
  double formantRatio_ = 1.0;
  double phaseStep_ = 0.0;                         // 1 - ratio: head movement per sample
  double rotateCos_ = 1.0;                         // cos and sin of π·phaseStep_/Lw
  double rotateSin_ = 0.0;
  float activityTarget_ = 0.0f;                    // 1 while the shift is on, else 0
  bool lowLatency_ = false;

  // State.
  double phase_ = -1.0;      // first head, 0..Lw samples behind the base; < 0 before the first sweep
  double phaseSin_ = 0.0;    // sin and cos of π·phase_/Lw
  double phaseCos_ = 1.0;
  int32_t sinceSync_ = 0;    // samples since sin and cos were last computed directly
  float activity_ = 0.0f;
};

}  // namespace sv
