#include "common/render/canvas.h"

#include <algorithm>

#include "common/render/arc_geometry.h"
#include "common/render/canvas_simd.h"
#include "common/render/row_spans.h"
#include "common/render/simd_level.h"

namespace sv {

namespace {

using canvas_detail::clamp01;
using canvas_detail::clampIndex;
using canvas_detail::hypotOf;

// Signed distance to a rounded box, device pixels. The corner radius may
// exceed half a side: the shape then bulges, as callers expect.
struct RoundedBox {
  float centreX, centreY;  // device pixels
  float halfW, halfH;      // device pixels
  float radius;            // device pixels

  float operator()(float px, float py) const {
    const float qx = std::fabs(px - centreX) - (halfW - radius);
    const float qy = std::fabs(py - centreY) - (halfH - radius);
    const float ox = std::max(qx, 0.0f);
    const float oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
  }
};

RoundedBox roundedBox(float x, float y, float w, float h, float r, float s) {
  return RoundedBox{(x + w / 2.0f) * s, (y + h / 2.0f) * s, (w / 2.0f) * s, (h / 2.0f) * s, r * s};
}

RGB lerp(RGB from, RGB to, float t) {
  return RGB{from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t};
}

// Keeps round caps inside the visited box with a margin for the AA ramp.
constexpr float kArcMarginPx = 2.0f;
// Ring distance beyond which a pixel has no coverage from the ring or its
// caps: 0.5 (zero coverage) plus a margin far above the rounding of the cap
// positions, so skipping never changes a pixel.
constexpr float kArcSkipDistancePx = 0.5f + 0.01f;
// Smallest angular span an arc's colour position divides by (radians).
constexpr float kArcMinSpan = 0.0001f;
// Slack of the per-row spans of an arc's band, device pixels: one pixel plus
// a share of the coordinates' size, far above the float rounding of the
// per-pixel distances, so a span never leaves out a pixel the band test
// would keep.
constexpr double kArcSpanSlackPx = 1.0;
constexpr double kArcSpanSlackRelative = 1e-5;

// Slack of the per-row spans of a glow, device pixels: one pixel plus a
// share of the coordinates' size, far above the float rounding of the
// per-pixel distances, so a span never leaves out a pixel the exact test
// would light.
constexpr double kGlowSpanSlackPx = 1.0;
constexpr double kGlowSpanSlackRelative = 1e-5;

float sinOf(float a) { return float(std::sin(double(a))); }
float cosOf(float a) { return float(std::cos(double(a))); }
float atan2Of(float y, float x) { return float(std::atan2(double(y), double(x))); }

}  // namespace

void Canvas::setSize(int widthPx, int heightPx, float pixelsPerUnit) {
  width = std::max(widthPx, 0);
  height = std::max(heightPx, 0);
  scale = pixelsPerUnit;
  pixels.assign(std::size_t(width) * std::size_t(height), 0u);
}

#if defined(__SSE2__)
namespace {

// fillSdf's walk over a rounded box with four pixels at a time: each lane
// runs the distance's and the coverage's float steps in the same order (the
// maxima and minima keep std::max's and std::min's operand order, so even NaN
// goes the same way), and the blend is the canvas blend lane by lane.
// colours(px, red, green, blue) gives the four lanes' colours at the pixel
// centres px; colourAt(px) one pixel's, for the last few of a row.
template <class LaneColours, class PixelColour>
void fillRoundedBox(Canvas& canvas, float x0, float y0, float x1, float y1, const RoundedBox& box, float alpha,
                    LaneColours&& colours, PixelColour&& colourAt) {
  const int ix0 = clampIndex(std::floor(x0 - 1.0f), 0, canvas.width);
  const int iy0 = clampIndex(std::floor(y0 - 1.0f), 0, canvas.height);
  const int ix1 = clampIndex(std::ceil(x1 + 1.0f), -1, canvas.width - 1);
  const int iy1 = clampIndex(std::ceil(y1 + 1.0f), -1, canvas.height - 1);
  const __m128 zero = _mm_setzero_ps();
  const __m128 signBit = _mm_set1_ps(-0.0f);
  const __m128 centreX = _mm_set1_ps(box.centreX);
  const __m128 innerHalfW = _mm_set1_ps(box.halfW - box.radius);
  const __m128 radius = _mm_set1_ps(box.radius);
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 alphas = _mm_set1_ps(alpha);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 laneOffsets = _mm_set_ps(3.5f, 2.5f, 1.5f, 0.5f);
  for (int j = iy0; j <= iy1; ++j) {
    const float py = float(j) + 0.5f;
    const __m128 qy = _mm_set1_ps(std::fabs(py - box.centreY) - (box.halfH - box.radius));
    const __m128 oy = _mm_max_ps(zero, qy);
    const __m128 oySquared = _mm_mul_ps(oy, oy);
    std::uint32_t* row = canvas.pixels.data() + std::size_t(j) * std::size_t(canvas.width);
    int i = ix0;
    for (; i + 3 <= ix1; i += 4) {
      const __m128 px = _mm_add_ps(_mm_cvtepi32_ps(_mm_set1_epi32(i)), laneOffsets);
      const __m128 qx = _mm_sub_ps(_mm_andnot_ps(signBit, _mm_sub_ps(px, centreX)), innerHalfW);
      const __m128 ox = _mm_max_ps(zero, qx);
      const __m128 outside = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(ox, ox), oySquared));
      const __m128 d = _mm_sub_ps(_mm_add_ps(outside, _mm_min_ps(zero, _mm_max_ps(qy, qx))), radius);
      const __m128 k = _mm_sub_ps(half, d);
      const __m128 covered = _mm_cmpgt_ps(k, zero);
      const __m128 full = _mm_cmpgt_ps(k, one);
      const __m128 weight = _mm_or_ps(_mm_and_ps(full, alphas), _mm_andnot_ps(full, _mm_mul_ps(k, alphas)));
      const __m128 use = _mm_and_ps(covered, _mm_cmpgt_ps(weight, zero));
      if (_mm_movemask_ps(use) == 0) continue;
      __m128 red;
      __m128 green;
      __m128 blue;
      colours(px, red, green, blue);
      __m128i* at = reinterpret_cast<__m128i*>(row + i);
      _mm_storeu_si128(at, canvas_simd::blendFourColours(_mm_loadu_si128(at), red, green, blue, weight, use));
    }
    for (; i <= ix1; ++i) {
      const float px = float(i) + 0.5f;
      float weight = 0.0f;
      if (!canvas_detail::coverageWeight(box(px, py), alpha, weight)) continue;
      const RGB col = colourAt(px);
      if (weight > 0.0f) canvas_detail::blendPixel(row[i], col, weight);
    }
  }
}

