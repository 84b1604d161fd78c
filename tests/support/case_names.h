#pragma once
// Readable, stable names for the cases of parameterised tests (the name
// generator argument of INSTANTIATE_TEST_SUITE_P). GoogleTest allows only
// letters, digits and '_' in a case name; without a generator a case is
// named by its index and ctest shows the raw bytes of a struct, which hold
// pointers and so change on every run. Names built here depend only on the
// case's values, so `ctest -R Speed_0_5` finds the same case every time.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sv_test {

// Any text as a case name: letters and digits stay; '-' is "minus" except
// between two letters ("Lo-Fi" is "Lo_Fi"), '+' "plus", '#' "sharp", '%'
// "pct"; other ASCII (blanks, '.', '/') becomes one '_' per run; a non-ASCII character becomes
// "U" and its code point in hex ("B♭" is "BU266D"). Never empty.
inline std::string caseName(std::string_view text) {
  std::string name;
  auto separator = [&name] {
    if (!name.empty() && name.back() != '_') name.push_back('_');
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    const bool betweenLetters = i > 0 && i + 1 < text.size() && isLetter(text[i - 1]) && isLetter(text[i + 1]);
    if (isLetter(c) || isDigit(c)) {
      name.push_back(c);
    } else if (c == '-' && !betweenLetters) {
      name += "minus";
    } else if (c == '+') {
      name += "plus";
    } else if (c == '#') {
      name += "sharp";
    } else if (c == '%') {
      name += "pct";
    } else if (byte >= 0x80) {
      // Decode one UTF-8 sequence (a stray byte counts as itself).
      char32_t cp = byte;
      size_t extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
      if (extra > 0 && i + extra < text.size()) {
        cp = byte & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += extra;
      }
      char hex[16];
      std::snprintf(hex, sizeof hex, "U%04X", static_cast<unsigned>(cp));
      name += hex;
    } else {
      separator();
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  if (!name.empty() && name.front() == '_') name.erase(0, 1);
  return name.empty() ? "empty" : name;
}

// A number as a case name: "%g" of it, so 0.5 is "0_5", -7 "minus7",
// 1e-05 "1eminus05"; NaN "nan", infinities "inf" and "minusinf".
inline std::string numberName(double value) {
  if (value != value) return "nan";
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return caseName(text);
}

// Name generator for cases that print readably (a PrintTo or operator<<
// beside their type, or plain numbers): the printed text as a case name.
struct PrintedName {
  template <class T>
  std::string operator()(const testing::TestParamInfo<T>& one) const {
    return caseName(testing::PrintToString(one.param));
  }
};

// Parts joined with '_' ("Speed", "0_5" -> "Speed_0_5").
inline std::string joinNames(std::initializer_list<std::string> parts) {
  std::string name;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!name.empty()) name.push_back('_');
    name += part;
  }
  return name.empty() ? "empty" : name;
}

}  // namespace sv_test
