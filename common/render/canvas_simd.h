#pragma once
// The canvas blend for four neighbouring pixels at once, for the hot loops
// of the glow, the mascot stage's beams and the rig's capsules. Each
// lane runs exactly the single-precision steps of Canvas::blend: o = old /
// 255 (correctly rounded, the same float as the byte table), v = o + (c -
// o) * a, stored as trunc(v * 255 + 0.5); so a lane's pixel equals the one a
// single blend writes. The quotient old / 255 is formed without a division
// (see kByteScaleHigh): the divisions were the slowest step of these loops.
//
// SSE2 (the x86-64 baseline, native and Windows builds); callers keep a
// per-pixel path for other targets. blendEight is the same for eight pixels
// with AVX2, compiled for that extension alone and called only where
// sv::simd::active() (simd_level.h) says the processor has it. Header only;
// no allocation; any thread.

#if defined(__SSE2__)
#include <emmintrin.h>

#include "common/render/colour.h"

namespace sv::canvas_simd {

// 1 / 255 split in two: kByteScaleHigh = 2^-8 + 2^-16 has so few significant
// bits that b * kByteScaleHigh is exact for every byte b, and kByteScaleLow
// is the rest, rounded. Then b * kByteScaleHigh + b * kByteScaleLow, each
// step rounded as single precision (no fused multiply-add), is the correctly
// rounded b / 255 for each of the 256 bytes: a test checks all of them.
inline constexpr float kByteScaleHigh = 1.0f / 256.0f + 1.0f / 65536.0f;
inline constexpr float kByteScaleLow = float(1.0 / 255.0 - (1.0 / 256.0 + 1.0 / 65536.0));

// Bytes 0..255 in float lanes, divided by 255.
inline __m128 byteUnitFour(__m128 bytes) {
  return _mm_add_ps(_mm_mul_ps(bytes, _mm_set1_ps(kByteScaleHigh)), _mm_mul_ps(bytes, _mm_set1_ps(kByteScaleLow)));
}

// Four pixels 0x00RRGGBB blended towards a colour per lane (red, green and
// blue 0..1 in their own vectors) with the per-lane weights `weight` where
// `use` is all ones; other lanes keep their old pixel. Weights above 1 count
// as 1, as in Canvas::blend.
inline __m128i blendFourColours(__m128i oldPixels, __m128 red, __m128 green, __m128 blue, __m128 weight, __m128 use) {
  const __m128 a = _mm_min_ps(weight, _mm_set1_ps(1.0f));
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  const __m128 byteMax = _mm_set1_ps(255.0f);
  const __m128 half = _mm_set1_ps(0.5f);
  const auto channel = [&](int shift, __m128 colour) {
    const __m128 o = byteUnitFour(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(oldPixels, shift), byteMask)));
    const __m128 v = _mm_add_ps(o, _mm_mul_ps(_mm_sub_ps(colour, o), a));
    return _mm_slli_epi32(_mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, byteMax), half)), shift);
  };
  const __m128i blended = _mm_or_si128(_mm_or_si128(channel(16, red), channel(8, green)), channel(0, blue));
  const __m128i keep = _mm_castps_si128(use);
  return _mm_or_si128(_mm_and_si128(keep, blended), _mm_andnot_si128(keep, oldPixels));
}

// The same towards one colour c for every lane.
inline __m128i blendFour(__m128i oldPixels, const RGB& c, __m128 weight, __m128 use) {
  return blendFourColours(oldPixels, _mm_set1_ps(c.r), _mm_set1_ps(c.g), _mm_set1_ps(c.b), weight, use);
}

}  // namespace sv::canvas_simd

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
// Functions marked SV_AVX2 are compiled for AVX2 (without FMA, so no
// product and sum is ever fused: each lane rounds exactly as the SSE2 code).
#define SV_AVX2 __attribute__((target("avx2")))
#define SV_HAVE_AVX2_PATH 1

namespace sv::canvas_simd {

// byteUnitFour for eight lanes.
SV_AVX2 inline __m256 byteUnitEight(__m256 bytes) {
  return _mm256_add_ps(_mm256_mul_ps(bytes, _mm256_set1_ps(kByteScaleHigh)),
                       _mm256_mul_ps(bytes, _mm256_set1_ps(kByteScaleLow)));
}

// One channel of blendEight: the channel at `shift` of the old pixels
// moved towards `colour` by a, back in place.
SV_AVX2 inline __m256i blendEightChannel(__m256i oldPixels, int shift, float colour, __m256 a) {
  const __m256 byteMax = _mm256_set1_ps(255.0f);
  const __m256i bytes = _mm256_and_si256(_mm256_srl_epi32(oldPixels, _mm_cvtsi32_si128(shift)), _mm256_set1_epi32(0xFF));
  const __m256 o = byteUnitEight(_mm256_cvtepi32_ps(bytes));
  const __m256 v = _mm256_add_ps(o, _mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(colour), o), a));
  const __m256i stored = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, byteMax), _mm256_set1_ps(0.5f)));
  return _mm256_sll_epi32(stored, _mm_cvtsi32_si128(shift));
}

// blendFour for eight pixels.
SV_AVX2 inline __m256i blendEight(__m256i oldPixels, const RGB& c, __m256 weight, __m256 use) {
  const __m256 a = _mm256_min_ps(weight, _mm256_set1_ps(1.0f));
  const __m256i blended = _mm256_or_si256(
      _mm256_or_si256(blendEightChannel(oldPixels, 16, c.r, a), blendEightChannel(oldPixels, 8, c.g, a)),
      blendEightChannel(oldPixels, 0, c.b, a));
  const __m256i keep = _mm256_castps_si256(use);
  return _mm256_or_si256(_mm256_and_si256(keep, blended), _mm256_andnot_si256(keep, oldPixels));
}

}  // namespace sv::canvas_simd
#endif  // GNU compiler on x86

#endif  // __SSE2__
