#include "common/mascot/stage.h"

#include <algorithm>
#include <cmath>

#include "common/mascot/rig_shapes.h"
#include "common/render/canvas_simd.h"
#include "common/render/simd_level.h"

namespace sv {

namespace {

constexpr int kBeamCount = 8;
constexpr float kBeamSwing = 0.9f;        // radians either side of straight up
constexpr float kBeamSpread = 0.8f;       // phase step between beams, radians
constexpr float kBeamSwingRate = 0.7f;    // radians of phase per second
constexpr float kBeamOriginBelow = 10.0f; // units below the panel's bottom edge
constexpr float kBeamHalfAngle = 0.09f;   // radians
// Within one device pixel of the origin every beam covers the pixel up to
// this angle (radians).
constexpr float kBeamNearReach = 1.09f;
constexpr float kBeamIntensityBase = 0.05f;
constexpr float kBeamIntensityEnergy = 0.12f;
constexpr float kBeamIntensityHappy = 0.06f;
// Happy colours cycle from cyan through violet with a pink flush.
constexpr RGB kBeamCyan = rgb8(123, 223, 255);
constexpr float kBeamCycleRate = 0.5f;   // cycles per second
constexpr float kBeamCycleStep = 0.125f; // cycle offset between beams

constexpr int kBarCount = 36;
constexpr int kBarsSharingSamples = 16;  // bars j and j + 16 show the same level sample
constexpr float kBarSpinRate = 0.3f;     // radians per second
constexpr float kBarInnerRadius = 52.0f;
constexpr float kBarBaseRadius = 55.0f;  // outer radius with no level
constexpr float kBarLevelRadius = 22.0f;
constexpr float kBarEnergyOffset = 0.5f;
constexpr float kBarFlickerDepth = 0.4f;
constexpr float kBarFlickerBase = 0.6f;
constexpr float kBarFlickerPerBar = 1.7f;  // radians
constexpr float kBarFlickerRate = 9.0f;    // radians per second
constexpr float kBarFloorMargin = 4.0f;    // bars reaching below bottom - this are hidden
constexpr float kBarStroke = 3.2f;
constexpr float kBarAlphaBase = 0.55f;
constexpr float kBarAlphaLevel = 0.4f;

constexpr float kGlowBelow = 4.0f;  // units below the panel's bottom edge
constexpr float kGlowRadius = 75.0f;
constexpr float kGlowRadiusLevel = 12.0f;
constexpr float kGlowStrength = 0.16f;
constexpr float kGlowStrengthEnergy = 0.2f;

constexpr std::int32_t kMoodHappy = 2;

// The sweat drop: a teardrop (a round bulb drawn out to a point straight
// above it) in light blue with the artwork's outline and a white highlight.
// Logical units from the tip.
constexpr RGB kSweatColour = rgb8(159, 227, 255);
constexpr float kSweatAlpha = 0.9f;
constexpr float kSweatBulbBelowTip = 10.0f;  // the bulb's centre
constexpr float kSweatBulbRadius = 5.0f;
constexpr float kSweatTipRadius = 0.5f;      // rounds the point just enough to keep it smooth
constexpr float kSweatOutline = 1.4f;
constexpr float kSweatShineX = -2.0f;        // the highlight, from the bulb's centre
constexpr float kSweatShineY = -1.2f;
constexpr float kSweatShineRadius = 1.5f;
constexpr float kSweatGlintX = 1.6f;         // a second, smaller glint low on the bulb
constexpr float kSweatGlintY = 2.6f;
constexpr float kSweatGlintRadius = 0.7f;
// Its box is kept inside the panel inset like a capsule's, device pixels.
constexpr float kSweatInsetLeadingPx = 2.0f;
constexpr float kSweatInsetTrailingPx = 3.0f;

// Pixels of a beam window lit together.
constexpr int kBeamLanes = 4;
// The beams fetch the lookup of this many rows ahead, a cache line at a time.
constexpr int kPrefetchRowsAhead = 2;
constexpr int kFloatsPerCacheLine = 16;

// Widest angle from a beam's axis that still touches a pixel this far from
// the origin (device pixels).
float beamReach(float distance) { return distance < 1.0f ? kBeamNearReach : kBeamHalfAngle + 1.0f / distance; }

// A disc of radius bulbRadius at (bulbX, bulbY) drawn out to a point of
// radius tipRadius tipAbove straight above its centre: the convex hull of
// the two discs. Device pixels; distance() is negative inside.
struct Teardrop {
  float bulbX, bulbY;
  float bulbRadius;
  float tipRadius;
  float tipAbove;

