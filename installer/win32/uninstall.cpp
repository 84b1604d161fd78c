#include "installer/win32/uninstall.h"

#include <windows.h>

#include <optional>
#include <vector>

#include "installer/install_paths.h"
#include "installer/self_delete_command.h"
#include "installer/setup_product.h"
#include "installer/win32/install_worker.h"
#include "installer/win32/link_safe_files.h"
#include "installer/win32/system_paths.h"

namespace inst {

namespace {

// The names folder lists, without "." and "..".
std::vector<std::wstring> namesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// Removes folder\name, opened as itself, with all it holds: a Windows link
// as the link, a folder after its contents. An entry that is not itself is
// left, and the folders above it stay as they are not empty.
bool removeEntryTree(const std::wstring& folder, const std::wstring& folderFinalPath, const std::wstring& name) {
  const std::wstring path = joinPath(folder, name);
  // Listed before the folder is held for deletion: a listing opens the
  // folder without letting others delete it, which a held folder refuses.
  const std::vector<std::wstring> children = namesIn(path);
  HeldEntry entry = openAsItself(folder, folderFinalPath, name);
  if (!entry.held()) return false;
  if (entry.isFolder() && !entry.isLink()) {
    // Each checked against this folder's own final path, so a folder swapped
    // for a link after it was listed still has nothing removed through it.
    for (const std::wstring& child : children) removeEntryTree(path, entry.finalPath(), child);
  }
  return removeHeld(entry);
}

// The file the running program was started from, as the system names it.
std::wstring ownFinalPath() {
  const std::wstring own = ownProgramPath();
  HeldEntry entry = openAsItself(own);
  return entry.held() ? entry.finalPath() : std::wstring();
}

// The uninstaller and the licence: the only files the install writes into
// the install folder. Whatever else lies there is not the setup's to remove.
void removeInstalledFiles(const InstallPaths& paths) {
  const std::wstring folderFinalPath = finalPathOfFolder(paths.installDir);
  const std::wstring running = ownFinalPath();
  for (const wchar_t* name : {kUninstallerName, kAgreementFileName}) {
    HeldEntry file = openAsItself(paths.installDir, folderFinalPath, name);
    if (!file.held() || (file.isFolder() && !file.isLink())) continue;
    // The running uninstaller goes later, by its self-delete.
    if (!running.empty() && samePathIgnoringCase(file.finalPath(), running)) continue;
    removeHeld(file);
  }
}

// folder when it opens as itself and is a real folder (no link), as its
// parent reaches it; else nothing.
bool isOwnFolder(const std::wstring& folder) {
  HeldEntry entry = openAsItself(folder);
  return entry.held() && entry.isFolder() && !entry.isLink();
}

}  // namespace

bool deleteTree(const std::wstring& folder) {
  const std::wstring parent = parentOf(folder);
  if (parent.empty()) return false;
  return removeEntryTree(parent, finalPathOfFolder(parent), folder.substr(parent.size() + 1));
}

void uninstallAll(bool removeUserData) {
  const KnownFolders folders = systemKnownFolders();
  std::wstring vst3Folder = readSavedVst3Folder();
  if (vst3Folder.empty()) vst3Folder = defaultVst3Folder(folders);
  const InstallPaths paths = installPathsFor(vst3Folder, folders);

  deleteTree(paths.bundle);
  deleteTree(paths.startMenuDir);
  if (!paths.installDir.empty()) removeInstalledFiles(paths);
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY, 0);
  if (removeUserData) deleteTree(userDataDirOf(appDataFolder()));
}

void scheduleSelfDelete() {
  const std::wstring own = ownProgramPath();
  const InstallPaths paths = installPathsFor(L"", systemKnownFolders());
  // Only a program directly in the install folder: a copy anywhere else, even
  // in a folder whose name merely starts like it, never deletes itself.
  if (paths.installDir.empty() || !samePathIgnoringCase(parentOf(own), paths.installDir)) return;
  // Started through a link named like the uninstaller: del would take what
  // the link points to.
  if (ownFinalPath().empty()) return;
  // rmdir of a link removes the link on Windows but, under Wine, the empty
  // folder it points to: only folders of their own are named.
  std::vector<std::wstring> folders;
  if (isOwnFolder(paths.installDir)) {
    folders.push_back(paths.installDir);
    if (isOwnFolder(paths.makerDir)) folders.push_back(paths.makerDir);
  }
  const std::optional<std::wstring> command = selfDeleteCommandLine(own, folders);
  if (!command) return;

  std::wstring mutableCommand = *command;  // CreateProcessW may write into it
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessW(nullptr, mutableCommand.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                     &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace inst
