#pragma once
// The Windows side of the setup program's paths: known folders, its own file,
// APPDATA, text conversion and path comparison as the file system does it.

#include <string>

#include "installer/install_paths.h"

namespace inst {

// SHGetFolderPathW (current path) for a CSIDL; empty when the call fails.
std::wstring knownFolder(int csidl);
KnownFolders systemKnownFolders();
// GetModuleFileNameW of the running program; empty when it does not fit.
std::wstring ownProgramPath();
// The APPDATA environment variable; empty when unset.
std::wstring appDataFolder();
// Ordinal comparison ignoring case, as file names are matched.
bool samePathIgnoringCase(const std::wstring& a, const std::wstring& b);
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);

}  // namespace inst
