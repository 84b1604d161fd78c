#include "plugin/dsp/key_finder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin/dsp/key_listener.h"
#include "plugin/dsp/scale_table.h"
#include "plugin/dsp/voice_engine.h"
#include "support/allocation_counter.h"
#include "voicegen/voice_phrase.h"

using namespace sv;

namespace {

constexpr double kHopSeconds = 256.0 / 44100.0;
constexpr int32_t kMinor = 0;
constexpr int32_t kMajor = 1;
constexpr float kPi = 3.14159265f;

// A sung note for the frame-level tests: a scale degree of a key, how long it
// is held and how far off pitch.
struct Note {
  int32_t degree;  // index into the scale row, may be negative (lower octave)
  double seconds;
  float detuneSemitones = 0.0f;
};

// Frames a singer would give the finder: each note held with 5.5 Hz vibrato
// of 0.3 semitones, the phrase's notes back to back, then a rest.
class FrameScript {
 public:
  // tonicMidi: where the tonic is sung; its pitch class is the key.
  FrameScript(int32_t scale, int32_t tonicMidi) : row_(ScaleTable::row(scale)), tonicMidi_(tonicMidi) {}

  void phrase(const std::vector<Note>& notes, double restSeconds = 0.4) {
    for (const Note& n : notes) {
      const float pitch =
          static_cast<float>(tonicMidi_ + ScaleTable::degreePitch(row_, 0, n.degree)) + n.detuneSemitones;
      const auto count = static_cast<int32_t>(n.seconds / kHopSeconds);
      for (int32_t i = 0; i < count; ++i) {
        const float vibrato = 0.3f * std::sin(2.0f * kPi * 5.5f * static_cast<float>(i * kHopSeconds));
        frames.push_back({true, pitch + vibrato, 0.1f});
      }
    }
    rest(restSeconds);
  }
  void rest(double seconds) {
    const auto count = static_cast<int32_t>(seconds / kHopSeconds);
    for (int32_t i = 0; i < count; ++i) frames.push_back({false, 0.0f, 0.001f});
  }
  void feed(KeyFinder& finder) const {
    for (const KeyFrame& f : frames) finder.pushFrame(f);
  }

  std::vector<KeyFrame> frames;

 private:
  const ScaleRow& row_;
  int32_t tonicMidi_;
};

KeyFinder configuredFinder() {
  KeyFinder finder;
  finder.configure(kHopSeconds);
  finder.reset();
  return finder;
}

std::string keyName(const KeyGuess& g) {
  return std::to_string(g.key) + "/" + std::to_string(g.scale);
}

// Phrases that lean on the tonic and the fifth and sing every degree of a
// seven-note scale (degree 4 is the fifth, 2 the third).
std::vector<std::vector<Note>> heptatonicSong() {
  return {{{0, 0.5}, {2, 0.3}, {4, 0.6}, {3, 0.3}, {2, 0.3}, {1, 0.3}, {0, 0.9}},
          {{4, 0.4}, {5, 0.3}, {4, 0.3}, {6, 0.3}, {7, 0.5}, {4, 0.9}},
          {{0, 0.4}, {-3, 0.3}, {-1, 0.3}, {0, 0.4}, {2, 0.4}, {1, 0.3}, {0, 1.0}}};
}

}  // namespace

// One phrase per mode, in keys away from C: the answer is the key and the
// scale sung, found from the pitch track alone.
struct ModeCase {
  const char* name;
  int32_t key;
  int32_t scale;
};

class KeyFinderModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(KeyFinderModes, FindsTheKeyAndScaleSung) {
  const ModeCase& c = GetParam();
  FrameScript script(c.scale, 48 + c.key);
  for (int repeat = 0; repeat < 3; ++repeat)
    for (const std::vector<Note>& phrase : heptatonicSong()) script.phrase(phrase);
  KeyFinder finder = configuredFinder();
  script.feed(finder);
  const KeyResult r = finder.result();
  EXPECT_EQ(r.best.key, c.key) << keyName(r.best);
  EXPECT_EQ(r.best.scale, c.scale) << keyName(r.best);
  EXPECT_TRUE(r.ready);
  EXPECT_GT(r.confidence, 0.0f);
  EXPECT_TRUE(r.runnerUp.valid());
}