  float distance(float px, float py) const {
    const float u = std::fabs(px - bulbX);
    const float v = bulbY - py;  // upwards, towards the tip
    // The hull's straight sides touch both discs; (sideX, sideY) is their
    // outward normal on the right side, along which the two radii differ.
    const float sideY = (bulbRadius - tipRadius) / tipAbove;
    const float sideX = std::sqrt(std::max(0.0f, 1.0f - sideY * sideY));
    const float along = -u * sideY + v * sideX;  // position along the side
    if (along < 0.0f) return canvas_detail::hypotOf(u, v) - bulbRadius;
    if (along > sideX * tipAbove) return canvas_detail::hypotOf(u, v - tipAbove) - tipRadius;
    return u * sideX + v * sideY - bulbRadius;
  }
};

int truncToIndex(float v) {
  // Limited while still a float so a far-off panel cannot overflow an int.
  constexpr float kLimit = 1.0e9f;
  if (!(v > -kLimit)) return -int(kLimit);
  if (v > kLimit) return int(kLimit);
  return int(std::trunc(v));
}

void rebuildCache(StageCache& cache, float scale, const PanelRect& panel, int firstColumn, int firstRow, int columns,
                  int rows) {
  cache.scale = scale;
  cache.panel = panel;
  cache.firstColumn = firstColumn;
  cache.firstRow = firstRow;
  cache.columns = columns;
  cache.rows = rows;
  const std::size_t count = std::size_t(columns) * std::size_t(rows);
  cache.angle.resize(count);
  cache.distance.resize(count);
  cache.rowReach.resize(std::size_t(rows));
  const float originX = panel.centreX() * scale;
  const float originY = (panel.bottom() + kBeamOriginBelow) * scale;
  std::size_t k = 0;
  for (int j = 0; j < rows; ++j) {
    const double dy = double(float(firstRow + j) + 0.5f - originY);
    for (int i = 0; i < columns; ++i, ++k) {
      const double dx = double(float(firstColumn + i) + 0.5f - originX);
      cache.angle[k] = float(std::atan2(dy, dx));
      cache.distance[k] = float(std::sqrt(dx * dx + dy * dy));
    }
    const float* angles = &cache.angle[k - std::size_t(columns)];
    const float* distances = &cache.distance[k - std::size_t(columns)];
    bool increasing = angles[columns - 1] < 0.0f && angles[0] > -kPi;
    float nearest = distances[0];
    for (int i = 1; i < columns; ++i) {
      increasing = increasing && angles[i] >= angles[i - 1];
      nearest = std::min(nearest, distances[i]);
    }
    // Slack so that float rounding of the window's ends can never exclude a
    // pixel the exact test would light.
    constexpr float kWindowSlack = 1.0e-3f;
    cache.rowReach[std::size_t(j)] = increasing ? beamReach(nearest) + kWindowSlack : -1.0f;
  }
  cache.built = true;
}

// The partition points of sorted[0, count) (no NaN in it): the first index
// whose value is not below `value`, and the first whose value is above it,
// as std::lower_bound and std::upper_bound give them. Walked from `hint`,
// the previous row's answer: a beam's edge moves about a pixel from one row
// to the next, so this takes a step or two where a binary search would
// wait on a dozen scattered loads.
int firstNotBelowFrom(const float* sorted, int count, float value, int hint) {
  int i = std::clamp(hint, 0, count);
  while (i > 0 && !(sorted[i - 1] < value)) --i;
  while (i < count && sorted[i] < value) ++i;
  return i;
}

int firstAboveFrom(const float* sorted, int count, float value, int hint) {
  int i = std::clamp(hint, 0, count);
  while (i > 0 && !(sorted[i - 1] <= value)) --i;
  while (i < count && sorted[i] <= value) ++i;
  return i;
}

// One beam's colour blended at its full intensity: per channel, the blended
// byte for every old byte, computed with the canvas's own blend so a table
// lookup gives exactly the pixel a blend would.
struct BeamBlendTable {
  std::array<std::uint8_t, 256> red{};
  std::array<std::uint8_t, 256> green{};
  std::array<std::uint8_t, 256> blue{};

