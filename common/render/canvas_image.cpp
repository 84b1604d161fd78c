// sv::Canvas::image: the rotated, scaled, clipped bilinear image draw.
//
// Texel coordinates follow the pixel centre through the inverse rotation and
// scale; the four nearest texels are weighted with 8-bit fractions and by
// their own alpha, so colour never bleeds in from transparent texels. All
// weights are integers: the same pixels on every platform.
#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/render/canvas.h"
#include "common/render/image_layers.h"

namespace sv {

namespace {

constexpr int kBytesPerTexel = 4;
// The visited box is the rotated picture's box grown by this many device
// pixels, room for the filter's half-texel fringe.
constexpr float kImageMarginPx = 2.0f;
// Bilinear fractions and the opacity scale are 8-bit fixed point.
constexpr int kFractionOne = 256;
// Summed filter weight at or below which a pixel is left alone: less than
// about 1.2 % of one fully opaque texel (256 * 256 * 255), too faint to show.
constexpr std::int64_t kFaintWeight = 199999;
// Opacity above which the filtered colour replaces the pixel outright.
constexpr std::int64_t kOpaqueAbove = 254;
// Opacity is capped at an 8-bit byte.
constexpr std::int64_t kMaxOpacity = 255;
// Alpha is limited before it becomes fixed point so the product cannot
// overflow; any alpha above 1 already saturates every opaque texel.
constexpr float kMaxAlpha = 65536.0f;

// 65536 = 1 << 16: the sum of the four bilinear weights.
constexpr int kBilinearShift = 16;

// floor() for a texel coordinate already known to lie in [-0.5, size - 0.5]
// (far inside the int range); an inline compare instead of a maths call.
inline int floorToInt(float v) {
  const int t = int(v);
  return float(t) > v ? t - 1 : t;
}

// Pixels whose coordinates are prepared together, and the SIMD width.
constexpr int kChunkPx = 64;
constexpr int kLanes = 4;

// For kLanes texel coordinates (u, v): whether the point lies in
// [-0.5, maxU] x [-0.5, maxV] (NaN does not), the cell's top-left texel
// (x0, y0) = floor and the 8-bit fractions, each operation the same IEEE
// single-precision step as the plain per-pixel expressions.
inline void cellsOf(const float* u, const float* v, float maxU, float maxV, std::int32_t* x0, std::int32_t* y0,
                    std::int32_t* fx, std::int32_t* fy, std::int32_t* inside) {
#if defined(__SSE2__)
  const __m128 uu = _mm_load_ps(u);
  const __m128 vv = _mm_load_ps(v);
  const __m128 low = _mm_set1_ps(-0.5f);
  const __m128 in = _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(uu, low), _mm_cmpge_ps(vv, low)),
                               _mm_and_ps(_mm_cmple_ps(uu, _mm_set1_ps(maxU)), _mm_cmple_ps(vv, _mm_set1_ps(maxV))));
  __m128i xi = _mm_cvttps_epi32(uu);
  __m128i yi = _mm_cvttps_epi32(vv);
  // A truncation above the value is one too high: the mask is -1 there.
  xi = _mm_add_epi32(xi, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(xi), uu)));
  yi = _mm_add_epi32(yi, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(yi), vv)));
  const __m128 one = _mm_set1_ps(float(kFractionOne));
  _mm_store_si128(reinterpret_cast<__m128i*>(inside), _mm_castps_si128(in));
  _mm_store_si128(reinterpret_cast<__m128i*>(x0), xi);
  _mm_store_si128(reinterpret_cast<__m128i*>(y0), yi);
  const __m128i fxi = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(uu, _mm_cvtepi32_ps(xi)), one));
  const __m128i fyi = _mm_cvttps_epi32(_mm_mul_ps(_mm_sub_ps(vv, _mm_cvtepi32_ps(yi)), one));
  _mm_store_si128(reinterpret_cast<__m128i*>(fx), fxi);
  _mm_store_si128(reinterpret_cast<__m128i*>(fy), fyi);
#else
  for (int k = 0; k < kLanes; ++k) {
    inside[k] = (u[k] >= -0.5f && v[k] >= -0.5f && u[k] <= maxU && v[k] <= maxV) ? 1 : 0;
    if (inside[k] == 0) continue;
    x0[k] = floorToInt(u[k]);
    y0[k] = floorToInt(v[k]);
    fx[k] = int(float(u[k] - float(x0[k])) * float(kFractionOne));
    fy[k] = int(float(v[k] - float(y0[k])) * float(kFractionOne));
  }
