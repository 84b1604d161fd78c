#pragma once
// sv::MascotRig: the animated character that listens to the singer. Each
// frame its owner fills a RigInput from the meters (or synthetic values),
// advances the rig with update(), and paints it into the panel rectangle
// `rect` of a canvas with draw(): the stage behind her, five body layers on
// a small skeleton that bobs, sways and swings its hair to the tempo, one of
// the expression overlays, and her particles.
//
// Units: seconds for times and dt (callers limit dt to 0.1 s), logical
// canvas units for rect and particles, radians for angles, beats for
// beatPhase, MIDI note numbers for pitches.
// Randomness: the rig's own generator (seed kRigRandomSeed), so the same
// inputs always give the same dance.
// Thread: update and draw run on the owner's drawing thread under the
// owner's lock; the rig has no locks. Allocation: the constructor decodes the
// layer images and reserves the particle vector; update never allocates;
// draw allocates only when the stage cache is rebuilt (first draw, or a new
// scale or panel). Never used on the audio thread.

#include <array>
#include <cstdint>
#include <vector>

#include "common/mascot/mascot_basics.h"
#include "common/mascot/particles.h"
#include "common/mascot/skeleton.h"
#include "common/mascot/stage.h"
#include "common/render/canvas.h"
#include "common/render/image_layers.h"

namespace sv {

enum RigMood : std::int32_t { moodIdle = 0, moodSinging = 1, moodHappy = 2, moodShocked = 3 };

// What the owner hands to update() every frame.
struct RigInput {
  std::int32_t mood = moodIdle;  // RigMood; other values count as idle
  float quietTime = 0.0f;        // seconds since the voice was last loud enough
  float level = 0.0f;            // smoothed input level 0..1
  bool accent = false;           // the level is high or rising
  float pitchIn = -1.0f;         // detected pitch, MIDI note, -1 when unvoiced
  float pitchOut = -1.0f;        // corrected pitch, MIDI note, -1 when none
  float bpm = 120.0f;            // host tempo
  float beat = 0.0f;             // host position within the current beat, 0..1
  bool playing = false;          // host transport running
};

class MascotRig {
 public:
  // Layer images (levels per layer; levelCount 0 for a layer that failed).
  LayerLevels levels;
  LayerLevelCounts levelCount{};

  PanelRect rect{0.0f, 0.0f, 208.0f, 240.0f};  // set by the owner
  float time = 0.0f;       // seconds since construction
  float beatPhase = 0.0f;  // running beat count
  float energy = 0.0f;     // 0..1, how lively the dance is
  float bobPos = 0.0f;     // radians
  float bobVel = 0.0f;
  std::array<float, 2> tailPos{};  // left, right hair angles, radians
  std::array<float, 2> tailVel{};
  float sway = 0.0f;     // breath - bounce, logical units
  float swayVel = 0.0f;  // units per second
  float bounce = 0.0f;   // logical units
  float breath = 0.0f;   // logical units
  float anger = 0.0f;    // 0..1 shake, decays
  float sleepy = 0.0f;   // 0..1 drowsiness
  float blink = 0.0f;    // seconds left of the current blink
  float nextBlink = 2.5f;
  float idle = 0.0f;         // seconds without singing
  float quietStreak = 0.0f;  // seconds since the singing flag was last set
  float noteTimer = 0.0f;
  float zzzTimer = 0.0f;
  float level = 0.0f;
  std::int32_t mood = moodIdle;  // effective mood
  std::int32_t lastBeat = -1;    // integer beat at the last boundary
  std::int32_t streak = 0;       // consecutive in-tune beats
  std::int32_t tuneSamples = 0;  // pitch samples this beat
  std::int32_t tuneHits = 0;     // close ones among them
  float tuneError = 0.0f;        // sum of deviations this beat, semitones
  bool accent = false;           // last input accent (a state field the face does not depend on)
  StageCache stageCache;
  std::vector<Particle> particles;  // oldest first
  std::uint32_t rng = kRigRandomSeed;
  std::array<float, kLevelRingSize> levelRing{};  // recent singing levels (0 while not singing)
  std::int32_t ringIndex = 0;

  // Loads the embedded layer images.
  MascotRig();
  // Loads the given PNGs instead (layer order).
  explicit MascotRig(const std::array<EncodedImage, kLayerCount>& pngs);
  // No images at all: every layer draws nothing. For owners and tests that
  // only need the motion.
  struct WithoutImages {};
  explicit MascotRig(WithoutImages);

  void update(float dtSec, const RigInput& in);
  void draw(Canvas& canvas);

  // The rig's vector shapes (see rig_shapes.h); capsule stays inside rect.
  void heart(Canvas& canvas, float cx, float cy, float size, RGB colour, float alpha) const;
  void capsule(Canvas& canvas, float x0, float y0, float x1, float y1, float thickness, RGB colour,
               float alpha) const;

  // The expression overlay the current state shows (a layer::Index).
  layer::Index expression() const;
  DesignFrame designFrame() const { return designFrameOf(rect); }
  Skeleton skeleton() const;

 private:
  void drawLayer(Canvas& canvas, int layerIndex, const Bone& bone, const DesignFrame& frame) const;
};

}  // namespace sv