  void build(const RGB& colour, float weight) {
    const float a = std::min(weight, 1.0f);  // the canvas limits its weight the same way
    for (std::uint32_t k = 0; k < 256; ++k) {
      red[k] = std::uint8_t(canvas_detail::blendChannel(k, colour.r, a));
      green[k] = std::uint8_t(canvas_detail::blendChannel(k, colour.g, a));
      blue[k] = std::uint8_t(canvas_detail::blendChannel(k, colour.b, a));
    }
  }

  void apply(std::uint32_t& pixel) const {
    pixel = (std::uint32_t(red[(pixel >> 16) & 0xFFu]) << 16) | (std::uint32_t(green[(pixel >> 8) & 0xFFu]) << 8) |
            std::uint32_t(blue[pixel & 0xFFu]);
  }
};

// How one beam lights the pixel at (column, row); blends when it does.
// `pixel` is that pixel of the canvas (always inside it).
inline void lightPixel(Canvas& canvas, int column, int row, std::uint32_t& pixel, float pixelAngle, float distance,
                       float beamAngle, const RGB& colour, const BeamBlendTable& fullBlend, float intensity) {
  const float reach = beamReach(distance);
  float g = pixelAngle - beamAngle;
  if (g > kPi) {
    g -= kTwoPi;
  } else if (g < -kPi) {
    g += kTwoPi;
  }
  const float offAxis = std::fabs(g);
  if (!(offAxis <= reach)) return;
  const float coverage = 0.5f - (offAxis - kBeamHalfAngle) * distance;
  if (coverage > 1.0f) {
    if (intensity > 0.0f) fullBlend.apply(pixel);
    return;
  }
  if (!(coverage >= 0.0f)) return;
  const float weight = coverage * intensity;
  if (weight > 0.0f) canvas.blend(column, row, colour, weight);
}

#if defined(__SSE2__)
// lightPixel for four neighbouring pixels of a row (all inside the canvas),
// lane by lane the same float steps.
inline void lightFour(std::uint32_t* pixels, const float* pixelAngle, const float* distance, float beamAngle,
                      const RGB& colour, float intensity) {
  const __m128 d = _mm_loadu_ps(distance);
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 near = _mm_cmplt_ps(d, one);
  // max(1, d) keeps a near lane (whose far reach is not used) from dividing
  // by zero and passes NaN on.
  const __m128 farReach = _mm_add_ps(_mm_set1_ps(kBeamHalfAngle), _mm_div_ps(one, _mm_max_ps(one, d)));
  const __m128 reach = _mm_or_ps(_mm_and_ps(near, _mm_set1_ps(kBeamNearReach)), _mm_andnot_ps(near, farReach));
  __m128 g = _mm_sub_ps(_mm_loadu_ps(pixelAngle), _mm_set1_ps(beamAngle));
  const __m128 above = _mm_cmpgt_ps(g, _mm_set1_ps(kPi));
  const __m128 below = _mm_cmplt_ps(g, _mm_set1_ps(-kPi));
  g = _mm_or_ps(_mm_and_ps(above, _mm_sub_ps(g, _mm_set1_ps(kTwoPi))),
                _mm_andnot_ps(above, _mm_or_ps(_mm_and_ps(below, _mm_add_ps(g, _mm_set1_ps(kTwoPi))),
                                               _mm_andnot_ps(below, g))));
  const __m128 offAxis = _mm_andnot_ps(_mm_set1_ps(-0.0f), g);
  const __m128 lit = _mm_cmple_ps(offAxis, reach);
  if (_mm_movemask_ps(lit) == 0) return;
  const __m128 coverage =
      _mm_sub_ps(_mm_set1_ps(0.5f), _mm_mul_ps(_mm_sub_ps(offAxis, _mm_set1_ps(kBeamHalfAngle)), d));
  const __m128 full = _mm_cmpgt_ps(coverage, one);
  const __m128 intensities = _mm_set1_ps(intensity);
  const __m128 weight = _mm_or_ps(_mm_and_ps(full, intensities), _mm_andnot_ps(full, _mm_mul_ps(coverage, intensities)));
  // Full lanes blend when the intensity is positive; edge lanes need a
  // coverage of at least 0 and a positive weight (coverage 0 gives none).
  const __m128 edge = _mm_cmpge_ps(coverage, _mm_setzero_ps());
  const __m128 use = _mm_and_ps(_mm_and_ps(lit, _mm_or_ps(full, edge)), _mm_cmpgt_ps(weight, _mm_setzero_ps()));
  if (_mm_movemask_ps(use) == 0) return;
  __m128i* at = reinterpret_cast<__m128i*>(pixels);
  _mm_storeu_si128(at, canvas_simd::blendFour(_mm_loadu_si128(at), colour, weight, use));
}
#endif

#if defined(SV_HAVE_AVX2_PATH)
// lightFour for eight neighbouring pixels, the same float steps lane by lane.
SV_AVX2 inline void lightEight(std::uint32_t* pixels, const float* pixelAngle, const float* distance, float beamAngle,
                               const RGB& colour, float intensity) {
  const __m256 d = _mm256_loadu_ps(distance);
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 near = _mm256_cmp_ps(d, one, _CMP_LT_OQ);
  const __m256 farReach = _mm256_add_ps(_mm256_set1_ps(kBeamHalfAngle), _mm256_div_ps(one, _mm256_max_ps(one, d)));
  const __m256 reach =
      _mm256_or_ps(_mm256_and_ps(near, _mm256_set1_ps(kBeamNearReach)), _mm256_andnot_ps(near, farReach));
  __m256 g = _mm256_sub_ps(_mm256_loadu_ps(pixelAngle), _mm256_set1_ps(beamAngle));
  const __m256 above = _mm256_cmp_ps(g, _mm256_set1_ps(kPi), _CMP_GT_OQ);
  const __m256 below = _mm256_cmp_ps(g, _mm256_set1_ps(-kPi), _CMP_LT_OQ);
  g = _mm256_or_ps(_mm256_and_ps(above, _mm256_sub_ps(g, _mm256_set1_ps(kTwoPi))),
                   _mm256_andnot_ps(above, _mm256_or_ps(_mm256_and_ps(below, _mm256_add_ps(g, _mm256_set1_ps(kTwoPi))),
                                                        _mm256_andnot_ps(below, g))));
  const __m256 offAxis = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), g);
  const __m256 lit = _mm256_cmp_ps(offAxis, reach, _CMP_LE_OQ);
  if (_mm256_movemask_ps(lit) == 0) return;
  const __m256 coverage =
      _mm256_sub_ps(_mm256_set1_ps(0.5f), _mm256_mul_ps(_mm256_sub_ps(offAxis, _mm256_set1_ps(kBeamHalfAngle)), d));
  const __m256 full = _mm256_cmp_ps(coverage, one, _CMP_GT_OQ);
  const __m256 intensities = _mm256_set1_ps(intensity);
  const __m256 weight =
      _mm256_or_ps(_mm256_and_ps(full, intensities), _mm256_andnot_ps(full, _mm256_mul_ps(coverage, intensities)));
  const __m256 edge = _mm256_cmp_ps(coverage, _mm256_setzero_ps(), _CMP_GE_OQ);
  const __m256 use = _mm256_and_ps(_mm256_and_ps(lit, _mm256_or_ps(full, edge)),
                                   _mm256_cmp_ps(weight, _mm256_setzero_ps(), _CMP_GT_OQ));
  if (_mm256_movemask_ps(use) == 0) return;
  __m256i* at = reinterpret_cast<__m256i*>(pixels);
  _mm256_storeu_si256(at, canvas_simd::blendEight(_mm256_loadu_si256(at), colour, weight, use));
}

