// Where SSE2 is available, the ring glow and the capsule evaluate four
// pixels at a time with the same single-precision operations as the scalar
// walk (distances through double, rounded once, as the canvas does), so both
// paths leave the same pixels.
#include "plugin/editor/editor_draw_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/render/arc_geometry.h"
#include "common/render/canvas_simd.h"
#include "common/render/row_spans.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sv::editor_draw {

namespace {

using canvas_detail::clamp01;
using canvas_detail::clampIndex;
using canvas_detail::hypotOf;
using canvas_detail::outsideAngularRange;

// Keeps a zero-length segment's projection finite (device pixels squared).
constexpr float kSegmentLengthEpsilon = 0.000001f;

// The canvas arc's geometry, repeated here so that the fused passes land on
// the same floats: round caps stay inside a box grown by this margin, the
// colour position divides by at least this span, and a pixel farther than
// this from a ring's band has no coverage from the ring or its caps.
constexpr float kArcMarginPx = 2.0f;
constexpr float kArcMinSpan = 0.0001f;
constexpr float kArcSkipDistancePx = 0.5f + 0.01f;
// Slack of the per-row column spans, device pixels: far above the rounding
// of the per-pixel distances, so a span never leaves out a pixel that the
// full box would change.
constexpr double kSpanSlackPx = 1.5;

float sinOf(float a) { return float(std::sin(double(a))); }
float cosOf(float a) { return float(std::cos(double(a))); }
float atan2Of(float y, float x) { return float(std::atan2(double(y), double(x))); }

bool canvasSized(const Canvas& canvas) {
  return canvas.width > 0 && canvas.height > 0 &&
         canvas.pixels.size() == std::size_t(canvas.width) * std::size_t(canvas.height);
}

// A blend with a weight below this leaves every 8-bit channel as it was:
// the move is under 0.49 of a step before the rounding to the nearest step
// (0.49 / 255, with room for the float rounding of the blend itself).
constexpr float kUnchangedWeight = 0.0019f;

// The per-pixel geometry of one row: the columns first..last (inclusive)
// are visited, and the distance, weight and colour of each pixel come from
// `shade`, which answers false for a pixel it leaves alone.
//
// The pulse ring: pixels whose centre lies innerPx..outerPx from the centre.
struct RingShade {
  float centreX, innerPx, outerPx, bandPx, strength;

  bool operator()(float px, double rowOffsetSq, float& weight) const {
    const double x = double(px - centreX);
    const float d = float(std::sqrt(x * x + rowOffsetSq));
    if (d < innerPx || d > outerPx) return false;
    const float fade = 1.0f - (d - innerPx) / bandPx;
    weight = strength * fade * fade;
    return weight >= kUnchangedWeight;
  }
};

// The capsule: coverage of the segment A..B grown by `half`, as fillSdf
// weighs a shape's signed distance.
struct CapsuleShade {
  float ax, ay, dx, dy, lengthSq, half, alpha;

  bool operator()(float px, float py, float& weight) const {
    const float t = clamp01(((px - ax) * dx + (py - ay) * dy) / lengthSq);
    const float distance = hypotOf(px - (ax + t * dx), py - (ay + t * dy)) - half;
    return canvas_detail::coverageWeight(distance, alpha, weight) && weight > 0.0f;
  }
};

#if defined(__SSE2__)

// Four consecutive pixel centres of a row, x coordinates.
inline __m128 columnCentres(int i) {
  return _mm_add_ps(_mm_cvtepi32_ps(_mm_setr_epi32(i, i + 1, i + 2, i + 3)), _mm_set1_ps(0.5f));
}

// Length of (x, y) per lane, each computed as hypotOf does: in double, rounded once.
inline __m128 lengthsOf(__m128 x, __m128 y) {
  const __m128d xLow = _mm_cvtps_pd(x);
  const __m128d xHigh = _mm_cvtps_pd(_mm_movehl_ps(x, x));
  const __m128d yLow = _mm_cvtps_pd(y);
  const __m128d yHigh = _mm_cvtps_pd(_mm_movehl_ps(y, y));
  const __m128d low = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(xLow, xLow), _mm_mul_pd(yLow, yLow)));
  const __m128d high = _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(xHigh, xHigh), _mm_mul_pd(yHigh, yHigh)));
  return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// clamp01 per lane (NaN gives 0).
