#pragma once
// What both Wine check programs of the setup program use: a failure counter
// with one line per failed check, scenario headings, reading files, the
// uninstall registry entry (64-bit view) and the Start-menu shortcut back,
// and the one check of what an install leaves behind, so that the silent and
// the interactive install are held to the same expectations. Windows only;
// header only; the thread that initialised COM calls the shortcut reads.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "installer/agreement.h"
#include "installer/install_paths.h"
#include "installer/registry_text.h"
#include "installer/setup_product.h"
#include "installer/win32/system_paths.h"
#include "sv_version.h"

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

// Every file below folder, as paths relative to it.
inline void listFiles(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& out) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      listFiles(inst::joinPath(folder, name), prefix + name + L"\\", out);
    } else {
      out.push_back(prefix + name);
    }
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

// ---- the uninstall entry, always read in the 64-bit view ----

// The uninstall entry exists.
inline bool keyExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// One value of the entry as stored: its type and raw bytes (strings with
// their terminating NUL, unexpanded).
struct RegistryValue {
  bool present = false;
  DWORD type = REG_NONE;
  std::string bytes;

  bool operator==(const RegistryValue& other) const {
    return present == other.present && type == other.type && bytes == other.bytes;
  }
  bool operator!=(const RegistryValue& other) const { return !(*this == other); }
};

inline RegistryValue readValue(const wchar_t* name) {
  RegistryValue value;
  DWORD size = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, name, RRF_RT_ANY | RRF_SUBKEY_WOW6464KEY | RRF_NOEXPAND,
                   &value.type, nullptr, &size) != ERROR_SUCCESS) {
    return value;
  }
  value.bytes.resize(size);
  if (RegGetValueW(HKEY_LOCAL_MACHINE, inst::kUninstallKey, name, RRF_RT_ANY | RRF_SUBKEY_WOW6464KEY | RRF_NOEXPAND,
                   &value.type, value.bytes.data(), &size) != ERROR_SUCCESS) {
    return RegistryValue{};
  }
  value.bytes.resize(size);
  value.present = true;
  return value;
}

// A REG_SZ written with its terminating NUL: 2 x (length + 1) bytes.
inline bool isString(const RegistryValue& value, const std::wstring& expected) {
  const std::size_t size = (expected.size() + 1) * sizeof(wchar_t);
  return value.present && value.type == REG_SZ && value.bytes.size() == size &&
         value.bytes.compare(0, size, reinterpret_cast<const char*>(expected.c_str()), size) == 0;
}

inline bool isDword(const RegistryValue& value, DWORD expected) {
  return value.present && value.type == REG_DWORD && value.bytes.size() == sizeof expected &&
         value.bytes.compare(0, sizeof expected, reinterpret_cast<const char*>(&expected), sizeof expected) == 0;
}

inline bool valueIs(const wchar_t* name, const std::wstring& expected) { return isString(readValue(name), expected); }
inline bool dwordIs(const wchar_t* name, DWORD expected) { return isDword(readValue(name), expected); }
inline bool hasValue(const wchar_t* name) { return readValue(name).present; }

// The twelve values an install writes, in the order it writes them, with
// the type each must have.
struct ValueName {
  const wchar_t* name;
  const char* type;  // as reg.exe lists it
};
inline constexpr std::array<ValueName, 12> kUninstallValues{{
    {L"DisplayName", "REG_SZ"},
    {L"DisplayVersion", "REG_SZ"},
    {L"Publisher", "REG_SZ"},
    {L"URLInfoAbout", "REG_SZ"},
    {L"DisplayIcon", "REG_SZ"},
    {L"UninstallString", "REG_SZ"},
    {L"QuietUninstallString", "REG_SZ"},
    {L"InstallLocation", "REG_SZ"},
    {L"VST3Folder", "REG_SZ"},
    {L"NoModify", "REG_DWORD"},
    {L"NoRepair", "REG_DWORD"},
    {L"EstimatedSize", "REG_DWORD"},
}};

// ---- the Start-menu shortcut ----

struct Shortcut {
  std::wstring target;
  std::wstring arguments;

  bool operator==(const Shortcut& other) const { return target == other.target && arguments == other.arguments; }
};

inline Shortcut readShortcut(const std::wstring& path) {
  Shortcut result;
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link)))) {
    return result;
  }
  IPersistFile* file = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
      wchar_t text[MAX_PATH] = {};
      // Through the item list, as the shell resolves the link (the plain
      // path field of a link may hold only the ANSI form of the name).
      PIDLIST_ABSOLUTE items = nullptr;
      if (SUCCEEDED(link->GetIDList(&items)) && items != nullptr) {
        if (SHGetPathFromIDListW(items, text)) result.target = text;
        CoTaskMemFree(items);
      }
      if (SUCCEEDED(link->GetArguments(text, MAX_PATH))) result.arguments = text;
    }
    file->Release();
  }
  link->Release();
  return result;
}

// ---- what an install leaves behind ----

struct Installation {
  std::string module;
  std::vector<std::wstring> bundleFiles;  // relative to the bundle
  std::string uninstaller;
  std::string licence;
  bool staleIcon = false;
  bool shortcutFile = false;
  Shortcut shortcut;
  std::array<RegistryValue, kUninstallValues.size()> values;  // in kUninstallValues order
};

