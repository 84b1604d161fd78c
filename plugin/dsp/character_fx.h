#pragma once
// CharacterFx: the per-channel character colour of the output chain (one
// instance per channel). Effect numbers follow the "Character" list:
// 0 Off, 1 Drive, 2 Radio, 3 Crush, 4 Glitch, 5 Downsample, 6 Lo-Fi.
//
// Each effect's output is level-matched to its input (smoothed powers over
// 0.12 s, gain limited to 0.25..8 and smoothed over 0.04 s; after a reset or
// a gap of silence the gain follows the powers' ratio unsmoothed until the
// followers hold mostly the new sound, so a note starts at the level it
// keeps; Lo-Fi matches against its input delayed like its output) and blended with
// the input by min(2*amount, 1): amount 0.25 is a 50 % blend, 0.5 and above
// fully wet. Off, Glitch (handled by GlitchRepeater on the stereo pair) and
// any amount <= 0.001 return the input untouched without touching state.
//
// Units: samples in, samples out; amount 0..1. Thread: audio thread only.
// configure() allocates the comb and wow buffers; process() and reset() never
// allocate. Latency: none (Lo-Fi adds its own 9 ms wow delay by design).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/dsp/biquad.h"

namespace sv {

class CharacterFx {
 public:
  enum Effect : int32_t {
    kOff = 0,
    kDrive = 1,
    kRadio = 2,
    kCrush = 3,
    kGlitch = 4,
    kDownsample = 5,
    kLoFi = 6,
  };

  // Designs the fixed filters for sampleRate, sizes the buffers, forgets the
  // last Lo-Fi tone design, then reset().
  void configure(double sampleRate);
  // Clears filter states, holds, counters, buffers and level matching (gain 1);
  // keeps every filter design, including the last Lo-Fi tone design.
  void reset();
  float process(float x, int32_t effect, float amount);
  size_t memoryBytes() const;

  // Read-only views for tests and meters.
  float lastEffectSample() const { return lastEffectSample_; }  // raw effect output y before matching and blend
  float matchGain() const { return gain_; }
  float lastToneAmount() const { return lastToneAmount_; }      // -1 until Lo-Fi first designs its tone filter

 private:
  float drive(float x, float amount);
  float radio(float x, float amount);
  float crush(float x, float amount);
  float downsample(float x, float amount);
  float loFi(float x, float amount);
  void matchLevel(float x, float y);

  double sampleRate_ = 44100.0;

  Biquad radioHighPass_[2];
  Biquad radioLowPass_[2];
  Biquad driveFilter_;
  Biquad toneFilter_;
  float lastToneAmount_ = -1.0f;
  Biquad rumbleFilter_;

  float crushHold_ = 0.0f;
  double crushCounter_ = 0.0;

  float downsampleHold_ = 0.0f;
  double downsampleCounter_ = 0.0;
  std::vector<float> comb_;
  size_t combWrite_ = 0;
  size_t combWritten_ = 0;  // writes since the reset, at most the buffer size
  size_t combDelaySamples_ = 8;

  std::vector<float> wow_;
  size_t wowWrite_ = 0;
  size_t wowWritten_ = 0;  // writes since the reset, at most the buffer size
  double wowSlowPhase_ = 0.0;  // radians, 0.8 Hz wow
  double wowFastPhase_ = 0.0;  // radians, 7 Hz flutter
  float loFiNormAmount_ = -1.0f;  // amount loFiNorm_ was computed for
  float loFiNorm_ = 1.0f;         // tanh(4·amount + 1), the saturator's normalisation
  float loFiAligned_ = 0.0f;      // the input as delayed by the wow, Lo-Fi's level reference

  float powerIn_ = 0.0f;
  float powerFx_ = 0.0f;
  float powerFill_ = 0.0f;  // 0..1: share of the followers' memory filled by sound since silence
  float gain_ = 1.0f;
  float powerSmoothing_ = 0.0f;  // per-sample smoothing coefficients of the level matching
  float gainSmoothing_ = 0.0f;

  float lastEffectSample_ = 0.0f;
};

}  // namespace sv
