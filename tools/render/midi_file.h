#pragma once
// Standard MIDI Files for the renderer, read and written with libsmf.
//
// readMidiNotes(): every note-on, note-off and "All Notes Off" / "All Sound
// Off" controller (123, 120) of every track and channel, in time order, at
// the input sample where it falls: libsmf turns pulses into seconds through
// the file's tempo map (every tempo change honoured), the sample is the
// nearest one at sampleRate. Other events are ignored. A file that is not a
// Standard MIDI File, or is cut short or damaged, gives false and one line.
//
// MidiNoteRecorder: collects the notes the plug-in reports, each at an output
// time in seconds, and writes them as a format-0 file (960 pulses per quarter
// note, 120 BPM, so one second is 1920 pulses), note-ons and note-offs on
// channel 1. save() ends a note that still sounds at the given end time, so
// the file never holds a hanging note, and writes to a temporary file beside
// the destination that is moved into place only when complete.
//
// Offline code: allocates; libsmf's own warnings are kept off the terminal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/dsp/note_events.h"

struct TimedNoteEvent {
  int64_t sample;  // input sample the event falls on
  sv::NoteEvent event;  // sampleOffset unused
};

bool readMidiNotes(const std::string& path, double sampleRate, std::vector<TimedNoteEvent>* events,
                   std::string* error);
// The same for a file already in memory (`bytes` is only read, never past
// `sizeBytes`); the error line then names no file.
bool readMidiNotesFromBytes(const std::uint8_t* bytes, std::size_t sizeBytes, double sampleRate,
                            std::vector<TimedNoteEvent>* events, std::string* error);

class MidiNoteRecorder {
 public:
  // A reported event at `seconds` of the output.
  void add(double seconds, const sv::NoteEvent& event);
  // Writes the file; false with one line in error when it cannot.
  bool save(const std::string& path, double endSeconds, std::string* error);
  size_t noteCount() const { return noteCount_; }

 private:
  struct Timed {
    double seconds;
    sv::NoteEvent event;
  };
  std::vector<Timed> events_;
  int32_t sounding_ = -1;
  size_t noteCount_ = 0;
};
