#pragma once
// Small building blocks shared by the mascot's rig, stage and particles: the
// panel rectangle, the rig's own random generator, colour mixing and the
// trigonometry used for anything that ends up in pixels.
//
// Units: logical canvas units for rectangles; radians for angles.
// Thread: whichever thread owns the rig. Allocation: none. Header only.

#include <cmath>
#include <cstdint>

#include "common/render/colour.h"

namespace sv {

// The rig's panel rectangle in logical units.
struct PanelRect {
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;

  float centreX() const { return x + w / 2.0f; }
  float right() const { return x + w; }
  float bottom() const { return y + h; }
  bool operator==(const PanelRect& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
  bool operator!=(const PanelRect& o) const { return !(*this == o); }
};

// Moves `value` towards `target` by the share `rate` (per second) of the gap;
// a share of one frame at or above 1 lands on the target.
inline void approach(float& value, float target, float rate, float dtSec) {
  const float k = rate * dtSec;
  if (k < 1.0f) {
    value += (target - value) * k;
  } else {
    value = target;
  }
}

// The rig's random generator: a 32-bit linear congruential step; each draw
// advances the state once and returns its top 24 bits as a float in [0, 1).
// Owners seed it with kRigRandomSeed so every run dances the same way.
inline constexpr std::uint32_t kRigRandomSeed = 7u;

inline float nextRigRandom(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;  // wraps modulo 2^32
  constexpr float kTwoPowMinus24 = 1.0f / 16777216.0f;
  return float(state >> 8) * kTwoPowMinus24;
}

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 6.28318530717959f;

// Trigonometry through double, rounded once: the same float on every
// platform's maths library, so the native snapshot and the Windows window
// agree pixel for pixel.
inline float sinOf(float a) { return float(std::sin(double(a))); }
inline float cosOf(float a) { return float(std::cos(double(a))); }
inline float atan2Of(float y, float x) { return float(std::atan2(double(y), double(x))); }
inline float expOf(float a) { return float(std::exp(double(a))); }

// The dark plum outline of the mascot's pictures: the shapes the rig draws
// itself (sweat drop, Zs) wear it too, so they read on any background.
inline constexpr RGB artOutline = rgbHex(0x2A1533);

inline RGB mixColour(RGB from, RGB to, float t) {
  return RGB{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
}

// Fractional part towards minus infinity (0 <= result < 1 for finite input).
inline float fracOf(float v) { return v - std::floor(v); }

}  // namespace sv
