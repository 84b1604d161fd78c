#include "plugin/dsp/lag_sums.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine_test_signals.h"

using namespace sv;

namespace {

// Every path (AVX, SSE2, scalar) must give exactly what a plain sequential
// loop gives, so the detector and the mark search do not depend on the CPU.
TEST(LagSums, MatchPlainSequentialSumsExactly) {
  const std::vector<float> noise = enginetest::noise(800, 0.8f, 4242u);
  const std::vector<double> x(noise.begin(), noise.end());
  const int32_t terms = 200;
  for (int32_t firstLag : {1, 11, 57}) {
    for (int32_t lags : {16, 8, 5, 1}) {
      double fast[lagsums::kMaxLagBlock] = {};
      lagsums::squaredDifferences(x.data(), terms, firstLag, lags, fast);
      for (int32_t q = 0; q < lags; ++q) {
        double expected = 0.0;
        for (int32_t j = 0; j < terms; ++j) {
          const double d = x[static_cast<size_t>(j)] - x[static_cast<size_t>(j + firstLag + q)];
          expected += d * d;
        }
        EXPECT_EQ(fast[q], expected) << "squared differences, lag " << firstLag + q;
      }
      lagsums::everySecondProducts(x.data(), terms, firstLag, lags, fast);
      for (int32_t q = 0; q < lags; ++q) {
        double expected = 0.0;
        for (int32_t m = 0; m < terms; ++m)
          expected += x[static_cast<size_t>(2 * m)] * x[static_cast<size_t>(2 * m + firstLag + q)];
        EXPECT_EQ(fast[q], expected) << "products, lag " << firstLag + q;
      }
    }
  }
}

}  // namespace