INSTANTIATE_TEST_SUITE_P(Modes, KeyFinderModes,
                         ::testing::Values(ModeCase{"DMajor", 2, kMajor}, ModeCase{"FSharpMinor", 6, kMinor},
                                           ModeCase{"AFlatMajor", 8, kMajor}, ModeCase{"BMinor", 11, kMinor},
                                           ModeCase{"EHarmonicMinor", 4, 2}, ModeCase{"GDorian", 7, 4}),
                         [](const ::testing::TestParamInfo<ModeCase>& p) { return p.param.name; });

TEST(KeyFinder, AMelodyThatNeverSingsTheTonicStillGetsItsNotes) {
  // C major without a single C: the answer must be a key whose scale holds
  // exactly the notes sung (C major or one of its modes, A minor most of all),
  // so correcting with it never pulls a sung note elsewhere.
  FrameScript script(kMajor, 60);
  const std::vector<std::vector<Note>> phrases = {{{4, 0.6}, {2, 0.3}, {3, 0.3}, {1, 0.3}, {2, 0.6}, {4, 0.9}},
                                                  {{5, 0.4}, {4, 0.3}, {3, 0.3}, {2, 0.4}, {1, 0.4}, {4, 0.9}},
                                                  {{6, 0.4}, {5, 0.3}, {4, 0.6}, {3, 0.4}, {-1, 0.4}, {1, 0.3}, {4, 1.0}}};
  for (int repeat = 0; repeat < 3; ++repeat)
    for (const std::vector<Note>& phrase : phrases) script.phrase(phrase);
  KeyFinder finder = configuredFinder();
  script.feed(finder);
  const KeyResult r = finder.result();
  ASSERT_TRUE(r.best.valid());
  EXPECT_EQ(finder.profile()[0], 0.0);
  const ScaleRow& answer = ScaleTable::row(r.best.scale);
  ASSERT_EQ(answer.degrees, 7) << keyName(r.best);
  for (int32_t pc : {2, 4, 5, 7, 9, 11}) EXPECT_TRUE(answer.contains((pc - r.best.key + 12) % 12)) << keyName(r.best);
}

TEST(KeyFinder, ATakeThatLeansOnItsTonicIsNotHeardInTheKeyBelow) {
  // G major sung around its tonic: mostly G, with A, C and D, the third
  // only in passing, every phrase coming to rest on G. The same notes fit C
  // major, where G is the fifth, which folk melodies sing a little more
  // often than the tonic; only the phrase endings say that G is home.
  FrameScript script(kMajor, 55);
  const std::vector<std::vector<Note>> phrases = {{{0, 0.6}, {1, 0.3}, {0, 0.3}, {4, 0.4}, {3, 0.3}, {1, 0.3}, {0, 1.0}},
                                                  {{4, 0.5}, {3, 0.3}, {2, 0.2}, {1, 0.3}, {0, 0.9}},
                                                  {{0, 0.4}, {-3, 0.3}, {-2, 0.3}, {0, 0.5}, {1, 0.3}, {0, 1.0}}};
  for (int repeat = 0; repeat < 3; ++repeat)
    for (const std::vector<Note>& phrase : phrases) script.phrase(phrase);
  KeyFinder finder = configuredFinder();
  script.feed(finder);
  const KeyResult r = finder.result();
  EXPECT_EQ(r.best.key, 7) << keyName(r.best);
  EXPECT_EQ(r.best.scale, kMajor) << keyName(r.best);
}

