#pragma once
// SynthVoice: the state of one resynthesised voice (the main voice or the
// harmony voice): where its next grain goes, its note-targeting state, and its
// output ring into which grains are overlap-added. The ring has the size of
// the engine's input ring and is allocated by configure(); the engine reads
// and clears each sample as it leaves the latency window. Audio thread only.
#include <cstdint>

#include "plugin/dsp/bounded_deque.h"
#include "plugin/dsp/sample_ring.h"

namespace sv {

struct SynthVoice {
  static constexpr int32_t kNoNote = -100000;
  // Which note grid `note` indexes: 0 for key and scale, else the mask of
  // MIDI pitch classes (NoteTargeting).
  static constexpr int32_t kScaleGrid = 0;
  static constexpr int32_t kNoTargetNote = -1;

  // Where the voice's target note changed: from input-sample position
  // `position` (a grain centre) on, the voice sings MIDI note `note`
  // (kNoTargetNote: unvoiced). The engine reads these as the output passes
  // each position, to report the notes in time with the audio.
  struct NoteChange {
    int64_t position;
    int32_t note;
  };
  static constexpr size_t kNoteChangeCapacity = 64;

  double synthTime = -1.0;     // input-sample time of the next grain centre; < 0: not started
  float currentPitch = -1.0f;  // MIDI semitones of the current output pitch; < 0: none
  int32_t note = kNoNote;      // scale degree index currently held
  int32_t stepOffset = 0;      // extra scale degrees ("Harmony Steps" for the harmony voice)
  float displayPitch = -1.0f;  // copy of currentPitch for the "Pitch Out" meter
  int32_t noteGrid = kScaleGrid;  // grid of `note`
  int32_t notePitch = 0;          // MIDI pitch of `note` (valid while note != kNoNote)
  int32_t targetNote = kNoTargetNote;  // MIDI note of the last target, before the A4 reference
  bool isHarmony = false;
  SampleRing out;

  // Synthesis bookkeeping: while the next grain waits for input, synthesis
  // returns at once until the write counter reaches untilWrite, unless the
  // marks, the frames, the settings, the formant ratio or synthTime changed
  // meanwhile.
  struct Wait {
    int64_t untilWrite = 0;
    int64_t lastMark = -1;
    int64_t frameStamp = -1;
    uint32_t settingsGeneration = 0;
    double formantRatio = 0.0;
    double synthTime = -2.0;
  };
  Wait wait;

  BoundedDeque<NoteChange, kNoteChangeCapacity> noteChanges;
  int32_t lastRecordedNote = kNoTargetNote;

  // After a grain centred at `position` was placed: notes a change of target note.
  void recordTargetNote(int64_t position) {
    if (targetNote == lastRecordedNote) return;
    lastRecordedNote = targetNote;
    noteChanges.pushBack(NoteChange{position, targetNote});
  }

  // One past the furthest ring position a grain has written since the last
  // reset. Grains only ever write ahead of the engine's read position and the
  // engine zeroes every slot it passes, so only [next read, writtenEnd) can
  // hold anything.
  static constexpr int64_t kNothingWritten = INT64_MIN;
  int64_t writtenEnd = kNothingWritten;

  void configure(size_t ringSize) { out.configure(ringSize, true); reset(); }
  void resetTargeting() {
    currentPitch = -1.0f;
    displayPitch = -1.0f;
    note = kNoNote;
    targetNote = kNoTargetNote;
  }
  void reset() {
    out.clear();
    forgetState();
  }
  // Like reset(), in constant time: only the slots from nextRead on that
  // grains have written can be non-zero (the engine zeroes every slot it
  // reads), and the ring zeroes those in the background.
  void resetFrom(int64_t nextRead) {
    if (writtenEnd > nextRead) out.clearSoon(nextRead, writtenEnd);
    forgetState();
  }

  // Everything but the ring.
  void forgetState() {
    synthTime = -1.0;
    resetTargeting();
    wait = Wait{};
    writtenEnd = kNothingWritten;
    noteChanges.clear();
    lastRecordedNote = kNoTargetNote;
  }
};

}  // namespace sv
