// sv::Canvas::image: the rotated, scaled, clipped bilinear image draw.
//
// Texel coordinates follow the pixel centre through the inverse rotation and
// scale; the four nearest texels are weighted with 8-bit fractions and by
// their own alpha, so colour never bleeds in from transparent texels. All
// weights are integers: the same pixels on every platform.
//
// Speed: the coordinates of four rows advance side by side (each lane the
// same single-precision sums as one row walked alone), and with SSE2 the
// filter works on four neighbouring pixels at a time; with AVX2 (chosen at
// run time) eight pixels at a time. Every quantity the
// filter forms is an integer below 2^24 (exact in float) or below 2^34 (exact
// in double), or is taken in 16-bit integer halves (the eight-pixel path for
// opaque texels), so the vector path leaves exactly the integers of the plain
// per-pixel evaluation.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/render/canvas.h"
#include "common/render/canvas_simd.h"
#include "common/render/image_layers.h"
#include "common/render/simd_level.h"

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
// The fixed-point alpha can be limited further, to 65536 (alpha 256): any
// pixel the filter keeps has a summed weight of at least one unit of 65536,
// so from there on its opacity is capped at 255 either way. The limit keeps
// alpha times weight below 2^24.
constexpr std::int64_t kMaxAlpha256 = 65536;

// 65536 = 1 << 16: the sum of the four bilinear weights.
constexpr int kBilinearShift = 16;

// Pixels whose coordinates are prepared together per row, rows walked side
// by side, and the SIMD width.
constexpr int kChunkPx = 64;
constexpr int kRowsTogether = 4;
constexpr int kLanes = 4;

// floor() for a texel coordinate already known to lie a little around the
// picture (far inside the int range); an inline compare instead of a maths
// call.
inline int floorToInt(float v) {
  const int t = int(v);
  return float(t) > v ? t - 1 : t;
}

float sinOf(float a) { return float(std::sin(double(a))); }
float cosOf(float a) { return float(std::cos(double(a))); }

// What every pixel of one draw shares.
struct Picture {
  const std::uint8_t* texels;
  std::size_t rowBytes;
  int w;
  int h;
  float maxU;  // last texel coordinate inside the picture: w - 0.5
  float maxV;
  std::int64_t alpha256;  // opacity in 1/256, limited to kMaxAlpha256
  // The four-pixel filter applies: at least 2 x 2 texels (its cells are
  // pairs of neighbours) and rows and row bytes below 2^15 (its texel offsets
  // are formed from 16-bit products).
  bool vectorFilter;
  // Opacity of a pixel whose texels are all opaque: (alpha256 * 255) >> 8,
  // capped at 255.
  std::int64_t opaqueOpacity;
};

constexpr int kMaxVectorRowBytes = 32767;
constexpr int kMaxVectorRows = 32767;