TEST(KeyFinder, WaitsForTheThirdBeforeNamingTheMode) {
  // Phrases of A major without its third fit A minor as well: however long
  // they are sung, the answer is not ready before the cap; once the third
  // is sung it is, and it is major.
  const std::vector<std::vector<Note>> withoutThird = {{{0, 0.5}, {1, 0.3}, {3, 0.3}, {4, 0.5}, {5, 0.3}, {4, 0.3}, {0, 0.9}},
                                                       {{4, 0.4}, {3, 0.3}, {1, 0.4}, {-2, 0.3}, {0, 0.9}}};
  KeyFinder finder = configuredFinder();
  constexpr float kLongestPhraseSeconds = 3.2f;
  for (size_t i = 0; finder.evidenceSeconds() + kLongestPhraseSeconds < KeyFinder::kMaxEvidenceSeconds; ++i) {
    FrameScript one(kMajor, 57);
    one.phrase(withoutThird[i % withoutThird.size()]);
    one.feed(finder);
  }
  EXPECT_GE(finder.evidenceSeconds(), KeyFinder::kMinEvidenceSeconds + 2.0f);
  EXPECT_FALSE(finder.ready()) << keyName(finder.result().best);

  FrameScript third(kMajor, 57);
  third.phrase({{0, 0.4}, {2, 0.5}, {1, 0.3}, {2, 0.4}, {0, 0.9}});
  third.feed(finder);
  const KeyResult r = finder.result();
  EXPECT_TRUE(r.ready);
  EXPECT_EQ(r.best.key, 9) << keyName(r.best);
  EXPECT_EQ(r.best.scale, kMajor) << keyName(r.best);
}

TEST(KeyFinder, APentatonicAnswerNeedsALongAbsenceOfTheMissingDegrees) {
  // D sung on the notes of D major pentatonic only. Over two phrases that is
  // what a D major melody that has not yet reached its fourth and seventh
  // sounds like, and the answer is the full scale, whose correction keeps
  // every note; over a long take the absence is the evidence.
  const std::vector<std::vector<Note>> phrases = {{{0, 0.5}, {1, 0.3}, {2, 0.5}, {3, 0.6}, {2, 0.3}, {1, 0.3}, {0, 0.9}},
                                                  {{3, 0.4}, {4, 0.3}, {3, 0.3}, {5, 0.5}, {3, 0.3}, {2, 0.3}, {0, 0.9}}};
  constexpr int32_t kMajorPentatonic = 7;
  FrameScript shortTake(kMajorPentatonic, 62);
  for (const std::vector<Note>& phrase : phrases) shortTake.phrase(phrase);
  KeyFinder heardShort = configuredFinder();
  shortTake.feed(heardShort);
  EXPECT_EQ(heardShort.result().best.key, 2) << keyName(heardShort.result().best);
  EXPECT_EQ(heardShort.result().best.scale, kMajor) << keyName(heardShort.result().best);

  FrameScript longTake(kMajorPentatonic, 62);
  for (int repeat = 0; repeat < 4; ++repeat)
    for (const std::vector<Note>& phrase : phrases) longTake.phrase(phrase);
  KeyFinder heardLong = configuredFinder();
  longTake.feed(heardLong);
  EXPECT_EQ(heardLong.result().best.key, 2) << keyName(heardLong.result().best);
  EXPECT_EQ(heardLong.result().best.scale, kMajorPentatonic) << keyName(heardLong.result().best);
}

