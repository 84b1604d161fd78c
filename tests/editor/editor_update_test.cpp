// The editor's per-frame analysis: pitch history, display centre, level and
// pulse, how well the voice sits on the scale, the mascot's mood and accent.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/editor/editor_script.h"

using namespace sv;

namespace {

using edtest::EditorScript;

// One 20 ms frame, used by the mood and accent tests.
constexpr float kFrameSec = 0.02f;
// A raw level well above the loudness thresholds the tests rely on.
constexpr float kLoud = 0.9f;

// The key is normalised over twelve choices (0 to 11) and the scale over ten (0 to 9).
void setKeyAndScale(sv::Editor& editor, int key, int scale) {
  editor.values[kParamKey] = key / 11.0;
  editor.values[kParamScale] = scale / 9.0;
}

constexpr int kKeyC = 0;
constexpr int kScaleMajor = 1;

// ------------------------------------------------------------- history

TEST(EditorUpdate, HistoryTakesOneSampleEveryThirtyMillisecondsAtMostOncePerCall) {
  struct Step {
    float dt;
    std::int32_t indexAfter;
  };
  // The clock keeps the remainder: 0.039 leaves 0.009, +0.1 leaves 0.019 (one
  // sample, not three), +0.03 leaves 0.019, +0.005 is short, +0.01 samples.
  const Step steps[] = {{0.0195f, 0}, {0.0195f, 1}, {0.1f, 2}, {0.03f, 3}, {0.005f, 3}, {0.01f, 4}};
  EditorScript script;
  float note = 50.0f;
  for (const Step& step : steps) {
    note += 1.0f;
    // The output meter is the input plus a quarter, so the two histories can be told apart. The
    // note rises by one per call, so a slot's value shows which call wrote it.
    script.editor.update(note, note + 0.25f, 0.0f, step.dt, 120.0f, 0.0f, false);
    EXPECT_EQ(script.editor.analysis.historyIndex, step.indexAfter) << "note " << note;
  }
  // Slot 0 holds the meters of the call that took the first sample.
  EXPECT_EQ(script.editor.analysis.inputHistory[0], 52.0f);
  EXPECT_EQ(script.editor.analysis.outputHistory[0], 52.25f);
  EXPECT_EQ(script.editor.analysis.inputHistory[3], 56.0f);
  // -1 is the value of a slot that has not been written yet.
  EXPECT_EQ(script.editor.analysis.inputHistory[4], -1.0f) << "not written yet";
}

TEST(EditorUpdate, HistoryWrapsAfterOneHundredAndFiftySamples) {
  EditorScript script;
  // kHistoryLength samples at exactly 30 ms fill the ring once and bring the index back to 0; the
  // next sample then overwrites slot 0.
  for (int i = 0; i < sv::kHistoryLength; ++i) script.update(float(40 + i % 20), 0.0f, 0.03f);
  EXPECT_EQ(script.editor.analysis.historyIndex, 0);
  script.update(99.0f, 0.0f, 0.03f);
  EXPECT_EQ(script.editor.analysis.inputHistory[0], 99.0f);
  EXPECT_EQ(script.editor.analysis.historyIndex, 1);
}

// The meters arrive from the host's output parameters and may hold anything.
TEST(EditorUpdate, MeterNotesOutsideMidiAreNoPitchOrTheHighestNote) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float note;
    float stored;  // what the history and the display centre take from it
  } cases[] = {{nan, -1.0f},  {-inf, -1.0f}, {-5.0f, -1.0f},   {inf, 127.0f},
               {1e30f, 127.0f}, {std::numeric_limits<float>::max(), 127.0f}, {200.0f, 127.0f}, {60.5f, 60.5f}};
  // NaN, negative infinity and negative notes become -1 (no pitch); infinity, huge values and 200
  // become 127; an in-range note such as 60.5 is kept as it is.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    EditorScript script;
    setKeyAndScale(script.editor, kKeyC, kScaleMajor);
    // Loud, so the scale search runs on the note as well.
    for (int frame = 0; frame < 20; ++frame) script.editor.update(c.note, c.note, kLoud, 0.03f, 120.0f, 0.0f, true);
    EXPECT_EQ(script.editor.analysis.inputHistory[0], c.stored);
    EXPECT_EQ(script.editor.analysis.outputHistory[0], c.stored);
    // 61 is the centre shown while no pitch has been seen.
    EXPECT_EQ(script.editor.analysis.displayCentre, c.stored >= 0.0f ? c.stored : 61.0f);
    EXPECT_EQ(script.editor.analysis.pitchSeen, c.stored >= 0.0f);
  }
}

