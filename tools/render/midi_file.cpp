#include "tools/render/midi_file.h"

#include <smf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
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
// Latest input sample an event is placed at: far past any file's end (2^62).
constexpr double kLatestSample = 4611686018427387904.0;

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

// libsmf trusts the structure of what it loads: a file cut short in a chunk
// header, or a chunk whose length runs past the end, makes it read beyond
// its buffer, and a track whose events run out before its End of Track
// stops the process on an assertion. So the structure is checked here
// first, more strictly than libsmf itself would: the header chunk "MThd"
// (of 6 bytes, as libsmf insists) of format 0 or 1 with pulses per quarter note and at
// least one track (libsmf refuses the others too, but leaks its half-built
// file on the way), then chunks whose 8-byte
// headers and declared lengths all lie inside the file, at least as many
// "MTrk" chunks as announced, and in every track a walk over its events
// that ends with End of Track exactly at the chunk's end.
constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kHeaderChunkBytes = 6;
// The header chunk's fields, big-endian 16-bit words after its chunk header.
constexpr std::size_t kFormatOffset = kChunkHeaderBytes;
constexpr std::size_t kTrackCountOffset = kChunkHeaderBytes + 2;
constexpr std::size_t kDivisionOffset = kChunkHeaderBytes + 4;
constexpr std::size_t kLastReadableFormat = 1;
// A division with its top bit set counts SMPTE frames, not pulses.
constexpr std::size_t kMaxPulsesPerQuarter = 0x7FFF;
constexpr int kMaxVariableLengthBytes = 4;
constexpr std::uint8_t kStatusBit = 0x80;
constexpr std::uint8_t kMetaStatus = 0xFF;
constexpr std::uint8_t kSysExStatus = 0xF0;
constexpr std::uint8_t kEndOfTrackType = 0x2F;
constexpr std::uint8_t kProgramChangeStatus = 0xC0;
constexpr std::uint8_t kChannelPressureStatus = 0xD0;

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
  return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
         std::uint32_t(bytes[3]);
}

// One track chunk's events: delta times of at most four bytes, channel
// messages with their one or two data bytes (running status only straight
// after a channel message), meta and system-exclusive events with their lengths
// inside the chunk; nothing else, and End of Track as the last event.
bool trackIsWhole(const std::uint8_t* track, std::size_t length) {
  std::size_t at = 0;
  const auto variableLength = [&](std::size_t& value) {
    value = 0;
    for (int k = 0; k < kMaxVariableLengthBytes && at < length; ++k) {
      const std::uint8_t byte = track[at++];
      value = (value << 7) | (byte & kDataMask);
      if ((byte & kStatusBit) == 0) return true;
    }
    return false;
  };
  std::uint8_t running = 0;
  while (at < length) {
    std::size_t delta = 0;
    if (!variableLength(delta) || at >= length) return false;
    std::uint8_t status = track[at];
    if ((status & kStatusBit) != 0) {
      ++at;
    } else if (running != 0) {
      status = running;
    } else {
      return false;
    }
    if (status == kMetaStatus || status == kSysExStatus) {
      const bool meta = status == kMetaStatus;
      if (meta && at >= length) return false;
      const std::uint8_t type = meta ? track[at++] : 0;
      std::size_t bytes = 0;
      if (!variableLength(bytes) || bytes > length - at) return false;
      at += bytes;
      if (meta && type == kEndOfTrackType) return at == length;
      running = 0;  // meta and system-exclusive events cancel running status
    } else if (status >= kSysExStatus) {
      // System common and real-time messages have no place in a file, and
      // libsmf cannot read the escape (0xF7) events.
      return false;
    } else {
      running = status;
      const std::uint8_t kind = status & kStatusMask;
      const int dataBytes = (kind == kProgramChangeStatus || kind == kChannelPressureStatus) ? 1 : 2;
      for (int k = 0; k < dataBytes; ++k) {
        if (at >= length || (track[at] & kStatusBit) != 0) return false;
        ++at;
      }
    }
  }
  return false;
}

// Why libsmf must not be given the file, or nullptr when it may.
const char* fileProblem(const std::uint8_t* bytes, std::size_t size) {
  constexpr const char* kDamaged = "damaged or cut short";
  if (size < kChunkHeaderBytes + kHeaderChunkBytes || std::memcmp(bytes, "MThd", 4) != 0) return kDamaged;
  if (bigEndian32(bytes + 4) != kHeaderChunkBytes) return kDamaged;
  const std::size_t format = (std::size_t(bytes[kFormatOffset]) << 8) | bytes[kFormatOffset + 1];
  const std::size_t announcedTracks = (std::size_t(bytes[kTrackCountOffset]) << 8) | bytes[kTrackCountOffset + 1];
  const std::size_t division = (std::size_t(bytes[kDivisionOffset]) << 8) | bytes[kDivisionOffset + 1];
  if (format > kLastReadableFormat) return "format 2 (independent sequences) is not supported";
  if (division == 0 || division > kMaxPulsesPerQuarter)
    return "timing in frames per second (SMPTE) is not supported, only pulses per quarter note";
  if (announcedTracks == 0) return "no tracks";
  std::size_t tracks = 0;
  std::size_t at = 0;
  while (at < size) {
    if (size - at < kChunkHeaderBytes) return kDamaged;
    const std::size_t length = bigEndian32(bytes + at + 4);
    if (length > size - at - kChunkHeaderBytes) return kDamaged;
    if (std::memcmp(bytes + at, "MTrk", 4) == 0) {
      if (!trackIsWhole(bytes + at + kChunkHeaderBytes, length)) return kDamaged;
      ++tracks;
    }
    at += kChunkHeaderBytes + length;
  }
  return tracks >= announcedTracks ? nullptr : kDamaged;
}

// The input sample an event at `seconds` falls on. A damaged or hostile
// tempo map can put an event at any time, NaN or beyond the int64 range:
// such an event lands after any real input.
int64_t sampleAt(double seconds, double sampleRate) {
  const double at = seconds * sampleRate;
  if (at < 0.0) return 0;
  if (!(at < kLatestSample)) return static_cast<int64_t>(kLatestSample);
  return static_cast<int64_t>(std::llround(at));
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
  std::string problem;
  if (!readMidiNotesFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), sampleRate, events,
                              &problem)) {
    *error = "--midi-in " + path + ": " + problem;
    return false;
  }
  return true;
}

bool readMidiNotesFromBytes(const std::uint8_t* bytes, std::size_t sizeBytes, double sampleRate,
                            std::vector<TimedNoteEvent>* events, std::string* error) {
  if (const char* problem = fileProblem(bytes, sizeBytes)) {
    *error = std::string("not a readable Standard MIDI File (") + problem + ")";
    return false;
  }
  QuietSmfLog quiet;
  SmfFile file;
  if (sizeBytes <= std::size_t(std::numeric_limits<int>::max())) file.smf = smf_load_from_memory(bytes, int(sizeBytes));
  if (file.smf == nullptr || quiet.damaged) {
    *error = "not a readable Standard MIDI File (damaged or cut short" +
             (quiet.firstProblem.empty() ? std::string() : ": " + quiet.firstProblem) + ")";
    return false;
  }
  events->clear();
  smf_rewind(file.smf);
  while (smf_event_t* event = smf_get_next_event(file.smf)) {
    if (smf_event_is_metadata(event) || event->midi_buffer_length < 3) continue;
    const int status = event->midi_buffer[0] & kStatusMask;
    TimedNoteEvent timed;
    timed.sample = sampleAt(event->time_seconds, sampleRate);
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