TEST(KeyFinder, OctaveErrorsInThePitchTrackChangeNothing) {
  // Every eighth frame jumps an octave (up or down), and some jumps last
  // three frames: a tracker's octave errors. Without skipping them the notes
  // would fall apart into pieces too short to count.
  FrameScript script(kMinor, 57);
  for (int repeat = 0; repeat < 3; ++repeat)
    for (const std::vector<Note>& phrase : heptatonicSong()) script.phrase(phrase);
  std::vector<KeyFrame> jumpy = script.frames;
  for (size_t i = 0; i < jumpy.size(); ++i) {
    if (!jumpy[i].voiced) continue;
    const size_t phase = i % 16;
    if (phase == 3) jumpy[i].pitch += 12.0f;
    if (phase >= 11 && phase <= 13) jumpy[i].pitch -= 12.0f;
  }
  KeyFinder clean = configuredFinder();
  script.feed(clean);
  KeyFinder octaves = configuredFinder();
  for (const KeyFrame& f : jumpy) octaves.pushFrame(f);

  const KeyResult cleanResult = clean.result();
  const KeyResult r = octaves.result();
  EXPECT_EQ(keyName(r.best), keyName(cleanResult.best));
  EXPECT_EQ(r.best.key, 9);
  EXPECT_EQ(r.best.scale, kMinor);
  // The skipped frames are a quarter of the voiced ones at most.
  EXPECT_GT(r.evidenceSeconds, 0.7f * cleanResult.evidenceSeconds);
}

TEST(KeyFinder, SilenceGivesNoAnswer) {
  KeyFinder finder = configuredFinder();
  FrameScript script(kMajor, 60);
  script.rest(20.0);
  script.feed(finder);
  const KeyResult r = finder.result();
  EXPECT_FALSE(r.best.valid());
  EXPECT_FALSE(r.runnerUp.valid());
  EXPECT_FALSE(r.ready);
  EXPECT_EQ(r.evidenceSeconds, 0.0f);
  EXPECT_EQ(finder.progress(), 0.0f);
}

TEST(KeyFinder, SlidesAndShortBlipsAreNotNotes) {
  // A portamento across a fifth at 25 semitones a second, and voiced blips
  // of 40 ms (consonant onsets, pitch errors): none of it is a held note.
  KeyFinder finder = configuredFinder();
  const double slideSemitonesPerHop = 25.0 * kHopSeconds;
  for (int round = 0; round < 10; ++round) {
    for (float p = 60.0f; p < 67.0f; p += static_cast<float>(slideSemitonesPerHop))
      finder.pushFrame({true, p, 0.1f});
    finder.pushFrame({false, 0.0f, 0.0f});
    for (int i = 0; i < 7; ++i) finder.pushFrame({true, 61.0f, 0.1f});
    finder.pushFrame({false, 0.0f, 0.0f});
  }
  EXPECT_EQ(finder.evidenceSeconds(), 0.0f);
  EXPECT_FALSE(finder.result().best.valid());
}

TEST(KeyFinder, LoudnessWeighsNotesButOverallGainDoesNot) {
  FrameScript script(kMajor, 62);
  for (const std::vector<Note>& phrase : heptatonicSong()) script.phrase(phrase);
  KeyFinder loud = configuredFinder();
  KeyFinder quiet = configuredFinder();
  for (const KeyFrame& f : script.frames) {
    loud.pushFrame(f);
    quiet.pushFrame({f.voiced, f.pitch, f.level * 0.01f});
  }
  for (int32_t pc = 0; pc < KeyFinder::kPitchClasses; ++pc)
    EXPECT_NEAR(quiet.profile()[static_cast<size_t>(pc)] * 100.0, loud.profile()[static_cast<size_t>(pc)],
                1e-6 * loud.profile()[static_cast<size_t>(pc)]);
  EXPECT_EQ(keyName(quiet.result().best), keyName(loud.result().best));

  // One note sung twice as loud weighs twice as much.
  KeyFinder finder = configuredFinder();
  for (int i = 0; i < 40; ++i) finder.pushFrame({true, 60.0f, 0.2f});
  finder.pushFrame({false, 0.0f, 0.0f});
  for (int i = 0; i < 40; ++i) finder.pushFrame({true, 67.0f, 0.1f});
  finder.pushFrame({false, 0.0f, 0.0f});
  EXPECT_NEAR(finder.profile()[0], 2.0 * finder.profile()[7], 1e-9);
}