// clamp01 for four lanes (NaN gives 0).
inline __m128 clamp01Four(__m128 v) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 belowOne = _mm_cmplt_ps(v, one);
  const __m128 limited = _mm_or_ps(_mm_and_ps(belowOne, v), _mm_andnot_ps(belowOne, one));
  return _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()), limited);
}

}  // namespace
#endif

void Canvas::rrect(float x, float y, float w, float h, float r, RGB c, float alpha) {
  const float s = scale;
  const RoundedBox box = roundedBox(x, y, w, h, r, s);
#if defined(__SSE2__)
  if (!sized()) return;
  const __m128 red = _mm_set1_ps(c.r);
  const __m128 green = _mm_set1_ps(c.g);
  const __m128 blue = _mm_set1_ps(c.b);
  fillRoundedBox(
      *this, x * s, y * s, (x + w) * s, (y + h) * s, box, alpha,
      [&](__m128, __m128& r4, __m128& g4, __m128& b4) {
        r4 = red;
        g4 = green;
        b4 = blue;
      },
      [c](float) { return c; });
#else
  fillSdf(x * s, y * s, (x + w) * s, (y + h) * s, box, [c](float, float) { return c; }, alpha);
#endif
}

void Canvas::rrectGrad(float x, float y, float w, float h, float r, RGB left, RGB right, float alpha) {
  const float s = scale;
  const float leftPx = x * s;
  const float widthPx = w * s;
  const RoundedBox box = roundedBox(x, y, w, h, r, s);
  const auto colourAt = [=](float px) { return lerp(left, right, clamp01((px - leftPx) / widthPx)); };
#if defined(__SSE2__)
  // The gradient's position and colour per lane with the same float steps
  // as lerp and clamp01.
  if (!sized()) return;
  const __m128 lefts = _mm_set1_ps(leftPx);
  const __m128 widths = _mm_set1_ps(widthPx);
  fillRoundedBox(
      *this, x * s, y * s, (x + w) * s, (y + h) * s, box, alpha,
      [&](__m128 px, __m128& r4, __m128& g4, __m128& b4) {
        const __m128 t = clamp01Four(_mm_div_ps(_mm_sub_ps(px, lefts), widths));
        r4 = _mm_add_ps(_mm_set1_ps(left.r), _mm_mul_ps(_mm_set1_ps(right.r - left.r), t));
        g4 = _mm_add_ps(_mm_set1_ps(left.g), _mm_mul_ps(_mm_set1_ps(right.g - left.g), t));
        b4 = _mm_add_ps(_mm_set1_ps(left.b), _mm_mul_ps(_mm_set1_ps(right.b - left.b), t));
      },
      colourAt);
#else
  fillSdf(x * s, y * s, (x + w) * s, (y + h) * s, box, [&](float px, float) { return colourAt(px); }, alpha);
#endif
}