// One pixel through the plain filter: texel coordinates (u, v), the pixel
// to blend into.
void filterPixel(const Picture& pic, float u, float v, std::uint32_t& pixel) {
  if (!(u >= -0.5f && v >= -0.5f && u <= pic.maxU && v <= pic.maxV)) return;
  const int x0 = floorToInt(u);
  const int y0 = floorToInt(v);
  const std::uint8_t* rowA = pic.texels + std::size_t(std::max(y0, 0)) * pic.rowBytes;
  const std::uint8_t* rowB = pic.texels + std::size_t(std::min(y0 + 1, pic.h - 1)) * pic.rowBytes;
  const std::size_t xa = std::size_t(std::max(x0, 0)) * kBytesPerTexel;
  const std::size_t xb = std::size_t(std::min(x0 + 1, pic.w - 1)) * kBytesPerTexel;
  const std::uint8_t* t00 = rowA + xa;
  const std::uint8_t* t10 = rowA + xb;
  const std::uint8_t* t01 = rowB + xa;
  const std::uint8_t* t11 = rowB + xb;
  const std::uint32_t a00 = t00[3];
  const std::uint32_t a10 = t10[3];
  const std::uint32_t a01 = t01[3];
  const std::uint32_t a11 = t11[3];
  if ((a00 | a10 | a01 | a11) == 0) return;

  // The fractions are in [0, 256): the products below fit 32 bits (weights
  // at most 256 * 256 * 255, colour sums at most 255 times that).
  const std::uint32_t fx = std::uint32_t(float(u - float(x0)) * float(kFractionOne));
  const std::uint32_t fy = std::uint32_t(float(v - float(y0)) * float(kFractionOne));
  const std::uint32_t w00 = (kFractionOne - fx) * (kFractionOne - fy) * a00;
  const std::uint32_t w10 = fx * (kFractionOne - fy) * a10;
  const std::uint32_t w01 = (kFractionOne - fx) * fy * a01;
  const std::uint32_t w11 = fx * fy * a11;
  const std::uint32_t total = w00 + w10 + w01 + w11;
  if (total <= std::uint32_t(kFaintWeight)) return;
  const std::uint32_t red = (w00 * t00[0] + w10 * t10[0] + w01 * t01[0] + w11 * t11[0]) / total;
  const std::uint32_t green = (w00 * t00[1] + w10 * t10[1] + w01 * t01[1] + w11 * t11[1]) / total;
  const std::uint32_t blue = (w00 * t00[2] + w10 * t10[2] + w01 * t01[2] + w11 * t11[2]) / total;
  const std::int64_t opacity = std::min((pic.alpha256 * std::int64_t(total >> kBilinearShift)) >> 8, kMaxOpacity);
  if (opacity > kOpaqueAbove) {
    pixel = (red << 16) | (green << 8) | blue;
    return;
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

// Texel coordinates of kRowsTogether rows for `count` pixels from the
// running sums u[r], v[r], which advance by (stepU, stepV) per pixel exactly
// as a single row's walk does; a skipped pixel still takes its step. The
// output is row-major: uAt[r * kChunkPx + k]. Up to kLanes - 1 pixels past
// `count` are filled too, and the sums then run that far ahead: callers use
// them no further once a row's last chunk is done.
void walkRows(float* u, float* v, float stepU, float stepV, int count, float* uAt, float* vAt) {
#if defined(__SSE2__)
  static_assert(kRowsTogether == 4 && kLanes == 4, "the transpose below moves 4 x 4 blocks");
  __m128 uu = _mm_loadu_ps(u);  // lane r: row r
  __m128 vv = _mm_loadu_ps(v);
  const __m128 du = _mm_set1_ps(stepU);
  const __m128 dv = _mm_set1_ps(stepV);
  for (int k = 0; k < count; k += kLanes) {
    __m128 u0 = uu;
    __m128 u1 = _mm_add_ps(u0, du);
    __m128 u2 = _mm_add_ps(u1, du);
    __m128 u3 = _mm_add_ps(u2, du);
    uu = _mm_add_ps(u3, du);
    __m128 v0 = vv;
    __m128 v1 = _mm_add_ps(v0, dv);
    __m128 v2 = _mm_add_ps(v1, dv);
    __m128 v3 = _mm_add_ps(v2, dv);
    vv = _mm_add_ps(v3, dv);
    // Columns to rows: afterwards u0 holds row 0's four pixels, and so on.
    _MM_TRANSPOSE4_PS(u0, u1, u2, u3);
    _MM_TRANSPOSE4_PS(v0, v1, v2, v3);
    _mm_store_ps(uAt + 0 * kChunkPx + k, u0);
    _mm_store_ps(uAt + 1 * kChunkPx + k, u1);
    _mm_store_ps(uAt + 2 * kChunkPx + k, u2);
    _mm_store_ps(uAt + 3 * kChunkPx + k, u3);
    _mm_store_ps(vAt + 0 * kChunkPx + k, v0);
    _mm_store_ps(vAt + 1 * kChunkPx + k, v1);
    _mm_store_ps(vAt + 2 * kChunkPx + k, v2);
    _mm_store_ps(vAt + 3 * kChunkPx + k, v3);
  }
  _mm_storeu_ps(u, uu);
  _mm_storeu_ps(v, vv);
#else
  for (int r = 0; r < kRowsTogether; ++r) {
    for (int k = 0; k < count; ++k, u[r] += stepU, v[r] += stepV) {
      uAt[r * kChunkPx + k] = u[r];
      vAt[r * kChunkPx + k] = v[r];
    }
  }
#endif
}

#if defined(__SSE2__)

inline __m128i selectBits(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Channel k (0 red, 1 green, 2 blue, 3 alpha) of four RGBA texel words.
template <int kChannel>
inline __m128 channelOf(__m128i texels) {
  const __m128i shifted = _mm_srli_epi32(texels, 8 * kChannel);
  return _mm_cvtepi32_ps(kChannel == 3 ? shifted : _mm_and_si128(shifted, _mm_set1_epi32(0xFF)));
}

// Floor of four texel coordinates and their 8-bit fractions. With kEdges the
// cell is then moved so that its two columns are always neighbours (first,
// first + 1) inside the picture: a cell hanging over the left edge (floor
// -1) reads columns 0 and 1 with fraction 0, one over the right edge (floor
// w - 1) reads w - 2 and w - 1 with fraction 256. The clamped filter reads
// the edge texel twice there with weights summing to 256, so both give the
// same sums. Lanes outside the picture get some valid cell. Without kEdges
// every floor is known to lie in [0, lastPair] already.
template <bool kEdges>
inline void pairCells(__m128 coord, int lastPair, __m128i& first, __m128i& fraction) {
  __m128i floorInt = _mm_cvttps_epi32(coord);
  // A truncation above the value is one too high: the mask is -1 there.
  floorInt = _mm_add_epi32(floorInt, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(floorInt), coord)));
  const __m128i rawFraction = _mm_cvttps_epi32(
      _mm_mul_ps(_mm_sub_ps(coord, _mm_cvtepi32_ps(floorInt)), _mm_set1_ps(float(kFractionOne))));
  if (!kEdges) {
    first = floorInt;
    fraction = rawFraction;
    return;
  }
  const __m128i last = _mm_set1_epi32(lastPair);
  const __m128i below = _mm_cmplt_epi32(floorInt, _mm_setzero_si128());
  const __m128i above = _mm_cmpgt_epi32(floorInt, last);
  first = _mm_andnot_si128(below, selectBits(above, last, floorInt));
  fraction = _mm_andnot_si128(below, selectBits(above, _mm_set1_epi32(kFractionOne), rawFraction));
}

// Opaque colour (0x00RRGGBB) from three channel vectors.
inline __m128i packColour(__m128i red, __m128i green, __m128i blue) {
  return _mm_or_si128(_mm_or_si128(_mm_slli_epi32(red, 16), _mm_slli_epi32(green, 8)), blue);
}

// One channel of the integer blend for four pixels: old + (o * (new - old) +
// 127) / 255, truncating towards zero. Every operand is an integer below 2^17,
// so the float product and sum are exact and the quotient truncates to the
// integer quotient.
inline __m128i mixChannel(__m128i old8, __m128i new8, __m128 opacity) {
  const __m128 scaled = _mm_add_ps(_mm_mul_ps(opacity, _mm_cvtepi32_ps(_mm_sub_epi32(new8, old8))), _mm_set1_ps(127.0f));
  return _mm_add_epi32(old8, _mm_cvttps_epi32(_mm_div_ps(scaled, _mm_set1_ps(255.0f))));
}

// Four pixels (0x00RRGGBB) moved towards four colours by opacities 0..255.
inline __m128i blendFour(__m128i oldPixels, __m128i colour, __m128 opacity) {
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  const auto channel = [byteMask](__m128i word, int shift) { return _mm_and_si128(_mm_srli_epi32(word, shift), byteMask); };
  return packColour(mixChannel(channel(oldPixels, 16), channel(colour, 16), opacity),
                    mixChannel(channel(oldPixels, 8), channel(colour, 8), opacity),
                    mixChannel(channel(oldPixels, 0), channel(colour, 0), opacity));
}

// Where the four texels of each lane share one alpha a, it cancels out of
// the filter: (a * X) / (a * 65536) is X >> 16, with X the bilinear sum of
// the channel, an integer below 2^24 (exact in float).
template <int kChannel>
inline __m128i bilinearChannel(const __m128 (&bilinear)[4], const __m128i (&texel)[4]) {
  const __m128 sum = _mm_add_ps(
      _mm_add_ps(_mm_mul_ps(bilinear[0], channelOf<kChannel>(texel[0])), _mm_mul_ps(bilinear[1], channelOf<kChannel>(texel[1]))),
      _mm_add_ps(_mm_mul_ps(bilinear[2], channelOf<kChannel>(texel[2])), _mm_mul_ps(bilinear[3], channelOf<kChannel>(texel[3]))));
  return _mm_cvttps_epi32(_mm_mul_ps(sum, _mm_set1_ps(1.0f / 65536.0f)));
}

// The filter's channel where alphas differ: the sum of the four
// alpha-weighted weights times the channel, exact in double (each product
// below 2^32), times the reciprocal of the total weight, truncated; two
// lanes at a time. The quotient N / T is at most 255. Its computed value
// lies within 2^-43 of the true one (two roundings of about 2^-53 relative
// each, and the sum's), so after adding kQuotientBias (2^-30) a whole
// quotient k comes out above k, and one that is not whole, at least 1 / T
// (more than 2^-24) below the next integer, stays below it: truncating
// gives the integer quotient, as a division would, at a third of the
// divisions (one reciprocal serves the three channels).
constexpr double kQuotientBias = 1.0 / 1073741824.0;

// The reciprocals of four totals, as two pairs in double.
struct Reciprocals {
  __m128d low;
  __m128d high;
};

inline Reciprocals reciprocalsOf(__m128 total) {
  const __m128d one = _mm_set1_pd(1.0);
  return {_mm_div_pd(one, _mm_cvtps_pd(total)), _mm_div_pd(one, _mm_cvtps_pd(_mm_movehl_ps(total, total)))};
}

template <int kChannel>
inline __m128i weightedQuotient(const __m128 (&weight)[4], const __m128i (&texel)[4], const Reciprocals& inverse) {
  __m128d sumLow = _mm_setzero_pd();
  __m128d sumHigh = _mm_setzero_pd();
  for (int c = 0; c < 4; ++c) {
    const __m128 value = channelOf<kChannel>(texel[c]);
    sumLow = _mm_add_pd(sumLow, _mm_mul_pd(_mm_cvtps_pd(weight[c]), _mm_cvtps_pd(value)));
    sumHigh = _mm_add_pd(sumHigh, _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(weight[c], weight[c])),
                                             _mm_cvtps_pd(_mm_movehl_ps(value, value))));
  }
  const __m128d bias = _mm_set1_pd(kQuotientBias);
  const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(sumLow, inverse.low), bias));
  const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(sumHigh, inverse.high), bias));
  return _mm_unpacklo_epi64(low, high);
}