// The whole eights of one beam's window [first, end) of a row; answers where
// the rest begins.
SV_AVX2 int lightWindowEights(std::uint32_t* rowPixels, const float* angles, const float* distances, int first, int end,
                              float beamAngle, const RGB& colour, float intensity) {
  constexpr int kWideLanes = 8;
  int i = first;
  for (; i + kWideLanes <= end; i += kWideLanes) {
    lightEight(rowPixels + i, angles + i, distances + i, beamAngle, colour, intensity);
  }
  return i;
}
#endif

void drawBeams(Canvas& canvas, const StageCache& cache, const StageLook& look) {
  if (canvas.width < 0 || canvas.height < 0 ||
      canvas.pixels.size() != std::size_t(canvas.width) * std::size_t(canvas.height)) {
    return;  // the canvas would refuse every blend
  }
  std::array<float, kBeamCount> beamAngle{};
  std::array<RGB, kBeamCount> beamColour{};
  for (int i = 0; i < kBeamCount; ++i) {
    beamAngle[std::size_t(i)] = kBeamSwing * sinOf(kBeamSpread * float(i) + kBeamSwingRate * look.timeSec) - kPi / 2.0f;
    RGB colour = (i % 2 == 0) ? pink : violet;
    if (look.mood == kMoodHappy) {
      const float m = fracOf(kBeamCycleRate * look.timeSec + kBeamCycleStep * float(i));
      const RGB u = mixColour(kBeamCyan, violet, m);
      colour = mixColour(u, pink, std::fabs(sinOf(kPi * m)));
    }
    beamColour[std::size_t(i)] = colour;
  }
  float intensity = kBeamIntensityBase + kBeamIntensityEnergy * look.energy;
  if (look.mood == kMoodHappy) intensity += kBeamIntensityHappy;
  std::array<BeamBlendTable, kBeamCount> fullBlend;
  for (int i = 0; i < kBeamCount; ++i) fullBlend[std::size_t(i)].build(beamColour[std::size_t(i)], intensity);

  // Every pixel is lit by the beams in beam order. Where a row's angles
  // increase from left to right (every row above the beams' origin), each
  // beam only needs the columns whose angle lies within the row's widest
  // reach of its axis; the exact test then runs on those alone, so the
  // pixels come out exactly as a full scan gives them.
  [[maybe_unused]] const bool wide = simd::active() == simd::Level::Avx2;
  std::array<int, kBeamCount> windowFirst{};
  std::array<int, kBeamCount> windowEnd{};
  for (int j = 0; j < cache.rows; ++j) {
    const int row = cache.firstRow + j;
    const std::size_t rowStart = std::size_t(j) * std::size_t(cache.columns);
    // Each beam's window starts somewhere along the row, so the row's
    // angles and distances are read out of order and a large panel's
    // lookup (1.8 MB each at 580 x 792 pixels) stalls on every first touch;
    // asking for the row after next ahead of time hides that wait.
    if (j + kPrefetchRowsAhead < cache.rows) {
      const std::size_t ahead = rowStart + std::size_t(kPrefetchRowsAhead) * std::size_t(cache.columns);
      for (int i = 0; i < cache.columns; i += kFloatsPerCacheLine) {
        __builtin_prefetch(&cache.angle[ahead + std::size_t(i)]);
        __builtin_prefetch(&cache.distance[ahead + std::size_t(i)]);
      }
    }
    const float* angles = &cache.angle[rowStart];
    const float* distances = &cache.distance[rowStart];
    std::uint32_t* rowPixels =
        canvas.pixels.data() + std::size_t(row) * std::size_t(canvas.width) + std::size_t(cache.firstColumn);
    const float rowReach = cache.rowReach[std::size_t(j)];
    if (rowReach < 0.0f) {
      for (int i = 0; i < cache.columns; ++i) {
        for (int b = 0; b < kBeamCount; ++b) {
          lightPixel(canvas, cache.firstColumn + i, row, rowPixels[i], angles[i], distances[i],
                     beamAngle[std::size_t(b)], beamColour[std::size_t(b)], fullBlend[std::size_t(b)], intensity);
        }
      }
      continue;
    }
    for (int b = 0; b < kBeamCount; ++b) {
      const float axis = beamAngle[std::size_t(b)];
      const int first = firstNotBelowFrom(angles, cache.columns, axis - rowReach, windowFirst[std::size_t(b)]);
      const int end = firstAboveFrom(angles, cache.columns, axis + rowReach, windowEnd[std::size_t(b)]);
      windowFirst[std::size_t(b)] = first;
      windowEnd[std::size_t(b)] = end;
      int i = first;
      int stop = end;
#if defined(SV_HAVE_AVX2_PATH)
      if (wide && first < end) {
        // The window grown to whole eights, towards the row's end or, near
        // it, towards its start: the extra pixels get the exact test too,
        // which leaves them as a scan of the whole row would (unlit), and
        // spares the narrower tails.
        constexpr int kWideLanes = 8;
        const int grown = (end - first + kWideLanes - 1) / kWideLanes * kWideLanes;
        if (grown <= cache.columns) {
          i = std::min(first, cache.columns - grown);
          stop = i + grown;
        }
        i = lightWindowEights(rowPixels, angles, distances, i, stop, axis, beamColour[std::size_t(b)], intensity);
      }
#endif
#if defined(__SSE2__)
      for (; i + kBeamLanes <= stop; i += kBeamLanes) {
        lightFour(rowPixels + i, angles + i, distances + i, axis, beamColour[std::size_t(b)], intensity);
      }
#endif
      for (; i < stop; ++i) {
        lightPixel(canvas, cache.firstColumn + i, row, rowPixels[i], angles[i], distances[i], axis,
                   beamColour[std::size_t(b)], fullBlend[std::size_t(b)], intensity);
      }
    }
  }
}

