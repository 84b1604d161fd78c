#include "plugin/presets/text_file_io.h"

#include <atomic>
#include <charconv>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <system_error>

namespace sv {

namespace fs = std::filesystem;

namespace {

// White space as the C locale's isspace sees it.
bool isCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Skips leading white space and one sign; returns the offset of what follows.
std::size_t skipSpaceAndSign(std::string_view text, bool* negative) {
  std::size_t i = 0;
  while (i < text.size() && isCSpace(text[i])) ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    *negative = text[i] == '-';
    ++i;
  }
  return i;
}

// from_chars reports a literal that does not fit a double without telling
// whether it was too large or too small. A negative exponent, or no non-zero
// digit before the point, means too small (0); anything else too large.
bool outOfRangeIsTooLarge(const char* begin, const char* end, char exponentMarker) {
  bool nonZeroIntegerDigit = false;
  for (const char* p = begin; p < end; ++p) {
    const char lower = static_cast<char>(*p | 0x20);
    if (*p == '.') break;
    if (lower == exponentMarker) break;
    if (*p != '0') nonZeroIntegerDigit = true;
  }
  for (const char* p = begin; p + 1 < end; ++p) {
    if (static_cast<char>(*p | 0x20) == exponentMarker && p[1] == '-') return false;
  }
  return nonZeroIntegerDigit;
}

double parseMagnitude(const char* begin, const char* end) {
  const bool hex = end - begin >= 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X');
  const char* digits = hex ? begin + 2 : begin;
  // A second sign ("+-1") is not a number.
  if (digits < end && (*digits == '-' || *digits == '+')) return 0.0;
  double magnitude = 0.0;
  const auto result =
      std::from_chars(digits, end, magnitude, hex ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::result_out_of_range) {
    return outOfRangeIsTooLarge(digits, result.ptr, hex ? 'p' : 'e') ? HUGE_VAL : 0.0;
  }
  // "0x" without hex digits reads as the number 0, like strtod.
  if (result.ec != std::errc()) return 0.0;
  return magnitude;
}

// A file name that no preset or settings file can have, different for every
// call in this process and unlikely to meet one of another process.
std::string uniqueTempFileName() {
  static const uint64_t seed = [] {
    uint64_t value = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      std::random_device device;
      value ^= (static_cast<uint64_t>(device()) << 32) ^ device();
    } catch (...) {
      // No random source: the clock alone still separates processes well enough.
    }
    return value;
  }();
  static std::atomic<uint64_t> counter{0};
  // splitmix64 finaliser: spreads the seed and the counter over all 64 bits.
  uint64_t z = seed + 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  char hex[17];
  const auto result = std::to_chars(hex, hex + 16, z, 16);
  return "~sv-" + std::string(hex, result.ptr) + ".tmp";
}

}  // namespace

bool TextPieceReader::next(std::size_t maxBytes, std::string& piece) {
  piece.clear();
  char c = 0;
  while (piece.size() < maxBytes && in_.get(c)) {
    piece.push_back(c);
    if (c == '\n') break;
  }
  if (piece.empty()) return false;
  const std::size_t nul = piece.find('\0');
  if (nul != std::string::npos) piece.resize(nul);
  return true;
}

void stripLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
}

double parseLeadingDouble(std::string_view text) {
  bool negative = false;
  const std::size_t start = skipSpaceAndSign(text, &negative);
  const double magnitude = parseMagnitude(text.data() + start, text.data() + text.size());
  return negative ? -magnitude : magnitude;
}

long long parseLeadingInteger(std::string_view text) {
  bool negative = false;
  std::size_t i = skipSpaceAndSign(text, &negative);
  unsigned long long magnitude = 0;
  bool overflow = false;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (ULLONG_MAX - digit) / 10) {
      overflow = true;
    } else {
      magnitude = magnitude * 10 + digit;
    }
  }
  constexpr unsigned long long kMaxPositive = static_cast<unsigned long long>(LLONG_MAX);
  if (negative) {
    if (overflow || magnitude > kMaxPositive + 1) return LLONG_MIN;
    return magnitude == kMaxPositive + 1 ? LLONG_MIN : -static_cast<long long>(magnitude);
  }
  if (overflow || magnitude > kMaxPositive) return LLONG_MAX;
  return static_cast<long long>(magnitude);
}

void appendFixed(std::string& out, double value, int decimals) {
  // Room for the largest double written out in full (309 digits) with sign,
  // point and the decimals.
  char digits[352];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
  if (result.ec == std::errc()) out.append(digits, result.ptr);
}

bool replaceFileContents(const fs::path& target, std::string_view content) {
  try {
    const fs::path temp = target.parent_path() / uniqueTempFileName();
    bool created = false;
    bool written = false;
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      created = out.is_open();
      if (created) {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        out.close();  // flushes; a full disk shows up here at the latest
        written = !out.fail();
      }
    }
    std::error_code error;
    if (written) {
      fs::rename(temp, target, error);
      if (!error) return true;
    }
    if (created) fs::remove(temp, error);
    return false;
  } catch (...) {
    return false;
  }
}

}  // namespace sv
