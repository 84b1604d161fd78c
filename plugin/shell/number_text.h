#pragma once
// The one reader of decimal numbers typed by people: parameter texts from a
// host's text field, the editor's value entry and the renderer's command
// line all go through readNumber, so a text means the same value everywhere.
//
// Grammar, matched at the very first character (no blanks are skipped; the
// caller decides whether blanks may come first):
//
//   number   := [ '+' | '-' ] mantissa [ exponent ]
//   mantissa := digits [ '.' [ digits ] ]  |  '.' digits
//   exponent := ( 'e' | 'E' ) [ '+' | '-' ] digits
//
// The decimal point is always '.', whatever the C locale. An 'e' that is not
// followed by digits is not part of the number ("5em" reads 5 and leaves
// "em"). Whatever follows the number is left to the caller (end says where
// it starts), so "100 ms" reads 100 and a caller can refuse the rest.
//
// Refused (NumberKind::None): a text not starting with the grammar, which
// includes "inf", "infinity" and "nan" in any case (no text ever becomes a
// non-finite value) and C-style hexadecimal ("0x1B0", "-0X1p3"): its
// leading "0" would otherwise read as a plausible but wrong zero.
//
// Value: the nearest double (round to nearest, ties to even). A number too
// small to represent reads as zero with the text's sign, one just above the
// smallest subnormal as that subnormal: an underflow is a small number, not
// an error. A magnitude beyond the largest double is NumberKind::Overflow
// with value +HUGE_VAL or -HUGE_VAL, so that a caller can clamp it to the
// matching end of a range or refuse it.
//
// No allocation, no locale, no global state: callable from any thread.
#include <cstddef>

namespace sv {

enum class NumberKind {
  None,      // no number at the start of the text; value 0, end == first
  Finite,    // value holds the number
  Overflow,  // too large in magnitude for a double; value is +-HUGE_VAL
};

struct NumberRead {
  NumberKind kind = NumberKind::None;
  double value = 0.0;
  const char* end = nullptr;  // first character after the number
};

// Reads the number at the start of [first, last).
NumberRead readNumber(const char* first, const char* last);

// The same for a NUL-terminated text (nullptr reads as None).
NumberRead readNumber(const char* text);

}  // namespace sv
