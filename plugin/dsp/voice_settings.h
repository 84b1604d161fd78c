#pragma once
// VoiceSettings: the plain-value record that drives the voice engine.
//
// Built from the 17 normalised input parameters by toVoiceSettings() on the
// processor side, which adds "MIDI Notes" from its own value; the engine never sees normalised values. Percentages arrive
// as fractions 0..1, pitches as semitones or scale degrees, the reference pitch
// in hertz. Plain data, copied by value.
#include <cstdint>

namespace sv {

struct VoiceSettings {
  int32_t key = 1;                 // 0..11, C = 0
  int32_t scale = 0;               // 0..9, row of the scale table
  float speedMs = 0.0f;            // retune time constant; below 0.5 ms snaps at once
  int32_t shiftSteps = 0;          // -7..14 scale degrees
  float formantSemitones = 0.0f;   // -12..12
  float a4Hz = 440.0f;             // 415..466, reference of the note grid
  float consonants = 1.0f;         // 0..1, level of unvoiced passages
  float mix = 1.0f;                // 0..1, wet share
  float outputDb = 0.0f;           // -24..12
  bool lowLatency = false;
  float harmony = 0.0f;            // 0..1, harmony voice level
  int32_t harmonySteps = 2;        // -7..7 scale degrees from the main voice
  int32_t character = 0;           // 0 Off, 1 Drive, 2 Radio, 3 Crush, 4 Glitch, 5 Downsample, 6 Lo-Fi
  int32_t stutter = 0;             // 0 Off, 1 Gate, 2 Repeat
  int32_t stutterRate = 3;         // 0..5: 1/4, 1/8, 1/8T, 1/16, 1/16T, 1/32
  float characterAmount = 0.5f;    // 0..1
  bool glitchHold = false;
  int32_t midiNotes = 0;           // 0 Off, 1 Latch, 2 Held (MidiTargets::Mode)
};

}  // namespace sv
