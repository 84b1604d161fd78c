#include "plugin/shell/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace sv {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Exponent digits beyond this change nothing: any decimal order this far from
// zero is already out of a double's range either way.
constexpr long long kExponentCap = 100000000;

}  // namespace

NumberRead readNumber(const char* first, const char* last) {
  NumberRead none;
  none.end = first;
  if (first == nullptr || last == nullptr || first >= last) return none;

  const char* p = first;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* mantissa = p;
  if (last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) return none;

  // Decimal order of the leading significant digit (for telling an underflow
  // from an overflow): significant integer digits, or zeros after the point.
  long long integerDigits = 0;  // after leading zeros
  long long fractionZeros = 0;  // zeros between the point and the first non-zero digit
  bool significantSeen = false;
  long long digits = 0;
  for (; p < last && isDigit(*p); ++p, ++digits) {
    if (*p != '0') significantSeen = true;
    if (significantSeen) ++integerDigits;
  }
  if (p < last && *p == '.') {
    for (++p; p < last && isDigit(*p); ++p, ++digits) {
      if (*p != '0') significantSeen = true;
      if (!significantSeen) ++fractionZeros;
    }
  }
  if (digits == 0) return none;

  long long exponent = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    const bool exponentNegative = q < last && *q == '-';
    if (q < last && (*q == '+' || *q == '-')) ++q;
    if (q < last && isDigit(*q)) {
      for (; q < last && isDigit(*q); ++q) {
        if (exponent < kExponentCap) exponent = exponent * 10 + (*q - '0');
      }
      if (exponentNegative) exponent = -exponent;
      p = q;
    }
  }

  NumberRead read;
  read.end = p;
  read.kind = NumberKind::Finite;
  // from_chars takes '-' but not '+'; the span is exactly the grammar above.
  const char* convertFrom = negative ? first : mantissa;
  const auto result = std::from_chars(convertFrom, p, read.value, std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    const long long order = exponent + (integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1));
    if (order > 0) {
      read.kind = NumberKind::Overflow;
      read.value = negative ? -HUGE_VAL : HUGE_VAL;
    } else {
      read.value = negative ? -0.0 : 0.0;
    }
    return read;
  }
  if (result.ec != std::errc() || result.ptr != p || !std::isfinite(read.value)) {
    // Not reachable for text matching the grammar; refuse rather than guess.
    return none;
  }
  return read;
}

NumberRead readNumber(const char* text) {
  if (text == nullptr) return NumberRead{};
  return readNumber(text, text + std::strlen(text));
}

}  // namespace sv