#endif
}

float sinOf(float a) { return float(std::sin(double(a))); }
float cosOf(float a) { return float(std::cos(double(a))); }

}  // namespace

void Canvas::image(const Image& img, float cx, float cy, float heightUnits, float angle, float alpha, float clipX0,
                   float clipY0, float clipX1, float clipY1) {
  using canvas_detail::clampIndex;
  if (img.w <= 0 || img.h <= 0 || !sized()) return;
  if (img.rgba.size() < std::size_t(img.w) * std::size_t(img.h) * kBytesPerTexel) return;
  if (!(alpha > 0.0f)) return;  // also refuses NaN: a negative opacity would invert colours

  const float s = scale;
  const float texelPx = heightUnits * s / float(img.h);  // device pixels per texel
  if (!(texelPx > 0.0f) || !std::isfinite(texelPx)) return;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float sinA = sinOf(angle);
  const float cosA = cosOf(angle);

  const float halfW = float(img.w) * texelPx / 2.0f;
  const float halfH = float(img.h) * texelPx / 2.0f;
  const float extentX = halfW * std::fabs(cosA) + halfH * std::fabs(sinA) + kImageMarginPx;
  const float extentY = halfW * std::fabs(sinA) + halfH * std::fabs(cosA) + kImageMarginPx;

  const int ix0 = std::max(clampIndex(std::trunc(centreX - extentX), 0, width),
                           clampIndex(std::trunc(clipX0 * s), 0, width));
  const int ix1 = std::min(clampIndex(std::trunc(centreX + extentX), -1, width - 1),
                           clampIndex(std::trunc(clipX1 * s), -1, width - 1));
  const int iy0 = std::max(clampIndex(std::trunc(centreY - extentY), 0, height),
                           clampIndex(std::trunc(clipY0 * s), 0, height));
  const int iy1 = std::min(clampIndex(std::trunc(centreY + extentY), -1, height - 1),
                           clampIndex(std::trunc(clipY1 * s), -1, height - 1));
  if (ix0 > ix1 || iy0 > iy1) return;

  const std::int64_t alpha256 = std::int64_t(std::min(alpha, kMaxAlpha) * float(kFractionOne) + 0.5f);
  // Texel centre of the picture's middle; texel (x, y) has its centre at (x, y).
  const float midU = float(img.w) / 2.0f - 0.5f;
  const float midV = float(img.h) / 2.0f - 0.5f;
  const float maxU = float(img.w) - 0.5f;
  const float maxV = float(img.h) - 0.5f;
  // One pixel to the right moves this far in texels.
  const float stepU = cosA / texelPx;
  const float stepV = -sinA / texelPx;
  const int lastColumn = img.w - 1;
  const int lastRow = img.h - 1;
  const std::uint8_t* texels = img.rgba.data();
  const std::size_t rowBytes = std::size_t(img.w) * kBytesPerTexel;

  for (int j = iy0; j <= iy1; ++j) {
    const float px = float(ix0) + 0.5f - centreX;
    const float py = float(j) + 0.5f - centreY;
    // u and v advance by repeated addition, pixel by pixel, exactly as the
    // plain scan does: a skipped pixel still takes its step.
    float u = (px * cosA + py * sinA) / texelPx + midU;
    float v = (py * cosA - px * sinA) / texelPx + midV;
    std::uint32_t* row = pixels.data() + std::size_t(j) * std::size_t(width);
    for (int chunkStart = ix0; chunkStart <= ix1; chunkStart += kChunkPx) {
      const int chunkCount = std::min(kChunkPx, ix1 - chunkStart + 1);
      // First the coordinates of the whole chunk (the sequential sums), then
      // their texel cells and fractions four at a time, then the texel work.
      alignas(16) float uAt[kChunkPx];
      alignas(16) float vAt[kChunkPx];
      alignas(16) std::int32_t x0At[kChunkPx];
      alignas(16) std::int32_t y0At[kChunkPx];
      alignas(16) std::int32_t fxAt[kChunkPx];
      alignas(16) std::int32_t fyAt[kChunkPx];
      alignas(16) std::int32_t insideAt[kChunkPx];
      for (int k = 0; k < chunkCount; ++k, u += stepU, v += stepV) {
        uAt[k] = u;
        vAt[k] = v;
      }
      const int paddedCount = (chunkCount + kLanes - 1) / kLanes * kLanes;
      for (int k = chunkCount; k < paddedCount; ++k) {
        uAt[k] = 0.0f;
        vAt[k] = 0.0f;
      }
      for (int k = 0; k < paddedCount; k += kLanes) {
        cellsOf(uAt + k, vAt + k, maxU, maxV, x0At + k, y0At + k, fxAt + k, fyAt + k, insideAt + k);
      }
      for (int k = 0; k < chunkCount; ++k) {
        const int i = chunkStart + k;
        if (insideAt[k] == 0) continue;
        const int x0 = x0At[k];
        const int y0 = y0At[k];
        const std::uint8_t* rowA = texels + std::size_t(std::max(y0, 0)) * rowBytes;
        const std::uint8_t* rowB = texels + std::size_t(std::min(y0 + 1, lastRow)) * rowBytes;
        const std::size_t xa = std::size_t(std::max(x0, 0)) * kBytesPerTexel;
        const std::size_t xb = std::size_t(std::min(x0 + 1, lastColumn)) * kBytesPerTexel;
        const std::uint8_t* t00 = rowA + xa;
        const std::uint8_t* t10 = rowA + xb;
        const std::uint8_t* t01 = rowB + xa;
        const std::uint8_t* t11 = rowB + xb;
        const std::uint32_t a00 = t00[3];
        const std::uint32_t a10 = t10[3];
        const std::uint32_t a01 = t01[3];
        const std::uint32_t a11 = t11[3];
        if ((a00 | a10 | a01 | a11) == 0) continue;

        // The fractions are in [0, 256): the products below fit 32 bits
        // (weights at most 256 * 256 * 255, colour sums at most 255 times that).
        const std::uint32_t fx = std::uint32_t(fxAt[k]);
        const std::uint32_t fy = std::uint32_t(fyAt[k]);
        const std::uint32_t b00 = (kFractionOne - fx) * (kFractionOne - fy);
        const std::uint32_t b10 = fx * (kFractionOne - fy);
        const std::uint32_t b01 = (kFractionOne - fx) * fy;
        const std::uint32_t b11 = fx * fy;
        std::uint32_t red;
        std::uint32_t green;
        std::uint32_t blue;
        std::uint32_t total;
        if (a00 == a10 && a00 == a01 && a00 == a11) {
          // Equal alphas cancel: (a * X) / (a * 65536) is X >> 16 exactly.
          total = a00 << kBilinearShift;  // the bilinear weights sum to 65536
          if (total <= std::uint32_t(kFaintWeight)) continue;
          red = (b00 * t00[0] + b10 * t10[0] + b01 * t01[0] + b11 * t11[0]) >> kBilinearShift;
          green = (b00 * t00[1] + b10 * t10[1] + b01 * t01[1] + b11 * t11[1]) >> kBilinearShift;
          blue = (b00 * t00[2] + b10 * t10[2] + b01 * t01[2] + b11 * t11[2]) >> kBilinearShift;
        } else {
          const std::uint32_t w00 = b00 * a00;
          const std::uint32_t w10 = b10 * a10;
          const std::uint32_t w01 = b01 * a01;
          const std::uint32_t w11 = b11 * a11;
          total = w00 + w10 + w01 + w11;
          if (total <= std::uint32_t(kFaintWeight)) continue;
          red = (w00 * t00[0] + w10 * t10[0] + w01 * t01[0] + w11 * t11[0]) / total;
          green = (w00 * t00[1] + w10 * t10[1] + w01 * t01[1] + w11 * t11[1]) / total;
          blue = (w00 * t00[2] + w10 * t10[2] + w01 * t01[2] + w11 * t11[2]) / total;
        }
        const std::int64_t opacity = std::min((alpha256 * std::int64_t(total >> kBilinearShift)) >> 8, kMaxOpacity);

        std::uint32_t& pixel = row[i];
        if (opacity > kOpaqueAbove) {
          pixel = (red << 16) | (green << 8) | blue;
          continue;
        }
        const int weight = int(opacity);
        // Truncating division, as for signed integers in general.
        const auto mix = [weight](int old8, int new8) { return old8 + (weight * (new8 - old8) + 127) / 255; };
        const int oldRed = int((pixel >> 16) & 0xFFu);
        const int oldGreen = int((pixel >> 8) & 0xFFu);
        const int oldBlue = int(pixel & 0xFFu);
        pixel = (std::uint32_t(mix(oldRed, int(red))) << 16) | (std::uint32_t(mix(oldGreen, int(green))) << 8) |
                std::uint32_t(mix(oldBlue, int(blue)));
      }
    }
  }
}

}  // namespace sv