inline __m128 clamp01Four(__m128 v) {
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 belowOne = _mm_cmplt_ps(v, one);
  const __m128 limited = _mm_or_ps(_mm_and_ps(belowOne, v), _mm_andnot_ps(belowOne, one));
  return _mm_and_ps(_mm_cmpgt_ps(v, _mm_setzero_ps()), limited);
}

// Blends c into the four pixels at p with per-lane weights; lanes outside
// `use` keep their pixel.
inline void blendFour(std::uint32_t* p, __m128 use, __m128 weight, RGB c) {
  __m128i* words = reinterpret_cast<__m128i*>(p);
  _mm_storeu_si128(words, canvas_simd::blendFour(_mm_loadu_si128(words), c, weight, use));
}

// Ring pixels first..last of one row; returns the first column not done.
int ringFour(std::uint32_t* row, int first, int last, const RingShade& ring, float rowOffset, RGB colour) {
  const __m128 centreX = _mm_set1_ps(ring.centreX);
  const __m128 rowOffsets = _mm_set1_ps(rowOffset);
  const __m128 inner = _mm_set1_ps(ring.innerPx);
  const __m128 outer = _mm_set1_ps(ring.outerPx);
  const __m128 band = _mm_set1_ps(ring.bandPx);
  const __m128 strength = _mm_set1_ps(ring.strength);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 unchanged = _mm_set1_ps(kUnchangedWeight);
  int i = first;
  for (; i + 3 <= last; i += 4) {
    const __m128 d = lengthsOf(_mm_sub_ps(columnCentres(i), centreX), rowOffsets);
    const __m128 fade = _mm_sub_ps(one, _mm_div_ps(_mm_sub_ps(d, inner), band));
    const __m128 weight = _mm_mul_ps(_mm_mul_ps(strength, fade), fade);
    const __m128 use = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(d, inner), _mm_cmple_ps(d, outer)),
                                  _mm_cmpge_ps(weight, unchanged));
    if (_mm_movemask_ps(use) != 0) blendFour(row + i, use, weight, colour);
  }
  return i;
}

// Capsule pixels first..last of one row; returns the first column not done.
int capsuleFour(std::uint32_t* row, int first, int last, const CapsuleShade& shape, float py, RGB colour) {
  const __m128 ax = _mm_set1_ps(shape.ax);
  const __m128 ay = _mm_set1_ps(shape.ay);
  const __m128 dx = _mm_set1_ps(shape.dx);
  const __m128 dy = _mm_set1_ps(shape.dy);
  const __m128 pys = _mm_set1_ps(py);
  const __m128 alongY = _mm_mul_ps(_mm_sub_ps(pys, ay), dy);
  const __m128 lengthSq = _mm_set1_ps(shape.lengthSq);
  const __m128 half = _mm_set1_ps(shape.half);
  const __m128 alpha = _mm_set1_ps(shape.alpha);
  const __m128 zero = _mm_setzero_ps();
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 halfPixel = _mm_set1_ps(0.5f);
  int i = first;
  for (; i + 3 <= last; i += 4) {
    const __m128 px = columnCentres(i);
    const __m128 t = clamp01Four(_mm_div_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(px, ax), dx), alongY), lengthSq));
    const __m128 qx = _mm_sub_ps(px, _mm_add_ps(ax, _mm_mul_ps(t, dx)));
    const __m128 qy = _mm_sub_ps(pys, _mm_add_ps(ay, _mm_mul_ps(t, dy)));
    const __m128 distance = _mm_sub_ps(lengthsOf(qx, qy), half);
    const __m128 k = _mm_sub_ps(halfPixel, distance);
    const __m128 full = _mm_cmpgt_ps(k, one);
    const __m128 weight = _mm_or_ps(_mm_and_ps(full, alpha), _mm_andnot_ps(full, _mm_mul_ps(k, alpha)));
    const __m128 use = _mm_and_ps(_mm_cmpgt_ps(k, zero), _mm_cmpgt_ps(weight, zero));
    if (_mm_movemask_ps(use) != 0) blendFour(row + i, use, weight, colour);
  }
  return i;
}

#endif  // __SSE2__

}  // namespace

