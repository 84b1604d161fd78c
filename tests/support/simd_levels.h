#pragma once
// Runs a drawing test once per vector width of the drawing's hot loops
// (sv::simd): the SSE2 baseline and, where the processor has it, AVX2. The
// width is forced for the test's body and the processor's own choice is put
// back afterwards. On a processor without AVX2 the AVX2 run is skipped and
// says so, rather than passing on the baseline a second time.
//
//   class MyTest : public simd_levels::EachLevel {};
//   SV_EACH_SIMD_LEVEL(MyTest);
//   TEST_P(MyTest, ...) { ... }
#include <gtest/gtest.h>

#include <string>

#include "common/render/simd_level.h"

namespace simd_levels {

class EachLevel : public ::testing::TestWithParam<sv::simd::Level> {
 protected:
  void SetUp() override {
    if (GetParam() == sv::simd::Level::Avx2 && !sv::simd::avx2Available()) {
      GTEST_SKIP() << "this processor has no AVX2: the eight-pixel paths are not exercised";
    }
    sv::simd::force(GetParam());
    ASSERT_EQ(sv::simd::active(), GetParam());
  }
  void TearDown() override { sv::simd::resetToDetected(); }
};

inline std::string levelName(const ::testing::TestParamInfo<sv::simd::Level>& level) {
  return level.param == sv::simd::Level::Avx2 ? "Avx2" : "Sse2";
}

}  // namespace simd_levels

#define SV_EACH_SIMD_LEVEL(fixture)                                                                          \
  INSTANTIATE_TEST_SUITE_P(VectorWidths, fixture,                                                           \
                           ::testing::Values(sv::simd::Level::Baseline, sv::simd::Level::Avx2),             \
                           simd_levels::levelName)
