// The canvas's arc skips pixels it can prove untouched (outside the ring's
// band, per-row spans, and so on). It must leave exactly the pixels of the
// plain evaluation: every pixel of the bounding box, an atan2 each. That plain
// evaluation is kept here as the reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/render/canvas.h"
#include "render/pixel_helpers.h"

namespace {

// Same single rounding from double as the canvas uses for its maths calls.
float hypotF(float dx, float dy) { return float(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy))); }
float atan2F(float y, float x) { return float(std::atan2(double(y), double(x))); }

void referenceArc(sv::Canvas& canvas, float cx, float cy, float r, float thickness, float a0, float a1,
                  const sv::RampFn& colourAt, float alpha) {
  if (a0 > a1) std::swap(a0, a1);
  const float s = canvas.scale;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float radius = r * s;
  const float half = thickness * s / 2.0f;
  const float startX = centreX + radius * float(std::sin(double(a0)));
  const float startY = centreY - radius * float(std::cos(double(a0)));
  const float endX = centreX + radius * float(std::sin(double(a1)));
  const float endY = centreY - radius * float(std::cos(double(a1)));
  const float margin = radius + half + 2.0f;
  const int ix0 = std::max(0, int(std::trunc(centreX - margin)));
  const int ix1 = std::min(canvas.width - 1, int(std::trunc(centreX + margin)));
  const int iy0 = std::max(0, int(std::trunc(centreY - margin)));
  const int iy1 = std::min(canvas.height - 1, int(std::trunc(centreY + margin)));
  for (int j = iy0; j <= iy1; ++j) {
    for (int i = ix0; i <= ix1; ++i) {
      const float px = float(i) + 0.5f;
      const float py = float(j) + 0.5f;
      const float ang = atan2F(px - centreX, centreY - py);
      float d;
      if (a0 <= ang && ang <= a1) {
        d = std::fabs(hypotF(px - centreX, py - centreY) - radius) - half;
      } else {
        d = std::min(hypotF(px - endX, py - endY), hypotF(px - startX, py - startY)) - half;
      }
      const float k = 0.5f - d;
      if (k < 0.0f) continue;
      float weight;
      if (k > 1.0f) {
        weight = alpha;
      } else if (k > 0.0f) {
        weight = k * alpha;
      } else {
        continue;
      }
      float t = (std::clamp(ang, a0, a1) - a0) / std::max(a1 - a0, 0.0001f);
      t = std::clamp(t, 0.0f, 1.0f);
      const sv::RGB col = colourAt(t);
      if (weight > 0.0f) canvas.blend(i, j, col, std::min(weight, 1.0f));
    }
  }
}

sv::RGB rampColour(float t) { return sv::RGB{t, 1.0f - t, 0.5f + 0.5f * t}; }

