#pragma once
// The mascot's particles: musical notes while the voice sings, hearts while
// it is happy, a sparkle burst after a long in-tune streak, and Zs while the
// character sleeps. Emitters, the per-frame step and the drawing.
//
// Units: positions in logical canvas units, velocities in units per second,
// ages and lives in seconds, spin in radians.
// Randomness: every emitter draws from the rig's own generator
// (nextRigRandom), so a rig replays the same particles for the same inputs.
// Thread: the rig's owner thread. Allocation: the vector grows only while it
// is below its reserved capacity (kParticleCapacity); no allocation after.

#include <cstdint>
#include <vector>

#include "common/mascot/mascot_basics.h"
#include "common/render/canvas.h"

namespace sv {

enum ParticleKind : std::int32_t { particleNote = 0, particleHeart = 1, particleSparkle = 2, particleZ = 3 };

struct Particle {
  float x = 0.0f;
  float y = 0.0f;
  float vx = 0.0f;
  float vy = 0.0f;
  float age = 0.0f;   // seconds since emission
  float life = 0.0f;  // seconds; removed once age exceeds it
  float spin = 0.0f;  // radians
  std::int32_t kind = particleNote;
  RGB colour;  // notes and sparkles only
};

// At most this many particles survive an update (the oldest go first).
inline constexpr std::size_t kMaxParticles = 60;
inline constexpr int kSparklesPerBurst = 18;
// The most a vector can hold within one update: the survivors, one burst,
// one note or heart and one Z.
inline constexpr std::size_t kParticleCapacity = kMaxParticles + kSparklesPerBurst + 2;

inline constexpr float kNoteLifeSec = 1.6f;
inline constexpr float kSparkleLifeSec = 1.3f;
inline constexpr float kZLifeSec = 2.2f;

// A note (particleNote) or a heart (particleHeart) beside the character's
// head, 104 to 134 units left or right of the panel centre and 120 to 160
// units below its top, drifting outwards and upwards. Seven draws.
void emitNoteOrHeart(std::vector<Particle>& particles, const PanelRect& panel, std::uint32_t& rng,
                     std::int32_t kind);
// Eighteen sparkles flung from above the head in random directions, falling
// back under gravity. Three draws each.
void emitSparkleBurst(std::vector<Particle>& particles, const PanelRect& panel, std::uint32_t& rng);
// A Z rising slowly beside the head. No draws.
void emitZ(std::vector<Particle>& particles, const PanelRect& panel);

// Moves every particle by dt (old velocity), lets sparkles fall and spins
// everything; then removes those whose age exceeds their life, keeping the
// order of the rest. A particle exactly at the end of its life survives this
// step (it is drawn once more, fully faded).
void stepParticles(std::vector<Particle>& particles, float dtSec);
// Removes the oldest particles so that at most kMaxParticles remain.
void capParticles(std::vector<Particle>& particles);

// Opacity of a particle: rises over the first 15 % of its life, then falls
// to 0 at its end.
float particleFade(const Particle& p);

// Draws the particles in vector order; those too near the panel's edges are
// skipped. Zs use the canvas's bold font (nothing shows without one).
void drawParticles(Canvas& canvas, const PanelRect& panel, const std::vector<Particle>& particles);

}  // namespace sv
