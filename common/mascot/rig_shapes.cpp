#include "common/mascot/rig_shapes.h"

#include <algorithm>

#include "common/render/canvas_simd.h"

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

// Slack of a capsule's per-row spans, device pixels: one pixel plus a share
// of the coordinates' size, far above the float rounding of the per-pixel
// distances, so a span never leaves out a pixel the exact test would cover.
constexpr double kCapsuleSpanSlackPx = 1.0;
constexpr double kCapsuleSpanSlackRelative = 1e-5;

float lengthOf(float dx, float dy) { return float(std::sqrt(double(dx) * double(dx) + double(dy) * double(dy))); }

// The segment A -> B of a capsule in device pixels, and the distance of a
// pixel centre from its edge exactly as the fill evaluates it.
struct Segment {
  float ax, ay;
  float abx, aby;  // B - A
  float lengthSq;  // |B - A|^2 plus a tiny epsilon
  float radius;

  float distance(float px, float py) const {
    const float t = std::clamp(((px - ax) * abx + (py - ay) * aby) / lengthSq, 0.0f, 1.0f);
    return lengthOf(px - (ax + t * abx), py - (ay + t * aby)) - radius;
  }

  // Columns [first, last] of the row whose pixel centres have y = py that
  // may lie within `reach` of the segment, clipped to [lo, hi]. False when
  // none can.
  bool columnsNear(double py, double reach, int lo, int hi, int& first, int& last) const {
    const double y0 = double(ay);
    const double dy = double(aby);
    // Segment parameters t in [0, 1] whose point lies within reach of the row.
    double tLow = 0.0;
    double tHigh = 1.0;
    if (dy != 0.0) {
      const double tA = (py - reach - y0) / dy;
      const double tB = (py + reach - y0) / dy;
      tLow = std::max(tLow, std::min(tA, tB));
      tHigh = std::min(tHigh, std::max(tA, tB));
      if (!(tLow <= tHigh)) return false;
    } else if (!(std::fabs(py - y0) <= reach)) {
      return false;
    }
    const double xLow = double(ax) + tLow * double(abx);
    const double xHigh = double(ax) + tHigh * double(abx);
    // Pixel centres i + 0.5 within [min - reach, max + reach].
    const double from = std::floor(std::min(xLow, xHigh) - reach - 0.5);
    const double to = std::ceil(std::max(xLow, xHigh) + reach - 0.5);
    first = from > double(lo) ? (from < double(hi) ? int(from) : hi) : lo;
    last = to < double(hi) ? (to > double(lo) ? int(to) : lo) : hi;
    return first <= last;
  }
};

