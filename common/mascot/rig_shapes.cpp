#include "common/mascot/rig_shapes.h"

#include <algorithm>

namespace sv {

namespace {

// The heart's box reaches this many sizes from its centre in every direction.
constexpr float kHeartBoxSizes = 1.2f;
// Heart distance field in heart units (u across from the axis, v up from the
// tip): the lobes are discs of this radius (sqrt(2)/4) centred at (0.25, 0.75).
constexpr float kHeartLobeX = 0.25f;
constexpr float kHeartLobeY = 0.75f;
constexpr float kHeartLobeRadius = 0.3536f;
// The tip sits this many sizes below the centre.
constexpr float kHeartTipBelowCentre = 0.2f;

// Capsule box inset from the panel edges, device pixels (the fill visits one
// more pixel around its box, so the panel's outermost pixels stay clear).
constexpr float kCapsuleInsetLeadingPx = 2.0f;
constexpr float kCapsuleInsetTrailingPx = 3.0f;
// Keeps a zero-length capsule's projection finite (device pixels squared).
constexpr float kCapsuleLengthEpsilon = 0.000001f;

float lengthOf(float dx, float dy) { return float(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy))); }

}  // namespace

void drawHeart(Canvas& canvas, float cx, float cy, float size, RGB colour, float alpha) {
  const float s = canvas.scale;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float sizePx = size * s;
  const float reach = kHeartBoxSizes * sizePx;
  const auto distance = [=](float px, float py) {
    const float u = std::fabs(px - centreX) / sizePx;
    const float v = (centreY - py) / sizePx + kHeartTipBelowCentre;
    float d;
    if (u + v > 1.0f) {
      d = lengthOf(v - kHeartLobeY, u - kHeartLobeX) - kHeartLobeRadius;
    } else {
      const float m = std::max(u + v, 0.0f) / 2.0f;
      const float toTop = u * u + (v - 1.0f) * (v - 1.0f);
      const float toDiagonal = (u - m) * (u - m) + (v - m) * (v - m);
      d = float(std::sqrt(double(std::min(toTop, toDiagonal))));
      if (u < v) d = -d;
    }
    return sizePx * d;
  };
  canvas.fillSdf(centreX - reach, centreY - reach, centreX + reach, centreY + reach, distance,
                 [colour](float, float) { return colour; }, alpha);
}

void drawCapsule(Canvas& canvas, const PanelRect& panel, float x0, float y0, float x1, float y1, float thickness,
                 RGB colour, float alpha) {
  const float s = canvas.scale;
  const float ax = x0 * s;
  const float ay = y0 * s;
  const float bx = x1 * s;
  const float by = y1 * s;
  const float radius = thickness * s / 2.0f;
  const float left = std::max(panel.x * s + kCapsuleInsetLeadingPx, std::min(ax, bx) - radius);
  const float right = std::min(panel.right() * s - kCapsuleInsetTrailingPx, std::max(ax, bx) + radius);
  const float top = std::max(panel.y * s + kCapsuleInsetLeadingPx, std::min(ay, by) - radius);
  const float bottom = std::min(panel.bottom() * s - kCapsuleInsetTrailingPx, std::max(ay, by) + radius);
  if (!(left < right) || !(top < bottom)) return;
  const float abx = bx - ax;
  const float aby = by - ay;
  const float lengthSq = abx * abx + aby * aby + kCapsuleLengthEpsilon;
  const auto distance = [=](float px, float py) {
    const float t = std::clamp(((px - ax) * abx + (py - ay) * aby) / lengthSq, 0.0f, 1.0f);
    return lengthOf(px - (ax + t * abx), py - (ay + t * aby)) - radius;
  };
  canvas.fillSdf(left, top, right, bottom, distance, [colour](float, float) { return colour; }, alpha);
}

}  // namespace sv