// Four neighbouring pixels of one row through the filter; (u, v) their
// texel coordinates, `valid` -1 in the lanes that are part of the draw.
// Needs a picture that allows the vector filter. kEdges false: every lane is
// valid and its cell lies wholly inside the picture.
template <bool kEdges>
inline void filterFour(const Picture& pic, __m128 uu, __m128 vv, __m128i valid, std::uint32_t* out) {
  __m128 inside = _mm_castsi128_ps(valid);
  if (kEdges) {
    const __m128 low = _mm_set1_ps(-0.5f);
    inside = _mm_and_ps(
        _mm_and_ps(_mm_cmpge_ps(uu, low), _mm_cmpge_ps(vv, low)),
        _mm_and_ps(_mm_and_ps(_mm_cmple_ps(uu, _mm_set1_ps(pic.maxU)), _mm_cmple_ps(vv, _mm_set1_ps(pic.maxV))),
                   inside));
    if (_mm_movemask_ps(inside) == 0) return;
  }

  __m128i column;
  __m128i row;
  __m128i fx;
  __m128i fy;
  pairCells<kEdges>(uu, pic.w - 2, column, fx);
  pairCells<kEdges>(vv, pic.h - 2, row, fy);
  // Byte offsets of the cells' top-left texels: row * rowBytes + column * 4
  // from 16-bit pairs (the caller keeps rowBytes and the rows below 2^15).
  const __m128i columnRow = _mm_or_si128(column, _mm_slli_epi32(row, 16));
  const __m128i offsets = _mm_madd_epi16(columnRow, _mm_set1_epi32(kBytesPerTexel | int(pic.rowBytes << 16)));
  const auto pairAt = [&pic](int offset, __m128i& top, __m128i& bottom) {
    const std::uint8_t* at = pic.texels + offset;
    top = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at));
    bottom = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + pic.rowBytes));
  };
  // Each lane's 2 x 2 texels as two 8-byte loads, then regrouped by corner.
  __m128i pairA[kLanes];
  __m128i pairB[kLanes];
  pairAt(_mm_cvtsi128_si32(offsets), pairA[0], pairB[0]);
  pairAt(_mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, 1)), pairA[1], pairB[1]);
  pairAt(_mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, 2)), pairA[2], pairB[2]);
  pairAt(_mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, 3)), pairA[3], pairB[3]);
  const __m128 topLeftRight01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pairA[0], pairA[1]));
  const __m128 topLeftRight23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pairA[2], pairA[3]));
  const __m128 bottomLeftRight01 = _mm_castsi128_ps(_mm_unpacklo_epi64(pairB[0], pairB[1]));
  const __m128 bottomLeftRight23 = _mm_castsi128_ps(_mm_unpacklo_epi64(pairB[2], pairB[3]));
  // Corners in the order 00, 10, 01, 11 (column, row).
  const __m128i texel[4] = {
      _mm_castps_si128(_mm_shuffle_ps(topLeftRight01, topLeftRight23, _MM_SHUFFLE(2, 0, 2, 0))),
      _mm_castps_si128(_mm_shuffle_ps(topLeftRight01, topLeftRight23, _MM_SHUFFLE(3, 1, 3, 1))),
      _mm_castps_si128(_mm_shuffle_ps(bottomLeftRight01, bottomLeftRight23, _MM_SHUFFLE(2, 0, 2, 0))),
      _mm_castps_si128(_mm_shuffle_ps(bottomLeftRight01, bottomLeftRight23, _MM_SHUFFLE(3, 1, 3, 1))),
  };
  const __m128i oldPixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out));
  const __m128 one = _mm_set1_ps(float(kFractionOne));
  const __m128 fxs = _mm_cvtepi32_ps(fx);
  const __m128 fys = _mm_cvtepi32_ps(fy);
  const __m128 gxs = _mm_sub_ps(one, fxs);
  const __m128 gys = _mm_sub_ps(one, fys);
  // Bilinear weights, integers up to 65536 summing to 65536.
  const __m128 bilinear[4] = {_mm_mul_ps(gxs, gys), _mm_mul_ps(fxs, gys), _mm_mul_ps(gxs, fys), _mm_mul_ps(fxs, fys)};

  const __m128i minAlpha = _mm_srli_epi32(_mm_and_si128(_mm_and_si128(texel[0], texel[1]), _mm_and_si128(texel[2], texel[3])), 24);
  const __m128 allOpaque = _mm_and_ps(inside, _mm_castsi128_ps(_mm_cmpeq_epi32(minAlpha, _mm_set1_epi32(0xFF))));
  if (_mm_movemask_ps(allOpaque) == 0xF) {
    // Sixteen opaque texels, the common case inside the picture: every lane
    // is kept, its alphas are equal, and its opacity is the draw's own.
    const __m128i colour = packColour(bilinearChannel<0>(bilinear, texel), bilinearChannel<1>(bilinear, texel),
                                      bilinearChannel<2>(bilinear, texel));
    const __m128i result =
        pic.opaqueOpacity > kOpaqueAbove ? colour : blendFour(oldPixels, colour, _mm_set1_ps(float(pic.opaqueOpacity)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
    return;
  }

  const __m128i anyAlpha = _mm_srli_epi32(_mm_or_si128(_mm_or_si128(texel[0], texel[1]), _mm_or_si128(texel[2], texel[3])), 24);
  const __m128 touched = _mm_and_ps(inside, _mm_castsi128_ps(_mm_cmpgt_epi32(anyAlpha, _mm_setzero_si128())));
  if (_mm_movemask_ps(touched) == 0) return;

  const __m128 alpha[4] = {channelOf<3>(texel[0]), channelOf<3>(texel[1]), channelOf<3>(texel[2]),
                           channelOf<3>(texel[3])};
  // Alpha-weighted weights and their total: integers below 2^24.
  const __m128 weight[4] = {_mm_mul_ps(bilinear[0], alpha[0]), _mm_mul_ps(bilinear[1], alpha[1]),
                            _mm_mul_ps(bilinear[2], alpha[2]), _mm_mul_ps(bilinear[3], alpha[3])};
  const __m128 total = _mm_add_ps(_mm_add_ps(weight[0], weight[1]), _mm_add_ps(weight[2], weight[3]));
  const __m128 kept = _mm_and_ps(touched, _mm_cmpgt_ps(total, _mm_set1_ps(float(kFaintWeight))));
  if (_mm_movemask_ps(kept) == 0) return;

  const __m128 sameAlpha = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(alpha[0], alpha[1]), _mm_cmpeq_ps(alpha[0], alpha[2])),
                                      _mm_cmpeq_ps(alpha[0], alpha[3]));
  __m128i colour;
  if (_mm_movemask_ps(_mm_andnot_ps(sameAlpha, kept)) == 0) {
    colour = packColour(bilinearChannel<0>(bilinear, texel), bilinearChannel<1>(bilinear, texel),
                        bilinearChannel<2>(bilinear, texel));
  } else {
    // Lanes that are not kept divide by 1, not by a zero total.
    const __m128 divisor = _mm_or_ps(_mm_and_ps(kept, total), _mm_andnot_ps(kept, _mm_set1_ps(1.0f)));
    const Reciprocals inverse = reciprocalsOf(divisor);
    colour = packColour(weightedQuotient<0>(weight, texel, inverse), weightedQuotient<1>(weight, texel, inverse),
                        weightedQuotient<2>(weight, texel, inverse));
  }
  const __m128i keptMask = _mm_castps_si128(kept);

  // Opacity: alpha256 times the total's whole units of 65536, over 256,
  // capped at 255; an integer below 2^24 before the shift.
  const __m128i units = _mm_srli_epi32(_mm_cvttps_epi32(total), kBilinearShift);
  const __m128i scaledOpacity =
      _mm_srai_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(units), _mm_set1_ps(float(pic.alpha256)))), 8);
  const __m128i maxOpacity = _mm_set1_epi32(int(kMaxOpacity));
  const __m128i opacity = selectBits(_mm_cmpgt_epi32(scaledOpacity, maxOpacity), maxOpacity, scaledOpacity);
  const __m128i opaque = _mm_cmpgt_epi32(opacity, _mm_set1_epi32(int(kOpaqueAbove)));
  __m128i result;
  if (_mm_movemask_epi8(_mm_andnot_si128(opaque, keptMask)) == 0) {
    result = selectBits(keptMask, colour, oldPixels);
  } else {
    const __m128i mixed = blendFour(oldPixels, colour, _mm_cvtepi32_ps(opacity));
    result = selectBits(keptMask, selectBits(opaque, colour, mixed), oldPixels);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), result);
}

