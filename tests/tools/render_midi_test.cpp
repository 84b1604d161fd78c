// sovrita-render with MIDI: --midi-in read through its tempo map, notes that
// take the correction out of the key, --midi-out in time with OUT, and a
// damaged MIDI file refused before anything is written.
#include <gtest/gtest.h>
#include <smf.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_folder.h"
#include "tools/render/midi_file.h"
#include "tools/render/offline_render.h"

namespace fs = std::filesystem;
using namespace sv;

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

fs::path testFolder(const std::string& name) { return sv_test::freshFolder("render-midi", name); }

struct Pulse {
  int pulses;
  int status;
  int data1;
  int data2;
};

// A file of 480 pulses per quarter note: 120 BPM from the start, then 60 BPM
// from beat 2 (a tempo map the reader must follow), and the given events.
void writeMidi(const fs::path& path, const std::vector<Pulse>& events) {
  smf_t* smf = smf_new();
  ASSERT_EQ(smf_set_ppqn(smf, 480), 0);
  smf_track_t* track = smf_track_new();
  smf_add_track(smf, track);
  // Set Tempo meta events: FF 51 03 and microseconds per quarter note.
  unsigned char at120[] = {0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  unsigned char at60[] = {0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40};
  smf_track_add_event_pulses(track, smf_event_new_from_pointer(at120, sizeof at120), 0);
  smf_track_add_event_pulses(track, smf_event_new_from_pointer(at60, sizeof at60), 960);
  for (const Pulse& e : events)
    smf_track_add_event_pulses(track, smf_event_new_from_bytes(e.status, e.data1, e.data2), e.pulses);
  ASSERT_EQ(smf_save(smf, path.c_str()), 0);
  smf_delete(smf);
}

void writeTone(const fs::path& path, double midi, double seconds) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  const double hz = 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
  std::vector<float> samples(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < samples.size(); ++i) {
    double s = 0.0;
    for (int k = 1; k <= 5; ++k) s += std::sin(2.0 * kPi * hz * k * static_cast<double>(i) / kRate) / k;
    samples[i] = static_cast<float>(0.2 * s);
  }
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

RenderOptions optionsFor(std::vector<std::string> args) {
  args.insert(args.begin(), "sovrita-render");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  RenderOptions options;
  std::string error;
  EXPECT_TRUE(parseRenderOptions(static_cast<int>(argv.size()), argv.data(), &options, &error)) << error;
  return options;
}

TEST(MidiFile, ReadsNotesAndReleasesThroughTheTempoMap) {
  const fs::path folder = testFolder("tempo-map");
  const fs::path mid = folder / "in.mid";
  writeMidi(mid, {{480, 0x93, 61, 90},    // beat 1 at 120 BPM: 0.5 s, channel 4
                  {1440, 0x83, 61, 0},    // beat 3: 1 s + 1 beat at 60 BPM = 2 s
                  {1920, 0x90, 64, 0},    // note-on with velocity 0 at beat 4: 3 s
                  {2400, 0xB0, 123, 0},   // All Notes Off at beat 5: 4 s
                  {2400, 0xB0, 7, 100}}); // a volume change: ignored
  std::vector<TimedNoteEvent> events;
  std::string error;
  ASSERT_TRUE(readMidiNotes(mid.string(), kRate, &events, &error)) << error;
  ASSERT_EQ(events.size(), 4u);
  const struct {
    double seconds;
    NoteEvent::Kind kind;
    int note, velocity, channel;
  } expected[] = {{0.5, NoteEvent::kNoteOn, 61, 90, 3},
                  {2.0, NoteEvent::kNoteOff, 61, 0, 3},
                  {3.0, NoteEvent::kNoteOn, 64, 0, 0},
                  {4.0, NoteEvent::kReleaseAll, 123, 0, 0}};
  for (size_t k = 0; k < events.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(events[k].sample, static_cast<int64_t>(expected[k].seconds * kRate));
    EXPECT_EQ(events[k].event.kind, expected[k].kind);
    EXPECT_EQ(events[k].event.note, expected[k].note);
    EXPECT_EQ(events[k].event.velocity, expected[k].velocity);
    EXPECT_EQ(events[k].event.channel, expected[k].channel);
  }
}

// A tone 40 cents above C# in C major: D by key and scale, C# while the MIDI
// file holds it (0.5 s to 1.5 s). --midi-out reports D, C#, D at the times
// of OUT (aligned), and ends the last note before the file does.
TEST(RenderMidi, MidiInTakesTheCorrectionOutOfTheKeyAndMidiOutFollowsOut) {
  const fs::path folder = testFolder("round-trip");
  writeTone(folder / "in.wav", 61.4, 2.5);
  writeMidi(folder / "in.mid", {{480, 0x90, 61, 100}, {1200, 0x80, 61, 0}});  // 0.5 s .. 1.5 s
  const RenderOptions options =
      optionsFor({(folder / "in.wav").string(), (folder / "out.wav").string(), "--key", "C", "--scale", "major",
                  "--midi-in", (folder / "in.mid").string(), "--midi-out", (folder / "notes.mid").string(),
                  "--quiet"});
  RenderResult result;
  std::string error;
  ASSERT_TRUE(renderFile(options, &result, &error)) << error;
  EXPECT_EQ(result.midiNotesWritten, 3u);

  std::vector<TimedNoteEvent> notes;
  ASSERT_TRUE(readMidiNotes((folder / "notes.mid").string(), kRate, &notes, &error)) << error;
  ASSERT_EQ(notes.size(), 6u);
  const int expectedNotes[] = {62, 61, 62};
  for (size_t k = 0; k < notes.size(); ++k) {
    EXPECT_EQ(notes[k].event.kind, k % 2 == 0 ? NoteEvent::kNoteOn : NoteEvent::kNoteOff) << k;
    EXPECT_EQ(notes[k].event.note, expectedNotes[k / 2]) << k;
    EXPECT_EQ(notes[k].event.channel, 0);
  }
  // The changes sit where the MIDI file put them, within a grain period
  // (a few milliseconds), since OUT is aligned with IN.
  EXPECT_NEAR(static_cast<double>(notes[2].sample) / kRate, 0.5, 0.01);
  EXPECT_NEAR(static_cast<double>(notes[4].sample) / kRate, 1.5, 0.01);
  EXPECT_LE(notes[5].sample, static_cast<int64_t>(2.5 * kRate));
}

// A damaged --midi-in stops the render with one line before OUT or
// --midi-out exist; a missing one likewise.
TEST(RenderMidi, ADamagedMidiFileLeavesNoOutput) {
  const fs::path folder = testFolder("damaged");
  writeTone(folder / "in.wav", 60.0, 0.5);
  writeMidi(folder / "good.mid", {{480, 0x90, 61, 100}, {960, 0x80, 61, 0}});
  std::ifstream good(folder / "good.mid", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
  // A whole file from its header words and track payloads.
  const auto file = [](int format, int division, const std::vector<std::string>& tracks) {
    const auto word = [](std::size_t v) { return std::string{char(v >> 8), char(v & 0xFF)}; };
    const auto length = [](std::size_t n) { return std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)}; };
    std::string out = "MThd" + length(6) + word(std::size_t(format)) + word(tracks.size()) + word(std::size_t(division));
    for (const std::string& track : tracks) out += "MTrk" + length(track.size()) + track;
    return out;
  };
  const std::string noteOn("\x00\x90\x3C\x64", 4);
  const std::string endOfTrack("\x00\xFF\x2F\x00", 4);
  const std::string tempo("\x00\xFF\x51\x03\x07\xA1\x20", 7);
  const struct {
    const char* name;
    std::string contents;
    bool create;
    const char* says;
  } cases[] = {{"cut short", bytes.substr(0, bytes.size() - 9), true, "damaged"},
               {"not MIDI at all", std::string("RIFF....WAVEfmt "), true, "damaged"},
               {"track length past the end", bytes.substr(0, 22) + std::string("\xFF\xFF\xFF\x7F", 4) + bytes.substr(26), true, "damaged"},
               {"cut inside a chunk header", bytes.substr(0, 14 + 8 + 3), true, "damaged"},
               {"more tracks announced than there are", bytes.substr(0, 10) + std::string("\x00\x07", 2) + bytes.substr(12), true, "damaged"},
               // Each of these stopped the whole process on an assertion in
               // libsmf, or leaked its half-read file.
               {"a track that ends before its End of Track", file(0, 480, {tempo + noteOn}), true, "damaged"},
               {"an escape (0xF7) event", file(0, 480, {noteOn + std::string("\x00\xF7\x00", 3) + endOfTrack}), true, "damaged"},
               {"running status after a meta event", file(0, 480, {noteOn + tempo + std::string("\x00\x3E\x64", 3) + endOfTrack}), true, "damaged"},
               {"no tracks", file(1, 480, {}), true, "no tracks"},
               {"format 2", file(2, 480, {noteOn + endOfTrack}), true, "format 2"},
               {"frames per second", file(0, 0xE728, {noteOn + endOfTrack}), true, "SMPTE"},
               {"missing", std::string(), false, "no such file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path mid = folder / "bad.mid";
    for (const fs::path& path : {mid, folder / "out.wav", folder / "notes.mid"}) fs::remove(path);
    if (c.create) std::ofstream(mid, std::ios::binary) << c.contents;
    const RenderOptions options =
        optionsFor({(folder / "in.wav").string(), (folder / "out.wav").string(), "--midi-in", mid.string(),
                    "--midi-out", (folder / "notes.mid").string(), "--quiet"});
    RenderResult result;
    std::string error;
    EXPECT_FALSE(renderFile(options, &result, &error));
    EXPECT_NE(error.find("--midi-in"), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(folder / "out.wav"));
    EXPECT_FALSE(fs::exists(folder / "notes.mid"));
  }
}

TEST(RenderMidi, Options) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int32_t mode;
  };
  const Case cases[] = {
      {{"in.wav", "out.wav"}, true, 0},
      {{"in.wav", "out.wav", "--midi-in", "a.mid"}, true, 2},
      {{"in.wav", "out.wav", "--midi-in", "a.mid", "--midi-notes", "latch"}, true, 1},
      {{"in.wav", "out.wav", "--midi-notes", "Held"}, true, 2},
      {{"in.wav", "out.wav", "--midi-notes", "sometimes"}, false, 0},
      {{"in.wav", "out.wav", "--midi-out", "notes.txt"}, false, 0},
      {{"--out-dir", "d", "in.wav", "--midi-in", "a.mid"}, false, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "sovrita-render");
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    RenderOptions options;
    std::string error;
    EXPECT_EQ(parseRenderOptions(static_cast<int>(argv.size()), argv.data(), &options, &error), c.ok) << args.back();
    if (c.ok) {
      EXPECT_EQ(options.midiNotesMode, c.mode);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
