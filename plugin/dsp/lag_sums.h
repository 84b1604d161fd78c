#pragma once
// Lag-sum kernels shared by the pitch detector and the pitch-mark search.
// Each computes, for a block of consecutive lags, one sum per lag taken over
// the terms in order (so every lag's result is the same as a plain sequential
// loop would give); the lags of a block run side by side so that the
// additions overlap instead of waiting on one another. On x86-64, blocks of 8
// and 16 lags use SSE2 (two lags per register) or, when the processor has it
// (checked once), AVX (four lags per register). Every path performs the same
// operations per lag in the same order (no fused multiply-add), so all give
// bit-identical results. The AVX kernels keep every 256-bit value in
// registers: 64-bit Windows only guarantees 16-byte stack alignment, so a
// spilled 256-bit value could fault there; the Windows build checks for it.
// Pure functions on caller-owned memory; no allocation; any thread.
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define SV_LAG_SUMS_SSE2 1
#endif
#if defined(SV_LAG_SUMS_SSE2) && defined(__GNUC__)
#include <immintrin.h>

namespace sv {

#define SV_LAG_SUMS_AVX 1
#endif

namespace lagsums {

constexpr int32_t kMaxLagBlock = 16;
constexpr int32_t kVectorLagBlock = 8;

// Lags to hand to one kernel call when `remaining` lags are left: full
// vector blocks first, the last few (< 8) plainly.
inline int32_t blockFor(int32_t remaining) {
  if (remaining >= kMaxLagBlock) return kMaxLagBlock;
  if (remaining >= kVectorLagBlock) return kVectorLagBlock;
  return remaining;
}

namespace detail {

#ifdef SV_LAG_SUMS_AVX
// Decided once while the module loads, so the audio thread never runs a
// guarded one-time initialisation (which may lock on first use).
inline const bool kHaveAvx = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();
inline bool haveAvx() { return kHaveAvx; }

// Sixteen lags, four registers of four (accumulators spelled out so that
// they stay in registers).
__attribute__((target("avx"))) inline void squaredDifferencesAvx16(const double* b, int32_t terms, int32_t firstLag,
                                                                   double* out) {
  __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd(), acc2 = _mm256_setzero_pd(),
          acc3 = _mm256_setzero_pd();
  for (int32_t j = 0; j < terms; ++j) {
    const __m256d bj = _mm256_set1_pd(b[j]);
    const double* s = b + j + firstLag;
    const __m256d d0 = _mm256_sub_pd(bj, _mm256_loadu_pd(s));
    const __m256d d1 = _mm256_sub_pd(bj, _mm256_loadu_pd(s + 4));
    const __m256d d2 = _mm256_sub_pd(bj, _mm256_loadu_pd(s + 8));
    const __m256d d3 = _mm256_sub_pd(bj, _mm256_loadu_pd(s + 12));
    acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(d0, d0));
    acc1 = _mm256_add_pd(acc1, _mm256_mul_pd(d1, d1));
    acc2 = _mm256_add_pd(acc2, _mm256_mul_pd(d2, d2));
    acc3 = _mm256_add_pd(acc3, _mm256_mul_pd(d3, d3));
  }
  _mm256_storeu_pd(out, acc0);
  _mm256_storeu_pd(out + 4, acc1);
  _mm256_storeu_pd(out + 8, acc2);
  _mm256_storeu_pd(out + 12, acc3);
}

__attribute__((target("avx"))) inline void squaredDifferencesAvx8(const double* b, int32_t terms, int32_t firstLag,
                                                                  double* out) {
  __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
  for (int32_t j = 0; j < terms; ++j) {
    const __m256d bj = _mm256_set1_pd(b[j]);
    const double* s = b + j + firstLag;
    const __m256d d0 = _mm256_sub_pd(bj, _mm256_loadu_pd(s));
    const __m256d d1 = _mm256_sub_pd(bj, _mm256_loadu_pd(s + 4));
    acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(d0, d0));
    acc1 = _mm256_add_pd(acc1, _mm256_mul_pd(d1, d1));
  }
  _mm256_storeu_pd(out, acc0);
  _mm256_storeu_pd(out + 4, acc1);
}

__attribute__((target("avx"))) inline void everySecondProductsAvx16(const double* x, int32_t terms,
                                                                    int32_t firstLag, double* out) {
  __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd(), acc2 = _mm256_setzero_pd(),
          acc3 = _mm256_setzero_pd();
  for (int32_t m = 0; m < terms; ++m) {
    const __m256d a = _mm256_set1_pd(x[2 * m]);
    const double* s = x + 2 * m + firstLag;
    acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(a, _mm256_loadu_pd(s)));
    acc1 = _mm256_add_pd(acc1, _mm256_mul_pd(a, _mm256_loadu_pd(s + 4)));
    acc2 = _mm256_add_pd(acc2, _mm256_mul_pd(a, _mm256_loadu_pd(s + 8)));
    acc3 = _mm256_add_pd(acc3, _mm256_mul_pd(a, _mm256_loadu_pd(s + 12)));
  }
  _mm256_storeu_pd(out, acc0);
  _mm256_storeu_pd(out + 4, acc1);
  _mm256_storeu_pd(out + 8, acc2);
  _mm256_storeu_pd(out + 12, acc3);
}