void Canvas::circle(float cx, float cy, float r, RGB c, float alpha) {
  const float s = scale;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float radius = r * s;
  fillSdf(centreX - radius, centreY - radius, centreX + radius, centreY + radius,
          [=](float px, float py) { return hypotOf(px - centreX, py - centreY) - radius; },
          [c](float, float) { return c; }, alpha);
}

void Canvas::circleVGrad(float cx, float cy, float r, RGB top, RGB bottom) {
  const float s = scale;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float radius = r * s;
  const float topPx = centreY - radius;
  const float diameter = 2.0f * radius;
  fillSdf(centreX - radius, centreY - radius, centreX + radius, centreY + radius,
          [=](float px, float py) { return hypotOf(px - centreX, py - centreY) - radius; },
          [=](float, float py) { return lerp(top, bottom, clamp01((py - topPx) / diameter)); }, 1.0f);
}

void Canvas::arc(float cx, float cy, float r, float thickness, float a0, float a1, const RampFn& colourAt,
                 float alpha) {
  if (!sized()) return;
  if (a0 > a1) std::swap(a0, a1);
  const float s = scale;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float radius = r * s;
  const float halfThickness = thickness * s / 2.0f;
  const float startX = centreX + radius * sinOf(a0);
  const float startY = centreY - radius * cosOf(a0);
  const float endX = centreX + radius * sinOf(a1);
  const float endY = centreY - radius * cosOf(a1);
  const float span = std::max(a1 - a0, kArcMinSpan);

  const float margin = radius + halfThickness + kArcMarginPx;
  const int ix0 = clampIndex(std::trunc(centreX - margin), 0, width);
  const int ix1 = clampIndex(std::trunc(centreX + margin), -1, width - 1);
  const int iy0 = clampIndex(std::trunc(centreY - margin), 0, height);
  const int iy1 = clampIndex(std::trunc(centreY + margin), -1, height - 1);
  if (ix0 > ix1 || iy0 > iy1) return;
  // Per row, only the columns near the ring's band are visited: outside the
  // band's outer circle and inside its inner one no pixel can be covered.
  const double slack = kArcSpanSlackPx + kArcSpanSlackRelative * (std::fabs(double(centreX)) +
                                                                   std::fabs(double(centreY)) + double(margin));
  const double outerReach = double(radius) + double(halfThickness) + double(kArcSkipDistancePx) + slack;
  const double innerReach = double(radius) - double(halfThickness) - double(kArcSkipDistancePx) - slack;
  for (int j = iy0; j <= iy1; ++j) {
    const float py = float(j) + 0.5f;
    const double rowOffset = double(py - centreY);
    canvas_detail::RingRowSpan band;
    if (!canvas_detail::ringRowSpan(double(centreX), rowOffset, outerReach, innerReach, ix0, ix1, band)) continue;
    for (int i = band.first; i <= band.last; ++i) {
      if (i == band.holeFirst && band.hasHole()) {
        i = band.holeLast;
        continue;
      }
      const float px = float(i) + 0.5f;
      const float ringDistance = std::fabs(hypotOf(px - centreX, py - centreY) - radius) - halfThickness;
      // The caps lie on the ring's centre line, so no point is nearer to them
      // than to the ring: a pixel clearly outside the ring's band is outside
      // the arc whatever its angle, and needs no atan2.
      if (ringDistance >= kArcSkipDistancePx) continue;
      // Well outside the angular range only the caps can cover the pixel,
      // and its colour is an end of the ramp: a cheap angle decides that
      // (the exact atan2 would land on the same side of the range).
      float angle;
      const bool surelyOutside = canvas_detail::outsideAngularRange(px - centreX, centreY - py, a0, a1, angle);
      if (!surelyOutside) angle = atan2Of(px - centreX, centreY - py);
      float distance;
      if (!surelyOutside && a0 <= angle && angle <= a1) {
        distance = ringDistance;
      } else {
        distance = std::min(hypotOf(px - endX, py - endY), hypotOf(px - startX, py - startY)) - halfThickness;
      }
      float weight = 0.0f;
      if (!canvas_detail::coverageWeight(distance, alpha, weight) || !(weight > 0.0f)) continue;
      const float t = clamp01((std::clamp(angle, a0, a1) - a0) / span);
      blendInside(i, j, colourAt(t), weight);
    }
  }
}

