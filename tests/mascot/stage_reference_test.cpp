// The stage draws its beams, bars and floor glow with shortcuts (per-row beam
// windows, blend tables for constant colours and weights). It must leave
// exactly the pixels of the plain evaluation: every beam tested at every
// pixel of the panel with atan2 and hypot, every glow
// pixel of the box, each blended one at a time. That plain evaluation is kept
// here as the reference and compared over several scales, panels and looks,
// with the beams' eight-pixel AVX2 path and with the SSE2 path alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>

#include "common/mascot/rig_shapes.h"
#include "common/mascot/stage.h"
#include "support/reference_glow.h"
#include "support/simd_levels.h"

namespace {

constexpr float kHalfAngle = 0.09f;
constexpr float kNearReach = 1.09f;

// Reach is a looser bound than the coverage cut-off. At distance 100 it admits offsets up to 0.1,
// while coverage already reaches 0 at 0.095. Within one pixel of the origin the bound is fixed at
// 1.09, which equals 0.09 + 1/1 at distance 1.
float reachAt(float distance) { return distance < 1.0f ? kNearReach : kHalfAngle + 1.0f / distance; }

int truncIndex(float v) {
  // NaN and anything at or below -1e9 map to -1e9, large values clamp to 1e9, and everything else
  // truncates toward zero, so -0.5 becomes 0 before the clip to the canvas.
  if (!(v > -1.0e9f)) return -1000000000;
  if (v > 1.0e9f) return 1000000000;
  return int(std::trunc(v));
}

// Blending depends on order, so this keeps the stage's order exactly: beams per pixel in index
// order, then the bars, then the glow.
void referenceStage(sv::Canvas& canvas, const sv::PanelRect& panel, const sv::StageLook& look) {
  const float s = canvas.scale;
  const int firstColumn = std::max(0, truncIndex(panel.x * s));
  const int endColumn = std::min(canvas.width, truncIndex(panel.right() * s));
  const int firstRow = std::max(0, truncIndex(panel.y * s));
  const int endRow = std::min(canvas.height, truncIndex(panel.bottom() * s));
  // An empty pixel region returns before the bars and the glow are drawn too.
  if (endColumn - firstColumn < 1 || endRow - firstRow < 1) return;

  std::array<float, 8> beamAngle{};
  std::array<sv::RGB, 8> beamColour{};
  for (int b = 0; b < 8; ++b) {
    // Each beam sways up to 0.9 rad about -π/2. At time 0 beam 0 sits exactly at -π/2.
    beamAngle[std::size_t(b)] = 0.9f * sv::sinOf(0.8f * float(b) + 0.7f * look.timeSec) - sv::kPi / 2.0f;
    sv::RGB colour = (b % 2 == 0) ? sv::pink : sv::violet;
    if (look.mood == 2) {
      const float m = sv::fracOf(0.5f * look.timeSec + 0.125f * float(b));
      const sv::RGB u = sv::mixColour(sv::rgb8(123, 223, 255), sv::violet, m);
      colour = sv::mixColour(u, sv::pink, std::fabs(sv::sinOf(sv::kPi * m)));
    }
    beamColour[std::size_t(b)] = colour;
  }
  // Energy 1 gives 0.17, and the happy mood (2) raises it to 0.23.
  float intensity = 0.05f + 0.12f * look.energy;
  if (look.mood == 2) intensity += 0.06f;
  const float originX = panel.centreX() * s;
  const float originY = (panel.bottom() + 10.0f) * s;
  for (int row = firstRow; row < endRow; ++row) {
    // Offsets are formed in float and widened to double. atan2 and sqrt then run in double and
    // round back to float, so every rounding step is pinned.
    const double dy = double(float(row) + 0.5f - originY);
    for (int column = firstColumn; column < endColumn; ++column) {
      const double dx = double(float(column) + 0.5f - originX);
      const float angle = float(std::atan2(dy, dx));
      const float distance = float(std::sqrt(dx * dx + dy * dy));
      for (int b = 0; b < 8; ++b) {
        float g = angle - beamAngle[std::size_t(b)];
        // angle lies in [-π, π] and each beam within 0.9 of -π/2, so the difference stays inside
        // about [-2.47, 5.61]. One correction of 2π is enough.
        if (g > sv::kPi) {
          g -= sv::kTwoPi;
        } else if (g < -sv::kPi) {
          g += sv::kTwoPi;
        }
        const float offAxis = std::fabs(g);
        if (!(offAxis <= reachAt(distance))) continue;
        // At distance 100 an offset of 0.09 gives coverage 0.5, and 0.085 gives 1.0, i.e. the full
        // intensity.
        const float coverage = 0.5f - (offAxis - kHalfAngle) * distance;
        float weight;
        if (coverage < 0.0f) {
          weight = 0.0f;
        } else if (coverage > 1.0f) {
          weight = intensity;
        } else {
          weight = coverage * intensity;
        }
        if (weight > 0.0f) canvas.blend(column, row, beamColour[std::size_t(b)], weight);
      }
    }
  }

  if (look.levelRing != nullptr) {
    const auto& ring = *look.levelRing;
    const float floorY = panel.bottom() - 4.0f;
    for (int j = 0; j < 36; ++j) {
      const float theta = sv::kTwoPi * float(j) / 36.0f + 0.3f * look.timeSec;
      // Bar j reads slot ringIndex - 1 - (j mod 16), wrapped into 0..31. With ringIndex 0 and j 0
      // that is slot 31.
      const int slot = (look.ringIndex - (j % 16) + 31) % 32;
      const float lv = ring[std::size_t(slot)];
      const float shown = (0.4f * sv::sinOf(1.7f * float(j) + 9.0f * look.timeSec) + 0.6f) * lv;
      const float outer = 55.0f + 22.0f * shown * (look.energy + 0.5f);
      const float c = sv::cosOf(theta);
      const float sn = sv::sinOf(theta);
      const float innerX = look.headX + 52.0f * c;
      const float innerY = look.headY + 52.0f * sn;
      const float outerX = look.headX + outer * c;
      const float outerY = look.headY + outer * sn;
      // A bar is skipped outright when either end lies below the floor line, 4 units above the
      // panel's bottom.
      if (innerY > floorY || outerY > floorY) continue;
      sv::drawCapsule(canvas, panel, innerX, innerY, outerX, outerY, 3.2f,
                      sv::mixColour(sv::violet, sv::pink, float(j) / 36.0f), 0.55f + 0.4f * shown);
    }
  }
  // The glow uses the shared reference routine, clipped to the panel's logical bounds.
  reference::glow(canvas, panel.centreX(), panel.bottom() + 4.0f, 75.0f + 12.0f * look.level,
                look.mood == 2 ? sv::pink : sv::violet, 0.16f + 0.2f * look.energy, panel.x, panel.y, panel.right(),
                panel.bottom());
}

struct StageCase {
  float scale;
  sv::PanelRect panel;
  // The canvases are at least the scaled panel size (316 * 1.15 = 363.4 ≤ 370) or deliberately
  // smaller for the off-canvas cases.
  int canvasW, canvasH;  // device pixels
};

class StageReference : public simd_levels::EachLevel {};
// Each instance runs under one SIMD level from simd_levels, so every path is compared with the
// same reference.
SV_EACH_SIMD_LEVEL(StageReference);

TEST_P(StageReference, BeamsBarsAndGlowMatchThePlainEvaluationExactly) {
  const StageCase cases[] = {
      {1.0f, {0.0f, 0.0f, 316.0f, 290.0f}, 316, 290},
      {1.15f, {3.3f, 2.7f, 316.0f, 290.0f}, 370, 340},
      {1.5f, {0.0f, 0.0f, 316.0f, 290.0f}, 474, 435},
      {2.0f, {0.0f, 0.0f, 316.0f, 290.0f}, 632, 580},
      // Partly off the canvas, and a panel narrower than the glow.
      {2.0f, {-20.5f, 10.25f, 200.0f, 290.0f}, 360, 500},
      {1.0f, {10.0f, -30.0f, 120.0f, 260.0f}, 140, 200},
  };
  // A fixed seed makes a failing case index reproducible.
  std::mt19937 rng(99u);
  std::uniform_int_distribution<std::uint32_t> word(0, 0xFFFFFFu);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::array<float, sv::kLevelRingSize> ring{};
  int caseIndex = 0;
  for (const StageCase& sc : cases) {
    for (int lookIndex = 0; lookIndex < 4; ++lookIndex, ++caseIndex) {
      for (float& lv : ring) lv = unit(rng);
      sv::StageLook look;
      look.timeSec = 100.0f * unit(rng);
      // Looks 0 and 1 pin energy at 0 and 1. Mood cycles 0, 1, 2, 0, and look 3 has no ring, so no
      // bars are drawn.
      look.energy = lookIndex == 0 ? 0.0f : (lookIndex == 1 ? 1.0f : unit(rng));
      look.mood = lookIndex % 3;  // 2 is the happy colour cycle
      look.level = unit(rng);
      look.headX = sc.panel.centreX() + 20.0f * (unit(rng) - 0.5f);
      look.headY = sc.panel.y + sc.panel.h * (0.3f + 0.4f * unit(rng));
      look.levelRing = lookIndex == 3 ? nullptr : &ring;
      look.ringIndex = int(unit(rng) * 32.0f) % 32;

      sv::Canvas start;
      start.setSize(sc.canvasW, sc.canvasH, sc.scale);
      // Random backgrounds check blending over varied pixels, not only over black.
      for (std::uint32_t& p : start.pixels) p = word(rng);
      sv::Canvas expected = start;
      sv::Canvas actual = start;
      referenceStage(expected, sc.panel, look);
      sv::StageCache cache;
      sv::drawStage(actual, sc.panel, cache, look);
      // A second frame through the now warm cache must match as well.
      sv::Canvas again = start;
      sv::drawStage(again, sc.panel, cache, look);
      for (std::size_t k = 0; k < expected.pixels.size(); ++k) {
        // FAIL returns at once, so only the first mismatching pixel is reported.
        if (expected.pixels[k] != actual.pixels[k] || expected.pixels[k] != again.pixels[k]) {
          FAIL() << "case " << caseIndex << ": pixel (" << k % std::size_t(sc.canvasW) << ", "
                 << k / std::size_t(sc.canvasW) << ") is " << std::hex << actual.pixels[k] << " / "
                 << again.pixels[k] << ", expected " << expected.pixels[k];
        }
      }
    }
  }
}

}  // namespace