__attribute__((target("avx"))) inline void everySecondProductsAvx8(const double* x, int32_t terms, int32_t firstLag,
                                                                   double* out) {
  __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
  for (int32_t m = 0; m < terms; ++m) {
    const __m256d a = _mm256_set1_pd(x[2 * m]);
    const double* s = x + 2 * m + firstLag;
    acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(a, _mm256_loadu_pd(s)));
    acc1 = _mm256_add_pd(acc1, _mm256_mul_pd(a, _mm256_loadu_pd(s + 4)));
  }
  _mm256_storeu_pd(out, acc0);
  _mm256_storeu_pd(out + 4, acc1);
}
#endif

#ifdef SV_LAG_SUMS_SSE2
// Eight lags, four registers of two.
inline void squaredDifferencesSse2(const double* b, int32_t terms, int32_t firstLag, double* out) {
  __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd(), acc2 = _mm_setzero_pd(), acc3 = _mm_setzero_pd();
  for (int32_t j = 0; j < terms; ++j) {
    const __m128d bj = _mm_set1_pd(b[j]);
    const double* s = b + j + firstLag;
    const __m128d d0 = _mm_sub_pd(bj, _mm_loadu_pd(s));
    const __m128d d1 = _mm_sub_pd(bj, _mm_loadu_pd(s + 2));
    const __m128d d2 = _mm_sub_pd(bj, _mm_loadu_pd(s + 4));
    const __m128d d3 = _mm_sub_pd(bj, _mm_loadu_pd(s + 6));
    acc0 = _mm_add_pd(acc0, _mm_mul_pd(d0, d0));
    acc1 = _mm_add_pd(acc1, _mm_mul_pd(d1, d1));
    acc2 = _mm_add_pd(acc2, _mm_mul_pd(d2, d2));
    acc3 = _mm_add_pd(acc3, _mm_mul_pd(d3, d3));
  }
  _mm_storeu_pd(out, acc0);
  _mm_storeu_pd(out + 2, acc1);
  _mm_storeu_pd(out + 4, acc2);
  _mm_storeu_pd(out + 6, acc3);
}

inline void everySecondProductsSse2(const double* x, int32_t terms, int32_t firstLag, double* out) {
  __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd(), acc2 = _mm_setzero_pd(), acc3 = _mm_setzero_pd();
  for (int32_t m = 0; m < terms; ++m) {
    const __m128d a = _mm_set1_pd(x[2 * m]);
    const double* s = x + 2 * m + firstLag;
    acc0 = _mm_add_pd(acc0, _mm_mul_pd(a, _mm_loadu_pd(s)));
    acc1 = _mm_add_pd(acc1, _mm_mul_pd(a, _mm_loadu_pd(s + 2)));
    acc2 = _mm_add_pd(acc2, _mm_mul_pd(a, _mm_loadu_pd(s + 4)));
    acc3 = _mm_add_pd(acc3, _mm_mul_pd(a, _mm_loadu_pd(s + 6)));
  }
  _mm_storeu_pd(out, acc0);
  _mm_storeu_pd(out + 2, acc1);
  _mm_storeu_pd(out + 4, acc2);
  _mm_storeu_pd(out + 6, acc3);
}
#endif

}  // namespace detail

// out[q] = Σ_{j < terms} (b[j] − b[j + firstLag + q])², q < lags ≤ kMaxLagBlock.
inline void squaredDifferences(const double* b, int32_t terms, int32_t firstLag, int32_t lags, double* out) {
#ifdef SV_LAG_SUMS_AVX
  if (detail::haveAvx()) {
    if (lags == kMaxLagBlock) return detail::squaredDifferencesAvx16(b, terms, firstLag, out);
    if (lags == kVectorLagBlock) return detail::squaredDifferencesAvx8(b, terms, firstLag, out);
  }
#endif
#ifdef SV_LAG_SUMS_SSE2
  if (lags == kMaxLagBlock || lags == kVectorLagBlock) {
    for (int32_t q = 0; q < lags; q += kVectorLagBlock)
      detail::squaredDifferencesSse2(b, terms, firstLag + q, out + q);
    return;
  }
#endif
  double acc[kMaxLagBlock] = {};
  for (int32_t j = 0; j < terms; ++j) {
    const double* s = b + j + firstLag;
    for (int32_t q = 0; q < lags; ++q) {
      const double d = b[j] - s[q];
      acc[q] += d * d;
    }
  }
  for (int32_t q = 0; q < lags; ++q) out[q] = acc[q];
}

// out[q] = Σ_{m < terms} x[2m]·x[2m + firstLag + q], q < lags ≤ kMaxLagBlock.
inline void everySecondProducts(const double* x, int32_t terms, int32_t firstLag, int32_t lags, double* out) {
#ifdef SV_LAG_SUMS_AVX
  if (detail::haveAvx()) {
    if (lags == kMaxLagBlock) return detail::everySecondProductsAvx16(x, terms, firstLag, out);
    if (lags == kVectorLagBlock) return detail::everySecondProductsAvx8(x, terms, firstLag, out);
  }
#endif
#ifdef SV_LAG_SUMS_SSE2
  if (lags == kMaxLagBlock || lags == kVectorLagBlock) {
    for (int32_t q = 0; q < lags; q += kVectorLagBlock)
      detail::everySecondProductsSse2(x, terms, firstLag + q, out + q);
    return;
  }
#endif
  double acc[kMaxLagBlock] = {};
  for (int32_t m = 0; m < terms; ++m) {
    const double a = x[2 * m];
    const double* s = x + 2 * m + firstLag;
    for (int32_t q = 0; q < lags; ++q) acc[q] += a * s[q];
  }
  for (int32_t q = 0; q < lags; ++q) out[q] = acc[q];
}

}  // namespace lagsums

}  // namespace sv
