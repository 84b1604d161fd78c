// The four-pixel blend used by the glow and the stage's beams must write
// exactly the word Canvas::blend writes, for every old byte in every channel,
// for colours inside and outside 0..1 and weights up to and beyond 1, and must
// leave the lanes it is told to skip alone.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/render/canvas.h"
#include "common/render/canvas_simd.h"
#include "common/render/simd_level.h"

namespace {

#if defined(SV_HAVE_AVX2_PATH)
SV_AVX2 void eightByteUnits(const float* bytes, float* out) {
  _mm256_store_ps(out, sv::canvas_simd::byteUnitEight(_mm256_load_ps(bytes)));
}
#endif

#if defined(__SSE2__)

TEST(CanvasBlendFour, EveryOldByteMatchesTheSinglePixelBlend) {
  const sv::RGB colours[] = {{1.0f, 1.0f, 1.0f}, {0.0f, 0.0f, 0.0f}, sv::pink, sv::violet, {0.3f, 0.61f, 0.07f},
                             {1.2f, -0.1f, 0.5f}};
  const float weights[] = {1e-6f, 0.003f, 0.11f, 0.2257f, 0.5f, 0.7071f, 0.999f, 1.0f, 1.7f};
  for (const sv::RGB& colour : colours) {
    for (const float weight : weights) {
      for (std::uint32_t byte = 0; byte < 256; byte += 4) {
        // Four lanes with four neighbouring bytes, spread over the channels
        // differently in each lane.
        alignas(16) std::uint32_t old[4];
        for (std::uint32_t k = 0; k < 4; ++k) {
          const std::uint32_t b = byte + k;
          old[k] = (b << 16) | ((255 - b) << 8) | ((b * 7) & 0xFF);
        }
        sv::Canvas single;
        single.setSize(4, 1, 1.0f);
        for (int k = 0; k < 4; ++k) {
          single.pixels[std::size_t(k)] = old[k];
          single.blend(k, 0, colour, weight);
        }
        const __m128i result = sv::canvas_simd::blendFour(_mm_load_si128(reinterpret_cast<const __m128i*>(old)), colour,
                                                          _mm_set1_ps(weight), _mm_castsi128_ps(_mm_set1_epi32(-1)));
        alignas(16) std::uint32_t got[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(got), result);
        for (int k = 0; k < 4; ++k) {
          ASSERT_EQ(got[k], single.pixels[std::size_t(k)])
              << "old " << std::hex << old[k] << " weight " << weight << " colour " << colour.r << ", " << colour.g
              << ", " << colour.b;
        }
      }
    }
  }
}

// The blends form old / 255 without dividing; the quotient must be the byte
// table's float, bit for bit, for every byte, at both vector widths.
TEST(CanvasBlendFour, EveryByteScalesToTheByteTablesFloat) {
  for (int byte = 0; byte < 256; byte += 4) {
    alignas(16) float got[4];
    _mm_store_ps(got, sv::canvas_simd::byteUnitFour(_mm_setr_ps(float(byte), float(byte + 1), float(byte + 2),
                                                                 float(byte + 3))));
    for (int k = 0; k < 4; ++k) ASSERT_EQ(got[k], float(byte + k) / 255.0f) << "byte " << byte + k;
  }
#if defined(SV_HAVE_AVX2_PATH)
  if (!sv::simd::avx2Available()) GTEST_SKIP() << "no AVX2 on this processor: the eight-lane form was not run";
  for (int byte = 0; byte < 256; byte += 8) {
    alignas(32) float lanes[8];
    for (int k = 0; k < 8; ++k) lanes[k] = float(byte + k);
    alignas(32) float got[8];
    eightByteUnits(lanes, got);
    for (int k = 0; k < 8; ++k) ASSERT_EQ(got[k], float(byte + k) / 255.0f) << "byte " << byte + k;
  }
#endif
}

TEST(CanvasBlendFour, LanesLeftOutKeepTheirPixel) {
  alignas(16) const std::uint32_t old[4] = {0x102030u, 0x405060u, 0x708090u, 0xA0B0C0u};
  const __m128 use = _mm_castsi128_ps(_mm_set_epi32(0, -1, 0, -1));  // lanes 0 and 2
  alignas(16) std::uint32_t got[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(got),
                  sv::canvas_simd::blendFour(_mm_load_si128(reinterpret_cast<const __m128i*>(old)), sv::white,
                                             _mm_set_ps(1.0f, 1.0f, 1.0f, 1.0f), use));
  EXPECT_EQ(got[0], 0xFFFFFFu);
  EXPECT_EQ(got[1], old[1]);
  EXPECT_EQ(got[2], 0xFFFFFFu);
  EXPECT_EQ(got[3], old[3]);
}

#endif  // __SSE2__

}  // namespace