void drawBars(Canvas& canvas, const PanelRect& panel, const StageLook& look) {
  if (look.levelRing == nullptr) return;
  const std::array<float, kLevelRingSize>& ring = *look.levelRing;
  const float floorY = panel.bottom() - kBarFloorMargin;
  for (int j = 0; j < kBarCount; ++j) {
    const float theta = kTwoPi * float(j) / float(kBarCount) + kBarSpinRate * look.timeSec;
    // Newest sample at ringIndex - 1, older ones behind it; +31 keeps the
    // index non-negative before the modulo.
    const int slot = (look.ringIndex - (j % kBarsSharingSamples) + (kLevelRingSize - 1)) % kLevelRingSize;
    const float lv = ring[std::size_t(slot)];
    const float shown = (kBarFlickerDepth * sinOf(kBarFlickerPerBar * float(j) + kBarFlickerRate * look.timeSec) +
                         kBarFlickerBase) *
                        lv;
    const float outer = kBarBaseRadius + kBarLevelRadius * shown * (look.energy + kBarEnergyOffset);
    const float c = cosOf(theta);
    const float s = sinOf(theta);
    const float innerX = look.headX + kBarInnerRadius * c;
    const float innerY = look.headY + kBarInnerRadius * s;
    const float outerX = look.headX + outer * c;
    const float outerY = look.headY + outer * s;
    if (innerY > floorY || outerY > floorY) continue;
    drawCapsule(canvas, panel, innerX, innerY, outerX, outerY, kBarStroke,
                mixColour(violet, pink, float(j) / float(kBarCount)), kBarAlphaBase + kBarAlphaLevel * shown);
  }
}

}  // namespace

