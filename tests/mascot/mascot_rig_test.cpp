// sv::MascotRig's update: beat lock and tempo, tuning streaks and moods,
// sleep, hair springs, particle timing and the cap; its skeleton, its
// expressions and where its drawing lands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/mascot/mascot_rig.h"
#include "support/allocation_counter.h"

namespace {

using Rig = sv::MascotRig;
const Rig::WithoutImages kNoImages{};

// A voice singing at a steady level, in tune or a semitone off.
sv::RigInput singing(bool inTune = true) {
  sv::RigInput in;
  in.mood = sv::moodSinging;
  in.quietTime = 0.0f;
  in.level = 0.7f;
  in.pitchIn = 60.0f;
  in.pitchOut = inTune ? 60.0f : 61.0f;
  in.bpm = 120.0f;
  return in;
}

sv::RigInput silence() {
  sv::RigInput in;
  in.mood = sv::moodIdle;
  in.quietTime = 30.0f;
  in.bpm = 120.0f;
  return in;
}

void run(Rig& rig, const sv::RigInput& in, float seconds, float dt = 0.01f) {
  const int frames = int(std::lround(seconds / dt));
  for (int i = 0; i < frames; ++i) rig.update(dt, in);
}

int countKind(const Rig& rig, std::int32_t kind) {
  int n = 0;
  for (const sv::Particle& p : rig.particles) n += p.kind == kind;
  return n;
}

TEST(RigBeat, LocksSoftlyOntoTheHostBeat) {
  // One frame of 0.01 s at 120 bpm advances 0.02 beats; the phase before the
  // frame is chosen so that its fraction after the advance is `frac`.
  struct Case {
    float frac;
    float hostBeat;
    float correction;  // 0.35 * the wrapped error
  };
  const Case cases[] = {
      {0.05f, 0.9f, -0.0525f},  // error 0.85 wraps to -0.15
      {0.95f, 0.1f, 0.0525f},   // error -0.85 wraps to +0.15
      {0.3f, 0.5f, 0.07f},
      {0.5f, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    Rig rig(kNoImages);
    rig.beatPhase = 3.0f + c.frac - 0.02f;
    sv::RigInput in = silence();
    in.playing = true;
    in.beat = c.hostBeat;
    rig.update(0.01f, in);
    EXPECT_NEAR(rig.beatPhase, 3.0f + c.frac + c.correction, 1e-5) << c.frac << " " << c.hostBeat;

    Rig stopped(kNoImages);
    stopped.beatPhase = 3.0f + c.frac - 0.02f;
    in.playing = false;
    stopped.update(0.01f, in);
    EXPECT_NEAR(stopped.beatPhase, 3.0f + c.frac, 1e-5) << "free-running";
  }
}

TEST(RigBeat, TempoOutsideThirtyToFourHundredFallsBackToOneHundredTwenty) {
  struct Case {
    float bpm;
    float beatsPerSecond;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {{20.0f, 2.0f},  {0.0f, 2.0f},    {29.9f, 2.0f},  {30.0f, 0.5f}, {90.0f, 1.5f},
                        {399.0f, 6.65f}, {400.0f, 2.0f}, {-120.0f, 2.0f}, {inf, 2.0f},   {std::nanf(""), 2.0f}};
  for (const Case& c : cases) {
    Rig rig(kNoImages);
    sv::RigInput in = silence();
    in.bpm = c.bpm;
    run(rig, in, 1.0f);
    EXPECT_NEAR(rig.beatPhase, c.beatsPerSecond, 2e-3) << c.bpm;
  }
}

TEST(RigStreak, EachBeatIsJudgedByItsCloseSamples) {
  struct Case {
    std::int32_t samples;
    std::int32_t hits;
    float errorSum;
    std::int32_t before;
    std::int32_t after;
    int sparkles;
  };
  const Case cases[] = {
      {10, 1, 5.0f, 5, 0, 0},   // 10 % close, mean 0.5 off: the streak breaks
      {10, 1, 4.0f, 5, 5, 0},   // mean 0.4 is not off enough
      {10, 2, 5.0f, 5, 5, 0},   // 20 %: neither in nor out of tune
      {10, 3, 0.0f, 5, 6, 0},   // 30 % close: one more in-tune beat
      {3, 3, 0.0f, 5, 5, 0},    // too few samples to judge
      {10, 10, 0.0f, 7, 8, 18}, // the 8th in-tune beat bursts into sparkles
      {10, 10, 0.0f, 8, 9, 0},
      {10, 10, 0.0f, 15, 16, 18},
  };
  for (const Case& c : cases) {
    Rig rig(kNoImages);
    rig.beatPhase = 4.99f;
    rig.lastBeat = 4;
    rig.streak = c.before;
    rig.tuneSamples = c.samples;
    rig.tuneHits = c.hits;
    rig.tuneError = c.errorSum;
    sv::RigInput in = singing();
    in.pitchIn = -1.0f;  // the crossing frame adds no sample of its own
    rig.update(0.01f, in);
    EXPECT_EQ(rig.lastBeat, 5);
    EXPECT_EQ(rig.streak, c.after) << c.samples << "/" << c.hits << " from " << c.before;
    EXPECT_EQ(countKind(rig, sv::particleSparkle), c.sparkles) << c.before;
    EXPECT_EQ(rig.tuneSamples, 0);
    EXPECT_EQ(rig.tuneHits, 0);
    EXPECT_EQ(rig.tuneError, 0.0f);
  }
}

TEST(RigStreak, FourInTuneBeatsTurnSingingIntoHappiness) {
  Rig rig(kNoImages);
  // Beats end at 0.5 s intervals; the first (at t = 0) had too few samples.
  run(rig, singing(), 1.6f);
  EXPECT_EQ(rig.streak, 3);
  EXPECT_EQ(rig.mood, sv::moodSinging);
  EXPECT_EQ(countKind(rig, sv::particleHeart), 0);
  run(rig, singing(), 0.5f);
  EXPECT_EQ(rig.streak, 4);
  EXPECT_EQ(rig.mood, sv::moodHappy);
  // Delighted and laughing alternate with the beat.
  for (int beat = 0; beat < 4; ++beat) {
    const bool even = int(std::floor(rig.beatPhase)) % 2 == 0;
    EXPECT_EQ(rig.expression(), even ? sv::layer::ex_delighted : sv::layer::ex_laugh) << rig.beatPhase;
    run(rig, singing(), 0.5f);
  }
  EXPECT_GT(rig.energy, 0.99f);
  EXPECT_GT(countKind(rig, sv::particleHeart), 0);

  // A beat sung a semitone off breaks the streak once it has been judged.
  run(rig, singing(false), 1.0f);
  EXPECT_EQ(rig.streak, 0);
  EXPECT_EQ(rig.mood, sv::moodSinging);
}

TEST(RigStreak, SilenceLongerThanTwoAndAHalfSecondsForgetsIt) {
  Rig held(kNoImages);
  held.streak = 5;
  run(held, silence(), 2.4f);
  EXPECT_EQ(held.streak, 5);
  run(held, silence(), 0.2f);
  EXPECT_EQ(held.streak, 0);
}

TEST(RigSleep, DrowsesAfterSevenSecondsOfSilenceAndWakesWhenSung) {
  Rig rig(kNoImages);
  run(rig, silence(), 6.9f);
  EXPECT_EQ(rig.sleepy, 0.0f);
  run(rig, silence(), 1.1f);
  EXPECT_NEAR(rig.sleepy, 0.86f, 0.015f);
  EXPECT_EQ(rig.expression(), sv::layer::ex_smile_2);  // eyes closed
  EXPECT_GT(countKind(rig, sv::particleZ), 0);
  run(rig, singing(), 1.0f);
  EXPECT_EQ(rig.idle, 0.0f);
  EXPECT_LT(rig.sleepy, 0.3f);
  EXPECT_NE(rig.expression(), sv::layer::ex_sleepy);
}

TEST(RigExpression, FirstMatchingRuleChoosesTheOverlay) {
  struct Case {
    float sleepy;
    std::int32_t mood;
    bool accent;
    float blink;
    float beatPhase;
    sv::layer::Index expected;
  };
  const Case cases[] = {
      {0.8f, sv::moodShocked, false, 0.0f, 0.0f, sv::layer::ex_smile_2},
      {0.5f, sv::moodShocked, false, 0.0f, 0.0f, sv::layer::ex_sleepy},
      {0.3f, sv::moodShocked, false, 0.0f, 0.0f, sv::layer::ex_shocked},
      {0.0f, sv::moodHappy, false, 0.0f, 2.5f, sv::layer::ex_delighted},
      {0.0f, sv::moodHappy, false, 0.0f, 3.5f, sv::layer::ex_laugh},
      {0.0f, sv::moodHappy, false, 0.0f, -0.5f, sv::layer::ex_laugh},
      {0.0f, sv::moodSinging, true, 0.0f, 0.0f, sv::layer::ex_smile},
      {0.0f, sv::moodSinging, false, 0.1f, 0.0f, sv::layer::ex_smile},
      {0.0f, sv::moodIdle, false, 0.1f, 0.0f, sv::layer::ex_smile_2},
      {0.0f, sv::moodIdle, true, 0.0f, 0.0f, sv::layer::ex_normal},
  };
  for (const Case& c : cases) {
    Rig rig(kNoImages);
    rig.sleepy = c.sleepy;
    rig.mood = c.mood;
    rig.accent = c.accent;
    rig.blink = c.blink;
    rig.beatPhase = c.beatPhase;
    EXPECT_EQ(rig.expression(), c.expected) << c.sleepy << " mood " << c.mood;
  }
}

TEST(RigBlink, BlinksEveryTwoAndAHalfToFiveSeconds) {
  Rig rig(kNoImages);
  float lastStart = 0.0f;
  int blinks = 0;
  bool wasBlinking = false;
  for (int frame = 1; frame <= 3000; ++frame) {
    rig.update(0.01f, silence());
    const bool blinking = rig.blink > 0.0f;
    if (blinking && !wasBlinking) {
      const float now = float(frame) * 0.01f;
      EXPECT_GE(now - lastStart, 2.5f - 0.02f);
      EXPECT_LE(now - lastStart, 5.0f + 0.02f);
      lastStart = now;
      ++blinks;
    }
    wasBlinking = blinking;
  }
  EXPECT_GE(blinks, 6);
}

TEST(RigHair, AnglesStayWithinTheirLimit) {
  Rig flung(kNoImages);
  flung.tailVel = {1000.0f, -1000.0f};
  flung.update(0.01f, silence());
  EXPECT_EQ(flung.tailPos[0], 0.45f);
  EXPECT_EQ(flung.tailPos[1], -0.45f);

  // A rough dance with abrupt mood changes: the hair bones never turn more
  // than 0.45 rad plus the sleepy droop from the chest.
  Rig rig(kNoImages);
  for (int frame = 0; frame < 2000; ++frame) {
    sv::RigInput in = (frame / 37) % 3 == 0 ? silence() : singing();
    in.mood = (frame / 53) % 4;
    in.playing = true;
    in.beat = float((frame * 7) % 10) / 10.0f;
    rig.update(frame % 5 == 0 ? 0.1f : 0.004f, in);
    const sv::Skeleton bones = rig.skeleton();
    const float limit = 0.45f + 0.03f * rig.sleepy + 1e-4f;  // angles are summed in float
    ASSERT_LE(std::fabs(bones.leftHair.angle - bones.chest.angle), limit) << frame;
    ASSERT_LE(std::fabs(bones.rightHair.angle - bones.chest.angle), limit) << frame;
  }
}

TEST(RigSprings, StayCalmAtTenFramesPerSecond) {
  // Callers may pass frames of up to 0.1 s; a steady 10 fps dance must not
  // build up (one explicit step of that length makes the bob spring diverge).
  Rig rig(kNoImages);
  sv::RigInput in = singing();
  in.mood = sv::moodHappy;
  float largest = 0.0f;
  for (int frame = 0; frame < 300; ++frame) {
    rig.update(0.1f, in);
    largest = std::max(largest, std::fabs(rig.bobPos));
  }
  EXPECT_LT(largest, 0.3f);
  // At 60 fps the bob follows its target: at most 0.11 rad plus overshoot.
  Rig smooth(kNoImages);
  float largestSmooth = 0.0f;
  for (int frame = 0; frame < 600; ++frame) {
    smooth.update(1.0f / 60.0f, in);
    largestSmooth = std::max(largestSmooth, std::fabs(smooth.bobPos));
  }
  EXPECT_LT(largestSmooth, 0.2f);
  EXPECT_GT(largestSmooth, 0.05f);
}

TEST(RigParticles, NotesWhileSingingHeartsWhileHappyNothingWhenQuiet) {
  struct Case {
    std::int32_t mood;
    float quietTime;
    int notes;
    int hearts;
  };
  // 70 frames of 16 ms: a note every 29 frames (> 0.45 s), a heart every 14 (> 0.22 s).
  const Case cases[] = {{sv::moodSinging, 0.0f, 2, 0}, {sv::moodHappy, 0.0f, 0, 5}, {sv::moodSinging, 0.3f, 0, 0},
                        {sv::moodIdle, 0.0f, 0, 0}};
  for (const Case& c : cases) {
    Rig rig(kNoImages);
    sv::RigInput in = singing();
    in.mood = c.mood;
    in.quietTime = c.quietTime;
    in.pitchIn = -1.0f;
    for (int frame = 0; frame < 70; ++frame) rig.update(0.016f, in);
    EXPECT_EQ(countKind(rig, sv::particleNote), c.notes) << c.mood << " " << c.quietTime;
    EXPECT_EQ(countKind(rig, sv::particleHeart), c.hearts) << c.mood << " " << c.quietTime;
  }
}

TEST(RigParticles, NoMoreThanSixtySurviveAnUpdate) {
  Rig rig(kNoImages);
  for (int i = 0; i < 60; ++i) {
    sv::Particle p;
    p.life = 100.0f;
    p.kind = sv::particleSparkle;
    p.x = float(i);
    rig.particles.push_back(p);
  }
  rig.noteTimer = 0.5f;
  rig.update(0.01f, singing());
  ASSERT_EQ(rig.particles.size(), 60u);
  EXPECT_EQ(rig.particles.front().x, 1.0f);  // the oldest went
  EXPECT_EQ(rig.particles.back().kind, sv::particleNote);
}

TEST(RigUpdate, DoesNotAllocate) {
  Rig rig(kNoImages);
  rig.streak = 7;
  alloccount::ScopedAllocationCount allocations;
  run(rig, singing(), 6.0f);  // sparkle bursts, hearts
  run(rig, silence(), 10.0f);  // Zs
  EXPECT_EQ(allocations.count(), 0u);
  EXPECT_GT(rig.streak + int(rig.particles.size()), 0);
}

TEST(RigUpdate, FramesOfNoTimeAndUnknownMoodsKeepTheStateSound) {
  Rig rig(kNoImages);
  run(rig, singing(), 1.0f);
  for (const float dt : {0.0f, -0.05f, std::nanf("")}) {
    rig.update(dt, singing());
    for (const float v : {rig.sway, rig.swayVel, rig.tailPos[0], rig.tailPos[1], rig.tailVel[0], rig.bobPos, rig.time,
                          rig.beatPhase}) {
      ASSERT_TRUE(std::isfinite(v)) << dt;
    }
  }
  sv::RigInput odd = singing();
  odd.mood = 7;
  rig.update(0.01f, odd);
  EXPECT_EQ(rig.mood, sv::moodIdle);
}

TEST(RigSkeleton, PlacesTheFigureInThePanelAndSwaysInLogicalUnits) {
  Rig rig(kNoImages);
  rig.rect = {272.0f, 240.0f, 316.0f, 290.0f};
  const sv::DesignFrame frame = rig.designFrame();
  EXPECT_NEAR(frame.unitsPerDesign, 276.0f / 430.5f, 1e-6);
  // The base pivot stands on the panel's centre line, 6 units below its bottom.
  EXPECT_NEAR(frame.toLogicalX(176.4f), 430.0f, 1e-3);
  EXPECT_NEAR(frame.toLogicalY(430.5f), 536.0f, 1e-3);

  // A full-energy sway at beatPhase 0.5 moves the base pivot 5 units right
  // whatever the panel's size; the chest turns by 1.25 bobPos.
  for (const float height : {290.0f, 150.0f}) {
    rig.rect.h = height;
    rig.energy = 1.0f;
    rig.beatPhase = 0.5f;
    rig.bobPos = 0.08f;
    const sv::DesignFrame f = rig.designFrame();
    const sv::Skeleton bones = rig.skeleton();
    const float baseX = f.toLogicalX(bones.body.mapX(sv::kBasePivotX, sv::kBasePivotY));
    EXPECT_NEAR(baseX, 430.0f + 5.0f, 1e-3) << height;
    EXPECT_NEAR(bones.chest.angle, 0.1f, 1e-6);
    // Each bone turns about its own pivot.
    const float chestX = bones.body.mapX(sv::kChestPivotX, sv::kChestPivotY);
    EXPECT_NEAR(bones.chest.mapX(sv::kChestPivotX, sv::kChestPivotY), chestX, 1e-3);
    const float hairX = bones.chest.mapX(sv::kLeftHairPivotX, sv::kLeftHairPivotY);
    const float hairY = bones.chest.mapY(sv::kLeftHairPivotX, sv::kLeftHairPivotY);
    EXPECT_NEAR(bones.leftHair.mapX(sv::kLeftHairPivotX, sv::kLeftHairPivotY), hairX, 1e-3);
    EXPECT_NEAR(bones.leftHair.mapY(sv::kLeftHairPivotX, sv::kLeftHairPivotY), hairY, 1e-3);
  }
}

TEST(RigDraw, PaintsTheCharacterInsideItsPanelOnly) {
  Rig rig;  // the embedded pictures
  rig.rect = {20.0f, 10.0f, 158.0f, 145.0f};
  Rig bare(kNoImages);
  bare.rect = rig.rect;
  for (const std::int32_t mood : {sv::moodSinging, sv::moodShocked}) {
    sv::RigInput in = singing();
    in.mood = mood;
    run(rig, in, 1.5f, 0.016f);
    run(bare, in, 1.5f, 0.016f);
  }
  sv::Canvas canvas;
  canvas.setSize(400, 340, 2.0f);
  rig.draw(canvas);
  sv::Canvas stageOnly;
  stageOnly.setSize(400, 340, 2.0f);
  bare.draw(stageOnly);
  int character = 0;
  for (int j = 0; j < canvas.height; ++j) {
    for (int i = 0; i < canvas.width; ++i) {
      const std::size_t k = std::size_t(j) * std::size_t(canvas.width) + std::size_t(i);
      const bool inPanel = i >= 40 && i < 356 && j >= 20 && j < 310;
      if (!inPanel) {
        ASSERT_EQ(canvas.pixels[k], 0u) << i << "," << j;
      } else {
        character += canvas.pixels[k] != stageOnly.pixels[k];
      }
    }
  }
  // The figure covers a good part of the panel.
  EXPECT_GT(character, 20000);
}

}  // namespace