TEST(CanvasArc, MatchesThePlainPerPixelEvaluation) {
  struct Case {
    float scale, cx, cy, r, thickness, a0, a1, alpha;
  };
  const Case cases[] = {
      {1.0f, 40.0f, 40.0f, 30.0f, 5.0f, -2.35619f, 2.35619f, 1.0f},    // the editor's knob track
      {2.0f, 20.0f, 20.0f, 15.0f, 2.5f, -2.35619f, 0.3f, 1.0f},        // a knob value at 2x
      {1.5f, 27.3f, 26.9f, 17.7f, 3.3f, -1.1f, 2.9f, 0.8f},            // fractional everything
      {1.25f, 32.0f, 32.0f, 20.0f, 9.0f, 2.0f, -0.5f, 1.0f},           // swapped ends
      {1.0f, 40.0f, 40.0f, 25.0f, 8.0f, 0.7f, 0.7f, 1.0f},             // a dot
      {1.0f, 40.0f, 40.0f, 30.0f, 3.0f, -3.14159f, 3.14159f, 1.0f},    // nearly closed at 6 o'clock
      {1.0f, 40.0f, 40.0f, 6.0f, 20.0f, -2.0f, 2.0f, 1.0f},            // thicker than the ring is wide
      {1.0f, 40.0f, 40.0f, 0.0f, 6.0f, -1.0f, 1.0f, 1.0f},             // radius 0
      {1.0f, 40.0f, 40.0f, 0.4f, 0.5f, -2.0f, 2.0f, 1.0f},             // smaller than a pixel
      {1.0f, 5.0f, 70.0f, 30.0f, 6.0f, -2.35619f, 2.35619f, 0.5f},     // cut by the left and bottom edges
      {1.0f, 75.0f, -10.0f, 40.0f, 10.0f, -3.0f, 3.0f, 1.0f},          // centre off the canvas
      {1.0f, 40.0f, 230.0f, 200.0f, 4.0f, -0.4f, 0.4f, 1.0f},          // ring far larger than the canvas
      {0.75f, 50.0f, 50.0f, 40.0f, 4.0f, -2.35619f, 2.35619f, 2.0f},   // alpha above 1
      {1.0f, 40.0f, 40.0f, 30.0f, 5.0f, -1.0f, 1.0f, 0.0f},            // alpha 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " centre " << c.cx << ", " << c.cy << " r " << c.r
                                    << " thickness " << c.thickness << " angles " << c.a0 << " .. " << c.a1
                                    << " alpha " << c.alpha);
    sv::Canvas fast = svtest::blankCanvas(80, 80, c.scale);
    for (std::size_t k = 0; k < fast.pixels.size(); ++k) fast.pixels[k] = std::uint32_t(k * 2654435761u) & 0x3F3F3Fu;
    sv::Canvas reference = fast;
    fast.arc(c.cx, c.cy, c.r, c.thickness, c.a0, c.a1, rampColour, c.alpha);
    referenceArc(reference, c.cx, c.cy, c.r, c.thickness, c.a0, c.a1, rampColour, c.alpha);
    int differing = 0;
    for (std::size_t k = 0; k < fast.pixels.size(); ++k) differing += fast.pixels[k] != reference.pixels[k] ? 1 : 0;
    EXPECT_EQ(differing, 0);
  }
}

TEST(CanvasArc, MatchesThePlainEvaluationOverManyDeterministicArcs) {
  // A fixed pseudo-random sweep of centres, radii, thicknesses, scales and
  // angle pairs across the whole -pi..pi range, caps and cut included.
  std::uint32_t state = 12345u;
  const auto uniform = [&state](float lo, float hi) {
    state = state * 1664525u + 1013904223u;
    return lo + (hi - lo) * float(state >> 8) / 16777216.0f;
  };
  constexpr float kPiF = 3.14159265f;
  int arcsWithDifferences = 0;
  for (int n = 0; n < 300; ++n) {
    const float scale = uniform(0.5f, 2.5f);
    const float cx = uniform(-5.0f, 53.0f) / scale;
    const float cy = uniform(-5.0f, 53.0f) / scale;
    const float r = uniform(0.0f, 30.0f) / scale;
    const float thickness = uniform(0.2f, 12.0f) / scale;
    const float a0 = uniform(-kPiF, kPiF);
    const float a1 = uniform(-kPiF, kPiF);
    sv::Canvas fast = svtest::blankCanvas(48, 48, scale);
    sv::Canvas reference = fast;
    fast.arc(cx, cy, r, thickness, a0, a1, rampColour, 1.0f);
    referenceArc(reference, cx, cy, r, thickness, a0, a1, rampColour, 1.0f);
    if (fast.pixels != reference.pixels) {
      ++arcsWithDifferences;
      ADD_FAILURE() << "arc " << n << ": scale " << scale << " centre " << cx << ", " << cy << " r " << r
                    << " thickness " << thickness << " angles " << a0 << " .. " << a1;
    }
  }
  EXPECT_EQ(arcsWithDifferences, 0);
}

}  // namespace
