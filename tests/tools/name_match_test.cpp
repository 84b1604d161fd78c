// The edit distance behind the renderer's "did you mean" suggestions: one
// edit per insertion, deletion, substitution, or swap of two neighbouring
// letters, and a swap only when the two letters really trade places.
#include "tools/render/name_match.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DistanceCase {
  const char* a;
  const char* b;
  size_t distance;
};

class EditDistance : public testing::TestWithParam<DistanceCase> {};

TEST_P(EditDistance, CountsEdits) {
  const DistanceCase& c = GetParam();
  EXPECT_EQ(editDistance(c.a, c.b), c.distance) << c.a << " -> " << c.b;
  EXPECT_EQ(editDistance(c.b, c.a), c.distance) << c.b << " -> " << c.a;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditDistance,
    testing::Values(DistanceCase{"", "", 0}, DistanceCase{"", "abc", 3}, DistanceCase{"speed", "speed", 0},
                    DistanceCase{"sped", "speed", 1}, DistanceCase{"spead", "speed", 1},
                    DistanceCase{"seped", "speed", 1},  // neighbours swapped
                    DistanceCase{"ab", "ba", 1},
                    // Only one letter of the pair matches across: two edits, not a swap.
                    DistanceCase{"xb", "by", 2}, DistanceCase{"ax", "ya", 2},
                    // Letters two apart are not neighbours.
                    DistanceCase{"abc", "cba", 2}, DistanceCase{"formant", "fromant", 1},
                    DistanceCase{"tempo", "temop", 1}, DistanceCase{"gain", "giant", 2}),
    [](const testing::TestParamInfo<DistanceCase>& one) {
      std::string name = std::string(one.param.a) + "_to_" + one.param.b;
      return name == "_to_" ? std::string("empty") : name.front() == '_' ? "empty" + name : name;
    });

}  // namespace
