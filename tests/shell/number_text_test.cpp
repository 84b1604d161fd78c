// The shared reader of typed numbers: grammar, rounding at both ends of the
// double range, and where it stops.
#include "plugin/shell/number_text.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/support/allocation_counter.h"

using namespace sv;

namespace {

struct ReadCase {
  std::string text;
  NumberKind kind;
  double value;      // for Finite, compared exactly (signed zeros by sign too)
  size_t consumed;   // characters that belong to the number
};

// Turns a kind into text so failed EXPECT_EQ checks print readable names. Any value outside the
// three gives "?".
std::string kindName(NumberKind kind) {
  switch (kind) {
    case NumberKind::None: return "None";
    case NumberKind::Finite: return "Finite";
    case NumberKind::Overflow: return "Overflow";
  }
  return "?";
}

// Four hundred zeros build the 403-character underflow case and the 401-character overflow case.
const std::string kManyZeros(400, '0');

TEST(NumberText, ReadsTheGrammarAndNothingElse) {
  const double smallestSubnormal = std::numeric_limits<double>::denorm_min();
  // "9007199254740993" is 2^53 + 1, halfway between two doubles, and ties to even give 2^53.
  // "2e-324" is below half the smallest subnormal and reads as zero, while "4.9e-324" reads as
  // that subnormal.
  const ReadCase cases[] = {
      // Plain decimals, signs, fractions.
      {"0", NumberKind::Finite, 0.0, 1},
      {"42", NumberKind::Finite, 42.0, 2},
      {"-3.25", NumberKind::Finite, -3.25, 5},
      {"+6", NumberKind::Finite, 6.0, 2},
      {".5", NumberKind::Finite, 0.5, 2},
      {"5.", NumberKind::Finite, 5.0, 2},
      {"-.5", NumberKind::Finite, -0.5, 3},
      {"0.1", NumberKind::Finite, 0.1, 3},
      {"9007199254740993", NumberKind::Finite, 9007199254740992.0, 16},  // ties to even
      // Exponent forms.
      {"1e3", NumberKind::Finite, 1000.0, 3},
      {"1E+3", NumberKind::Finite, 1000.0, 4},
      {"2.5e-3", NumberKind::Finite, 0.0025, 6},
      {"1.e5", NumberKind::Finite, 1e5, 4},
      {".5E1", NumberKind::Finite, 5.0, 4},
      {"0e999999", NumberKind::Finite, 0.0, 8},
      // An 'e' without digits is text after the number.
      {"5e", NumberKind::Finite, 5.0, 1},
      {"5e+", NumberKind::Finite, 5.0, 1},
      {"5e-x", NumberKind::Finite, 5.0, 1},
      {"5em", NumberKind::Finite, 5.0, 1},
      // Underflow reads as zero with the sign of the text; subnormals stay.
      {"1e-400", NumberKind::Finite, 0.0, 6},
      {"-1e-400", NumberKind::Finite, -0.0, 7},
      {"2e-324", NumberKind::Finite, 0.0, 6},
      {"4.9e-324", NumberKind::Finite, smallestSubnormal, 8},
      {"1e-310", NumberKind::Finite, 1e-310, 6},
      {"0.000000001e-320", NumberKind::Finite, 0.0, 16},
      {"10000000e-340", NumberKind::Finite, 0.0, 13},
      {"1e-99999999999999999999", NumberKind::Finite, 0.0, 23},
      {"0." + kManyZeros + "1", NumberKind::Finite, 0.0, 403},
      // Overflow is its own kind, whatever the digits before the exponent.
      {"1.7976931348623157e308", NumberKind::Finite, DBL_MAX, 22},
      {"1.8e308", NumberKind::Overflow, HUGE_VAL, 7},
      {"1e999", NumberKind::Overflow, HUGE_VAL, 5},
      {"-1e999", NumberKind::Overflow, -HUGE_VAL, 6},
      {"0.0000001e400", NumberKind::Overflow, HUGE_VAL, 13},
      {"1e99999999999999999999", NumberKind::Overflow, HUGE_VAL, 22},
      {"1" + kManyZeros, NumberKind::Overflow, HUGE_VAL, 401},
      // Text after the number is left to the caller.
      {"100 ms", NumberKind::Finite, 100.0, 3},
      {"12,5", NumberKind::Finite, 12.0, 2},
      {"10x", NumberKind::Finite, 10.0, 2},
      {"1/4", NumberKind::Finite, 1.0, 1},
      // Refused: hex, non-finite words, blanks first, signs or points alone.
      {"0x1B0", NumberKind::None, 0.0, 0},
      {"-0X10", NumberKind::None, 0.0, 0},
      {"0x", NumberKind::None, 0.0, 0},
      {"0x1p3", NumberKind::None, 0.0, 0},
      {"inf", NumberKind::None, 0.0, 0},
      {"-Infinity", NumberKind::None, 0.0, 0},
      {"nan", NumberKind::None, 0.0, 0},
      {"NaN(1)", NumberKind::None, 0.0, 0},
      {"", NumberKind::None, 0.0, 0},
      {" 5", NumberKind::None, 0.0, 0},
      {"+", NumberKind::None, 0.0, 0},
      {"-", NumberKind::None, 0.0, 0},
      {".", NumberKind::None, 0.0, 0},
      {"+.e5", NumberKind::None, 0.0, 0},
      {"e5", NumberKind::None, 0.0, 0},
      {"--5", NumberKind::None, 0.0, 0},
      {"+-5", NumberKind::None, 0.0, 0},
      {"abc", NumberKind::None, 0.0, 0},
  };
  for (const ReadCase& c : cases) {
    // The trace shows at most 40 characters, which keeps the 400-digit cases readable.
    SCOPED_TRACE("text \"" + c.text.substr(0, 40) + "\"");
    const char* first = c.text.c_str();
    const NumberRead read = readNumber(first, first + c.text.size());
    EXPECT_EQ(kindName(read.kind), kindName(c.kind));
    EXPECT_EQ(static_cast<size_t>(read.end - first), c.consumed);
    // A signed zero compares equal to the opposite zero, so signbit separates "-1e-400" from
    // "1e-400".
    EXPECT_FALSE(std::isnan(read.value));
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(std::signbit(read.value), std::signbit(c.value));
    // The NUL-terminated form agrees.
    const NumberRead again = readNumber(first);
    EXPECT_EQ(again.kind, read.kind);
    EXPECT_EQ(again.end, read.end);
  }
}

TEST(NumberText, NeverReadsPastTheEndOfTheSpan) {
  struct SpanCase {
    const char* text;
    size_t length;
    NumberKind kind;
    double value;
    size_t consumed;
  };
  // Each span ends mid-text. "1e5" over 2 stops at an 'e' with no digits and reads 1. "2.5" over 2
  // reads "2." as 2. "-7" over 1 is a sign alone and is refused.
  const SpanCase cases[] = {
      {"123456", 3, NumberKind::Finite, 123.0, 3},
      {"1e5", 2, NumberKind::Finite, 1.0, 1},
      {"0x10", 1, NumberKind::Finite, 0.0, 1},  // the 'x' lies outside the span
      {"2.5", 2, NumberKind::Finite, 2.0, 2},
      {"-7", 1, NumberKind::None, 0.0, 0},
      {"9", 0, NumberKind::None, 0.0, 0},
  };
  for (const SpanCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " over " + std::to_string(c.length));
    const NumberRead read = readNumber(c.text, c.text + c.length);
    EXPECT_EQ(kindName(read.kind), kindName(c.kind));
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(static_cast<size_t>(read.end - c.text), c.consumed);
  }
  // A null pointer, with or without an end, reads nothing.
  EXPECT_EQ(readNumber(nullptr).kind, NumberKind::None);
  EXPECT_EQ(readNumber(nullptr, nullptr).kind, NumberKind::None);
}

TEST(NumberText, AllocatesNothing) {
  // A 300-digit mantissa tests that long digit runs need no heap.
  const std::string longDigits = "3." + std::string(300, '1') + "e-5";
  const char* texts[] = {"440.5 Hz", "1e-400", "1e999", "0x1B0", "nan", longDigits.c_str()};
  alloccount::ScopedAllocationCount count;
  double sum = 0.0;
  for (const char* text : texts) sum += readNumber(text).value;
  EXPECT_EQ(count.count(), 0u);
  // "1e999" reads as HUGE_VAL, so the sum of all results is infinite.
  EXPECT_TRUE(std::isinf(sum));
}

}  // namespace