#if defined(SV_HAVE_AVX2_PATH)
namespace {

// The glow's four-pixel loop for eight pixels at a time, the same float
// steps lane by lane; columns first..last of one row. Answers the first
// column not done.
SV_AVX2 int glowEights(std::uint32_t* row, int first, int last, float dy, float centreX, float radiusPx, RGB c,
                       float strength) {
  const __m256 dySq = _mm256_set1_ps(dy * dy);
  const __m256 centre = _mm256_set1_ps(centreX);
  const __m256 radiusLanes = _mm256_set1_ps(radiusPx);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 strengthLanes = _mm256_set1_ps(strength);
  const __m256 laneOffsets = _mm256_setr_ps(0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f);
  int i = first;
  for (; i + 7 <= last; i += 8) {
    const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(float(i)), laneOffsets), centre);
    const __m256 d = _mm256_div_ps(_mm256_sqrt_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), dySq)), radiusLanes);
    const __m256 fade = _mm256_sub_ps(one, d);
    const __m256 weight = _mm256_mul_ps(_mm256_mul_ps(fade, fade), strengthLanes);
    const __m256 use =
        _mm256_and_ps(_mm256_cmp_ps(d, one, _CMP_LT_OQ), _mm256_cmp_ps(weight, _mm256_setzero_ps(), _CMP_GT_OQ));
    if (_mm256_movemask_ps(use) == 0) continue;
    __m256i* at = reinterpret_cast<__m256i*>(row + i);
    _mm256_storeu_si256(at, canvas_simd::blendEight(_mm256_loadu_si256(at), c, weight, use));
  }
  return i;
}

}  // namespace
#endif

