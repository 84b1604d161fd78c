// The mascot in the editor's stage panel after a scripted stretch of input:
// each state plays a few seconds of frames at 60 frames per second from a
// fresh rig, then the last frame is drawn. Deterministic: the rig has its own
// random generator and the script has no randomness.
#include <cmath>

#include "common/mascot/mascot_rig.h"
#include "tools/snapshot/snapshot_frames.h"

namespace snapshot {

namespace {

constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr float kBpm = 120.0f;

struct Script {
  sv::RigMood mood;
  float seconds;      // how long the state plays before the picture
  float level;        // singing level
  float pitchIn;      // detected pitch, -1 for none
  float pitchOut;     // corrected pitch, -1 for none
  bool quiet;         // the voice is silent the whole time (quietTime grows)
  bool playing;       // host transport runs
};

// A picture each: resting, singing slightly off pitch, happy on the beat
// (in tune for several beats), shocked, and asleep after a long silence.
// The singing voice is 0.6 semitone off: clearly outside the 0.3 that counts
// as in tune (60.3 against 60.0 came out just under it as floats, and she
// turned happy).
constexpr Script kIdle{sv::moodIdle, 2.0f, 0.0f, -1.0f, -1.0f, true, false};
constexpr Script kSinging{sv::moodSinging, 3.0f, 0.55f, 60.6f, 60.0f, false, true};
constexpr Script kHappy{sv::moodHappy, 4.0f, 0.7f, 64.0f, 64.0f, false, true};
constexpr Script kShocked{sv::moodShocked, 0.6f, 0.8f, 61.5f, 62.0f, false, true};
constexpr Script kAsleep{sv::moodIdle, 9.5f, 0.0f, -1.0f, -1.0f, true, false};

void play(sv::MascotRig& rig, const Script& script) {
  const int frames = static_cast<int>(std::lround(script.seconds / kFrameSeconds));
  for (int i = 1; i <= frames; ++i) {
    const float t = static_cast<float>(i) * kFrameSeconds;
    const float beats = t * kBpm / 60.0f;
    sv::RigInput in;
    in.mood = script.mood;
    in.quietTime = script.quiet ? t : 0.0f;
    in.level = script.level;
    in.accent = !script.quiet && beats - std::floor(beats) < 0.15f;
    in.pitchIn = script.pitchIn;
    in.pitchOut = script.pitchOut;
    in.bpm = kBpm;
    in.beat = beats - std::floor(beats);
    in.playing = script.playing;
    rig.update(kFrameSeconds, in);
  }
}

template <const Script& kScript>
void drawMascot(sv::Canvas& canvas, const Assets& assets) {
  sv::MascotRig rig(sv::MascotRig::WithoutImages{});
  rig.levels = assets.levels;
  rig.levelCount = assets.levelCount;
  rig.rect = {0.0f, 0.0f, kMascotPanelWidthUnits, kMascotPanelHeightUnits};
  canvas.rrect(0.0f, 0.0f, kMascotPanelWidthUnits, kMascotPanelHeightUnits, 0.0f, sv::bgDeep, 1.0f);
  play(rig, kScript);
  rig.draw(canvas);
}

}  // namespace

void drawMascotIdle(sv::Canvas& canvas, const Assets& assets) { drawMascot<kIdle>(canvas, assets); }
void drawMascotSinging(sv::Canvas& canvas, const Assets& assets) { drawMascot<kSinging>(canvas, assets); }
void drawMascotHappy(sv::Canvas& canvas, const Assets& assets) { drawMascot<kHappy>(canvas, assets); }
void drawMascotShocked(sv::Canvas& canvas, const Assets& assets) { drawMascot<kShocked>(canvas, assets); }
void drawMascotAsleep(sv::Canvas& canvas, const Assets& assets) { drawMascot<kAsleep>(canvas, assets); }

}  // namespace snapshot