PixelBox coveringBox(const LayoutRect& rect, float scale, int width, int height) {
  PixelBox box;
  box.x0 = clampIndex(std::floor(rect.x * scale), 0, width);
  box.y0 = clampIndex(std::floor(rect.y * scale), 0, height);
  box.x1 = clampIndex(std::ceil(rect.right() * scale), 0, width);
  box.y1 = clampIndex(std::ceil(rect.bottom() * scale), 0, height);
  return box;
}

PixelBox updateBox(const LayoutRect& rect, float scale, int width, int height) {
  constexpr int kRimPx = 2;
  const int left = clampIndex(std::trunc(rect.x * scale), 0, width);
  const int top = clampIndex(std::trunc(rect.y * scale), 0, height);
  const int widthPx = clampIndex(std::trunc(rect.w * scale), 0, width) + kRimPx;
  const int heightPx = clampIndex(std::trunc(rect.h * scale), 0, height) + kRimPx;
  PixelBox box;
  box.x0 = left;
  box.y0 = top;
  box.x1 = std::min(width, left + widthPx);
  box.y1 = std::min(height, top + heightPx);
  return box;
}

void copyBox(const std::uint32_t* from, std::uint32_t* to, int width, const PixelBox& box) {
  if (box.empty()) return;
  const std::size_t rowWords = std::size_t(box.width());
  for (int j = box.y0; j < box.y1; ++j) {
    const std::size_t start = std::size_t(j) * std::size_t(width) + std::size_t(box.x0);
    std::memcpy(to + start, from + start, rowWords * sizeof(std::uint32_t));
  }
}

void saveBox(const std::vector<std::uint32_t>& pixels, int width, const PixelBox& box,
             std::vector<std::uint32_t>& out) {
  if (box.empty()) return;
  for (int j = box.y0; j < box.y1; ++j) {
    const auto row = pixels.begin() + std::ptrdiff_t(std::size_t(j) * std::size_t(width) + std::size_t(box.x0));
    out.insert(out.end(), row, row + box.width());
  }
}

std::size_t restoreBox(const std::vector<std::uint32_t>& in, std::size_t offset, int width, const PixelBox& box,
                       std::vector<std::uint32_t>& pixels) {
  if (box.empty()) return offset;
  const std::size_t rowWords = std::size_t(box.width());
  for (int j = box.y0; j < box.y1 && offset + rowWords <= in.size(); ++j) {
    std::memcpy(pixels.data() + std::size_t(j) * std::size_t(width) + std::size_t(box.x0), in.data() + offset,
                rowWords * sizeof(std::uint32_t));
    offset += rowWords;
  }
  return offset;
}

PixelBox wholeCanvas(const Canvas& canvas) { return PixelBox{0, 0, canvas.width, canvas.height}; }

void strokeCapsule(Canvas& canvas, float x0, float y0, float x1, float y1, float thickness, RGB colour,
                   float alpha, const PixelBox& clip) {
  if (!canvasSized(canvas)) return;
  const float s = canvas.scale;
  CapsuleShade shape;
  shape.ax = x0 * s;
  shape.ay = y0 * s;
  const float bx = x1 * s;
  const float by = y1 * s;
  shape.half = thickness * s / 2.0f;
  shape.dx = bx - shape.ax;
  shape.dy = by - shape.ay;
  shape.lengthSq = shape.dx * shape.dx + shape.dy * shape.dy + kSegmentLengthEpsilon;
  shape.alpha = alpha;
  // fillSdf's walk over the segment's box, floor(left - 1) .. ceil(right + 1),
  // limited to the clip.
  const float left = std::min(shape.ax, bx) - shape.half;
  const float top = std::min(shape.ay, by) - shape.half;
  const float right = std::max(shape.ax, bx) + shape.half;
  const float bottom = std::max(shape.ay, by) + shape.half;
  const int ix0 = std::max(clampIndex(std::floor(left - 1.0f), 0, canvas.width), clip.x0);
  const int iy0 = std::max(clampIndex(std::floor(top - 1.0f), 0, canvas.height), clip.y0);
  const int ix1 = std::min(clampIndex(std::ceil(right + 1.0f), -1, canvas.width - 1), clip.x1 - 1);
  const int iy1 = std::min(clampIndex(std::ceil(bottom + 1.0f), -1, canvas.height - 1), clip.y1 - 1);
  std::uint32_t* pixels = canvas.pixels.data();
  for (int j = iy0; j <= iy1; ++j) {
    const float py = float(j) + 0.5f;
    std::uint32_t* row = pixels + std::size_t(j) * std::size_t(canvas.width);
    int i = ix0;
#if defined(__SSE2__)
    i = capsuleFour(row, ix0, ix1, shape, py, colour);
#endif
    for (; i <= ix1; ++i) {
      float weight = 0.0f;
      if (shape(float(i) + 0.5f, py, weight)) canvas_detail::blendPixel(row[i], colour, weight);
    }
  }
}