inline Installation readInstallation(const inst::InstallPaths& paths) {
  Installation got;
  got.module = readBytes(paths.module);
  listFiles(paths.bundle, L"", got.bundleFiles);
  got.uninstaller = readBytes(paths.uninstaller);
  got.licence = readBytes(paths.agreementFile);
  got.staleIcon = exists(paths.staleIcon);
  got.shortcutFile = exists(paths.shortcut);
  got.shortcut = readShortcut(paths.shortcut);
  for (std::size_t i = 0; i < kUninstallValues.size(); ++i) got.values[i] = readValue(kUninstallValues[i].name);
  return got;
}

// What an install into vst3Folder must have left behind: the built module
// alone in its bundle, the setup program copied as the uninstaller, the
// licence file, the shortcut to the uninstaller and the twelve values.
struct ExpectedInstall {
  inst::InstallPaths paths;
  std::wstring vst3Folder;
  std::string module;      // the built module
  std::string setupBytes;  // the setup program that ran
};

inline void checkInstallation(const Installation& got, const ExpectedInstall& expected) {
  const inst::InstallPaths& paths = expected.paths;
  check(got.module == expected.module, "the installed module equals the built module");
  check(got.bundleFiles.size() == 1 && got.bundleFiles[0] == L"Contents\\x86_64-win\\Sovrita.vst3",
        "the bundle holds the module and nothing else (no .new)");
  check(got.uninstaller == expected.setupBytes, "the uninstaller is a copy of the setup program");
  check(got.licence == inst::agreementFileBytes(inst::agreementText()), "the licence file holds the agreement");
  bool crlfOnly = got.licence.rfind("\xEF\xBB\xBF", 0) == 0 && got.licence.find("\r\n") != std::string::npos;
  for (std::size_t i = 0; i < got.licence.size(); ++i) {
    if (got.licence[i] == '\n' && (i == 0 || got.licence[i - 1] != '\r')) crlfOnly = false;
  }
  check(crlfOnly, "the licence file starts with the UTF-8 BOM and ends its lines with CR LF");
  check(!got.staleIcon, "the stale icon file is removed");
  const bool shortcutOk = got.shortcutFile && got.shortcut.arguments == L"--uninstall" &&
                          inst::samePathIgnoringCase(got.shortcut.target, paths.uninstaller);
  if (!shortcutOk) {
    std::printf("shortcut %s: target \"%ls\", arguments \"%ls\"\n", got.shortcutFile ? "exists" : "missing",
                got.shortcut.target.c_str(), got.shortcut.arguments.c_str());
  }
  check(shortcutOk, "the Start-menu shortcut starts the uninstaller with --uninstall");

  const std::wstring quoted = L"\"" + paths.uninstaller + L"\"";
  // In kUninstallValues order: the nine strings, then the three numbers.
  const std::wstring strings[] = {
      L"Sovrita " SV_VERSION_SHORT,
      L"" SV_VERSION,
      L"Yarbo",
      SV_SETUP_ABOUT_URL,
      paths.uninstaller + L",0",
      quoted + L" --uninstall",
      quoted + L" --uninstall /S",
      paths.installDir,
      expected.vst3Folder,
  };
  // The size figure counts what was installed: module, uninstaller, licence.
  const std::uint64_t installedBytes =
      expected.module.size() + expected.setupBytes.size() + inst::agreementFileBytes(inst::agreementText()).size();
  const DWORD dwords[] = {1, 1, inst::estimatedSizeKb(installedBytes)};
  for (std::size_t i = 0; i < kUninstallValues.size(); ++i) {
    const bool ok = i < std::size(strings) ? isString(got.values[i], strings[i])
                                           : isDword(got.values[i], dwords[i - std::size(strings)]);
    if (!ok) std::printf("registry value %ls\n", kUninstallValues[i].name);
    check(ok, "the uninstall entry holds the value with its type");
  }
}

// Two installations hold the same files, shortcut and values; each
// difference gets a line naming it.
inline void checkSameInstallation(const Installation& a, const Installation& b, const char* what) {
  const auto same = [what](bool equal, const char* part) {
    if (!equal) std::printf("%s: the %s differs\n", what, part);
    return equal;
  };
  bool equal = same(a.module == b.module, "module");
  equal = same(a.bundleFiles == b.bundleFiles, "bundle's file list") && equal;
  equal = same(a.uninstaller == b.uninstaller, "uninstaller") && equal;
  equal = same(a.licence == b.licence, "licence file") && equal;
  equal = same(a.staleIcon == b.staleIcon, "stale icon's presence") && equal;
  equal = same(a.shortcutFile == b.shortcutFile && a.shortcut == b.shortcut, "shortcut") && equal;
  for (std::size_t i = 0; i < kUninstallValues.size(); ++i) {
    if (a.values[i] != b.values[i]) {
      std::printf("%s: registry value %ls differs\n", what, kUninstallValues[i].name);
      equal = false;
    }
  }
  check(equal, what);
}

}  // namespace setupcheck
