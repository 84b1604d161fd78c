#pragma once
// What both Wine check programs of the setup program use: a failure counter
// with one line per failed check, scenario headings, and reading files and
// the uninstall registry entry back. Windows only; header only.
#include <windows.h>

#include <cstdio>
#include <string>

#include "installer/setup_product.h"

namespace setupcheck {

inline int failures = 0;

inline void check(bool ok, const char* what) {
  if (!ok) {
    std::printf("FAILED: %s\n", what);
    std::fflush(stdout);
    ++failures;
  }
}

inline void scenario(const char* name) {
  std::printf("-- %s\n", name);
  std::fflush(stdout);
}

inline bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The whole file; empty when it cannot be opened.
inline std::string readBytes(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  CloseHandle(file);
  return bytes;
}

// The uninstall entry exists in the 64-bit view.
inline bool keyExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

}  // namespace setupcheck
