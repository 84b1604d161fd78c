// The JSON report's writer: strings escaped as JSON requires (and kept valid
// UTF-8 whatever bytes a file name holds), numbers JSON can hold, and the
// commas and nesting of objects and arrays.
#include "tools/render/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

TEST(JsonWriter, QuotesStringsAsJsonRequires) {
  struct Case {
    const char* name;
    std::string text;
    std::string quoted;
  };
  // Malformed input is replaced byte by byte rather than once per sequence: the cut sequence at
  // the end yields two replacements, the surrogate three and the value beyond U+10FFFF four, so
  // the output grows with the count of rejected bytes.
  const Case cases[] = {
      {"plain", "take 1.wav", R"("take 1.wav")"},
      {"quote and backslash", "a \"b\" c\\d", R"("a \"b\" c\\d")"},
      {"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {"other control characters", std::string("\x01\x1f", 2) + std::string(1, '\0'), R"("\u0001\u001f\u0000")"},
      {"delete is printable in JSON", "\x7f", "\"\x7f\""},
      {"UTF-8 passes as it is", "B\xE2\x99\xAD vocal \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA4",
       "\"B\xE2\x99\xAD vocal \xC3\xA9t\xC3\xA9 \xF0\x9F\x8E\xA4\""},
      {"a stray byte", "a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"a cut sequence at the end", "ab\xE2\x99", "\"ab\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"an overlong slash", "\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"a surrogate", "\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    // Failures name the case they come from, since every case reports the same source line.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jsonQuoted(c.text), c.quoted);
  }
}

// The expected layout is two spaces of indent per level, a colon and a space after each key,
// commas after all but the last member, empty containers closed on the same line, and a newline
// after the outer brace.
TEST(JsonWriter, WritesNestedObjectsArraysAndValues) {
  JsonWriter json;
  json.beginObject();
  json.key("name");
  json.value("vox");
  json.key("cents");
  json.value(1.25);
  json.key("frames");
  // int64_t{-3} picks the integer overload, so it prints without a decimal point.
  json.value(int64_t{-3});
  json.key("ok");
  json.value(true);
  json.key("none");
  json.null();
  json.key("empty");
  json.beginArray();
  json.endArray();
  json.key("list");
  json.beginArray();
  // Doubles print in their shortest form: 0.1 stays 0.1, and 1e21 comes out as 1e+21.
  json.value(0.1);
  json.beginObject();
  json.endObject();
  json.value(1e21);
  json.endArray();
  json.endObject();
  EXPECT_EQ(json.text(), R"({
  "name": "vox",
  "cents": 1.25,
  "frames": -3,
  "ok": true,
  "none": null,
  "empty": [],
  "list": [
    0.1,
    {},
    1e+21
  ]
}
)");
}

// NaN and both infinities have no JSON number form, so each is written as null and the array
// around it keeps its usual layout.
TEST(JsonWriter, NumbersJsonCannotHoldBecomeNull) {
  for (double number : {std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()}) {
    // A fresh writer for each value keeps each expected text self-contained.
    JsonWriter json;
    json.beginArray();
    json.value(number);
    json.endArray();
    EXPECT_EQ(json.text(), "[\n  null\n]\n");
  }
}

}  // namespace
