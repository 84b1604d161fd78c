#include "plugin/dsp/midi_targets.h"

#include <gtest/gtest.h>

#include <vector>

#include "plugin/dsp/note_targeting.h"
#include "plugin/dsp/scale_table.h"

using namespace sv;

namespace {

constexpr double kSampleRate = 44100.0;
constexpr int64_t kChordWindow = 2205;  // 50 ms at 44.1 kHz

// Pitch-class masks by note name.
constexpr uint16_t pc(int32_t pitchClass) { return static_cast<uint16_t>(1u << pitchClass); }
constexpr uint16_t kC = pc(0), kCs = pc(1), kE = pc(4), kF = pc(5), kG = pc(7), kAb = pc(8), kB = pc(11);

NoteEvent on(int32_t note, int32_t channel = 0, int32_t velocity = 100) {
  NoteEvent e;
  e.kind = NoteEvent::kNoteOn;
  e.note = static_cast<uint8_t>(note);
  e.channel = static_cast<uint8_t>(channel);
  e.velocity = static_cast<uint8_t>(velocity);
  return e;
}
NoteEvent off(int32_t note, int32_t channel = 0) {
  NoteEvent e = on(note, channel, 0);
  e.kind = NoteEvent::kNoteOff;
  return e;
}
NoteEvent releaseAll() {
  NoteEvent e;
  e.kind = NoteEvent::kReleaseAll;
  return e;
}

struct Timed {
  int64_t time;
  NoteEvent event;
};

struct MaskCase {
  const char* name;
  int32_t mode;
  std::vector<Timed> events;
  uint16_t expected;  // after all events
};

TEST(MidiTargets, HeldAndLatchedMasksFollowTheEvents) {
  const MaskCase cases[] = {
      {"held: a chord", MidiTargets::kHeld, {{0, on(60)}, {10, on(64)}, {20, on(67)}}, kC | kE | kG},
      {"held: one note released", MidiTargets::kHeld, {{0, on(60)}, {10, on(64)}, {90, off(60)}}, kE},
      {"held: velocity 0 is a note-off", MidiTargets::kHeld, {{0, on(60)}, {10, on(64)}, {90, on(64, 0, 0)}}, kC},
      {"held: all released gives key and scale", MidiTargets::kHeld, {{0, on(60)}, {90, off(60)}}, 0},
      {"held: any octave of a pitch class", MidiTargets::kHeld, {{0, on(48)}, {0, on(72)}, {9, off(48)}}, kC},
      {"held: same note on two channels needs both offs", MidiTargets::kHeld,
       {{0, on(61, 0)}, {0, on(61, 9)}, {9, off(61, 0)}}, kCs},
      {"held: release all", MidiTargets::kHeld, {{0, on(60)}, {0, on(65, 3)}, {50, releaseAll()}}, 0},
      {"latch: notes within the window form one chord", MidiTargets::kLatch,
       {{0, on(60)}, {kChordWindow, on(64)}, {10000, off(60)}, {10000, off(64)}}, kC | kE},
      {"latch: a later note starts a new chord, even while the old one is held", MidiTargets::kLatch,
       {{0, on(60)}, {kChordWindow + 1, on(68)}}, kAb},
      {"latch: releasing everything keeps the chord", MidiTargets::kLatch,
       {{0, on(71)}, {5, on(65)}, {90000, off(71)}, {90000, off(65)}}, kB | kF},
      {"latch: velocity 0 does not start a chord", MidiTargets::kLatch,
       {{0, on(60)}, {50000, on(64, 0, 0)}}, kC},
      {"latch: release all drops the chord", MidiTargets::kLatch, {{0, on(60)}, {50, releaseAll()}}, 0},
      {"off: nothing", MidiTargets::kOff, {{0, on(60)}}, 0},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTargets targets;
    targets.configure(kSampleRate);
    targets.setMode(c.mode);
    EXPECT_EQ(targets.targetMaskAt(0), 0) << "key and scale before any note";
    for (const Timed& t : c.events) targets.apply(t.event, t.time);
    EXPECT_EQ(targets.currentTargetMask(), c.expected);
    EXPECT_EQ(targets.targetMaskAt(1000000), c.expected);
  }
}

// A grain is targeted with what applied at its own position: changes are
// kept with their times.
TEST(MidiTargets, LooksUpTheTargetsThatAppliedAtAPosition) {
  MidiTargets targets;
  targets.configure(kSampleRate);
  targets.setMode(MidiTargets::kHeld);
  targets.apply(on(60), 100);
  targets.apply(on(64), 100);
  targets.apply(off(60), 300);
  targets.apply(off(64), 500);
  EXPECT_EQ(targets.targetMaskAt(99), 0);
  EXPECT_EQ(targets.targetMaskAt(100), kC | kE) << "both notes at the same sample count together";
  EXPECT_EQ(targets.targetMaskAt(299), kC | kE);
  EXPECT_EQ(targets.targetMaskAt(300), kE);
  EXPECT_EQ(targets.targetMaskAt(499), kE);
  EXPECT_EQ(targets.targetMaskAt(500), 0);
  // Switching mode applies to the whole history at once.
  targets.setMode(MidiTargets::kLatch);
  EXPECT_EQ(targets.targetMaskAt(99), 0);
  EXPECT_EQ(targets.targetMaskAt(600), kC | kE);
}

// Deactivation forgets; a latency switch (restartClock) keeps what is held
// and latched and times it from the new origin.
TEST(MidiTargets, ForgetDropsNotesButARestartedClockKeepsThem) {
  MidiTargets targets;
  targets.configure(kSampleRate);
  targets.setMode(MidiTargets::kHeld);
  targets.apply(on(64), 5000);
  targets.restartClock();
  EXPECT_EQ(targets.targetMaskAt(0), kE);
  targets.apply(off(64), 10);
  EXPECT_EQ(targets.targetMaskAt(9), kE);
  EXPECT_EQ(targets.targetMaskAt(10), 0);
  targets.apply(on(67), 20);
  targets.forget();
  EXPECT_EQ(targets.targetMaskAt(30), 0);
  targets.setMode(MidiTargets::kLatch);
  EXPECT_EQ(targets.targetMaskAt(30), 0) << "forgetting drops the latched chord too";
}

// ---- note targeting on a MIDI grid ----

struct MidiTargeting {
  NoteTargeting targeting;
  VoiceSettings settings;
  SynthVoice voice;
  explicit MidiTargeting(int32_t key = 0, int32_t scale = 1 /* Major */, int32_t shift = 0) {
    targeting.configure(EngineTiming::forSampleRate(kSampleRate));
    settings.key = key;
    settings.scale = scale;
    settings.shiftSteps = shift;
    targeting.applySettings(settings);
  }
};

TEST(NoteTargeting, MidiPitchClassesReplaceKeyAndScale) {
  struct Case {
    const char* name;
    uint16_t mask;
    int32_t shift;
    float detected, expected;
  };
  const Case cases[] = {
      {"a held note outside the key wins", kCs, 0, 62.3f, 61.0f},
      {"any octave", kCs, 0, 75.4f, 73.0f},
      {"nearest held pitch class", kC | kE | kG, 0, 65.9f, 67.0f},
      {"halfway takes the lower", kC | kE, 0, 62.0f, 60.0f},
      {"shift counts steps in the held set", kC | kE | kG, 1, 64.2f, 67.0f},
      {"shift wraps the octave of the held set", kC | kE | kG, 2, 64.2f, 72.0f},
      {"no mask: key and scale (C major)", 0, 0, 61.4f, 62.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTargeting t(0, 1, c.shift);
    EXPECT_FLOAT_EQ(t.targeting.noteFor(t.voice, c.detected, c.mask), c.expected);
    EXPECT_EQ(t.voice.targetNote, static_cast<int32_t>(c.expected));
  }
}

TEST(NoteTargeting, MidiHysteresisCarriesOverAChordChange) {
  MidiTargeting t;
  // E held against F on the grid {E, F}, as with key and scale.
  EXPECT_FLOAT_EQ(t.targeting.noteFor(t.voice, 64.4f, kE | kF), 64.0f);
  EXPECT_FLOAT_EQ(t.targeting.noteFor(t.voice, 64.55f, kE | kF), 64.0f);
  // A new chord that still holds E keeps it within the margin...
  EXPECT_FLOAT_EQ(t.targeting.noteFor(t.voice, 64.55f, kC | kE | kF), 64.0f);
  // ...and one without E lets go at once.
  EXPECT_FLOAT_EQ(t.targeting.noteFor(t.voice, 64.45f, kC | kF), 65.0f);
  // Back to key and scale (C major) from F: F is kept until 0.2 st nearer E.
  EXPECT_FLOAT_EQ(t.targeting.noteFor(t.voice, 64.45f, 0), 65.0f);
  EXPECT_FLOAT_EQ(t.targeting.noteFor(t.voice, 64.35f, 0), 64.0f);
}

TEST(NoteTargeting, HarmonyCountsItsStepsInKeyAndScaleFromTheMidiNote) {
  struct Case {
    const char* name;
    int32_t harmonySteps;
    uint16_t mask;
    float detected, expected;
  };
  const Case cases[] = {
      // C major; the melody is on E (in the key): a third up is G.
      {"melody in the key", 2, kE, 64.3f, 67.0f},
      // The melody on C# (outside C major) counts from C, the nearest scale
      // note below on the tie: two steps up is E.
      {"melody outside the key", 2, kCs, 61.3f, 64.0f},
      {"steps down", -2, kG, 67.2f, 64.0f},
      {"without MIDI as before", 2, 0, 64.3f, 67.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MidiTargeting t;
    t.voice.isHarmony = true;
    t.voice.stepOffset = c.harmonySteps;
    EXPECT_FLOAT_EQ(t.targeting.noteFor(t.voice, c.detected, c.mask), c.expected);
  }
}

}  // namespace
