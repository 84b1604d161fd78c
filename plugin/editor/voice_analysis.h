#pragma once
// sv::VoiceAnalysis: what the editor and the dancer window derive from the
// voice meters once per frame, whether or not anything is drawn. It samples
// the pitch history the pitch display shows, smooths the display centre, the
// level and the knob pulse, judges how well the voice sits on the key and
// scale (or the notes MIDI targets), derives the mascot's mood and accent,
// and advances the mascot rig.
//
// The editor owns one (its pitch display, level pulse and stage read it);
// the dancer window owns one of its own, so she dances without an editor
// behind her.
//
// Units: seconds for times and dt, MIDI note numbers for pitches (-1 = none),
// 0..1 for the level and the pulse.
// Thread: one thread at a time (the render thread, or the dancer window's).
// Allocation: none in update(); the rig decodes its images on construction.
#include <array>
#include <cstdint>

#include "common/mascot/mascot_rig.h"
#include "plugin/editor/param_source.h"

namespace sv {

// Pitch history of the display.
inline constexpr std::int32_t kHistoryLength = 150;  // one sample every 30 ms: 4.5 s

class VoiceAnalysis {
 public:
  // A rig with its embedded layer images; histories empty.
  VoiceAnalysis();
  // The same with a rig that has no images (tests that only need behaviour).
  explicit VoiceAnalysis(MascotRig::WithoutImages noImages);

  // Advances everything by dt seconds (a negative or NaN dt advances
  // nothing). targetClasses are the notes the voice is corrected to, as a
  // 12-bit pitch-class mask (bit k = pitch class k above C): the key and
  // scale's degrees, or the notes MIDI targets while they drive the
  // correction; how well the voice sits on them sets her mood. The
  // meters come from the host and may hold anything: a NaN or negative note
  // is no pitch, a note above 127 counts as 127.
  void update(const Meters& meters, float dt, unsigned targetClasses);

  // History: the oldest sample sits at historyIndex.
  float sampleClock = 0.0f;  // seconds since the last history sample
  std::array<float, kHistoryLength> inputHistory{};
  std::array<float, kHistoryLength> outputHistory{};
  std::int32_t historyIndex = 0;  // next slot to write
  float displayCentre = 61.0f;    // note at the middle of the pitch display
  bool pitchSeen = false;

  float smoothedLevel = 0.0f;
  float previousLevel = 0.0f;
  float pulse = 0.0f;  // knob glow intensity 0..1

  // Mood: how long the voice has been quiet, loud, in tune or off key.
  float quietTime = 0.0f;
  float loudTime = 0.0f;
  float inTuneTime = 0.0f;
  float offKeyTime = 0.0f;
  float happyHold = 0.0f;
  float shockHold = 0.0f;
  float shockLock = 0.0f;
  std::int32_t mood = moodIdle;
  float moodTime = 0.0f;
  bool accent = false;
  float accentClock = 0.0f;
  float danceClock = 0.0f;  // wraps to 0 after 3.6 s
  float frameClock = 0.0f;
  float animationClock = 0.0f;

  MascotRig rig;

 private:
  void initialiseHistory();
};

}  // namespace sv
