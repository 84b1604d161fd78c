/*
 * Converts between UTF-8 and UTF-16 with the Windows code-page calls, each in two passes: the
 * first call, given no buffer, measures the result, and the second fills a string of that size.
 */
#include "tools/testhost/text_win32.h"

#include <windows.h>

namespace testhost {

std::wstring widenUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

std::string narrowToUtf8(const wchar_t* text) {
  // The length includes the terminator, which the string does not keep.
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return std::string();
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), length, nullptr, nullptr);
  // Example: L"ab" gives length 3, so three bytes are written including the terminator, and the
  // string is then cut to 2.
  narrow.resize(static_cast<size_t>(length - 1));
  return narrow;
}

}  // namespace testhost
