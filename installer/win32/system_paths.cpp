/*
 * Wraps the Win32 calls the setup needs for paths and text: known folders, the running program's
 * path, APPDATA, case-blind comparison and UTF-8/UTF-16 conversion. Each function returns an empty
 * string when its call fails or the result does not fit, so callers test for emptiness instead of
 * error codes.
 */
#include "installer/win32/system_paths.h"

#include <windows.h>
#include <shlobj.h>

namespace inst {

std::wstring knownFolder(int csidl) {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  return buffer;
}

KnownFolders systemKnownFolders() {
  KnownFolders folders;
  folders.programFiles = knownFolder(CSIDL_PROGRAM_FILES);
  folders.programFilesCommon = knownFolder(CSIDL_PROGRAM_FILES_COMMON);
  folders.commonPrograms = knownFolder(CSIDL_COMMON_PROGRAMS);
  return folders;
}

std::wstring ownProgramPath() {
  wchar_t buffer[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  // A full buffer means the path was cut short: no usable path.
  if (length == 0 || length >= MAX_PATH) return {};
  return std::wstring(buffer, length);
}

std::wstring appDataFolder() {
  // The sizing call counts the terminator: a 20-character value gives needed 21, and the second
  // call returns 20. A length of needed or more means the variable grew between the calls.
  const DWORD needed = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
  if (needed == 0) return {};
  std::wstring value(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", value.data(), needed);
  if (length == 0 || length >= needed) return {};
  value.resize(length);
  return value;
}

bool samePathIgnoringCase(const std::wstring& a, const std::wstring& b) {
  // The comparison is ordinal with case ignored, so the result does not depend on the user's
  // locale.
  return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring wideFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  // Two passes: the first sizes the result, the second fills it. Explicit lengths mean no
  // terminator is counted or written.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(std::size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
  return wide;
}

std::string utf8FromWide(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string narrow(std::size_t(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), length, nullptr, nullptr);
  return narrow;
}

}  // namespace inst
