#pragma once
// NoteTargeting: turns a detected pitch into the pitch a voice should sing.
//
// The detected pitch is snapped to the nearest degree of the chosen key and
// scale (with 0.2 semitone hysteresis around the held note), moved by "Shift"
// plus the voice's own step offset in scale degrees, referred to the A4
// reference ("Detune"), and approached with a one-pole glide whose time
// constant is "Speed". targetPeriod() advances the glide by one synthesis
// period and returns that period in input samples.
//
// Units: pitches in MIDI semitones (69 = A4 at 440 Hz), periods in input
// samples. Thread: audio thread. No allocation.
#include <cstdint>

#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/pitch_detector.h"
#include "plugin/dsp/synth_voice.h"
#include "plugin/dsp/voice_settings.h"

namespace sv {

class NoteTargeting {
 public:
  void configure(const EngineTiming& timing);
  void applySettings(const VoiceSettings& settings);

  // Target pitch for a detected pitch; updates the voice's held note and
  // its targetNote. midiMask: MIDI pitch classes to target (0: key and scale).
  float noteFor(SynthVoice& voice, float detectedPitch, uint16_t midiMask = 0) const;

  // Synthesis period for a grain whose analysis mark lies in `frame` (nullptr
  // or unvoiced: the voice is reset and analysisPeriod returned unchanged).
  float targetPeriod(SynthVoice& voice, const PitchFrame* frame, float analysisPeriod,
                     uint16_t midiMask = 0) const;

  static void resetVoice(SynthVoice& voice) { voice.resetTargeting(); }

  // Changes whenever settings are applied (lets callers tell stale results apart).
  uint32_t generation() const { return generation_; }

 private:
  double sampleRate_ = 44100.0;
  float minPeriodSamples_ = 22.0f;
  float maxPeriodSamples_ = 1018.5f;
  int32_t key_ = 0;
  int32_t scale_ = 0;
  int32_t shiftSteps_ = 0;
  float speedMs_ = 0.0f;
  float referenceOffset_ = 0.0f;  // semitones between the A4 reference and 440 Hz
  uint32_t generation_ = 0;
};

}  // namespace sv
