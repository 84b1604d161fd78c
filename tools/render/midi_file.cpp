#include "tools/render/midi_file.h"

#include <smf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

using namespace sv;

namespace {

constexpr int kStatusMask = 0xF0;
constexpr int kChannelMask = 0x0F;
constexpr int kNoteOffStatus = 0x80;
constexpr int kNoteOnStatus = 0x90;
constexpr int kControllerStatus = 0xB0;
constexpr int kPulsesPerQuarter = 960;
constexpr int kDataMask = 0x7F;

// libsmf reports through GLib's log, and reads past some damage (a track cut
// short, a length beyond the end) with only a warning there. The renderer
// keeps the messages off the terminal, counts any warning as damage and says
// what went wrong in its own one line.
struct QuietSmfLog {
  QuietSmfLog() { previous = g_log_set_default_handler(&QuietSmfLog::take, this); }
  ~QuietSmfLog() { g_log_set_default_handler(previous, nullptr); }
  static void take(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
    auto* log = static_cast<QuietSmfLog*>(self);
    if ((level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)) == 0) return;
    if (log->firstProblem.empty() && message != nullptr) log->firstProblem = message;
    log->damaged = true;
  }
  GLogFunc previous;
  bool damaged = false;
  std::string firstProblem;
};

// libsmf trusts the chunk structure of what it loads: a file cut short in a
// chunk header, or a chunk whose length runs past the end, makes it read
// beyond its buffer. The structure is checked here first: the header chunk
// "MThd" (at least 6 bytes), then chunks whose 8-byte headers and declared
// lengths all lie inside the file, with at least as many "MTrk" chunks as
// the header announces. What passes has every chunk whole.
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kHeaderChunkMinBytes = 6;
constexpr std::size_t kTrackCountOffset = kChunkHeaderBytes + 2;  // format (2 bytes), then ntrks

std::uint32_t bigEndian32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 24) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint32_t(std::uint8_t(bytes[at + 3]));
}

bool chunksAreWhole(const std::string& bytes) {
  if (bytes.size() < kChunkHeaderBytes + kHeaderChunkMinBytes || bytes.compare(0, 4, "MThd") != 0) return false;
  if (bigEndian32(bytes, 4) < kHeaderChunkMinBytes) return false;
  const std::size_t announcedTracks =
      (std::size_t(std::uint8_t(bytes[kTrackCountOffset])) << 8) | std::uint8_t(bytes[kTrackCountOffset + 1]);
  std::size_t tracks = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.size() - at < kChunkHeaderBytes) return false;
    const std::size_t length = bigEndian32(bytes, at + 4);
    if (length > bytes.size() - at - kChunkHeaderBytes) return false;
    if (bytes.compare(at, 4, "MTrk") == 0) ++tracks;
    at += kChunkHeaderBytes + length;
  }
  return tracks >= announcedTracks;
}

struct SmfFile {
  smf_t* smf = nullptr;
  ~SmfFile() {
    if (smf != nullptr) smf_delete(smf);
  }
};

}  // namespace

bool readMidiNotes(const std::string& path, double sampleRate, std::vector<TimedNoteEvent>* events,
                   std::string* error) {
  std::error_code code;
  if (!std::filesystem::is_regular_file(path, code)) {
    *error = "--midi-in " + path + ": no such file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    *error = "--midi-in " + path + ": cannot be read";
    return false;
  }
  QuietSmfLog quiet;
  SmfFile file;
  if (chunksAreWhole(bytes) && bytes.size() <= std::size_t(std::numeric_limits<int>::max()))
    file.smf = smf_load_from_memory(bytes.data(), int(bytes.size()));
  if (file.smf == nullptr || quiet.damaged) {
    *error = "--midi-in " + path + ": not a readable Standard MIDI File (damaged or cut short" +
             (quiet.firstProblem.empty() ? std::string() : ": " + quiet.firstProblem) + ")";
    return false;
  }
  events->clear();
  smf_rewind(file.smf);
  while (smf_event_t* event = smf_get_next_event(file.smf)) {
    if (smf_event_is_metadata(event) || event->midi_buffer_length < 3) continue;
    const int status = event->midi_buffer[0] & kStatusMask;
    TimedNoteEvent timed;
    timed.sample = static_cast<int64_t>(std::llround(event->time_seconds * sampleRate));
    timed.event.channel = static_cast<uint8_t>(event->midi_buffer[0] & kChannelMask);
    timed.event.note = static_cast<uint8_t>(event->midi_buffer[1] & kDataMask);
    timed.event.velocity = static_cast<uint8_t>(event->midi_buffer[2] & kDataMask);
    if (status == kNoteOnStatus) {
      timed.event.kind = NoteEvent::kNoteOn;
    } else if (status == kNoteOffStatus) {
      timed.event.kind = NoteEvent::kNoteOff;
    } else if (status == kControllerStatus && (event->midi_buffer[1] == kControllerAllNotesOff ||
                                               event->midi_buffer[1] == kControllerAllSoundOff)) {
      timed.event.kind = NoteEvent::kReleaseAll;
    } else {
      continue;
    }
    events->push_back(timed);
  }
  std::stable_sort(events->begin(), events->end(),
                   [](const TimedNoteEvent& a, const TimedNoteEvent& b) { return a.sample < b.sample; });
  return true;
}

void MidiNoteRecorder::add(double seconds, const NoteEvent& event) {
  events_.push_back({std::max(0.0, seconds), event});
  if (event.kind == NoteEvent::kNoteOn) {
    sounding_ = event.note;
    ++noteCount_;
  } else {
    sounding_ = -1;
  }
}

bool MidiNoteRecorder::save(const std::string& path, double endSeconds, std::string* error) {
  if (sounding_ >= 0) {
    NoteEvent off;
    off.kind = NoteEvent::kNoteOff;
    off.note = static_cast<uint8_t>(sounding_);
    add(std::max(endSeconds, events_.empty() ? 0.0 : events_.back().seconds), off);
  }
  QuietSmfLog quiet;
  SmfFile file;
  file.smf = smf_new();
  if (file.smf == nullptr || smf_set_ppqn(file.smf, kPulsesPerQuarter) != 0) {
    *error = "--midi-out " + path + ": could not start the MIDI file";
    return false;
  }
  smf_track_t* track = smf_track_new();
  smf_add_track(file.smf, track);
  for (const Timed& timed : events_) {
    const bool on = timed.event.kind == NoteEvent::kNoteOn;
    smf_event_t* event = smf_event_new_from_bytes((on ? kNoteOnStatus : kNoteOffStatus) | timed.event.channel,
                                                  timed.event.note & kDataMask,
                                                  on ? (timed.event.velocity & kDataMask) : 0);
    if (event == nullptr) {
      *error = "--midi-out " + path + ": could not add an event";
      return false;
    }
    smf_track_add_event_seconds(track, event, timed.seconds);
  }
  const std::string temporary = path + ".partial";
  if (smf_save(file.smf, temporary.c_str()) != 0) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    *error = "--midi-out " + path + ": could not write the file";
    return false;
  }
  std::error_code code;
  std::filesystem::rename(temporary, path, code);
  if (code) {
    std::filesystem::remove(temporary, code);
    *error = "--midi-out " + path + ": could not move the finished file into place";
    return false;
  }
  return true;
}