void drawStage(Canvas& canvas, const PanelRect& panel, StageCache& cache, const StageLook& look) {
  const float s = canvas.scale;
  const int firstColumn = std::max(0, truncToIndex(panel.x * s));
  const int endColumn = std::min(canvas.width, truncToIndex(panel.right() * s));
  const int firstRow = std::max(0, truncToIndex(panel.y * s));
  const int endRow = std::min(canvas.height, truncToIndex(panel.bottom() * s));
  const int columns = endColumn - firstColumn;
  const int rows = endRow - firstRow;
  if (columns < 1 || rows < 1) return;
  if (!cache.built || cache.scale != s || cache.panel != panel || cache.firstColumn != firstColumn ||
      cache.firstRow != firstRow || cache.columns != columns || cache.rows != rows) {
    rebuildCache(cache, s, panel, firstColumn, firstRow, columns, rows);
  }
  drawBeams(canvas, cache, look);
  drawBars(canvas, panel, look);
  canvas.glow(panel.centreX(), panel.bottom() + kGlowBelow, kGlowRadius + kGlowRadiusLevel * look.level,
              look.mood == kMoodHappy ? pink : violet, kGlowStrength + kGlowStrengthEnergy * look.energy, panel.x,
              panel.y, panel.right(), panel.bottom());
}