#endif  // __SSE2__

#if defined(SV_HAVE_AVX2_PATH)

SV_AVX2 inline __m256i selectBitsEight(__m256i mask, __m256i yes, __m256i no) {
  return _mm256_or_si256(_mm256_and_si256(mask, yes), _mm256_andnot_si256(mask, no));
}

// pairCells for eight coordinates, the same integer steps lane by lane.
template <bool kEdges>
SV_AVX2 inline void pairCellsEight(__m256 coord, int lastPair, __m256i& first, __m256i& fraction) {
  __m256i floorInt = _mm256_cvttps_epi32(coord);
  floorInt = _mm256_add_epi32(floorInt,
                              _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(floorInt), coord, _CMP_GT_OQ)));
  const __m256i rawFraction = _mm256_cvttps_epi32(
      _mm256_mul_ps(_mm256_sub_ps(coord, _mm256_cvtepi32_ps(floorInt)), _mm256_set1_ps(float(kFractionOne))));
  if (!kEdges) {
    first = floorInt;
    fraction = rawFraction;
    return;
  }
  const __m256i last = _mm256_set1_epi32(lastPair);
  const __m256i below = _mm256_cmpgt_epi32(_mm256_setzero_si256(), floorInt);
  const __m256i above = _mm256_cmpgt_epi32(floorInt, last);
  first = _mm256_andnot_si256(below, selectBitsEight(above, last, floorInt));
  fraction = _mm256_andnot_si256(below, selectBitsEight(above, _mm256_set1_epi32(kFractionOne), rawFraction));
}

// channelOf for eight texel words.
template <int kChannel>
SV_AVX2 inline __m256 channelOfEight(__m256i texels) {
  return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(texels, 8 * kChannel), _mm256_set1_epi32(0xFF)));
}

// bilinearChannel for eight lanes: X >> 16 of the exact integer sum.
template <int kChannel>
SV_AVX2 inline __m256i bilinearChannelEight(const __m256 (&bilinear)[4], const __m256i (&texel)[4]) {
  const __m256 sum = _mm256_add_ps(
      _mm256_add_ps(_mm256_mul_ps(bilinear[0], channelOfEight<kChannel>(texel[0])),
                    _mm256_mul_ps(bilinear[1], channelOfEight<kChannel>(texel[1]))),
      _mm256_add_ps(_mm256_mul_ps(bilinear[2], channelOfEight<kChannel>(texel[2])),
                    _mm256_mul_ps(bilinear[3], channelOfEight<kChannel>(texel[3]))));
  return _mm256_cvttps_epi32(_mm256_mul_ps(sum, _mm256_set1_ps(1.0f / 65536.0f)));
}

// mixChannel for eight lanes.
SV_AVX2 inline __m256i mixChannelEight(__m256i old8, __m256i new8, __m256 opacity) {
  const __m256 scaled = _mm256_add_ps(_mm256_mul_ps(opacity, _mm256_cvtepi32_ps(_mm256_sub_epi32(new8, old8))),
                                      _mm256_set1_ps(127.0f));
  return _mm256_add_epi32(old8, _mm256_cvttps_epi32(_mm256_div_ps(scaled, _mm256_set1_ps(255.0f))));
}

