#pragma once
// The mascot's stage: eight swinging light beams rising from below the
// panel, a ring of 36 level bars around the character's head and a glow on
// the floor; also the sweat drop shown while she is shocked.
//
// Units: logical canvas units (panel, head point) unless a name says Px.
// The beams are computed per device pixel of the panel from a cached polar
// lookup (angle and distance of every pixel from the beams' origin), built on
// the first draw and rebuilt only when the scale or the panel's position,
// size or pixel region changes.
// Thread: the rig's drawing thread. Allocation: only when the cache is
// (re)built.

#include <array>
#include <cstdint>
#include <vector>

#include "common/mascot/mascot_basics.h"
#include "common/render/canvas.h"

namespace sv {

inline constexpr int kLevelRingSize = 32;

// Per-pixel angle and distance from the beam origin over the panel's pixel
// region (device pixels, row-major).
struct StageCache {
  float scale = 0.0f;
  PanelRect panel;
  std::int32_t columns = 0;
  std::int32_t rows = 0;
  std::int32_t firstColumn = 0;
  std::int32_t firstRow = 0;
  std::vector<float> angle;     // radians, atan2(dy, dx)
  std::vector<float> distance;  // device pixels
  // Per row: the widest angle a beam can reach from its axis anywhere in the
  // row (from the row's nearest pixel), or a negative value when the row's
  // angles are not increasing from left to right inside (-pi, 0), where the
  // beams must be tested at every pixel.
  std::vector<float> rowReach;
  bool built = false;
};

// What the stage shows in one frame.
struct StageLook {
  float timeSec = 0.0f;
  float energy = 0.0f;  // 0..1
  std::int32_t mood = 0;
  float level = 0.0f;   // last input level 0..1
  float headX = 0.0f;   // the centre of the bar ring, logical units
  float headY = 0.0f;
  const std::array<float, kLevelRingSize>* levelRing = nullptr;  // recent singing levels
  std::int32_t ringIndex = 0;  // next write position; the newest sample is just before it
};

// Draws beams, bars and floor glow inside the panel. Nothing at all is drawn
// when the panel covers no device pixel of the canvas.
void drawStage(Canvas& canvas, const PanelRect& panel, StageCache& cache, const StageLook& look);

// The sweat drop, a teardrop whose point sits at the logical point (x, y),
// outlined like the artwork and kept inside the panel.
void drawSweatDrop(Canvas& canvas, const PanelRect& panel, float x, float y);

}  // namespace sv
