/*
 * Tracks held notes and the latched chord from MIDI events, and records each resulting pair of
 * pitch-class masks with its input-sample time. apply() routes every event to noteOn(), noteOff()
 * or releaseAll() and then records one change. targetMaskAt() finds the newest change at or before
 * a grain's time and maps it through the current mode. configure() sets the chord window and also
 * calls forget(), which clears all notes and the history.
 */
#include "plugin/dsp/midi_targets.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sv {

namespace {
constexpr int32_t kPitchClasses = 12;
// The time of the state that applies before any recorded change.
constexpr int64_t kSinceAlways = std::numeric_limits<int64_t>::min();

uint16_t pitchClassBit(int32_t note) { return static_cast<uint16_t>(1u << (note % kPitchClasses)); }
}  // namespace

void MidiTargets::configure(double sampleRate) {
  // At 44100 Hz the 0.05 s window rounds to 2205 samples.
  chordWindowSamples_ = static_cast<int64_t>(std::lround(kChordWindowSeconds * sampleRate));
  forget();
}

void MidiTargets::setMode(int32_t mode) { mode_ = std::clamp(mode, 0, kModeCount - 1); }

uint16_t MidiTargets::maskFor(uint16_t held, uint16_t latched) const {
  switch (mode_) {
    case kHeld: return held;
    case kLatch: return latched;
    default: return 0;
  }
}

void MidiTargets::apply(const NoteEvent& event, int64_t time) {
  // Clamping to lastTime_ keeps history times non-decreasing, which both the merge in
  // recordChange() and the newest-first search in targetMaskAt() rely on.
  time = std::max(time, lastTime_);
  lastTime_ = time;
  // The modulo keeps indexes inside the arrays; for example, note byte 130 becomes note 2.
  const int32_t channel = event.channel % kMidiChannels;
  const int32_t note = event.note % kMidiNotes;
  switch (event.kind) {
    case NoteEvent::kNoteOn:
      if (event.velocity == 0) noteOff(channel, note);
      else noteOn(channel, note, time);
      break;
    case NoteEvent::kNoteOff: noteOff(channel, note); break;
    case NoteEvent::kReleaseAll: releaseAll(); break;
  }
  recordChange(time);
}

void MidiTargets::noteOn(int32_t channel, int32_t note, int64_t time) {
  channelsHolding_[static_cast<size_t>(note)] |= static_cast<uint16_t>(1u << channel);
  heldMask_ |= pitchClassBit(note);
  // A note-on more than chordWindowSamples_ after the chord's first note-on clears the latched set
  // and starts a new chord. With a window of 2205, note-ons at 0 and 2000 latch together, while a
  // later one at 2300 replaces them.
  if (!chordOpen_ || time - chordStart_ > chordWindowSamples_) {
    latchedMask_ = 0;
    chordStart_ = time;
    chordOpen_ = true;
  }
  latchedMask_ |= pitchClassBit(note);
}

void MidiTargets::noteOff(int32_t channel, int32_t note) {
  channelsHolding_[static_cast<size_t>(note)] &= static_cast<uint16_t>(~(1u << channel));
  if (channelsHolding_[static_cast<size_t>(note)] != 0) return;
  // The pitch class stays held while another octave of it is.
  for (int32_t other = note % kPitchClasses; other < kMidiNotes; other += kPitchClasses)
    if (channelsHolding_[static_cast<size_t>(other)] != 0) return;
  heldMask_ = static_cast<uint16_t>(heldMask_ & ~pitchClassBit(note));
}

void MidiTargets::releaseAll() {
  channelsHolding_.fill(0);
  heldMask_ = 0;
  latchedMask_ = 0;
  chordOpen_ = false;
}

void MidiTargets::recordChange(int64_t time) {
  // Several events at the same sample collapse into one entry that holds the final state.
  if (!history_.empty() && history_.back().time == time) {
    history_.back().held = heldMask_;
    history_.back().latched = latchedMask_;
    return;
  }
  history_.pushBack(Change{time, heldMask_, latchedMask_});
}

void MidiTargets::clearHistory() {
  history_.clear();
  // The kSinceAlways time lets this state answer any query that is older than the next change.
  history_.pushBack(Change{kSinceAlways, heldMask_, latchedMask_});
}

void MidiTargets::forget() {
  releaseAll();
  lastTime_ = 0;
  clearHistory();
}

void MidiTargets::restartClock() {
  lastTime_ = 0;
  // The chord in progress is closed: the next note-on starts a new one.
  chordOpen_ = false;
  clearHistory();
}

uint16_t MidiTargets::targetMaskAt(int64_t time) const {
  if (mode_ == kOff) return 0;
  // Newest first: grains ask about the recent past.
  for (size_t k = history_.size(); k-- > 0;) {
    const Change& change = history_[k];
    if (change.time <= time) return maskFor(change.held, change.latched);
  }
  // Older than everything kept: the oldest state known is the best guess.
  return history_.empty() ? 0 : maskFor(history_.front().held, history_.front().latched);
}

}  // namespace sv
