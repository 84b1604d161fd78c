#pragma once
// A fast "certainly outside the arc" test shared by the canvas arc and the
// editor's fused knob arcs, so both skip the exact atan2 for the same pixels
// and land on the same floats. Header only; no allocation; any thread.
#include <algorithm>
#include <cmath>

namespace sv::canvas_detail {

// The estimate below errs by less than 1e-5 rad; it decides only this far
// (a hundred times that) from the arc's ends.
inline constexpr double kArcAngleEstimateMargin = 1e-3;
inline constexpr double kArcPi = 3.14159265358979323846;

// An arc pixel's angle (atan2(x, up): 0 at 12 o'clock, clockwise) when it is
// certainly outside [a0, a1]: returns true and sets `clampedAngle` to the end
// the exact angle clamps to. Returns false when the pixel may be inside the
// range or lies near the -pi/+pi cut or at the centre, where only the exact
// atan2 can decide.
inline bool outsideAngularRange(float x, float up, float a0, float a1, float& clampedAngle) {
  const double ax = std::fabs(double(x));
  const double ay = std::fabs(double(up));
  const double larger = std::max(ax, ay);
  if (!(larger > 0.0)) return false;
  // atan(z) on [0, 1], polynomial with error below 1e-5 rad.
  const double z = std::min(ax, ay) / larger;
  const double z2 = z * z;
  double angle = z * (0.9998660 + z2 * (-0.3302995 + z2 * (0.1801410 + z2 * (-0.0851330 + z2 * 0.0208351))));
  if (ax > ay) angle = kArcPi / 2.0 - angle;
  if (up < 0.0f) angle = kArcPi - angle;
  if (x < 0.0f) angle = -angle;
  if (std::fabs(angle) > kArcPi - kArcAngleEstimateMargin) return false;
  if (angle < double(a0) - kArcAngleEstimateMargin) {
    clampedAngle = a0;
    return true;
  }
  if (angle > double(a1) + kArcAngleEstimateMargin) {
    clampedAngle = a1;
    return true;
  }
  return false;
}

}  // namespace sv::canvas_detail