TEST(KeyFinder, WaitsForEnoughSinging) {
  // Not before the minimum of held notes; and a melody that never settles
  // (two notes a fifth apart fit many keys) is answered at the maximum.
  FrameScript script(kMajor, 64);
  KeyFinder finder = configuredFinder();
  float readyAt = -1.0f;
  for (int repeat = 0; repeat < 6 && readyAt < 0.0f; ++repeat) {
    for (const std::vector<Note>& phrase : heptatonicSong()) {
      FrameScript one(kMajor, 64);
      one.phrase(phrase);
      for (const KeyFrame& f : one.frames) {
        finder.pushFrame(f);
        if (readyAt < 0.0f && finder.ready()) readyAt = finder.evidenceSeconds();
      }
    }
  }
  EXPECT_GE(readyAt, KeyFinder::kMinEvidenceSeconds);
  EXPECT_LE(readyAt, KeyFinder::kMaxEvidenceSeconds + 1.0f);
  EXPECT_EQ(finder.progress(), 1.0f);

  KeyFinder wavering = configuredFinder();
  float waveringReadyAt = -1.0f;
  for (int i = 0; i < 200 && waveringReadyAt < 0.0f; ++i) {
    for (int f = 0; f < 60; ++f) wavering.pushFrame({true, i % 2 == 0 ? 60.0f : 67.0f, 0.1f});
    wavering.pushFrame({false, 0.0f, 0.0f});
    EXPECT_LE(wavering.progress(), 1.0f);
    if (wavering.ready()) waveringReadyAt = wavering.evidenceSeconds();
  }
  EXPECT_GE(waveringReadyAt, KeyFinder::kMinEvidenceSeconds);
  EXPECT_LE(waveringReadyAt, KeyFinder::kMaxEvidenceSeconds + 0.5f);
}

TEST(KeyFinder, ResetForgetsEverything) {
  FrameScript script(kMinor, 55);
  for (const std::vector<Note>& phrase : heptatonicSong()) script.phrase(phrase);
  KeyFinder fresh = configuredFinder();
  script.feed(fresh);
  KeyFinder reused = configuredFinder();
  FrameScript other(kMajor, 61);
  for (const std::vector<Note>& phrase : heptatonicSong()) other.phrase(phrase, 0.0);
  other.feed(reused);  // ends inside a held note
  reused.reset();
  script.feed(reused);
  EXPECT_EQ(reused.profile(), fresh.profile());
  EXPECT_EQ(reused.evidenceSeconds(), fresh.evidenceSeconds());
  EXPECT_EQ(keyName(reused.result().best), keyName(fresh.result().best));
}

TEST(KeyFinder, ReferencePitchMovesTheNoteGrid) {
  // Sung a third of a semitone flat everywhere (A4 = 432 Hz): notes 45 cents
  // flat round to the wrong semitone on the 440 grid, not on the 432 one.
  FrameScript script(kMajor, 60);
  for (int repeat = 0; repeat < 2; ++repeat)
    for (std::vector<Note> phrase : heptatonicSong()) {
      for (Note& n : phrase) n.detuneSemitones = -0.3177f - 0.25f;
      script.phrase(phrase);
    }
  KeyFinder standard = configuredFinder();
  script.feed(standard);
  KeyFinder lowered;
  lowered.configure(kHopSeconds, 12.0f * std::log2(432.0f / 440.0f));
  lowered.reset();
  script.feed(lowered);
  EXPECT_EQ(lowered.result().best.key, 0);
  EXPECT_EQ(lowered.result().best.scale, kMajor);
  EXPECT_NE(standard.result().best.key, 0);
}

TEST(KeyFinder, ScaleProfilesAreDistributionsThatFavourTheirOwnNotes) {
  for (int32_t scale = 0; scale < KeyFinder::kCandidateScales; ++scale) {
    const auto& p = KeyFinder::scaleProfile(scale);
    const ScaleRow& row = ScaleTable::row(scale);
    double sum = 0.0;
    double smallestInside = 1.0;
    double largestOutside = 0.0;
    for (int32_t pc = 0; pc < KeyFinder::kPitchClasses; ++pc) {
      sum += p[static_cast<size_t>(pc)];
      if (row.contains(pc)) smallestInside = std::min(smallestInside, p[static_cast<size_t>(pc)]);
      else largestOutside = std::max(largestOutside, p[static_cast<size_t>(pc)]);
    }
    EXPECT_NEAR(sum, 1.0, 1e-9) << scale;
    EXPECT_GT(smallestInside, largestOutside) << scale;
  }
}

