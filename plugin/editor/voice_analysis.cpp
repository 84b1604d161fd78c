#include "plugin/editor/voice_analysis.h"

#include <algorithm>
#include <cmath>


namespace sv {

namespace {

// History: one sample of each pitch every 30 ms.
constexpr float kHistoryIntervalSec = 0.03f;
// The smoothing factors below are per 30 ms and scaled to the frame time.
constexpr float kSmoothingFrameSec = 0.03f;
constexpr float kCentreKeepPerFrame = 0.94f;
constexpr float kLevelKeepPerFrame = 0.5f;

// Knob pulse: follows the level above 0.3, full at 0.8; rises fast, falls slowly.
constexpr float kPulseLevelFloor = 0.3f;
constexpr float kPulseGain = 2.0f;
constexpr float kPulseRiseSec = 0.05f;
constexpr float kPulseFallSec = 0.25f;

// The voice counts as singing above this smoothed level.
constexpr float kLoudLevel = 0.22f;

// Semitones from the nearest scale note: in tune below, off key above.
constexpr float kInTuneSemitones = 0.13f;
constexpr float kOffKeySemitones = 0.4f;
// Notes either side of the sung one searched for a scale degree.
constexpr int kScaleSearchNotes = 2;
constexpr float kNoScaleNoteDistance = 1.0f;

constexpr float kHappyAfterSec = 0.16f;
constexpr float kHappyHoldSec = 0.7f;
constexpr float kShockAfterSec = 0.12f;
constexpr float kShockHoldSec = 0.45f;
constexpr float kShockLockSec = 2.5f;
constexpr float kSingingLingerSec = 0.25f;  // singing mood after the voice stops

constexpr float kAccentIntervalSec = 0.09f;
constexpr float kAccentLevel = 0.55f;
constexpr float kAccentRise = 0.02f;

constexpr float kDanceLoopSec = 3.6f;

constexpr int kSemitonesPerOctave = 12;

// The meters come from the host's output parameters and may hold anything.
// NaN or a negative note means no pitch; a note above the highest MIDI note
// counts as that note, so that the history, the display centre and the scale
// search stay finite and every conversion to int is defined.
constexpr float kHighestNote = 127.0f;
float meterNote(float note) { return note >= 0.0f ? std::min(note, kHighestNote) : -1.0f; }

float countDown(float timer, float dt) { return std::max(0.0f, timer - dt); }

// Semitones from inNote to the nearest target note (1 when none is within
// two notes; a chromatic scale always has one).
float targetDistance(float inNote, unsigned targetClasses) {
  const int base = int(std::clamp(inNote, 0.0f, kHighestNote));  // truncation: notes are positive here
  float best = kNoScaleNoteDistance;
  bool found = false;
  for (int n = base - kScaleSearchNotes; n <= base + kScaleSearchNotes; ++n) {
    const int pitchClass = (n % kSemitonesPerOctave + kSemitonesPerOctave) % kSemitonesPerOctave;
    if ((targetClasses & (1u << pitchClass)) == 0) continue;
    const float distance = std::fabs(inNote - float(n));
    if (!found || distance < best) best = distance;
    found = true;
  }
  return found ? best : kNoScaleNoteDistance;
}

}  // namespace

VoiceAnalysis::VoiceAnalysis() { initialiseHistory(); }

VoiceAnalysis::VoiceAnalysis(MascotRig::WithoutImages noImages) : rig(noImages) { initialiseHistory(); }

void VoiceAnalysis::initialiseHistory() {
  inputHistory.fill(-1.0f);
  outputHistory.fill(-1.0f);
}

void VoiceAnalysis::update(const Meters& meters, float dt, unsigned targetClasses) {
  if (!(dt >= 0.0f)) dt = 0.0f;  // a clock that ran backwards (or NaN) advances nothing
  const float inNote = meterNote(meters.inNote);
  const float outNote = meterNote(meters.outNote);
  const float level = meters.level;

  // 1. History.
  sampleClock += dt;
  if (sampleClock >= kHistoryIntervalSec) {
    sampleClock = std::fmod(sampleClock, kHistoryIntervalSec);
    inputHistory[std::size_t(historyIndex)] = inNote;
    outputHistory[std::size_t(historyIndex)] = outNote;
    historyIndex = (historyIndex + 1) % kHistoryLength;
  }

  // 2. Display centre.
  const float k = dt / kSmoothingFrameSec;
  const bool hasTarget = outNote >= 0.0f || inNote >= 0.0f;
  if (hasTarget) {
    const float target = outNote >= 0.0f ? outNote : inNote;
    if (!pitchSeen) {
      displayCentre = target;
      pitchSeen = true;
    } else {
      displayCentre += (target - displayCentre) * (1.0f - std::pow(kCentreKeepPerFrame, k));
    }
  }

  // 3. Clocks and level.
  frameClock += dt;
  animationClock += dt;
  previousLevel = smoothedLevel;
  smoothedLevel += (level - smoothedLevel) * (1.0f - std::pow(kLevelKeepPerFrame, k));

  // 4. Pulse.
  const float pulseTarget = std::clamp((smoothedLevel - kPulseLevelFloor) * kPulseGain, 0.0f, 1.0f);
  const float tau = pulseTarget > pulse ? kPulseRiseSec : kPulseFallSec;
  pulse += (1.0f - std::exp(-dt / tau)) * (pulseTarget - pulse);

  // 5. Singing.
  const bool loud = inNote >= 0.0f && smoothedLevel > kLoudLevel;
  if (loud) {
    quietTime = 0.0f;
    loudTime += dt;
  } else {
    loudTime = 0.0f;
    quietTime += dt;
  }

  // 6. Distance to the scale.
  if (!loud) {
    inTuneTime = 0.0f;
    offKeyTime = 0.0f;
  } else {
    const float distance = targetDistance(inNote, targetClasses);
    if (distance < kInTuneSemitones) {
      inTuneTime += dt;
      offKeyTime = 0.0f;
    } else {
      inTuneTime = 0.0f;
      offKeyTime = distance > kOffKeySemitones ? offKeyTime + dt : 0.0f;
    }
  }

  // 7. Mood timers.
  happyHold = countDown(happyHold, dt);
  shockHold = countDown(shockHold, dt);
  shockLock = countDown(shockLock, dt);

  // 8. Mood.
  std::int32_t nextMood;
  if (inTuneTime > kHappyAfterSec) {
    happyHold = kHappyHoldSec;
    nextMood = moodHappy;
  } else if (happyHold > 0.0f) {
    nextMood = moodHappy;
  } else if (shockLock <= 0.0f && offKeyTime > kShockAfterSec) {
    shockHold = kShockHoldSec;
    shockLock = kShockLockSec;
    nextMood = moodShocked;
  } else if (shockHold > 0.0f) {
    nextMood = moodShocked;
  } else {
    nextMood = loud || quietTime < kSingingLingerSec ? moodSinging : moodIdle;
  }
  if (nextMood != mood) {
    mood = nextMood;
    moodTime = 0.0f;
  } else {
    moodTime += dt;
  }

  // 9. Accent.
  accentClock += dt;
  if (accentClock >= kAccentIntervalSec) {
    accentClock = std::fmod(accentClock, kAccentIntervalSec);
    accent = loud && (smoothedLevel > kAccentLevel || smoothedLevel > previousLevel + kAccentRise);
  }

  // 10. Dance loop.
  danceClock += dt;
  if (danceClock > kDanceLoopSec) danceClock = 0.0f;

  // 11. The mascot.
  RigInput input;
  input.mood = mood;
  input.quietTime = quietTime;
  input.level = smoothedLevel;
  input.accent = accent;
  input.pitchIn = inNote;
  input.pitchOut = outNote;
  input.bpm = meters.bpm;
  input.beat = meters.beat;
  input.playing = meters.playing;
  rig.update(dt, input);
}

}  // namespace sv
