// The engine's MIDI in (targeting from note events at their sample) and MIDI
// out (the corrected note, in time with the output audio).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine_test_signals.h"
#include "plugin/dsp/voice_engine.h"

using namespace sv;

namespace {

using enginetest::harmonicTone;
using enginetest::midiToHz;

constexpr double kSampleRate = 44100.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kOutRoom = 16;

// An input event at an absolute input sample; an output event at an absolute
// output sample.
struct AtSample {
  int64_t sample;
  NoteEvent event;
};

NoteEvent noteOn(int32_t note, int32_t velocity = 100) {
  NoteEvent e;
  e.kind = NoteEvent::kNoteOn;
  e.note = static_cast<uint8_t>(note);
  e.velocity = static_cast<uint8_t>(velocity);
  return e;
}

struct MidiRun {
  std::vector<AtSample> out;
  int32_t mostEventsInABlock = 0;
};

// Runs the input through the engine in kBlock blocks, handing each input
// event to the block that holds its sample, and collects the reported events
// with their absolute output sample. The transport plays up to the block
// that starts at `stopAt` (throughout when negative).
MidiRun runWithMidi(VoiceEngine& engine, const std::vector<float>& input, const std::vector<AtSample>& in,
                int64_t stopAt = -1, int32_t outRoom = kOutRoom) {
  MidiRun run;
  std::vector<float> left(kBlock), right(kBlock);
  std::vector<NoteEvent> blockIn;
  std::vector<NoteEvent> blockOut(static_cast<size_t>(outRoom));
  for (size_t start = 0; start < input.size(); start += kBlock) {
    const auto n = static_cast<int32_t>(std::min<size_t>(kBlock, input.size() - start));
    blockIn.clear();
    for (const AtSample& e : in) {
      if (e.sample >= static_cast<int64_t>(start) && e.sample < static_cast<int64_t>(start) + n) {
        NoteEvent event = e.event;
        event.sampleOffset = static_cast<int32_t>(e.sample - static_cast<int64_t>(start));
        blockIn.push_back(event);
      }
    }
    engine.transport.playing = stopAt < 0 || static_cast<int64_t>(start) < stopAt;
    NoteEventIo io;
    io.in = blockIn.data();
    io.inCount = static_cast<int32_t>(blockIn.size());
    io.out = blockOut.data();
    io.outCapacity = outRoom;
    engine.process(input.data() + start, left.data(), right.data(), n, &io);
    run.mostEventsInABlock = std::max(run.mostEventsInABlock, io.outCount);
    for (int32_t k = 0; k < io.outCount; ++k)
      run.out.push_back({static_cast<int64_t>(start) + blockOut[static_cast<size_t>(k)].sampleOffset,
                         blockOut[static_cast<size_t>(k)]});
  }
  return run;
}

void configure(VoiceEngine& engine, int32_t midiMode) {
  engine.configure(kSampleRate);
  VoiceSettings settings;
  settings.key = 0;
  settings.scale = 1;  // C major
  settings.speedMs = 0.0f;
  settings.midiNotes = midiMode;
  engine.applySettings(settings);
}

// Every note-on is followed by its own note-off before the next note-on, on
// channel 1, and nothing is left sounding.
void expectPairedNotes(const std::vector<AtSample>& events) {
  int32_t sounding = -1;
  for (const AtSample& e : events) {
    EXPECT_EQ(e.event.channel, 0);
    if (e.event.kind == NoteEvent::kNoteOn) {
      EXPECT_EQ(sounding, -1) << "note-on at " << e.sample << " while " << sounding << " sounds";
      EXPECT_GE(e.event.velocity, 1);
      EXPECT_LE(e.event.velocity, 127);
      sounding = e.event.note;
    } else {
      ASSERT_EQ(e.event.kind, NoteEvent::kNoteOff);
      EXPECT_EQ(e.event.note, sounding) << "note-off at " << e.sample;
      sounding = -1;
    }
  }
  EXPECT_EQ(sounding, -1) << "a note was left sounding";
}

// Where the reported note first becomes `note`; -1 when never.
int64_t firstNoteOn(const std::vector<AtSample>& events, int32_t note) {
  for (const AtSample& e : events)
    if (e.event.kind == NoteEvent::kNoteOn && e.event.note == note) return e.sample;
  return -1;
}

// A voice 40 cents above C# (61.4) in C major goes to D; with C# held from
// a sample inside a block it goes to C# from that sample on, and the output
// reports the change the latency later (grains are a period apart, so the
// change lands within one period of that).
TEST(VoiceEngineMidi, ANoteStartingInsideABlockRetargetsFromItsOwnSample) {
  std::vector<float> voice = harmonicTone(midiToHz(61.4), 1.5, kSampleRate);
  voice.resize(voice.size() + static_cast<size_t>(0.2 * kSampleRate), 0.0f);
  const double periodSamples = kSampleRate / midiToHz(61.0);
  const int64_t blockStart = 40 * kBlock;
  for (int32_t offset : {0, 150, 400}) {
    SCOPED_TRACE(offset);
    VoiceEngine engine;
    configure(engine, MidiTargets::kHeld);
    const int64_t noteAt = blockStart + offset;
    const MidiRun run = runWithMidi(engine, voice, {{noteAt, noteOn(61)}});
    const int64_t firstD = firstNoteOn(run.out, 62);
    const int64_t firstCs = firstNoteOn(run.out, 61);
    ASSERT_GE(firstD, 0) << "key and scale before the note";
    ASSERT_GT(firstCs, firstD);
    const int64_t expected = noteAt + engine.latencySamples();
    EXPECT_GE(firstCs, expected);
    EXPECT_LE(firstCs, expected + static_cast<int64_t>(periodSamples) + 1);
    expectPairedNotes(run.out);
  }
}

// Without MIDI the same voice is reported on D throughout, in the output's
// time: the note-on lands where the voiced output starts.
TEST(VoiceEngineMidi, ReportsTheCorrectedNoteWhileVoicedAndEndsItInSilence) {
  std::vector<float> input(static_cast<size_t>(0.3 * kSampleRate), 0.0f);
  const std::vector<float> voice = harmonicTone(midiToHz(61.4), 0.6, kSampleRate);
  input.insert(input.end(), voice.begin(), voice.end());
  input.resize(input.size() + static_cast<size_t>(0.4 * kSampleRate), 0.0f);
  VoiceEngine engine;
  configure(engine, MidiTargets::kOff);
  const MidiRun run = runWithMidi(engine, input, {{0, noteOn(61)}});
  ASSERT_EQ(run.out.size(), 2u) << "one note: the MIDI in is ignored with MIDI Notes off";
  EXPECT_EQ(run.out[0].event.note, 62);
  const int64_t latency = engine.latencySamples();
  const auto voiceStart = static_cast<int64_t>(0.3 * kSampleRate);
  const auto voiceEnd = voiceStart + static_cast<int64_t>(voice.size());
  const auto ms20 = static_cast<int64_t>(0.02 * kSampleRate);
  const auto ms30 = static_cast<int64_t>(0.03 * kSampleRate);
  EXPECT_NEAR(static_cast<double>(run.out[0].sample), static_cast<double>(voiceStart + latency), ms20);
  EXPECT_GE(run.out[1].sample, voiceEnd + latency - ms30);
  EXPECT_LE(run.out[1].sample, voiceEnd + latency + ms30) << "silence ends the note within 30 ms";
  // A tone at -10 dBFS RMS or so: 1 + 126 * 50 / 60 = 106, give or take.
  EXPECT_NEAR(run.out[0].event.velocity, 102, 8);
  expectPairedNotes(run.out);
}

// A transport stop ends the note at once and the same note is not reported
// again while it goes on; a reset ends the note in the next block.
TEST(VoiceEngineMidi, TransportStopAndResetEndTheSoundingNote) {
  const std::vector<float> voice = harmonicTone(midiToHz(64.2), 1.0, kSampleRate);
  {
    VoiceEngine engine;
    configure(engine, MidiTargets::kOff);
    const int64_t stopAt = 60 * kBlock;
    const MidiRun run = runWithMidi(engine, voice, {}, stopAt);
    ASSERT_EQ(run.out.size(), 2u);
    EXPECT_EQ(run.out[1].event.kind, NoteEvent::kNoteOff);
    EXPECT_EQ(run.out[1].sample, stopAt);
  }
  {
    VoiceEngine engine;
    configure(engine, MidiTargets::kOff);
    const std::vector<float> half(voice.begin(), voice.begin() + 30 * kBlock);
    const MidiRun before = runWithMidi(engine, half, {});
    ASSERT_EQ(before.out.size(), 1u);
    ASSERT_EQ(engine.reportedNote(), 64);
    engine.reset();
    const MidiRun after = runWithMidi(engine, std::vector<float>(kBlock, 0.0f), {});
    ASSERT_EQ(after.out.size(), 1u);
    EXPECT_EQ(after.out[0].event.kind, NoteEvent::kNoteOff);
    EXPECT_EQ(after.out[0].event.note, 64);
    EXPECT_EQ(after.out[0].sample, 0);
  }
}

// A melody of held notes, changing faster than the blocks, with room for
// only two events per block: notes are delayed, never left hanging.
TEST(VoiceEngineMidi, PairsNotesWithLittleRoom) {
  const std::vector<float> voice = harmonicTone(midiToHz(63.3), 1.2, kSampleRate);
  std::vector<AtSample> melody;
  const int32_t notes[] = {60, 61, 62, 63, 64, 65, 66, 67};
  for (int k = 0; k < 8; ++k) {
    const auto at = static_cast<int64_t>((0.1 + 0.1 * k) * kSampleRate);
    melody.push_back({at, noteOn(notes[k])});
    NoteEvent off = noteOn(notes[k]);
    off.kind = NoteEvent::kNoteOff;
    melody.push_back({at + static_cast<int64_t>(0.1 * kSampleRate) - 1, off});
  }
  std::vector<float> input = voice;
  input.resize(input.size() + static_cast<size_t>(0.3 * kSampleRate), 0.0f);
  VoiceEngine engine;
  configure(engine, MidiTargets::kHeld);
  const MidiRun run = runWithMidi(engine, input, melody, -1, 2);
  EXPECT_LE(run.mostEventsInABlock, 2);
  EXPECT_GE(run.out.size(), 6u) << "most held notes come out";
  expectPairedNotes(run.out);
}

}  // namespace