#if defined(__SSE2__)
// Segment::distance for four pixel centres (px lanes, one py), lane by lane
// the same float steps; the length goes through double as lengthOf does.
inline __m128 distanceFour(const Segment& seg, __m128 px, float py) {
  const __m128 dot = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(px, _mm_set1_ps(seg.ax)), _mm_set1_ps(seg.abx)),
                                _mm_set1_ps((py - seg.ay) * seg.aby));
  const __m128 q = _mm_div_ps(dot, _mm_set1_ps(seg.lengthSq));
  // std::clamp(q, 0, 1): NaN passes through.
  const __m128 below = _mm_cmplt_ps(q, _mm_setzero_ps());
  const __m128 above = _mm_cmplt_ps(_mm_set1_ps(1.0f), q);
  const __m128 t = _mm_or_ps(_mm_and_ps(above, _mm_set1_ps(1.0f)), _mm_andnot_ps(_mm_or_ps(below, above), q));
  const __m128 ex = _mm_sub_ps(px, _mm_add_ps(_mm_set1_ps(seg.ax), _mm_mul_ps(t, _mm_set1_ps(seg.abx))));
  const __m128 ey = _mm_sub_ps(_mm_set1_ps(py), _mm_add_ps(_mm_set1_ps(seg.ay), _mm_mul_ps(t, _mm_set1_ps(seg.aby))));
  const auto lengthTwo = [](__m128 x, __m128 y) {
    const __m128d xd = _mm_cvtps_pd(x);
    const __m128d yd = _mm_cvtps_pd(y);
    return _mm_cvtpd_ps(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(xd, xd), _mm_mul_pd(yd, yd))));
  };
  const __m128 length = _mm_movelh_ps(lengthTwo(ex, ey), lengthTwo(_mm_movehl_ps(ex, ex), _mm_movehl_ps(ey, ey)));
  return _mm_sub_ps(length, _mm_set1_ps(seg.radius));
}
#endif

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
  Segment seg;
  seg.ax = ax;
  seg.ay = ay;
  seg.abx = bx - ax;
  seg.aby = by - ay;
  seg.lengthSq = seg.abx * seg.abx + seg.aby * seg.aby + kCapsuleLengthEpsilon;
  seg.radius = radius;

  // The fill over the box, grown by one pixel as every shape's is: each
  // pixel centre with positive coverage 0.5 - d blends the colour with that
  // coverage (at most 1) times alpha. Per row only the columns near the
  // segment are visited; the others are farther than the coverage reaches.
  using canvas_detail::clampIndex;
  if (canvas.width < 0 || canvas.height < 0 ||
      canvas.pixels.size() != std::size_t(canvas.width) * std::size_t(canvas.height)) {
    return;  // the canvas would refuse every blend
  }
  const int ix0 = clampIndex(std::floor(left - 1.0f), 0, canvas.width);
  const int iy0 = clampIndex(std::floor(top - 1.0f), 0, canvas.height);
  const int ix1 = clampIndex(std::ceil(right + 1.0f), -1, canvas.width - 1);
  const int iy1 = clampIndex(std::ceil(bottom + 1.0f), -1, canvas.height - 1);
  if (ix0 > ix1 || iy0 > iy1) return;
  const bool spans = std::isfinite(ax) && std::isfinite(ay) && std::isfinite(bx) && std::isfinite(by) &&
                     std::isfinite(radius);
  const double reach = std::fabs(double(radius)) + 0.5 + kCapsuleSpanSlackPx +
                       kCapsuleSpanSlackRelative * (std::fabs(double(ax)) + std::fabs(double(ay)) +
                                                    std::fabs(double(bx)) + std::fabs(double(by)) +
                                                    std::fabs(double(radius)));
  for (int j = iy0; j <= iy1; ++j) {
    const float py = float(j) + 0.5f;
    int first = ix0;
    int last = ix1;
    if (spans && !seg.columnsNear(double(py), reach, ix0, ix1, first, last)) continue;
    int i = first;
#if defined(__SSE2__)
    std::uint32_t* row = canvas.pixels.data() + std::size_t(j) * std::size_t(canvas.width);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 alphas = _mm_set1_ps(alpha);
    for (; i + 3 <= last; i += 4) {
      const __m128 px = _mm_add_ps(_mm_add_ps(_mm_set1_ps(float(i)), _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f)), half);
      const __m128 coverage = _mm_sub_ps(half, distanceFour(seg, px, py));
      const __m128 full = _mm_cmpgt_ps(coverage, one);
      const __m128 weight = _mm_or_ps(_mm_and_ps(full, alphas), _mm_andnot_ps(full, _mm_mul_ps(coverage, alphas)));
      const __m128 use = _mm_and_ps(_mm_cmpgt_ps(coverage, _mm_setzero_ps()), _mm_cmpgt_ps(weight, _mm_setzero_ps()));
      if (_mm_movemask_ps(use) == 0) continue;
      __m128i* at = reinterpret_cast<__m128i*>(row + i);
      _mm_storeu_si128(at, canvas_simd::blendFour(_mm_loadu_si128(at), colour, weight, use));
    }
#endif
    for (; i <= last; ++i) {
      float weight = 0.0f;
      if (!canvas_detail::coverageWeight(seg.distance(float(i) + 0.5f, py), alpha, weight)) continue;
      if (weight > 0.0f) canvas.blend(i, j, colour, weight);
    }
  }
}

}  // namespace sv