// The texel pairs at base + offset[lane] for four lanes a, b, c, d, as
// (a, b) in the low half and (c, d) in the high half.
SV_AVX2 inline __m256i texelPairs(const std::uint8_t* base, const std::int32_t* offset, int a, int b, int c, int d) {
  const auto at = [base, offset](int lane) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(base + offset[lane]));
  };
  return _mm256_set_m128i(_mm_unpacklo_epi64(at(c), at(d)), _mm_unpacklo_epi64(at(a), at(b)));
}

// weightedQuotient for eight lanes, four at a time in double, with the
// reciprocals of the eight totals.
struct ReciprocalsEight {
  __m256d low;
  __m256d high;
};

SV_AVX2 inline ReciprocalsEight reciprocalsOfEight(__m256 total) {
  const __m256d one = _mm256_set1_pd(1.0);
  return {_mm256_div_pd(one, _mm256_cvtps_pd(_mm256_castps256_ps128(total))),
          _mm256_div_pd(one, _mm256_cvtps_pd(_mm256_extractf128_ps(total, 1)))};
}

template <int kChannel>
SV_AVX2 inline __m256i weightedQuotientEight(const __m256 (&weight)[4], const __m256i (&texel)[4],
                                             const ReciprocalsEight& inverse) {
  __m256d sumLow = _mm256_setzero_pd();
  __m256d sumHigh = _mm256_setzero_pd();
  for (int c = 0; c < 4; ++c) {
    const __m256 value = channelOfEight<kChannel>(texel[c]);
    sumLow = _mm256_add_pd(sumLow, _mm256_mul_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(weight[c])),
                                                 _mm256_cvtps_pd(_mm256_castps256_ps128(value))));
    sumHigh = _mm256_add_pd(sumHigh, _mm256_mul_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(weight[c], 1)),
                                                   _mm256_cvtps_pd(_mm256_extractf128_ps(value, 1))));
  }
  const __m256d bias = _mm256_set1_pd(kQuotientBias);
  const __m128i low = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(sumLow, inverse.low), bias));
  const __m128i high = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(sumHigh, inverse.high), bias));
  return _mm256_set_m128i(high, low);
}

// Opaque colour words from three channel vectors.
SV_AVX2 inline __m256i packColourEight(__m256i red, __m256i green, __m256i blue) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(red, 16), _mm256_slli_epi32(green, 8)), blue);
}

// blendFour (the image's integer blend) for eight pixels.
template <int kShift>
SV_AVX2 inline __m256i byteAt(__m256i words) {
  return _mm256_and_si256(_mm256_srli_epi32(words, kShift), _mm256_set1_epi32(0xFF));
}

SV_AVX2 inline __m256i blendImageEight(__m256i oldPixels, __m256i colour, __m256 opacity) {
  return packColourEight(mixChannelEight(byteAt<16>(oldPixels), byteAt<16>(colour), opacity),
                         mixChannelEight(byteAt<8>(oldPixels), byteAt<8>(colour), opacity),
                         mixChannelEight(byteAt<0>(oldPixels), byteAt<0>(colour), opacity));
}

// opaqueColourEight's filter for one register of 16-bit channel values of
// the four corners, with the fractions in the matching lanes.
SV_AVX2 inline __m256i filteredWords(const __m256i (&channels)[4], __m256i gxWords, __m256i fxWords, __m256i gyWords,
                                     __m256i fyWords) {
  const __m256i topRow = _mm256_add_epi16(_mm256_mullo_epi16(channels[0], gxWords), _mm256_mullo_epi16(channels[1], fxWords));
  const __m256i bottomRow =
      _mm256_add_epi16(_mm256_mullo_epi16(channels[2], gxWords), _mm256_mullo_epi16(channels[3], fxWords));
  const __m256i topLow = _mm256_mullo_epi16(topRow, gyWords);
  const __m256i bottomLow = _mm256_mullo_epi16(bottomRow, fyWords);
  const __m256i lowSum = _mm256_add_epi16(topLow, bottomLow);
  // -1 where the low halves' sum did not wrap past 16 bits, 0 where it did.
  const __m256i noCarry = _mm256_cmpeq_epi16(_mm256_max_epu16(lowSum, topLow), lowSum);
  const __m256i high = _mm256_add_epi16(_mm256_mulhi_epu16(topRow, gyWords), _mm256_mulhi_epu16(bottomRow, fyWords));
  return _mm256_add_epi16(high, _mm256_add_epi16(noCarry, _mm256_set1_epi16(1)));  // + 1 where it wrapped
}

// The colour of eight pixels whose sixteen texels each are opaque, in
// 16-bit integers: the same integer as bilinearChannelEight for each
// channel, floor((gy * (gx * c00 + fx * c10) + fy * (gx * c01 + fx * c11)) /
// 65536), the four bilinear weights' sum regrouped (exact either way). The
// rows' sums are at most 256 * 255, so each fits 16 bits; the column step's
// products reach 2^24 and are taken as high and low 16-bit halves, the low
// halves' carry added to the high ones. Two channels of eight pixels share
// a register: (red, green) and (blue, alpha), four pixels per 128-bit half.
SV_AVX2 inline __m256i opaqueColourEight(const __m256i (&texel)[4], __m256i fx, __m256i fy) {
  // Per 128-bit half: the four pixels' red bytes, then green, blue, alpha.
  const __m256i planar = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                          0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i zero = _mm256_setzero_si256();
  // Written out rather than looped: a loop here kept the corners on the
  // stack instead of in registers.
  const __m256i bytes0 = _mm256_shuffle_epi8(texel[0], planar);
  const __m256i bytes1 = _mm256_shuffle_epi8(texel[1], planar);
  const __m256i bytes2 = _mm256_shuffle_epi8(texel[2], planar);
  const __m256i bytes3 = _mm256_shuffle_epi8(texel[3], planar);
  const __m256i redGreen[4] = {_mm256_unpacklo_epi8(bytes0, zero), _mm256_unpacklo_epi8(bytes1, zero),
                               _mm256_unpacklo_epi8(bytes2, zero), _mm256_unpacklo_epi8(bytes3, zero)};
  const __m256i blueAlpha[4] = {_mm256_unpackhi_epi8(bytes0, zero), _mm256_unpackhi_epi8(bytes1, zero),
                                _mm256_unpackhi_epi8(bytes2, zero), _mm256_unpackhi_epi8(bytes3, zero)};
  // Each pixel's fraction in the 16-bit lanes of both of its channels.
  const __m256i one = _mm256_set1_epi16(kFractionOne);
  const __m256i fxWords = _mm256_packus_epi32(fx, fx);
  const __m256i fyWords = _mm256_packus_epi32(fy, fy);
  const __m256i gxWords = _mm256_sub_epi16(one, fxWords);
  const __m256i gyWords = _mm256_sub_epi16(one, fyWords);
  // Bytes per half: red of the four pixels, green, blue, alpha; then each
  // pixel's word 0x00RRGGBB.
  const __m256i packed = _mm256_packus_epi16(filteredWords(redGreen, gxWords, fxWords, gyWords, fyWords),
                                             filteredWords(blueAlpha, gxWords, fxWords, gyWords, fyWords));
  const __m256i words = _mm256_setr_epi8(8, 4, 0, -128, 9, 5, 1, -128, 10, 6, 2, -128, 11, 7, 3, -128,  //
                                         8, 4, 0, -128, 9, 5, 1, -128, 10, 6, 2, -128, 11, 7, 3, -128);
  return _mm256_shuffle_epi8(packed, words);
}