// ------------------------------------------------------------- display centre, level, pulse

TEST(EditorUpdate, FirstPitchBecomesTheCentreThenItFollowsSmoothly) {
  EditorScript script;
  // With no pitch yet, the centre stays at its starting value of 61.
  script.update(-1.0f, 0.0f, 0.03f);
  EXPECT_EQ(script.editor.analysis.displayCentre, 61.0f);
  EXPECT_FALSE(script.editor.analysis.pitchSeen);

  script.update(50.0f, 0.0f, 0.03f);  // only the input has a pitch
  EXPECT_EQ(script.editor.analysis.displayCentre, 50.0f);
  EXPECT_TRUE(script.editor.analysis.pitchSeen);

  // 6 % of the way from 50 to 70 gives 50 + 0.06 * 20 = 51.2.
  script.update(50.0f, 0.0f, 0.03f, 70.0f);  // the output wins: 6 % of the way per 30 ms
  EXPECT_NEAR(script.editor.analysis.displayCentre, 51.2f, 1e-4f);
  // The target 62 is 10.8 away from 51.2; 60 ms counts as two periods, so the centre moves 10.8 *
  // (1 - 0.94^2), about 1.25.
  script.update(62.0f, 0.0f, 0.06f);  // two 30 ms periods: 1 - 0.94^2
  EXPECT_NEAR(script.editor.analysis.displayCentre, 51.2f + 10.8f * (1.0f - 0.94f * 0.94f), 1e-4f);
  script.update(-1.0f, 0.0f, 0.03f);
  EXPECT_NEAR(script.editor.analysis.displayCentre, 51.2f + 10.8f * (1.0f - 0.94f * 0.94f), 1e-4f) << "no target, no move";
}

TEST(EditorUpdate, PulseFollowsTheSmoothedLevelFastUpSlowDown) {
  EditorScript script;
  // With these 30 ms frames, the smoothed level moves halfway toward the raw level: 0 to 0.5 here,
  // then 0.5 to 0.25 when the raw level is 0.
  script.update(-1.0f, 1.0f, 0.03f);
  EXPECT_FLOAT_EQ(script.editor.analysis.smoothedLevel, 0.5f);
  EXPECT_EQ(script.editor.analysis.previousLevel, 0.0f);
  // Target (0.5 - 0.3) * 2 = 0.4, rising with a 50 ms time constant.
  const float risen = 0.4f * (1.0f - std::exp(-0.03f / 0.05f));
  EXPECT_NEAR(script.editor.analysis.pulse, risen, 1e-6f);
  EXPECT_EQ(script.editor.analysis.rig.level, script.editor.analysis.smoothedLevel) << "the mascot hears the smoothed level";

  script.update(-1.0f, 0.0f, 0.03f);
  EXPECT_FLOAT_EQ(script.editor.analysis.smoothedLevel, 0.25f);
  EXPECT_EQ(script.editor.analysis.previousLevel, 0.5f);
  // Target 0 (level below 0.3), falling with a 250 ms time constant.
  EXPECT_NEAR(script.editor.analysis.pulse, risen * std::exp(-0.03f / 0.25f), 1e-6f);
}

TEST(EditorUpdate, LoudNeedsAPitchAndASmoothedLevelAboveThreshold) {
  EditorScript script;
  script.update(-1.0f, 1.0f, 0.05f);
  EXPECT_FLOAT_EQ(script.editor.analysis.quietTime, 0.05f) << "level without a pitch is not singing";
  script.update(60.0f, 0.3f, 0.03f);  // raw level above 0.22, smoothed (about 0.48) too
  EXPECT_EQ(script.editor.analysis.quietTime, 0.0f);
  EXPECT_FLOAT_EQ(script.editor.analysis.loudTime, 0.03f);

  // A fresh editor starts its smoothing from zero, so the same frame reaches only 0.15 and counts
  // as quiet.
  EditorScript fresh;
  fresh.update(60.0f, 0.3f, 0.03f);  // smoothed only 0.15
  EXPECT_EQ(fresh.editor.analysis.loudTime, 0.0f);
  EXPECT_FLOAT_EQ(fresh.editor.analysis.quietTime, 0.03f);
}

// ------------------------------------------------------------- distance to the scale

