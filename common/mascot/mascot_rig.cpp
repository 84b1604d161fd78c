#include "common/mascot/mascot_rig.h"

#include <algorithm>
#include <cmath>

#include "common/mascot/rig_shapes.h"

namespace sv {

namespace {

constexpr float kMaxFrameSec = 0.1f;
// Longest step the springs are integrated with (seconds); stable for both.
constexpr float kMaxSpringStepSec = 0.05f;

// Pitch accuracy: a voiced frame louder than this counts as a sample; one
// within kCloseSemitones of its corrected pitch counts as a hit.
constexpr float kTuneLevelMin = 0.25f;
constexpr float kCloseSemitones = 0.3f;
// A beat with more than this many samples is judged.
constexpr std::int32_t kTuneSamplesMin = 3;
constexpr float kOffKeyHitRatio = 0.16f;        // fewer hits than this ...
constexpr float kOffKeyMeanSemitones = 0.42f;   // ... and a mean deviation above this resets the streak
constexpr float kInTuneHitRatio = 0.22f;        // more hits than this extends the streak
constexpr std::int32_t kHappyStreak = 3;        // a streak above this turns singing into happiness
constexpr std::int32_t kSparkleStreakEvery = 8;

constexpr float kQuietSec = 0.25f;  // quietTime below this means the voice is singing

constexpr float kEnergySinging = 0.55f;
constexpr float kEnergySingingLevel = 0.45f;
constexpr float kEnergyShocked = 0.3f;
constexpr float kEnergyRiseRate = 6.0f;  // per second
constexpr float kEnergyFallRate = 1.5f;
constexpr float kSleepAfterSec = 7.0f;
constexpr float kSleepyRate = 2.0f;

constexpr float kBpmMin = 30.0f;
constexpr float kBpmMax = 400.0f;  // exclusive
constexpr float kBpmFallback = 120.0f;
constexpr float kBeatLockShare = 0.35f;

constexpr float kBobBeat = 0.11f;  // radians
constexpr float kBobIdle = 0.025f;
constexpr float kBobIdleRate = 0.9f;  // radians per second
constexpr float kBobSleepy = 0.12f;
constexpr float kBobStiffness = 140.0f;
constexpr float kBobDamping = 16.0f;

constexpr float kBounceUnits = 9.0f;
constexpr float kBounceHappy = 1.25f;
constexpr float kBreathUnits = 1.3f;
constexpr float kBreathSleepyUnits = 0.8f;
constexpr float kBreathRate = 1.9f;  // radians per second
constexpr float kBreathSleepySlowdown = 0.7f;

constexpr float kHairStiffness = 90.0f;
constexpr float kHairDamping = 7.0f;
constexpr float kHairSwayCoupling = 0.0035f;
constexpr float kHairBobCoupling = 0.55f;
constexpr float kHairLimit = 0.45f;  // radians either way

constexpr float kAngerDecayRate = 5.0f;  // per second

constexpr float kBlinkSec = 0.13f;
constexpr float kBlinkGapMin = 2.5f;
constexpr float kBlinkGapRange = 2.5f;

constexpr float kStreakForgetSec = 2.5f;
constexpr float kHeartEverySec = 0.22f;
constexpr float kNoteEverySec = 0.45f;
constexpr float kZAboveSleepy = 0.6f;
constexpr float kZEverySec = 0.7f;

// Expressions.
constexpr float kEyesClosedSleepy = 0.75f;
constexpr float kDrowsySleepy = 0.3f;

// Design points that follow the chest bone.
constexpr float kHeadCentreX = 186.9f;
constexpr float kHeadCentreY = 125.2f;
constexpr float kSweatX = 248.0f;
constexpr float kSweatY = 154.0f;

// Layers are clipped one unit inside the panel.
constexpr float kLayerClipInset = 1.0f;

std::int32_t floorToInt(float v) {
  constexpr float kLimit = 2.0e9f;
  const float f = std::floor(v);
  if (!(f > -kLimit)) return -std::int32_t(kLimit);
  if (f > kLimit) return std::int32_t(kLimit);
  return std::int32_t(f);
}

}  // namespace

MascotRig::MascotRig() : MascotRig(WithoutImages{}) { loadLayers(levels, levelCount); }

MascotRig::MascotRig(const std::array<EncodedImage, kLayerCount>& pngs) : MascotRig(WithoutImages{}) {
  loadLayers(levels, levelCount, pngs);
}

MascotRig::MascotRig(WithoutImages) { particles.reserve(kParticleCapacity); }

void MascotRig::update(float dtSec, const RigInput& in) {
  // Callers limit dt to kMaxFrameSec; the rig holds to that too, and takes a
  // negative or non-finite dt as a frame of no time rather than a step
  // backwards or a poisoned state.
  const float dt = (dtSec > 0.0f) ? std::min(dtSec, kMaxFrameSec) : 0.0f;

  // Time and the latest meters.
  time += dt;
  level = in.level;
  accent = in.accent;

  // Pitch accuracy.
  if (in.pitchIn >= 0.0f && in.pitchOut >= 0.0f && in.level > kTuneLevelMin) {
    tuneSamples += 1;
    const float deviation = std::fabs(in.pitchIn - in.pitchOut);
    tuneError += deviation;
    if (deviation < kCloseSemitones) tuneHits += 1;
  }

  // Mood, energy target and the singing flag.
  const std::int32_t inMood = (in.mood >= moodIdle && in.mood <= moodShocked) ? in.mood : moodIdle;
  const bool voiceRecent = in.quietTime < kQuietSec;
  bool singing = false;
  float targetEnergy = 0.0f;
  mood = inMood;
  if (streak > kHappyStreak && inMood == moodSinging) {
    mood = moodHappy;
    targetEnergy = 1.0f;
    singing = voiceRecent;
  } else if (inMood != moodIdle) {
    singing = voiceRecent;
    if (inMood == moodSinging) {
      targetEnergy = kEnergySinging + kEnergySingingLevel * in.level;
    } else if (inMood == moodHappy) {
      targetEnergy = 1.0f;
    } else {
      targetEnergy = kEnergyShocked;
    }
  }
  if (singing) {
    idle = 0.0f;
  } else {
    idle += dt;
  }

  // Energy and drowsiness.
  approach(energy, targetEnergy, targetEnergy > energy ? kEnergyRiseRate : kEnergyFallRate, dt);
  approach(sleepy, idle > kSleepAfterSec ? 1.0f : 0.0f, kSleepyRate, dt);

  // Beat: free-run from the tempo, lock softly onto the host's beat.
  const float bpm = (in.bpm >= kBpmMin && in.bpm < kBpmMax) ? in.bpm : kBpmFallback;
  beatPhase += bpm * dt / 60.0f;
  if (in.playing) {
    float err = in.beat - fracOf(beatPhase);
    if (err > 0.5f) {
      err -= 1.0f;
    } else if (err < -0.5f) {
      err += 1.0f;
    }
    beatPhase += kBeatLockShare * err;
  }

  // Beat boundary: judge the beat's tuning.
  const std::int32_t beatIndex = floorToInt(beatPhase);
  if (beatIndex != lastBeat) {
    if (tuneSamples > kTuneSamplesMin) {
      const float ratio = float(tuneHits) / float(tuneSamples);
      if (ratio < kOffKeyHitRatio && tuneError / float(tuneSamples) > kOffKeyMeanSemitones) streak = 0;
      if (ratio > kInTuneHitRatio) {
        streak += 1;
        if (streak % kSparkleStreakEvery == 0) emitSparkleBurst(particles, rect, rng);
      }
    }
    tuneError = 0.0f;
    tuneSamples = 0;
    tuneHits = 0;
    lastBeat = beatIndex;
  }

  // Bounce, breath and the sway they make (independent of the springs,
  // so computed first: the springs may take several sub-steps below).
  float newBounce = kBounceUnits * energy * sinOf(kPi * fracOf(beatPhase));
  if (mood == moodHappy) newBounce *= kBounceHappy;
  const float newBreath = (kBreathUnits + kBreathSleepyUnits * sleepy) * (1.0f - energy) *
                          sinOf((kBreathRate - kBreathSleepySlowdown * sleepy) * time);
  const float newSway = newBreath - newBounce;
  // A frame of no time has no measurable rate: the sway keeps its velocity
  // and pushes the hair with no acceleration.
  float newSwayVel = swayVel;
  float swayAcc = 0.0f;
  if (dt > 0.0f) {
    newSwayVel = (newSway - sway) / dt;
    swayAcc = (newSwayVel - swayVel) / dt;
  }
  sway = newSway;
  swayVel = newSwayVel;
  bounce = newBounce;
  breath = newBreath;

  // The bob spring, and the hair springs pushed by the sway and
  // the bob. Integrated in one step for frames up to kMaxSpringStepSec; a
  // longer frame is split into equal sub-steps, because the bob spring
  // diverges for steps above about 0.09 s.
  const float bobTarget = kBobBeat * energy * sinOf(kPi * beatPhase) +
                          kBobIdle * (1.0f - energy) * sinOf(kBobIdleRate * time) + kBobSleepy * sleepy;
  const int springSteps = dt > kMaxSpringStepSec ? int(std::ceil(dt / kMaxSpringStepSec)) : 1;
  const float springDt = dt / float(springSteps);
  for (int step = 0; step < springSteps; ++step) {
    const float bobAcc = kBobStiffness * (bobTarget - bobPos) - kBobDamping * bobVel;
    bobVel += bobAcc * springDt;
    bobPos += bobVel * springDt;
    for (std::size_t side = 0; side < 2; ++side) {
      const float swayPush = side == 0 ? -kHairSwayCoupling * swayAcc : kHairSwayCoupling * swayAcc;
      const float acc = -kHairStiffness * tailPos[side] - kHairDamping * tailVel[side] + swayPush -
                        kHairBobCoupling * bobAcc;
      tailVel[side] += acc * springDt;
      tailPos[side] = std::clamp(tailPos[side] + tailVel[side] * springDt, -kHairLimit, kHairLimit);
    }
  }

  // Anger shakes and decays.
  if (mood == moodShocked) anger = 1.0f;
  anger *= expOf(-kAngerDecayRate * dt);

  // Blink.
  nextBlink -= dt;
  if (nextBlink <= 0.0f) {
    nextBlink = kBlinkGapMin + kBlinkGapRange * nextRigRandom(rng);
    blink = kBlinkSec;
  }
  blink = std::max(0.0f, blink - dt);

  // A long pause forgets the streak.
  if (singing) {
    quietStreak = 0.0f;
  } else {
    quietStreak += dt;
    if (quietStreak > kStreakForgetSec) streak = 0;
  }

  // Particles.
  stepParticles(particles, dt);
  noteTimer += dt;
  zzzTimer += dt;
  if (singing) {
    if (mood == moodHappy) {
      if (noteTimer > kHeartEverySec) {
        noteTimer = 0.0f;
        emitNoteOrHeart(particles, rect, rng, particleHeart);
      }
    } else if (noteTimer > kNoteEverySec) {
      noteTimer = 0.0f;
      emitNoteOrHeart(particles, rect, rng, particleNote);
    }
  }
  if (sleepy > kZAboveSleepy && zzzTimer > kZEverySec) {
    zzzTimer = 0.0f;
    emitZ(particles, rect);
  }
  capParticles(particles);

  // Level history for the ring of bars.
  levelRing[std::size_t(ringIndex)] = singing ? in.level : 0.0f;
  ringIndex = (ringIndex + 1) % kLevelRingSize;
}

Skeleton MascotRig::skeleton() const {
  SkeletonPose pose;
  pose.bobPos = bobPos;
  pose.tailLeft = tailPos[0];
  pose.tailRight = tailPos[1];
  pose.sleepy = sleepy;
  pose.energy = energy;
  pose.anger = anger;
  pose.beatPhase = beatPhase;
  pose.timeSec = time;
  pose.breath = breath;
  pose.bounce = bounce;
  return poseSkeleton(pose, designFrame());
}

layer::Index MascotRig::expression() const {
  if (sleepy > kEyesClosedSleepy) return layer::ex_smile_2;
  if (sleepy > kDrowsySleepy) return layer::ex_sleepy;
  switch (mood) {
    case moodShocked:
      return layer::ex_shocked;
    case moodHappy:
      return (floorToInt(beatPhase) % 2 == 0) ? layer::ex_delighted : layer::ex_laugh;
    case moodSinging:
      // The singing face (open, rounded mouth) whether or not the level
      // peaks: the sparkling open smile is kept for happiness, so the two
      // moods read apart at a glance.
      return layer::ex_smile;
    default:
      return blink > 0.0f ? layer::ex_smile_2 : layer::ex_normal;
  }
}

void MascotRig::heart(Canvas& canvas, float cx, float cy, float size, RGB colour, float alpha) const {
  drawHeart(canvas, cx, cy, size, colour, alpha);
}

void MascotRig::capsule(Canvas& canvas, float x0, float y0, float x1, float y1, float thickness, RGB colour,
                        float alpha) const {
  drawCapsule(canvas, rect, x0, y0, x1, y1, thickness, colour, alpha);
}

void MascotRig::drawLayer(Canvas& canvas, int layerIndex, const Bone& bone, const DesignFrame& frame) const {
  const std::int32_t count = levelCount[std::size_t(layerIndex)];
  if (count < 1) return;
  const LayerPlacement& place = layerPlacements[std::size_t(layerIndex)];
  const float designH = layerIndex == layer::bodyLow ? place.h + float(kBodyLowExtraRows) : place.h;
  const float centreX = place.x + place.w / 2.0f;
  const float centreY = place.y + designH / 2.0f;
  const float displayH = designH * frame.unitsPerDesign;
  const Image& full = layerLevel(levels, layerIndex, 0);
  const int chosen = chooseLevel(count, std::max(full.h, 1), canvas.scale, displayH);
  canvas.image(layerLevel(levels, layerIndex, chosen), frame.toLogicalX(bone.mapX(centreX, centreY)),
               frame.toLogicalY(bone.mapY(centreX, centreY)), displayH, bone.angle, 1.0f, rect.x + kLayerClipInset,
               rect.y + kLayerClipInset, rect.right() - kLayerClipInset, rect.bottom() - kLayerClipInset);
}

void MascotRig::draw(Canvas& canvas) {
  const DesignFrame frame = designFrame();
  const Skeleton bones = skeleton();

  StageLook look;
  look.timeSec = time;
  look.energy = energy;
  look.mood = mood;
  look.level = level;
  look.headX = frame.toLogicalX(bones.chest.mapX(kHeadCentreX, kHeadCentreY));
  look.headY = frame.toLogicalY(bones.chest.mapY(kHeadCentreX, kHeadCentreY));
  look.levelRing = &levelRing;
  look.ringIndex = ringIndex;
  drawStage(canvas, rect, stageCache, look);

  // A panel too short for the figure (no positive scale) shows no character.
  if (frame.unitsPerDesign > 0.0f) {
    drawLayer(canvas, layer::tailL, bones.leftHair, frame);
    drawLayer(canvas, layer::tailR, bones.rightHair, frame);
    drawLayer(canvas, layer::hairBack, bones.chest, frame);
    drawLayer(canvas, layer::bodyLow, bones.body, frame);
    drawLayer(canvas, layer::headFront, bones.chest, frame);
    drawLayer(canvas, expression(), bones.chest, frame);
  }

  if (mood == moodShocked) {
    drawSweatDrop(canvas, rect, frame.toLogicalX(bones.chest.mapX(kSweatX, kSweatY)),
                  frame.toLogicalY(bones.chest.mapY(kSweatX, kSweatY)));
  }

  drawParticles(canvas, rect, particles);
}

}  // namespace sv