// Eight neighbouring pixels of one row, filtered as filterFour<kEdges> does
// for each four. kEdges false: every cell lies wholly inside the picture;
// kKnownOpaque: besides, the caller knows that every texel read is opaque.
template <bool kEdges, bool kKnownOpaque>
SV_AVX2 inline __attribute__((always_inline)) void filterEight(const Picture& pic, const float* uAt, const float* vAt,
                                                             std::uint32_t* out) {
  static_assert(!(kEdges && kKnownOpaque), "opaque texels are known only inside the picture");
  const __m256 uu = _mm256_loadu_ps(uAt);
  const __m256 vv = _mm256_loadu_ps(vAt);
  __m256 inside = _mm256_castsi256_ps(_mm256_set1_epi32(-1));
  if (kEdges) {
    const __m256 low = _mm256_set1_ps(-0.5f);
    inside = _mm256_and_ps(_mm256_and_ps(_mm256_cmp_ps(uu, low, _CMP_GE_OQ), _mm256_cmp_ps(vv, low, _CMP_GE_OQ)),
                           _mm256_and_ps(_mm256_cmp_ps(uu, _mm256_set1_ps(pic.maxU), _CMP_LE_OQ),
                                         _mm256_cmp_ps(vv, _mm256_set1_ps(pic.maxV), _CMP_LE_OQ)));
    if (_mm256_movemask_ps(inside) == 0) return;
  }
  __m256i column;
  __m256i row;
  __m256i fx;
  __m256i fy;
  pairCellsEight<kEdges>(uu, pic.w - 2, column, fx);
  pairCellsEight<kEdges>(vv, pic.h - 2, row, fy);
  const __m256i columnRow = _mm256_or_si256(column, _mm256_slli_epi32(row, 16));
  const __m256i offsets =
      _mm256_madd_epi16(columnRow, _mm256_set1_epi32(kBytesPerTexel | int(pic.rowBytes << 16)));
  alignas(32) std::int32_t offset[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(offset), offsets);
  // Each lane's top pair (00, 10) and bottom pair (01, 11) of texels. The
  // pairs of lanes 0, 1, 4, 5 and of 2, 3, 6, 7 go into one register each,
  // so that picking every second word of the two gives the lanes in order.
  const std::uint8_t* top = pic.texels;
  const std::uint8_t* bottom = pic.texels + pic.rowBytes;
  const __m256 top0145 = _mm256_castsi256_ps(texelPairs(top, offset, 0, 1, 4, 5));
  const __m256 top2367 = _mm256_castsi256_ps(texelPairs(top, offset, 2, 3, 6, 7));
  const __m256 bottom0145 = _mm256_castsi256_ps(texelPairs(bottom, offset, 0, 1, 4, 5));
  const __m256 bottom2367 = _mm256_castsi256_ps(texelPairs(bottom, offset, 2, 3, 6, 7));
  const __m256i texel[4] = {
      _mm256_castps_si256(_mm256_shuffle_ps(top0145, top2367, _MM_SHUFFLE(2, 0, 2, 0))),
      _mm256_castps_si256(_mm256_shuffle_ps(top0145, top2367, _MM_SHUFFLE(3, 1, 3, 1))),
      _mm256_castps_si256(_mm256_shuffle_ps(bottom0145, bottom2367, _MM_SHUFFLE(2, 0, 2, 0))),
      _mm256_castps_si256(_mm256_shuffle_ps(bottom0145, bottom2367, _MM_SHUFFLE(3, 1, 3, 1))),
  };
  __m256i* at = reinterpret_cast<__m256i*>(out);
  const __m256i minAlpha = _mm256_srli_epi32(
      _mm256_and_si256(_mm256_and_si256(texel[0], texel[1]), _mm256_and_si256(texel[2], texel[3])), 24);
  const __m256 allOpaque =
      _mm256_and_ps(inside, _mm256_castsi256_ps(_mm256_cmpeq_epi32(minAlpha, _mm256_set1_epi32(0xFF))));
  if (kKnownOpaque || _mm256_movemask_ps(allOpaque) == 0xFF) {
    // Sixteen opaque texels per lane: its alphas are equal, and its opacity
    // is the draw's own.
    const __m256i colour = opaqueColourEight(texel, fx, fy);
    if (pic.opaqueOpacity > kOpaqueAbove) {
      _mm256_storeu_si256(at, colour);
    } else {
      _mm256_storeu_si256(at, blendImageEight(_mm256_loadu_si256(at), colour, _mm256_set1_ps(float(pic.opaqueOpacity))));
    }
    return;
  }

  const __m256 one = _mm256_set1_ps(float(kFractionOne));
  const __m256 fxs = _mm256_cvtepi32_ps(fx);
  const __m256 fys = _mm256_cvtepi32_ps(fy);
  const __m256 gxs = _mm256_sub_ps(one, fxs);
  const __m256 gys = _mm256_sub_ps(one, fys);
  const __m256 bilinear[4] = {_mm256_mul_ps(gxs, gys), _mm256_mul_ps(fxs, gys), _mm256_mul_ps(gxs, fys),
                              _mm256_mul_ps(fxs, fys)};
  const __m256i anyAlpha = _mm256_srli_epi32(
      _mm256_or_si256(_mm256_or_si256(texel[0], texel[1]), _mm256_or_si256(texel[2], texel[3])), 24);
  const __m256 touched =
      _mm256_and_ps(inside, _mm256_castsi256_ps(_mm256_cmpgt_epi32(anyAlpha, _mm256_setzero_si256())));
  if (_mm256_movemask_ps(touched) == 0) return;
  const __m256 alpha[4] = {channelOfEight<3>(texel[0]), channelOfEight<3>(texel[1]), channelOfEight<3>(texel[2]),
                           channelOfEight<3>(texel[3])};
  const __m256 weight[4] = {_mm256_mul_ps(bilinear[0], alpha[0]), _mm256_mul_ps(bilinear[1], alpha[1]),
                            _mm256_mul_ps(bilinear[2], alpha[2]), _mm256_mul_ps(bilinear[3], alpha[3])};
  const __m256 total = _mm256_add_ps(_mm256_add_ps(weight[0], weight[1]), _mm256_add_ps(weight[2], weight[3]));
  const __m256 kept =
      _mm256_and_ps(touched, _mm256_cmp_ps(total, _mm256_set1_ps(float(kFaintWeight)), _CMP_GT_OQ));
  if (_mm256_movemask_ps(kept) == 0) return;
  const __m256 sameAlpha = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(alpha[0], alpha[1], _CMP_EQ_OQ), _mm256_cmp_ps(alpha[0], alpha[2], _CMP_EQ_OQ)),
      _mm256_cmp_ps(alpha[0], alpha[3], _CMP_EQ_OQ));
  __m256i colour;
  if (_mm256_movemask_ps(_mm256_andnot_ps(sameAlpha, kept)) == 0) {
    colour = packColourEight(bilinearChannelEight<0>(bilinear, texel), bilinearChannelEight<1>(bilinear, texel),
                             bilinearChannelEight<2>(bilinear, texel));
  } else {
    // Lanes that are not kept divide by 1, not by a zero total.
    const __m256 divisor = _mm256_or_ps(_mm256_and_ps(kept, total), _mm256_andnot_ps(kept, _mm256_set1_ps(1.0f)));
    const ReciprocalsEight inverse = reciprocalsOfEight(divisor);
    colour = packColourEight(weightedQuotientEight<0>(weight, texel, inverse),
                             weightedQuotientEight<1>(weight, texel, inverse),
                             weightedQuotientEight<2>(weight, texel, inverse));
  }
  const __m256i keptMask = _mm256_castps_si256(kept);
  const __m256i units = _mm256_srli_epi32(_mm256_cvttps_epi32(total), kBilinearShift);
  const __m256i scaledOpacity = _mm256_srai_epi32(
      _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(units), _mm256_set1_ps(float(pic.alpha256)))), 8);
  const __m256i maxOpacity = _mm256_set1_epi32(int(kMaxOpacity));
  const __m256i opacity =
      selectBitsEight(_mm256_cmpgt_epi32(scaledOpacity, maxOpacity), maxOpacity, scaledOpacity);
  const __m256i opaque = _mm256_cmpgt_epi32(opacity, _mm256_set1_epi32(int(kOpaqueAbove)));
  const __m256i oldPixels = _mm256_loadu_si256(at);
  __m256i result;
  if (_mm256_movemask_epi8(_mm256_andnot_si256(opaque, keptMask)) == 0) {
    result = selectBitsEight(keptMask, colour, oldPixels);
  } else {
    const __m256i mixed = blendImageEight(oldPixels, colour, _mm256_cvtepi32_ps(opacity));
    result = selectBitsEight(keptMask, selectBitsEight(opaque, colour, mixed), oldPixels);
  }
  _mm256_storeu_si256(at, result);
}

