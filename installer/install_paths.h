#pragma once
// Every path the setup program writes or removes, derived from the system's
// known folders and the chosen VST3 folder. Portable string work only; the
// Windows side supplies the known folders (UTF-16, no trailing backslash).
//
// A known folder the system could not name arrives as an empty string; every
// path below it is then empty too, and the procedures skip what has no path,
// so nothing is ever written to or removed from a folder relative to the
// current drive's root.

#include <string>

namespace inst {

struct KnownFolders {
  std::wstring programFiles;        // e.g. C:\Program Files
  std::wstring programFilesCommon;  // e.g. C:\Program Files\Common Files
  std::wstring commonPrograms;      // the all-users Start-menu programs folder
};

struct InstallPaths {
  std::wstring bundle;           // VST3 folder\Sovrita.vst3
  std::wstring bundleArchDir;    // bundle\Contents\x86_64-win
  std::wstring module;           // bundleArchDir\Sovrita.vst3
  std::wstring temporaryModule;  // module + ".new", the first name the new module is written under
  std::wstring installDir;       // Program Files\Yarbo\Sovrita
  std::wstring makerDir;         // Program Files\Yarbo
  std::wstring uninstaller;      // installDir\Удалить Sovrita.exe
  std::wstring agreementFile;    // installDir\Лицензия.txt
  std::wstring staleIcon;        // installDir\yarbo.ico
  std::wstring startMenuDir;     // Start-menu programs\Sovrita
  std::wstring shortcut;         // startMenuDir\Удалить Sovrita.lnk
};

// folder + "\" + name; empty when folder is empty.
std::wstring joinPath(const std::wstring& folder, const std::wstring& name);
// Everything before the last backslash; empty when there is none.
std::wstring parentOf(const std::wstring& path);

std::wstring defaultVst3Folder(const KnownFolders& folders);
InstallPaths installPathsFor(const std::wstring& vst3Folder, const KnownFolders& folders);
// APPDATA + "\Sovrita"; empty when APPDATA is empty or unset.
std::wstring userDataDirOf(const std::wstring& appData);

// How many names a new file beside another may try before giving up.
inline constexpr int kTemporaryNameAttempts = 16;
// The name a file is first written under before it is renamed over path:
// path + ".new" on the first attempt (0), then path + ".1.new", ".2.new"...,
// so that whatever an earlier run or anyone else left under one name (a
// folder, a link) only moves the write on to the next. Empty for an empty
// path.
std::wstring temporaryNameFor(const std::wstring& path, int attempt);

}  // namespace inst
