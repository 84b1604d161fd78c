/*
 * Creates, moves and paints the rig's particles. Emitters append to the end of the vector, and the
 * random ones take their values from the caller's generator state, so a replay gives the same
 * particles. stepParticles ages, moves and prunes them each frame, and capParticles trims from the
 * front. drawParticles paints the survivors, each scaled by particleFade. Emitters only append and
 * pruning keeps order, so the vector stays oldest first, and that is what lets trimming from the
 * front drop the oldest.
 */
#include "common/mascot/particles.h"

#include <algorithm>

#include "common/mascot/rig_shapes.h"

namespace sv {

namespace {

// Notes and hearts.
constexpr float kSideOffsetMin = 104.0f;   // units from the panel centre
// The offset is kSideOffsetMin plus this times r2, so a draw of 0.5 places the particle 119 units
// from the centre.
constexpr float kSideOffsetRange = 30.0f;
constexpr float kNoteTopMin = 120.0f;      // units below the panel top
constexpr float kNoteTopRange = 40.0f;
constexpr float kNoteDriftRange = 6.0f;    // units/s
// Left particles get vx = 6·r4 − 9, between −9 and −3 units/s, and right ones 6·r4 + 3, between 3
// and 9, so both sides drift outwards.
constexpr float kNoteDriftLeftMin = -9.0f;
constexpr float kNoteDriftRightMin = 3.0f;
// Both values are negative, so vy runs from −38 (r5 = 0) to −56 (r5 = 1) units/s: a larger draw
// rises faster.
constexpr float kNoteRiseMin = -38.0f;     // units/s (negative: upwards)
constexpr float kNoteRiseRange = -18.0f;
constexpr float kSpinRange = 6.0f;         // radians

// Sparkles.
constexpr float kSparkleTop = 70.0f;           // units below the panel top
constexpr float kSparkleSpeedMin = 60.0f;      // units/s
constexpr float kSparkleSpeedRange = 70.0f;
// Gravity of 120 units/s² alone cancels this lift after 0.5 s.
constexpr float kSparkleLift = -60.0f;         // units/s added to vy
constexpr float kSparkleGravity = 120.0f;      // units/s^2
constexpr RGB kSparkleGold = rgb8(255, 242, 168);

// Zs.
constexpr float kZRight = 10.0f;  // units right of the panel centre
constexpr float kZTop = 78.0f;    // units below the panel top
constexpr float kZVx = 8.0f;
constexpr float kZVy = -14.0f;

// Every kind spins, but only sparkles draw with their spin; Zs start at 0.
constexpr float kSpinRate = 3.0f;  // radians/s, every particle

// Drawing.
constexpr float kFadeInShare = 0.15f;
// A particle whose centre lies outside these insets is skipped whole, not clipped.
constexpr float kEdgeLeft = 12.0f;  // particles this close to the panel edges are skipped
constexpr float kEdgeRight = 14.0f;
constexpr float kEdgeTop = 18.0f;
constexpr float kEdgeBottom = 10.0f;
constexpr float kWobbleUnits = 4.0f;
constexpr float kWobbleRate = 4.0f;  // radians of wobble phase per second of age
// An eighth note: head disc, stem, flag.
constexpr float kNoteHeadRadius = 3.06f;
constexpr float kNoteStemX = 2.7f;
constexpr float kNoteStemTop = -10.8f;
constexpr float kNoteFlagX = 7.2f;
constexpr float kNoteFlagY = -7.2f;
constexpr float kNoteStroke = 1.44f;
constexpr float kHeartSize = 6.0f;
constexpr RGB kHeartColour = rgb8(255, 122, 198);
constexpr float kSparkleHalfDash = 3.5f;
constexpr float kSparkleStroke = 2.5f;
constexpr float kZSizeBase = 11.0f;
constexpr float kZGrowth = 6.0f;  // units of text size per second of age
constexpr RGB kZColour = rgb8(191, 216, 255);
// The Z's outline: the letter in the artwork's outline colour, drawn at eight
// offsets around it (logical units). Each copy gets a share of the fade, as
// a few of them overlap at every outline pixel.
constexpr float kZOutlineOffset = 1.1f;
constexpr float kZOutlineDiagonal = 0.78f;  // the offset times cos 45°, for the diagonal copies
constexpr float kZOutlineAlphaShare = 0.7f;
constexpr float kZOutlineOffsets[8][2] = {
    {kZOutlineOffset, 0.0f},  {-kZOutlineOffset, 0.0f}, {0.0f, kZOutlineOffset},  {0.0f, -kZOutlineOffset},
    {kZOutlineDiagonal, kZOutlineDiagonal},   {-kZOutlineDiagonal, kZOutlineDiagonal},
    {kZOutlineDiagonal, -kZOutlineDiagonal},  {-kZOutlineDiagonal, -kZOutlineDiagonal},
};

}  // namespace

void emitNoteOrHeart(std::vector<Particle>& particles, const PanelRect& panel, std::uint32_t& rng,
                     std::int32_t kind) {
  // All seven draws are taken up front in a fixed order, so the generator always advances by seven
  // whatever side or kind results.
  const float r1 = nextRigRandom(rng);
  const float r2 = nextRigRandom(rng);
  const float r3 = nextRigRandom(rng);
  const float r4 = nextRigRandom(rng);
  const float r5 = nextRigRandom(rng);
  const float r6 = nextRigRandom(rng);
  const float r7 = nextRigRandom(rng);
  const bool left = r1 < 0.5f;
  const float offset = kSideOffsetMin + kSideOffsetRange * r2;
  Particle p;
  p.x = left ? panel.centreX() - offset : panel.centreX() + offset;
  p.y = panel.y + kNoteTopMin + kNoteTopRange * r3;
  p.vx = kNoteDriftRange * r4 + (left ? kNoteDriftLeftMin : kNoteDriftRightMin);
  p.vy = kNoteRiseMin + kNoteRiseRange * r5;
  p.age = 0.0f;
  p.life = kNoteLifeSec;
  p.spin = kSpinRange * r6;
  p.kind = kind;
  // Hearts draw in kHeartColour, so this mix only shows on notes.
  p.colour = mixColour(violet, pink, r7);
  particles.push_back(p);
}

void emitSparkleBurst(std::vector<Particle>& particles, const PanelRect& panel, std::uint32_t& rng) {
  static constexpr RGB kColours[3] = {kSparkleGold, violet, pink};
  // Each sparkle takes its three draws in the order angle, speed, spin.
  for (int i = 0; i < kSparklesPerBurst; ++i) {
    const float angle = kTwoPi * nextRigRandom(rng);
    const float speed = kSparkleSpeedMin + kSparkleSpeedRange * nextRigRandom(rng);
    const float spin = kSpinRange * nextRigRandom(rng);
    Particle p;
    p.x = panel.centreX();
    p.y = panel.y + kSparkleTop;
    p.vx = speed * cosOf(angle);
    p.vy = speed * sinOf(angle) + kSparkleLift;
    p.age = 0.0f;
    p.life = kSparkleLifeSec;
    p.spin = spin;
    p.kind = particleSparkle;
    // Colours cycle by index, so a burst of 18 has six sparkles of each.
    p.colour = kColours[i % 3];
    particles.push_back(p);
  }
}

void emitZ(std::vector<Particle>& particles, const PanelRect& panel) {
  Particle p;
  p.x = panel.centreX() + kZRight;
  p.y = panel.y + kZTop;
  p.vx = kZVx;
  p.vy = kZVy;
  p.age = 0.0f;
  p.life = kZLifeSec;
  p.spin = 0.0f;
  p.kind = particleZ;
  p.colour = white;
  particles.push_back(p);
}

void stepParticles(std::vector<Particle>& particles, float dtSec) {
  for (Particle& p : particles) {
    p.age += dtSec;
    p.x += p.vx * dtSec;
    p.y += p.vy * dtSec;
    // The speed is updated after the move, so this frame's gravity first shows in the next step's
    // position.
    if (p.kind == particleSparkle) p.vy += kSparkleGravity * dtSec;
    p.spin += kSpinRate * dtSec;
  }
  // remove_if keeps the survivors in order, so the oldest-first rule holds for capParticles. Only
  // age strictly above life is removed.
  particles.erase(std::remove_if(particles.begin(), particles.end(), [](const Particle& p) { return p.age > p.life; }),
                  particles.end());
}

void capParticles(std::vector<Particle>& particles) {
  if (particles.size() <= kMaxParticles) return;
  // With 80 particles, for example, the first 20 are erased.
  particles.erase(particles.begin(), particles.begin() + std::ptrdiff_t(particles.size() - kMaxParticles));
}

float particleFade(const Particle& p) {
  // Example: at t = 0.075 the fade is 0.5 while rising; at t = 0.575 it is 1 − 0.425/0.85 = 0.5
  // while falling.
  const float t = p.age / p.life;
  if (t < kFadeInShare) return t / kFadeInShare;
  return 1.0f - (t - kFadeInShare) / (1.0f - kFadeInShare);
}

void drawParticles(Canvas& canvas, const PanelRect& panel, const std::vector<Particle>& particles) {
  for (const Particle& p : particles) {
    const float fade = particleFade(p);
    // Written as a negated range test, so a NaN position is skipped as well.
    if (!(panel.x + kEdgeLeft <= p.x && p.x <= panel.right() - kEdgeRight)) continue;
    if (!(panel.y + kEdgeTop <= p.y && p.y <= panel.bottom() - kEdgeBottom)) continue;
    switch (p.kind) {
      case particleNote: {
        // The wobble exists only in drawing: the stored x is untouched. Its period is 2π/4, about
        // 1.57 s.
        const float wx = p.x + kWobbleUnits * sinOf(kWobbleRate * p.age);
        canvas.circle(wx, p.y, kNoteHeadRadius, p.colour, fade);
        // kNoteStemTop is negative, so the stem rises 10.8 units from the head. The flag then runs
        // back down to (7.2, −7.2) from the wobbled head position.
        drawCapsule(canvas, panel, wx + kNoteStemX, p.y, wx + kNoteStemX, p.y + kNoteStemTop, kNoteStroke, p.colour,
                    fade);
        drawCapsule(canvas, panel, wx + kNoteStemX, p.y + kNoteStemTop, wx + kNoteFlagX, p.y + kNoteFlagY,
                    kNoteStroke, p.colour, fade);
        break;
      }
      case particleHeart:
        drawHeart(canvas, p.x + kWobbleUnits * sinOf(kWobbleRate * p.age), p.y, kHeartSize, kHeartColour, fade);
        break;
      case particleSparkle: {
        const float dx = kSparkleHalfDash * cosOf(p.spin);
        const float dy = kSparkleHalfDash * sinOf(p.spin);
        drawCapsule(canvas, panel, p.x - dx, p.y - dy, p.x + dx, p.y + dy, kSparkleStroke, p.colour, fade);
        break;
      }
      case particleZ: {
        // A Z grows from 11 to 24.2 over its 2.2 s life.
        const float size = kZSizeBase + kZGrowth * p.age;
        // The eight outline copies are drawn first so the main letter lands on top of them.
        for (const auto& offset : kZOutlineOffsets) {
          canvas.text("Z", p.x + offset[0], p.y + offset[1], size, artOutline, alignCentre, true, 0.0f,
                      kZOutlineAlphaShare * fade);
        }
        canvas.text("Z", p.x, p.y, size, kZColour, alignCentre, true, 0.0f, fade);
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace sv