RGB valueRamp(float t) {
  return RGB{violet.r + (pink.r - violet.r) * t, violet.g + (pink.g - violet.g) * t,
             violet.b + (pink.b - violet.b) * t};
}

void arcPasses(Canvas& canvas, float cx, float cy, float r, float a0, float a1, const ArcPass* passes,
               int passCount) {
  if (!canvasSized(canvas) || passCount <= 0) return;
  if (a0 > a1) std::swap(a0, a1);
  constexpr int kMaxPasses = 16;
  passCount = std::min(passCount, kMaxPasses);
  const float s = canvas.scale;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float radius = r * s;
  float halfThickness[kMaxPasses];
  float widestHalf = 0.0f;
  for (int k = 0; k < passCount; ++k) {
    halfThickness[k] = passes[k].thickness * s / 2.0f;
    widestHalf = std::max(widestHalf, halfThickness[k]);
  }
  const float startX = centreX + radius * sinOf(a0);
  const float startY = centreY - radius * cosOf(a0);
  const float endX = centreX + radius * sinOf(a1);
  const float endY = centreY - radius * cosOf(a1);
  const float span = std::max(a1 - a0, kArcMinSpan);
  // A whole ring in constant colours needs no angles: every atan2 result,
  // rounded to float, lies within [float(-pi), float(pi)], so every pixel is
  // on the ring and none needs a colour position.
  bool anyRamp = false;
  for (int k = 0; k < passCount; ++k) anyRamp = anyRamp || passes[k].ramp;
  const bool wholeRing = !anyRamp && a0 <= -float(canvas_detail::kArcPi) && a1 >= float(canvas_detail::kArcPi);

  // The widest pass's box holds every narrower pass's box.
  const float margin = radius + widestHalf + kArcMarginPx;
  const int width = canvas.width;
  const int ix0 = clampIndex(std::trunc(centreX - margin), 0, width);
  const int ix1 = clampIndex(std::trunc(centreX + margin), -1, width - 1);
  const int iy0 = clampIndex(std::trunc(centreY - margin), 0, canvas.height);
  const int iy1 = clampIndex(std::trunc(centreY + margin), -1, canvas.height - 1);
  if (ix0 > ix1 || iy0 > iy1) return;

  const double outerReach = double(radius) + double(widestHalf) + double(kArcSkipDistancePx) + kSpanSlackPx;
  const double innerReach = double(radius) - double(widestHalf) - double(kArcSkipDistancePx) - kSpanSlackPx;
  std::uint32_t* pixels = canvas.pixels.data();
  for (int j = iy0; j <= iy1; ++j) {
    const float py = float(j) + 0.5f;
    const double rowOffset = double(py - centreY);
    canvas_detail::RingRowSpan band;
    if (!canvas_detail::ringRowSpan(double(centreX), rowOffset, outerReach, innerReach, ix0, ix1, band)) continue;
    std::uint32_t* row = pixels + std::size_t(j) * std::size_t(width);
    for (int i = band.first; i <= band.last; ++i) {
      if (i == band.holeFirst && band.hasHole()) {
        i = band.holeLast;
        continue;
      }
      const float px = float(i) + 0.5f;
      const float ringCore = std::fabs(hypotOf(px - centreX, py - centreY) - radius);
      if (ringCore - widestHalf >= kArcSkipDistancePx) continue;
      float angle = a0;
      bool onRing = true;
      if (!wholeRing) {
        const bool surelyOutside = outsideAngularRange(px - centreX, centreY - py, a0, a1, angle);
        if (!surelyOutside) angle = atan2Of(px - centreX, centreY - py);
        onRing = !surelyOutside && a0 <= angle && angle <= a1;
      }
      const float core = onRing ? ringCore : std::min(hypotOf(px - endX, py - endY), hypotOf(px - startX, py - startY));
      const float t = clamp01((std::clamp(angle, a0, a1) - a0) / span);
      bool rampReady = false;
      RGB rampColour;
      for (int k = 0; k < passCount; ++k) {
        float weight = 0.0f;
        if (!canvas_detail::coverageWeight(core - halfThickness[k], passes[k].alpha, weight) || !(weight > 0.0f)) {
          continue;
        }
        if (passes[k].ramp && !rampReady) {
          rampColour = valueRamp(t);
          rampReady = true;
        }
        canvas_detail::blendPixel(row[i], passes[k].ramp ? rampColour : passes[k].colour, weight);
      }
    }
  }
}

