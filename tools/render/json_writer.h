#pragma once
// A small JSON writer for the renderer's machine-readable report: objects,
// arrays, strings, numbers, booleans and null, indented two spaces a level.
// Strings are written as JSON requires: quotes and backslashes escaped,
// control characters as \n, \t, ... or \u00XX, valid UTF-8 passed through as
// it is; bytes that are not valid UTF-8 (file names may hold any bytes)
// become U+FFFD so the document stays valid. Numbers are written in their
// shortest exact form; NaN and infinities, which JSON cannot hold, as null.
//
// The caller keeps the structure right (a key before each value in an
// object); the writer only places commas and indentation. Allocates.
#include <cstdint>
#include <string>
#include <vector>

// text as a JSON string literal, quotes included.
std::string jsonQuoted(const std::string& text);

class JsonWriter {
 public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  void key(const std::string& name);
  void value(const std::string& text);
  void value(const char* text);
  void value(double number);
  void value(int64_t number);
  void value(bool flag);
  void null();
  // The document, ending in a newline once every object and array is closed.
  std::string text() const;

 private:
  void beforeValue();
  void open(char bracket);
  void close(char bracket);
  void newline();

  std::string out_;
  std::vector<bool> hasItems_;  // per open object or array
  bool afterKey_ = false;
};