// The whole eights of a row's pixels (see filterPixels and filterEight).
// Answers how many pixels it covered.
template <bool kEdges, bool kKnownOpaque>
SV_AVX2 int filterEights(const Picture& pic, const float* uAt, const float* vAt, int count, std::uint32_t* row) {
  constexpr int kWideLanes = 8;
  int k = 0;
  for (; k + kWideLanes <= count; k += kWideLanes) filterEight<kEdges, kKnownOpaque>(pic, uAt + k, vAt + k, row + k);
  return k;
}

#endif  // SV_HAVE_AVX2_PATH

// Runs the filter over `count` pixels of one row from their coordinates;
// `interior`: every pixel's cell lies wholly inside the picture; `opaque`:
// besides, every texel they read is opaque.
void filterPixels(const Picture& pic, const float* uAt, const float* vAt, int count, bool interior, bool opaque,
                  std::uint32_t* row) {
#if defined(__SSE2__)
  if (pic.vectorFilter) {
    int k = 0;
#if defined(SV_HAVE_AVX2_PATH)
    // With AVX2, eights take the eight-pixel filter (without the alpha
    // tests where the row spans prove the texels opaque).
    if (simd::active() == simd::Level::Avx2) {
      if (opaque) {
        k = filterEights<false, true>(pic, uAt, vAt, count, row);
      } else if (interior) {
        k = filterEights<false, false>(pic, uAt, vAt, count, row);
      } else {
        k = filterEights<true, false>(pic, uAt, vAt, count, row);
      }
    }
#endif
    if (interior) {
      for (; k + kLanes <= count; k += kLanes) {
        filterFour<false>(pic, _mm_load_ps(uAt + k), _mm_load_ps(vAt + k), _mm_set1_epi32(-1), row + k);
      }
    }
    for (; k + kLanes <= count; k += kLanes) {
      filterFour<true>(pic, _mm_load_ps(uAt + k), _mm_load_ps(vAt + k), _mm_set1_epi32(-1), row + k);
    }
    if (k < count) {
      // The last few pixels: worked on in a copy so nothing past the row
      // (or the buffer) is read or written.
      const int rest = count - k;
      alignas(16) std::uint32_t tail[kLanes] = {};
      std::memcpy(tail, row + k, std::size_t(rest) * sizeof(std::uint32_t));
      const __m128i lane = _mm_set_epi32(3, 2, 1, 0);
      filterFour<true>(pic, _mm_load_ps(uAt + k), _mm_load_ps(vAt + k), _mm_cmplt_epi32(lane, _mm_set1_epi32(rest)),
                       tail);
      std::memcpy(row + k, tail, std::size_t(rest) * sizeof(std::uint32_t));
    }
    return;
  }
#endif
  (void)interior;
  (void)opaque;
  for (int k = 0; k < count; ++k) filterPixel(pic, uAt[k], vAt[k], row[k]);
}

// Per texel row, the first and last column holding a texel with non-zero
// alpha (first > last for a row with none), so runs of pixels whose texels
// are all transparent can be passed over without filtering them; and where
// the picture carries its row spans, the longest run of opaque texels, so
// runs of pixels whose texels are all opaque can skip the alpha tests.
struct OpaqueSpans {
  static constexpr int kMaxRows = 1024;  // taller pictures without row spans are filtered without spans
  RowSpan scanned[kMaxRows];
  const RowSpan* rows = nullptr;  // null: no spans
  bool knowsOpaque = false;

  void build(const Image& img) {
    if (img.rowSpans.size() == std::size_t(img.h)) {
      rows = img.rowSpans.data();
      knowsOpaque = true;
      return;
    }
    if (img.h > kMaxRows) return;
    const std::size_t rowBytes = std::size_t(img.w) * kBytesPerTexel;
    for (int y = 0; y < img.h; ++y) {
      const std::uint8_t* alphaAt = img.rgba.data() + std::size_t(y) * rowBytes + 3;
      int x = 0;
      while (x < img.w && alphaAt[std::size_t(x) * kBytesPerTexel] == 0) ++x;
      int end = img.w - 1;
      while (end > x && alphaAt[std::size_t(end) * kBytesPerTexel] == 0) --end;
      scanned[y].visibleFirst = x;
      scanned[y].visibleLast = x < img.w ? end : -1;
    }
    rows = scanned;
  }

