#pragma once
// NoteEvent: one MIDI note event as the engine sees it, whatever carried it
// (a VST 3 event list, a Standard MIDI File, a test). Plain data.
//
// sampleOffset counts samples from the start of the block the event belongs
// to. Channels are 0..15, notes 0..127 (69 = A4), velocities 0..127; a
// note-on with velocity 0 means note-off, as on a MIDI cable.
// kReleaseAll stands for the controllers "All Notes Off" (123) and "All
// Sound Off" (120): every held note ends.
//
// NoteEventIo carries one block's events into the engine and the events the
// engine reports back; the caller owns both arrays (no allocation).
#include <cstdint>

namespace sv {

struct NoteEvent {
  enum Kind : uint8_t { kNoteOn, kNoteOff, kReleaseAll };
  int32_t sampleOffset = 0;
  Kind kind = kNoteOn;
  uint8_t channel = 0;
  uint8_t note = 0;
  uint8_t velocity = 0;
};

// MIDI controller numbers that release every held note.
constexpr int32_t kControllerAllSoundOff = 120;
constexpr int32_t kControllerAllNotesOff = 123;
constexpr int32_t kMidiChannels = 16;
constexpr int32_t kMidiNotes = 128;
constexpr int32_t kMidiMaxVelocity = 127;

struct NoteEventIo {
  // Input events of the block, in non-decreasing sampleOffset order (an
  // event out of order is applied at the offset of the one before it).
  const NoteEvent* in = nullptr;
  int32_t inCount = 0;
  // Room for the reported events; outCount is how many were written, in
  // time order. The engine never reports a note-on it could not end within
  // this room, so a full list can delay a note but never leave one hanging.
  NoteEvent* out = nullptr;
  int32_t outCapacity = 0;
  int32_t outCount = 0;
};

}  // namespace sv