TEST(EditorUpdate, DistanceToTheScaleUsesTheKeyAndScaleParameters) {
  enum Verdict { InTune, Between, OffKey };
  struct Case {
    const char* what;
    int key;
    int scale;
    float note;
    Verdict verdict;
  };
  // Notes sit near or between degrees of the key's scale. Within 0.1 counts as in tune, 0.3 and
  // 0.35 count as between, and 0.45 or more counts as off key.
  const Case cases[] = {
      {"C major, C", 0, 1, 60.05f, InTune},
      {"C major, C sharp", 0, 1, 61.0f, OffKey},
      {"C major, a third of a semitone sharp", 0, 1, 60.3f, Between},
      {"C major, 0.45 sharp of E", 0, 1, 64.45f, OffKey},
      {"C# major, C sharp", 1, 1, 61.02f, InTune},
      {"A minor pentatonic, F#", 9, 6, 66.0f, OffKey},
      {"A minor pentatonic, G", 9, 6, 67.1f, InTune},
      {"C minor pentatonic, 1.5 from C and D#", 0, 6, 61.5f, OffKey},
      {"D major pentatonic, C sharp", 2, 7, 61.0f, OffKey},
      {"chromatic, 0.35 off", 0, 9, 61.35f, Between},
      {"chromatic, 0.45 off", 0, 9, 61.45f, OffKey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorScript script;
    setKeyAndScale(script.editor, c.key, c.scale);
    // One frame at raw level 1 with a pitch is loud enough to start the in-tune or off-key clock.
    script.update(c.note, 1.0f, 0.03f);
    // Only whether each clock is positive is checked; a note that falls between starts neither
    // clock.
    EXPECT_EQ(script.editor.analysis.inTuneTime > 0.0f, c.verdict == InTune);
    EXPECT_EQ(script.editor.analysis.offKeyTime > 0.0f, c.verdict == OffKey);
  }
}

// ------------------------------------------------------------- mood

TEST(EditorMood, InTuneForAFifthOfASecondMakesHerHappyForAtLeastPointSeven) {
  EditorScript script;
  setKeyAndScale(script.editor, kKeyC, kScaleMajor);
  int frames = 0;
  // Loops until she turns happy, capped at twenty frames.
  while (script.editor.analysis.mood != sv::moodHappy && frames < 20) {
    script.update(60.05f, kLoud, kFrameSec);
    ++frames;
  }
  // In tune for more than 0.16 s: the eighth or ninth 20 ms frame.
  EXPECT_GE(frames, 8);
  EXPECT_LE(frames, 9);
  EXPECT_EQ(script.editor.analysis.moodTime, 0.0f) << "mood time restarts with the new mood";
  // Sings on to the tenth frame, so the silent stretch below starts at the same point whichever
  // frame triggered the mood.
  while (frames < 10) {
    script.update(60.05f, kLoud, kFrameSec);
    ++frames;
  }
  ASSERT_EQ(script.editor.analysis.mood, sv::moodHappy);

  // Silent frames: happy holds through 34 frames (0.68 s) and has given way to idle by frame 37
  // (0.74 s), which brackets the 0.7 s minimum.
  for (int frame = 1; frame <= 37; ++frame) {
    script.update(-1.0f, 0.0f, kFrameSec);
    if (frame <= 34) {
      EXPECT_EQ(script.editor.analysis.mood, sv::moodHappy) << "silent for " << frame * kFrameSec << " s";
    }
  }
  EXPECT_EQ(script.editor.analysis.mood, sv::moodIdle);
}

TEST(EditorMood, OffKeyShocksHerOnceInTwoAndAHalfSeconds) {
  EditorScript script;
  setKeyAndScale(script.editor, kKeyC, kScaleMajor);
  int onset = -1;
  int frame = 0;
  for (; frame < 8; ++frame) {  // 0.16 s half a semitone off
    script.update(60.5f, kLoud, kFrameSec);
    if (onset < 0 && script.editor.analysis.mood == sv::moodShocked) onset = frame;
  }
  ASSERT_GE(onset, 5) << "needs more than 0.12 s off key";
  ASSERT_LE(onset, 7);

  // Silence: the shock is held for 0.45 s from its onset, then she idles.
  for (; frame <= onset + 22; ++frame) {
    script.update(-1.0f, 0.0f, kFrameSec);
    EXPECT_EQ(script.editor.analysis.mood, sv::moodShocked) << "frame " << frame;
  }
  // Eight more silent frames bring her to idle.
  for (; frame <= onset + 30; ++frame) script.update(-1.0f, 0.0f, kFrameSec);
  EXPECT_EQ(script.editor.analysis.mood, sv::moodIdle);

  // Off key again: only singing until 2.5 s after the first shock.
  for (; frame <= onset + 124; ++frame) {
    script.update(60.5f, kLoud, kFrameSec);
    EXPECT_EQ(script.editor.analysis.mood, sv::moodSinging) << "frame " << frame;
  }
  // Frames onset + 125 and onset + 126 lie just past 2.5 s (125 frames of 20 ms), where a second
  // shock may fire.
  for (; frame <= onset + 126; ++frame) script.update(60.5f, kLoud, kFrameSec);
  EXPECT_EQ(script.editor.analysis.mood, sv::moodShocked);
}

TEST(EditorMood, SingingLingersAQuarterSecondAfterTheVoice) {
  EditorScript script;
  setKeyAndScale(script.editor, kKeyC, kScaleMajor);
  script.update(60.3f, kLoud, kFrameSec);  // loud, neither in tune nor off key
  EXPECT_EQ(script.editor.analysis.mood, sv::moodSinging);
  for (int frame = 0; frame < 12; ++frame) script.update(-1.0f, 0.0f, kFrameSec);  // 0.24 s
  EXPECT_EQ(script.editor.analysis.mood, sv::moodSinging);
  // Two more silent frames pass the quarter second (0.28 s in all), and she idles.
  script.update(-1.0f, 0.0f, kFrameSec);
  script.update(-1.0f, 0.0f, kFrameSec);
  EXPECT_EQ(script.editor.analysis.mood, sv::moodIdle);
}

// ------------------------------------------------------------- accent, clocks

TEST(EditorUpdate, AccentIsHighOrRisingLevelJudgedEveryNinetyMilliseconds) {
  constexpr float kAccentSec = 0.09f;
  EditorScript script;
  // Twenty steady frames at 0.4 settle the smoothed level, so no rise is left to count as an
  // accent.
  for (int i = 0; i < 20; ++i) script.update(60.3f, 0.4f, kAccentSec);
  EXPECT_FALSE(script.editor.analysis.accent) << "steady and below 0.55";
  script.update(60.3f, 0.5f, kAccentSec);
  EXPECT_TRUE(script.editor.analysis.accent) << "rising by more than 0.02 in a frame";
  script.update(60.3f, 0.5f, kAccentSec);
  EXPECT_FALSE(script.editor.analysis.accent);
  script.update(60.3f, 0.9f, kAccentSec);
  script.update(60.3f, 0.9f, kAccentSec);
  EXPECT_TRUE(script.editor.analysis.accent) << "steady above 0.55";
  EXPECT_EQ(script.editor.analysis.rig.accent, true);

  // Silent: cleared at the next judgement, not before.
  for (int i = 0; i < 4; ++i) {
    script.update(-1.0f, 0.0f, kFrameSec);
    EXPECT_TRUE(script.editor.analysis.accent) << "after " << (i + 1) * kFrameSec << " s";
  }
  script.update(-1.0f, 0.0f, kFrameSec);
  EXPECT_FALSE(script.editor.analysis.accent);
}

TEST(EditorUpdate, DanceClockLoopsAndDeleteTimerStopsAtZero) {
  EditorScript script;
  script.editor.deleteTimer = 0.1f;
  // Fifty-one frames of 70 ms put 3.57 s on the dance clock, and the fifty-second brings it back
  // to exactly 0. The same frames run the 0.1 s delete timer down and hold it at 0.
  for (int i = 0; i < 51; ++i) script.update(-1.0f, 0.0f, 0.07f);
  EXPECT_NEAR(script.editor.analysis.danceClock, 3.57f, 1e-4f);
  EXPECT_EQ(script.editor.deleteTimer, 0.0f);
  script.update(-1.0f, 0.0f, 0.07f);
  EXPECT_EQ(script.editor.analysis.danceClock, 0.0f);
}

TEST(EditorUpdate, BrokenFrameTimeAdvancesNothing) {
  EditorScript script;
  script.update(60.0f, kLoud, 0.05f);
  const float sampleClock = script.editor.analysis.sampleClock;
  const float level = script.editor.analysis.smoothedLevel;
  // A negative frame time and a NaN frame time each leave the sample clock and the smoothing as
  // they were, and the pulse stays a number.
  script.update(60.0f, kLoud, -0.5f);
  script.update(60.0f, kLoud, std::nanf(""));
  EXPECT_EQ(script.editor.analysis.sampleClock, sampleClock);
  EXPECT_EQ(script.editor.analysis.smoothedLevel, level);
  EXPECT_FALSE(std::isnan(script.editor.analysis.pulse));
}

}  // namespace
