#pragma once
// Which columns of a pixel row a round shape can touch, so hot loops visit
// only those. Shared by the canvas (arc, glow) and the editor's fused knob
// arcs and pulse rings; every caller adds its own slack to the reaches, far
// above the float rounding of the per-pixel distances, so a span never
// leaves out a pixel the full box would change. Header only; no allocation;
// any thread.
#include <algorithm>
#include <cmath>

namespace sv::canvas_detail {

// Columns i whose position x_i lies within `reach` of x = centre, where
// x_i = i for shapes evaluated at integer positions (the glow) and the
// caller passes centre - 0.5 for shapes evaluated at pixel centres:
// [floor(centre - reach), ceil(centre + reach)] limited to [lo, hi].
inline void columnsWithin(double centre, double reach, int lo, int hi, int& first, int& last) {
  const double from = std::floor(centre - reach);
  const double to = std::ceil(centre + reach);
  first = from > double(lo) ? (from < double(hi) ? int(from) : hi) : lo;
  last = to < double(hi) ? (to > double(lo) ? int(to) : lo) : hi;
}

// The columns of one row (pixel centres) that a ring band can touch:
// first..last, minus the hole holeFirst..holeLast (empty when
// holeFirst > holeLast) whose centres lie strictly inside the inner circle.
struct RingRowSpan {
  int first = 0;
  int last = -1;
  int holeFirst = 0;
  int holeLast = -1;
  bool hasHole() const { return holeFirst <= holeLast; }
};

// rowOffset: the row's centre minus the ring's centre, device pixels. False
// when the row misses the band's outer circle (or the geometry is not finite).
inline bool ringRowSpan(double centreX, double rowOffset, double outerReach, double innerReach, int lo, int hi,
                        RingRowSpan& span) {
  const double outerSq = outerReach * outerReach - rowOffset * rowOffset;
  if (!(outerSq >= 0.0)) return false;
  columnsWithin(centreX - 0.5, std::sqrt(outerSq), lo, hi, span.first, span.last);
  span.holeFirst = span.last + 1;
  span.holeLast = span.last;
  const double innerSq = innerReach * innerReach - rowOffset * rowOffset;
  if (innerReach > 0.0 && innerSq > 0.0) {
    const double holeHalf = std::sqrt(innerSq);
    span.holeFirst = int(std::clamp(std::ceil(centreX - holeHalf), double(span.first), double(span.last) + 1.0));
    span.holeLast = int(std::clamp(std::floor(centreX + holeHalf) - 1.0, double(span.first) - 1.0, double(span.last)));
  }
  return true;
}

}  // namespace sv::canvas_detail
