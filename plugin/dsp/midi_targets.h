#pragma once
// MidiTargets: which pitch classes MIDI notes make the voice's targets, and
// since when.
//
// Modes ("MIDI Notes"): Off ignores MIDI for targeting. Held: while at least
// one note is held (on any channel), the targets are the pitch classes of the
// held notes; with none held, key and scale apply. Latch: the pitch classes
// of the last chord played stay the targets until the next chord starts;
// before the first note, key and scale apply. Notes whose note-ons fall
// within kChordWindowSeconds of the chord's first note-on form one chord, so
// a chord played by hand (never quite together) latches whole, while a
// melody played legato (its next note starting while the last one still
// sounds) latches one note at a time.
//
// The held notes and the latched chord are followed in every mode, so
// switching mode while notes are held takes effect at once. "All Notes Off"
// and "All Sound Off" end every held note on every channel and drop the
// latched chord. forget() does the same without an event (deactivation: a
// host stops sending note-offs then); restartClock() keeps both and only
// moves the time origin (the engine's counter restarts after a reset, for
// example on a latency switch, while the player still holds the keys).
//
// Times are input-sample indices of the engine (the sample a note event
// lands on). Every change is kept with its time in a short history, so that
// a grain is targeted with the notes that applied at its own position, not
// at the newest sample: audio and MIDI stay aligned to the sample. The
// history holds the newest kHistorySize changes, far more than can happen
// within the engine's latency.
//
// Pitch-class masks: bit k set = pitch class k (0 = C .. 11 = B); 0 means
// "no MIDI targets, use key and scale". Thread: audio thread; no allocation
// (all storage is inline).
#include <array>
#include <cstdint>

#include "plugin/dsp/bounded_deque.h"
#include "plugin/dsp/note_events.h"

namespace sv {

class MidiTargets {
 public:
  enum Mode : int32_t { kOff = 0, kLatch = 1, kHeld = 2 };
  static constexpr int32_t kModeCount = 3;
  static constexpr double kChordWindowSeconds = 0.05;
  static constexpr size_t kHistorySize = 256;

  MidiTargets() { clearHistory(); }
  void configure(double sampleRate);
  void setMode(int32_t mode);
  int32_t mode() const { return mode_; }

  // Applies one event at input-sample index `time`; times never go back
  // (an earlier time counts as the newest one seen).
  void apply(const NoteEvent& event, int64_t time);
  void forget();
  void restartClock();

  // Targets for a grain at input-sample index `time` under the current mode;
  // 0 when key and scale apply.
  uint16_t targetMaskAt(int64_t time) const;
  // The newest state, independent of the mode.
  uint16_t heldMask() const { return heldMask_; }
  uint16_t latchedMask() const { return latchedMask_; }
  // Targets after the newest event under the current mode (0: key and scale).
  uint16_t currentTargetMask() const { return maskFor(heldMask_, latchedMask_); }

 private:
  struct Change {
    int64_t time;
    uint16_t held;
    uint16_t latched;
  };
  uint16_t maskFor(uint16_t held, uint16_t latched) const;
  void noteOn(int32_t channel, int32_t note, int64_t time);
  void noteOff(int32_t channel, int32_t note);
  void releaseAll();
  void recordChange(int64_t time);
  void clearHistory();

  int32_t mode_ = kOff;
  int64_t chordWindowSamples_ = 2205;
  // Bit c of channelsHolding_[n]: note n is held on channel c.
  std::array<uint16_t, kMidiNotes> channelsHolding_{};
  uint16_t heldMask_ = 0;
  uint16_t latchedMask_ = 0;
  bool chordOpen_ = false;
  int64_t chordStart_ = 0;
  int64_t lastTime_ = 0;
  BoundedDeque<Change, kHistorySize> history_;
};

}  // namespace sv