void drawSweatDrop(Canvas& canvas, const PanelRect& panel, float x, float y) {
  const float s = canvas.scale;
  const Teardrop drop{x * s, (y + kSweatBulbBelowTip) * s, kSweatBulbRadius * s, kSweatTipRadius * s,
                      kSweatBulbBelowTip * s};
  const float outline = kSweatOutline * s;
  const float reach = drop.bulbRadius + outline;
  const float left = std::max(panel.x * s + kSweatInsetLeadingPx, drop.bulbX - reach);
  const float right = std::min(panel.right() * s - kSweatInsetTrailingPx, drop.bulbX + reach);
  const float top = std::max(panel.y * s + kSweatInsetLeadingPx, drop.bulbY - drop.tipAbove - outline);
  const float bottom = std::min(panel.bottom() * s - kSweatInsetTrailingPx, drop.bulbY + reach);
  if (!(left < right && top < bottom)) return;
  auto outlineColour = [](float, float) { return artOutline; };
  auto bodyColour = [](float, float) { return kSweatColour; };
  canvas.fillSdf(left, top, right, bottom, [&](float px, float py) { return drop.distance(px, py) - outline; },
                 outlineColour, kSweatAlpha);
  canvas.fillSdf(left, top, right, bottom, [&](float px, float py) { return drop.distance(px, py); }, bodyColour,
                 1.0f);
  auto shineColour = [](float, float) { return white; };
  const float shines[2][3] = {{kSweatShineX, kSweatShineY, kSweatShineRadius},
                              {kSweatGlintX, kSweatGlintY, kSweatGlintRadius}};
  for (const auto& shine : shines) {
    const float cx = drop.bulbX + shine[0] * s;
    const float cy = drop.bulbY + shine[1] * s;
    const float r = shine[2] * s;
    canvas.fillSdf(left, top, right, bottom,
                   [&](float px, float py) { return canvas_detail::hypotOf(px - cx, py - cy) - r; }, shineColour,
                   kSweatAlpha);
  }
}

}  // namespace sv