void ringGlow(Canvas& canvas, float cx, float cy, float inner, float outer, RGB colour, float strength,
              const PixelBox& clip) {
  if (!canvasSized(canvas) || !(strength > 0.0f)) return;
  const float s = canvas.scale;
  RingShade ring;
  ring.centreX = cx * s;
  const float centreY = cy * s;
  ring.innerPx = inner * s;
  ring.outerPx = outer * s;
  ring.bandPx = ring.outerPx - ring.innerPx;
  ring.strength = strength;
  if (!(ring.bandPx > 0.0f)) return;
  const int x0 = std::max(clip.x0, 0);
  const int y0 = std::max(clip.y0, 0);
  const int x1 = std::min(clip.x1, canvas.width) - 1;
  const int y1 = std::min(clip.y1, canvas.height) - 1;
  // Beyond the radius where the weight falls under kUnchangedWeight no pixel
  // changes: (1 - (d - inner) / band)^2 * strength < kUnchangedWeight.
  const double fadeLimit = std::sqrt(double(kUnchangedWeight) / double(strength));
  const double visibleReach =
      fadeLimit >= 1.0 ? double(ring.innerPx) : double(ring.innerPx) + double(ring.bandPx) * (1.0 - fadeLimit);
  const double outerReach = std::min(double(ring.outerPx), visibleReach) + kSpanSlackPx;
  const double innerReach = double(ring.innerPx) - kSpanSlackPx;
  const int rowFirst = clampIndex(std::floor(centreY - float(outerReach)), y0, y1 + 1);
  const int rowLast = clampIndex(std::ceil(centreY + float(outerReach)), y0 - 1, y1);
  std::uint32_t* pixels = canvas.pixels.data();
  for (int j = rowFirst; j <= rowLast; ++j) {
    const float py = float(j) + 0.5f;
    const float rowOffset = py - centreY;
    const double rowOffsetSq = double(rowOffset) * double(rowOffset);
    // The row is walked as two spans, left and right of the hole inside the inner radius.
    canvas_detail::RingRowSpan band;
    if (!canvas_detail::ringRowSpan(double(ring.centreX), double(rowOffset), outerReach, innerReach, x0, x1, band)) {
      continue;
    }
    std::uint32_t* row = pixels + std::size_t(j) * std::size_t(canvas.width);
    const int spans[2][2] = {{band.first, band.hasHole() ? band.holeFirst - 1 : band.last},
                             {band.hasHole() ? band.holeLast + 1 : band.last + 1, band.last}};
    for (const auto& span : spans) {
      int i = span[0];
#if defined(__SSE2__)
      i = ringFour(row, span[0], span[1], ring, rowOffset, colour);
#endif
      for (; i <= span[1]; ++i) {
        float weight = 0.0f;
        if (ring(float(i) + 0.5f, rowOffsetSq, weight)) canvas_detail::blendPixel(row[i], colour, weight);
      }
    }
  }
}

void sidePanel(Canvas& canvas, const LayoutRect& panel) {
  canvas.rrect(panel.x, panel.y, panel.w, panel.h, kPanelCornerRadius, kPanelFill, kSidePanelFillAlpha);
  canvas.rrect(panel.x, panel.y, panel.w, panel.h, kPanelCornerRadius, hotPink, kSidePanelTintAlpha);
  const float lineX0 = panel.x + kSidePanelLineInset;
  const float lineX1 = panel.right() - kSidePanelLineInset;
  canvas.rrect(lineX0, panel.y, lineX1 - lineX0, kSidePanelLineHeight, kSidePanelLineHeight / 2.0f, kEdgeHighlight,
               kSidePanelLineAlpha);
}

}  // namespace sv::editor_draw