void Canvas::glow(float cx, float cy, float radius, RGB c, float strength, float clipX0, float clipY0,
                  float clipX1, float clipY1) {
  if (!sized()) return;
  const float s = scale;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float radiusPx = radius * s;
  // Pixel bounds: the disc's box and the clip rectangle, whose right and
  // bottom pixel rows (at trunc(clip * s)) are excluded.
  const int ix0 = std::max(clampIndex(std::trunc(centreX - radiusPx), 0, width),
                           clampIndex(std::trunc(clipX0 * s), 0, width));
  const int iy0 = std::max(clampIndex(std::trunc(centreY - radiusPx), 0, height),
                           clampIndex(std::trunc(clipY0 * s), 0, height));
  const int ix1 = std::min(clampIndex(std::trunc(centreX + radiusPx), -1, width - 1),
                           clampIndex(std::trunc(clipX1 * s) - 1.0f, -1, width - 1));
  const int iy1 = std::min(clampIndex(std::trunc(centreY + radiusPx), -1, height - 1),
                           clampIndex(std::trunc(clipY1 * s) - 1.0f, -1, height - 1));
  if (ix0 > ix1 || iy0 > iy1) return;
  // Per row only the columns near the disc are visited: the others lie at
  // d >= 1 by far more than float rounding could change. (A radius that is
  // not positive and finite gets whole rows and the plain test.)
  const bool spans = radiusPx > 0.0f && std::isfinite(radiusPx) && std::isfinite(centreX) && std::isfinite(centreY);
  // The disc grown by the slack: its chord on a row reaches at least the
  // slack beyond the disc's own chord.
  const double reach = double(radiusPx) + kGlowSpanSlackPx +
                       kGlowSpanSlackRelative * (double(radiusPx) + std::fabs(double(centreX)) + std::fabs(double(centreY)));
  [[maybe_unused]] const bool wide = simd::active() == simd::Level::Avx2;
  for (int j = iy0; j <= iy1; ++j) {
    const float dy = float(j) - centreY;
    int first = ix0;
    int last = ix1;
    if (spans) {
      const double halfChordSq = reach * reach - double(dy) * double(dy);
      if (!(halfChordSq > 0.0)) continue;  // the row misses the disc
      canvas_detail::columnsWithin(double(centreX), std::sqrt(halfChordSq), ix0, ix1, first, last);
    }
    int i = first;
#if defined(SV_HAVE_AVX2_PATH)
    if (wide) i = glowEights(pixels.data() + std::size_t(j) * std::size_t(width), i, last, dy, centreX, radiusPx, c, strength);
#endif
#if defined(__SSE2__)
    const __m128 dySq = _mm_set1_ps(dy * dy);
    const __m128 centre = _mm_set1_ps(centreX);
    const __m128 radiusLanes = _mm_set1_ps(radiusPx);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 strengthLanes = _mm_set1_ps(strength);
    std::uint32_t* row = pixels.data() + std::size_t(j) * std::size_t(width);
    for (; i + 3 <= last; i += 4) {
      const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(float(i)), _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f)), centre);
      const __m128 d = _mm_div_ps(_mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(dx, dx), dySq)), radiusLanes);
      const __m128 fade = _mm_sub_ps(one, d);
      const __m128 weight = _mm_mul_ps(_mm_mul_ps(fade, fade), strengthLanes);
      const __m128 use = _mm_and_ps(_mm_cmplt_ps(d, one), _mm_cmpgt_ps(weight, _mm_setzero_ps()));
      if (_mm_movemask_ps(use) == 0) continue;
      __m128i* at = reinterpret_cast<__m128i*>(row + i);
      _mm_storeu_si128(at, canvas_simd::blendFour(_mm_loadu_si128(at), c, weight, use));
    }
#endif
    for (; i <= last; ++i) {
      const float dx = float(i) - centreX;
      const float d = std::sqrt(dx * dx + dy * dy) / radiusPx;
      if (!(d < 1.0f)) continue;
      const float weight = (1.0f - d) * (1.0f - d) * strength;
      if (weight > 0.0f) blendInside(i, j, c, weight);
    }
  }
}

void Canvas::circleShadow(float cx, float cy, float r, float dy, float blur, float alpha) {
  if (!sized()) return;
  const float s = scale;
  const float centreX = cx * s;
  const float centreY = (cy + dy) * s;
  const float radius = r * s;
  const float blurPx = blur * s;
  const float reach = radius + blurPx;
  const int ix0 = clampIndex(std::trunc(centreX - reach), 0, width);
  const int ix1 = clampIndex(std::trunc(centreX + reach), -1, width - 1);
  const int iy0 = clampIndex(std::trunc(centreY - reach), 0, height);
  const int iy1 = clampIndex(std::trunc(centreY + reach), -1, height - 1);
  for (int j = iy0; j <= iy1; ++j) {
    const float py = float(j) + 0.5f;
    for (int i = ix0; i <= ix1; ++i) {
      const float px = float(i) + 0.5f;
      // 0 at r - blur/2 (full shadow inside), 1 at r + blur (none outside).
      const float t = (hypotOf(px - centreX, py - centreY) - radius + blurPx / 2.0f) / (1.5f * blurPx);
      float weight;
      if (t < 0.0f) {
        weight = alpha;
      } else if (t > 1.0f) {
        continue;
      } else {
        weight = (1.0f - t * t * (3.0f - 2.0f * t)) * alpha;
      }
      if (weight > 0.0f) blendInside(i, j, ink, weight);
    }
  }
}

}  // namespace sv
