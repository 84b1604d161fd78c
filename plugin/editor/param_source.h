#pragma once
// Where the editor's windows read parameter values from, and how they turn
// the six output parameters into the meters the per-frame analysis takes.
//
// ParamSource is implemented by the edit controller (a lock-free copy of its
// values, readable from the render threads) and by fakes in tests. Values
// are normalised 0..1; ids 0..22, and "MIDI Notes" and the processor's MIDI
// targets (host_params.h).
// Thread: paramValue() must be callable from any thread at any time.
// Allocation: none.
#include <cstdint>

namespace sv {

// What the "Learn" control shows: whether the processor is listening for the
// key and how far it got, and the last key it found (serial counts the keys
// found, so a new result is news even when it equals the previous one).
struct LearnStatus {
  bool listening = false;
  float progress = 0.0f;     // 0..1 while listening
  std::int32_t key = -1;     // last key found, 0 = C .. 11 = B; -1 none yet
  std::int32_t scale = -1;   // its "Scale" index
  std::uint32_t serial = 0;  // keys found so far
};

class ParamSource {
 public:
  virtual ~ParamSource() = default;
  virtual double paramValue(std::int32_t id) const = 0;
  // Sources without key learning report it idle.
  virtual LearnStatus learnStatus() const { return LearnStatus(); }
};

// The meters of one frame, in the units sv::VoiceAnalysis::update takes.
struct Meters {
  float inNote = -1.0f;   // MIDI note, -1 = no pitch
  float outNote = -1.0f;  // MIDI note, -1 = no pitch
  float level = 0.0f;     // 0..1
  float bpm = 20.0f;      // beats per minute
  float beat = 0.0f;      // position in the beat, 0..1
  bool playing = false;
};

// Reads Playing, Beat, Tempo, Level, Pitch Out and Pitch In (in that order).
// A pitch value below 0.01 means no pitch; otherwise the note is
// (v - 0.02) / 0.98 x 84 + 24. Tempo v is 20 + 380 v beats per minute.
Meters readMeters(const ParamSource& source);

}  // namespace sv
