#include "installer/win32/uninstall.h"

#include <windows.h>
#include <winioctl.h>

#include <optional>
#include <vector>

#include "installer/install_paths.h"
#include "installer/self_delete_command.h"
#include "installer/setup_product.h"
#include "installer/win32/install_worker.h"
#include "installer/win32/system_paths.h"

namespace inst {

namespace {

bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool isFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

// Whether path reads back as a link: its reparse data comes through a handle
// to the entry itself. Wine shows a Unix symbolic link to a folder as a
// reparse point with no such data, and every Windows call that would remove
// it removes what it points to instead (an empty target folder, say).
bool readsBackAsLink(const std::wstring& path) {
  HANDLE entry = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return false;
  std::vector<BYTE> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD returned = 0;
  const bool read = DeviceIoControl(entry, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), DWORD(data.size()),
                                    &returned, nullptr) != 0;
  CloseHandle(entry);
  return read;
}

// A link is removed the way it was made, never entered: a folder link
// (junction or symbolic link) with RemoveDirectoryW, a file link with
// DeleteFileW; both take the link away without touching its target. A link
// that does not read back as one is left where it is.
bool removeLink(const std::wstring& path, DWORD attributes) {
  if (!readsBackAsLink(path)) return false;
  return isFolder(attributes) ? RemoveDirectoryW(path.c_str()) != 0 : DeleteFileW(path.c_str()) != 0;
}

void deleteFilesIn(const std::wstring& folder, const std::wstring& keep) {
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    if (isFolder(entry.dwFileAttributes)) continue;
    const std::wstring path = joinPath(folder, entry.cFileName);
    if (!samePathIgnoringCase(path, keep)) DeleteFileW(path.c_str());
  } while (FindNextFileW(search, &entry));
  FindClose(search);
}

}  // namespace

bool deleteTree(const std::wstring& folder) {
  if (folder.empty()) return false;
  const DWORD rootAttributes = GetFileAttributesW(folder.c_str());
  if (rootAttributes != INVALID_FILE_ATTRIBUTES && isLink(rootAttributes)) return removeLink(folder, rootAttributes);

  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = joinPath(folder, name);
      if (isLink(entry.dwFileAttributes)) {
        removeLink(path, entry.dwFileAttributes);
      } else if (isFolder(entry.dwFileAttributes)) {
        deleteTree(path);
      } else {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(path.c_str());
      }
    } while (FindNextFileW(search, &entry));
    FindClose(search);
  }
  return RemoveDirectoryW(folder.c_str()) != 0;
}

void uninstallAll(bool removeUserData) {
  const KnownFolders folders = systemKnownFolders();
  std::wstring vst3Folder = readSavedVst3Folder();
  if (vst3Folder.empty()) vst3Folder = defaultVst3Folder(folders);
  const InstallPaths paths = installPathsFor(vst3Folder, folders);

  deleteTree(paths.bundle);
  deleteTree(paths.startMenuDir);
  if (!paths.installDir.empty()) deleteFilesIn(paths.installDir, ownProgramPath());
  RegDeleteKeyExW(HKEY_LOCAL_MACHINE, kUninstallKey, KEY_WOW64_64KEY, 0);
  if (removeUserData) deleteTree(userDataDirOf(appDataFolder()));
}

void scheduleSelfDelete() {
  const std::wstring own = ownProgramPath();
  const InstallPaths paths = installPathsFor(L"", systemKnownFolders());
  // Only a program directly in the install folder: a copy anywhere else, even
  // in a folder whose name merely starts like it, never deletes itself.
  if (paths.installDir.empty() || !samePathIgnoringCase(parentOf(own), paths.installDir)) return;
  const std::optional<std::wstring> command = selfDeleteCommandLine(own, paths.installDir, paths.makerDir);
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
