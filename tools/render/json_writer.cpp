/*
 * Serializes JSON into one growing string. jsonQuoted escapes text byte by byte. JsonWriter keeps
 * a stack, hasItems_, with one flag per open object or array telling whether it holds an item yet.
 * Every key, value and opening bracket passes through beforeValue, which writes the comma, newline
 * and indentation. The one exception is a value straight after a key, which stays on the key's
 * line after ": ".
 */
#include "tools/render/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr unsigned char kFirstPrintable = 0x20;
constexpr const char* kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr size_t kIndentSpaces = 2;

// Length of the valid UTF-8 sequence starting at text[i], 0 when the bytes
// there are no valid sequence (overlong forms, surrogates and values past
// U+10FFFF included).
size_t utf8SequenceLength(const std::string& text, size_t i) {
  // Bytes are read as unsigned so the comparisons with 0xC2 and the others also hold where char is
  // signed.
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  uint32_t minimum = 0;
  uint32_t codePoint = 0;
  // Leads 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 and above would pass U+10FFFF.
  // For "\xC3\xA9" the code point is (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so the length is 2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, minimum = 0x80, codePoint = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, minimum = 0x800, codePoint = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, minimum = 0x10000, codePoint = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0u) != 0x80u) return 0;
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3Fu);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // E0 80 80 decodes to 0, below the 0x800 minimum, so it is rejected as overlong.
  if (codePoint < minimum || surrogate || codePoint > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string jsonQuoted(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      const size_t length = utf8SequenceLength(text, i);
      // Only the one bad byte is replaced, and scanning resumes right after it. A stray
      // continuation byte (0x80 to 0xBF) takes this path too.
      if (length == 0) {
        out += kReplacementCharacter;
        ++i;
      } else {
        out.append(text, i, length);
        i += length;
      }
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < kFirstPrintable) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
        break;
    }
  }
  return out + "\"";
}

void JsonWriter::newline() {
  out_ += '\n';
  // The indentation is two spaces for each container still open.
  out_.append(hasItems_.size() * kIndentSpaces, ' ');
}

void JsonWriter::beforeValue() {
  // The value that follows a key gets no comma and no line break.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasItems_.empty()) return;
  if (hasItems_.back()) out_ += ',';
  hasItems_.back() = true;
  newline();
}

void JsonWriter::open(char bracket) {
  beforeValue();
  out_ += bracket;
  hasItems_.push_back(false);
}

void JsonWriter::close(char bracket) {
  // Pop before newline, so a closing bracket lands at its parent's indentation. A container that
  // got no items closes right after its opening bracket, giving {} or [].
  const bool hadItems = !hasItems_.empty() && hasItems_.back();
  if (!hasItems_.empty()) hasItems_.pop_back();
  if (hadItems) newline();
  out_ += bracket;
}

void JsonWriter::beginObject() { open('{'); }
void JsonWriter::endObject() { close('}'); }
void JsonWriter::beginArray() { open('['); }
void JsonWriter::endArray() { close(']'); }

void JsonWriter::key(const std::string& name) {
  beforeValue();
  out_ += jsonQuoted(name) + ": ";
  afterKey_ = true;
}

void JsonWriter::value(const std::string& text) {
  beforeValue();
  out_ += jsonQuoted(text);
}

void JsonWriter::value(const char* text) { value(std::string(text)); }

void JsonWriter::value(double number) {
  // null() calls beforeValue itself, so it is not called a second time here.
  if (!std::isfinite(number)) {
    null();
    return;
  }
  beforeValue();
  char buffer[32];
  // std::to_chars with no format gives the shortest text that reads back as the same double; 32
  // bytes is enough for any double.
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, number);
  out_.append(buffer, result.ptr);
}

void JsonWriter::value(int64_t number) {
  beforeValue();
  out_ += std::to_string(number);
}

void JsonWriter::value(bool flag) {
  beforeValue();
  out_ += flag ? "true" : "false";
}

void JsonWriter::null() {
  beforeValue();
  out_ += "null";
}

std::string JsonWriter::text() const { return out_ + "\n"; }