  // False only when no pixel whose coordinates lie in [uLow, uHigh] x
  // [vLow, vHigh] can read a texel with non-zero alpha: the filter reads
  // columns floor(u) and floor(u) + 1 and rows likewise, clamped to the
  // picture. The bounds are not NaN.
  bool mayTouch(const Image& img, float uLow, float uHigh, float vLow, float vHigh) const {
    if (rows == nullptr) return true;
    // Limited to just beyond the picture (keeping floor within int range);
    // limiting never shrinks the set of columns and rows that are read.
    const auto limited = [](float c, int size) { return std::min(std::max(c, -2.0f), float(size + 1)); };
    const int columnLow = std::max(floorToInt(limited(uLow, img.w)), 0);
    const int columnHigh = std::min(floorToInt(limited(uHigh, img.w)) + 1, img.w - 1);
    const int rowLow = std::max(floorToInt(limited(vLow, img.h)), 0);
    const int rowHigh = std::min(floorToInt(limited(vHigh, img.h)) + 1, img.h - 1);
    // A row without visible texels has first = w > columnHigh.
    for (int y = rowLow; y <= rowHigh; ++y) {
      if (rows[y].visibleFirst <= columnHigh && rows[y].visibleLast >= columnLow) return true;
    }
    return false;
  }

  // True only when every texel a pixel with coordinates in [uLow, uHigh] x
  // [vLow, vHigh] reads is opaque. The cells lie wholly inside the picture
  // (floor(u) in [0, w - 2], floor(v) in [0, h - 2]).
  bool allOpaque(float uLow, float uHigh, float vLow, float vHigh) const {
    if (!knowsOpaque) return false;
    const int columnLow = floorToInt(uLow);
    const int columnHigh = floorToInt(uHigh) + 1;
    const int rowHigh = floorToInt(vHigh) + 1;
    for (int y = floorToInt(vLow); y <= rowHigh; ++y) {
      if (rows[y].opaqueFirst > columnLow || rows[y].opaqueLast < columnHigh) return false;
    }
    return true;
  }
};

// Pixels looked at together before filtering: a run whose texels are all
// transparent (or outside the picture) is skipped as a whole.
constexpr int kRunPx = 32;

// One row of a chunk: runs that may touch the picture go through the filter.
void filterRow(const Picture& pic, const Image& img, const OpaqueSpans& spans, const float* uAt, const float* vAt,
               int count, std::uint32_t* row) {
  for (int k = 0; k < count; k += kRunPx) {
    const int runCount = std::min(kRunPx, count - k);
    // The walk is monotonic (adding a fixed step never reverses a rounded
    // sum), so a run's coordinates lie between its first and last values.
    const float uFirst = uAt[k];
    const float uLast = uAt[k + runCount - 1];
    const float vFirst = vAt[k];
    const float vLast = vAt[k + runCount - 1];
    const bool anyNaN = std::isnan(uFirst) || std::isnan(uLast) || std::isnan(vFirst) || std::isnan(vLast);
    const float uLow = std::min(uFirst, uLast);
    const float uHigh = std::max(uFirst, uLast);
    const float vLow = std::min(vFirst, vLast);
    const float vHigh = std::max(vFirst, vLast);
    if (!anyNaN && !spans.mayTouch(img, uLow, uHigh, vLow, vHigh)) continue;
    // Cells wholly inside: floor(u) in [0, w - 2] and floor(v) in [0, h - 2].
    const bool interior = !anyNaN && uLow >= 0.0f && uHigh < float(img.w - 1) && vLow >= 0.0f &&
                          vHigh < float(img.h - 1);
    const bool opaque = interior && spans.allOpaque(uLow, uHigh, vLow, vHigh);
    filterPixels(pic, uAt + k, vAt + k, runCount, interior, opaque, row + k);
  }
}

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
  Picture pic;
  pic.texels = img.rgba.data();
  pic.rowBytes = std::size_t(img.w) * kBytesPerTexel;
  pic.w = img.w;
  pic.h = img.h;
  pic.maxU = float(img.w) - 0.5f;
  pic.maxV = float(img.h) - 0.5f;
  pic.alpha256 = std::min(alpha256, kMaxAlpha256);
  pic.opaqueOpacity = std::min((pic.alpha256 * kMaxOpacity) >> 8, kMaxOpacity);
  pic.vectorFilter = img.w >= 2 && img.h >= 2 && pic.rowBytes <= std::size_t(kMaxVectorRowBytes) &&
                     img.h <= kMaxVectorRows;
  // Texel centre of the picture's middle; texel (x, y) has its centre at (x, y).
  const float midU = float(img.w) / 2.0f - 0.5f;
  const float midV = float(img.h) / 2.0f - 0.5f;
  // One pixel to the right moves this far in texels.
  const float stepU = cosA / texelPx;
  const float stepV = -sinA / texelPx;

  OpaqueSpans spans;
  spans.build(img);
  alignas(16) float uAt[kRowsTogether * kChunkPx];
  alignas(16) float vAt[kRowsTogether * kChunkPx];
  for (int firstRow = iy0; firstRow <= iy1; firstRow += kRowsTogether) {
    const int rowCount = std::min(kRowsTogether, iy1 - firstRow + 1);
    // Each row's walk starts at its leftmost pixel; rows past the box are
    // walked too (their results are not used).
    alignas(16) float u[kRowsTogether];
    alignas(16) float v[kRowsTogether];
    const float px = float(ix0) + 0.5f - centreX;
    for (int r = 0; r < kRowsTogether; ++r) {
      const float py = float(firstRow + r) + 0.5f - centreY;
      u[r] = (px * cosA + py * sinA) / texelPx + midU;
      v[r] = (py * cosA - px * sinA) / texelPx + midV;
    }
    for (int chunkStart = ix0; chunkStart <= ix1; chunkStart += kChunkPx) {
      const int chunkCount = std::min(kChunkPx, ix1 - chunkStart + 1);
      walkRows(u, v, stepU, stepV, chunkCount, uAt, vAt);
      for (int r = 0; r < rowCount; ++r) {
        std::uint32_t* row = pixels.data() + std::size_t(firstRow + r) * std::size_t(width) + std::size_t(chunkStart);
        filterRow(pic, img, spans, uAt + r * kChunkPx, vAt + r * kChunkPx, chunkCount, row);
      }
    }
  }
}

}  // namespace sv
