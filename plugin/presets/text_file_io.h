#pragma once
// Small text-file helpers shared by the user preset files and the settings
// file: reading a file in bounded pieces the way a C line reader does,
// locale-independent number parsing and formatting ('.' as the decimal
// separator even when the host runs with, say, a Russian C locale), and
// replacing a file's contents without ever leaving it half written.
//
// UI thread (editor hooks); allocates; does file I/O. Never throws.
#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

namespace sv {

// Reads a byte stream in pieces of at most maxBytes, each ending after a line
// feed when one comes first; a longer line is delivered as several pieces.
// A piece is cut at an embedded NUL byte, as C text would be.
class TextPieceReader {
 public:
  explicit TextPieceReader(std::istream& in) : in_(in) {}
  // False at the end of the stream (no bytes left).
  bool next(std::size_t maxBytes, std::string& piece);

 private:
  std::istream& in_;
};

// Removes every trailing '\n' and '\r'.
void stripLineEnd(std::string& line);

// The leading decimal number of text with the C library's strtod rules
// (leading white space, sign, digits, exponent, "inf", "nan", hexadecimal
// "0x..."), but always with '.' as the separator. No number gives 0; a value
// too large gives +-HUGE_VAL, one too small +-0.
double parseLeadingDouble(std::string_view text);

// The leading decimal integer of text with strtol's rules (leading white
// space, sign, digits): no digits give 0, a value beyond long long saturates.
long long parseLeadingInteger(std::string_view text);

// Appends value like printf's "%.<decimals>f" in the C locale.
void appendFixed(std::string& out, double value, int decimals);

// Writes content to a new temporary file in target's folder, closes it,
// checks every step, then renames it over target (replacing an existing
// file). On any failure the temporary file is removed, target is left as it
// was, and the result is false.
bool replaceFileContents(const std::filesystem::path& target, std::string_view content);

}  // namespace sv