TEST(KeyFinder, ListeningNeverAllocates) {
  FrameScript script(kMinor, 63);
  for (int repeat = 0; repeat < 3; ++repeat)
    for (const std::vector<Note>& phrase : heptatonicSong()) script.phrase(phrase);
  KeyFinder finder = configuredFinder();
  alloccount::ScopedAllocationCount allocations;
  script.feed(finder);
  const KeyResult r = finder.result();
  finder.reset();
  EXPECT_EQ(allocations.count(), 0u);
  EXPECT_TRUE(r.best.valid());
}

// The whole path: a sung phrase through the voice engine, the listener
// hearing its pitch detector block by block.
struct SungCase {
  const char* name;
  int32_t key;
  VoiceMelody melody;
  int32_t scale;
};

class KeyListenerSung : public ::testing::TestWithParam<SungCase> {};

TEST_P(KeyListenerSung, HearsTheKeyThroughTheEngine) {
  const SungCase& c = GetParam();
  VoicePhraseOptions options;
  options.seed = 100 + static_cast<uint32_t>(c.scale * 12 + c.key);
  options.lengthSeconds = 20.0;
  options.key = c.key;
  options.offPitchCents = 40.0f;
  options.melody = c.melody;
  const std::vector<float> samples = synthesiseVoicePhrase(options);
  VoiceEngine engine;
  engine.configure(options.sampleRate);
  KeyListener listener;
  listener.start(engine.detector(), 0.0f);
  constexpr int32_t kBlock = 512;
  std::vector<float> left(kBlock), right(kBlock);
  for (size_t at = 0; at < samples.size(); at += kBlock) {
    const auto n = static_cast<int32_t>(std::min<size_t>(kBlock, samples.size() - at));
    engine.process(samples.data() + at, left.data(), right.data(), n);
    listener.feed(engine.detector());
  }
  const KeyResult r = listener.finder().result();
  EXPECT_EQ(r.best.key, c.key) << keyName(r.best);
  EXPECT_EQ(r.best.scale, c.scale) << keyName(r.best);
  EXPECT_TRUE(r.ready);
  // Most of the 20 s is sung; breaths, consonants and slides are not counted.
  EXPECT_GT(r.evidenceSeconds, 10.0f);
  EXPECT_LT(r.evidenceSeconds, 18.0f);
}

INSTANTIATE_TEST_SUITE_P(Phrases, KeyListenerSung,
                         ::testing::Values(SungCase{"EMajor", 4, VoiceMelody::RandomMajor, kMajor},
                                           SungCase{"CSharpMinor", 1, VoiceMelody::RandomMinor, kMinor}),
                         [](const ::testing::TestParamInfo<SungCase>& p) { return p.param.name; });

// A melody of three neighbouring notes fits several keys: the answer may be
// any of them, but it must not claim certainty.
TEST(KeyFinderLimits, AFewNotesGiveALowConfidence) {
  FrameScript script(kMajor, 60);
  for (int repeat = 0; repeat < 6; ++repeat) {
    script.phrase({{0, 0.4}, {1, 0.4}, {2, 0.6}, {1, 0.4}, {0, 0.8}});
    script.phrase({{2, 0.4}, {1, 0.4}, {0, 0.4}, {1, 0.4}, {2, 0.8}});
  }
  KeyFinder finder = configuredFinder();
  script.feed(finder);
  const KeyResult r = finder.result();
  EXPECT_LT(r.confidence, 0.5f) << keyName(r.best) << " over " << keyName(r.runnerUp);
}
