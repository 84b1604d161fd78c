#include "installer/registry_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::uint8_t> utf16le(const std::wstring& text, bool terminated) {
  std::vector<std::uint8_t> bytes;
  for (wchar_t c : text) {
    bytes.push_back(std::uint8_t(c & 0xFF));
    bytes.push_back(std::uint8_t((c >> 8) & 0xFF));
  }
  if (terminated) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

TEST(RegistryText, StopsAtTheTerminatorOrTheEndOfTheData) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::wstring text;
  };
  std::vector<std::uint8_t> odd = utf16le(L"D:\\VST3", false);
  odd.push_back('X');
  std::vector<std::uint8_t> early = utf16le(L"C:\\A", true);
  const std::vector<std::uint8_t> rest = utf16le(L"junk", true);
  early.insert(early.end(), rest.begin(), rest.end());
  const Case cases[] = {
      {utf16le(L"C:\\Program Files\\Common Files\\VST3", true), L"C:\\Program Files\\Common Files\\VST3"},
      {utf16le(L"D:\\Плагины", false), L"D:\\Плагины"},  // no terminator stored
      {odd, L"D:\\VST3"},
      {early, L"C:\\A"},
      {{}, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inst::textFromRegistryBytes(c.bytes.data(), c.bytes.size()), c.text) << c.bytes.size() << " bytes";
  }
}

// A value filling the whole buffer without a terminator ends at the buffer.
TEST(RegistryText, NeverReadsPastTheCount) {
  std::vector<std::uint8_t> buffer = utf16le(std::wstring(1024, L'a'), false);
  buffer.insert(buffer.end(), {'b', 0, 0, 0});
  EXPECT_EQ(inst::textFromRegistryBytes(buffer.data(), 2048), std::wstring(1024, L'a'));
}

// Rounded up: a file of one byte still takes a kilobyte of the listing.
TEST(RegistryText, EstimatedSizeInWholeKilobytesRoundedUp) {
  struct Case {
    std::uint64_t bytes;
    std::uint32_t kb;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1},
      {1024, 1},
      {1025, 2},
      {1458176 + 3 * 1024 * 1024 + 1, 4497},  // a module, a 3 MB program and a licence byte
      {std::uint64_t(UINT32_MAX) * 1024, UINT32_MAX},
      {std::uint64_t(UINT32_MAX) * 1024 + 1, UINT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(inst::estimatedSizeKb(c.bytes), c.kb) << c.bytes << " bytes";
}

}  // namespace
