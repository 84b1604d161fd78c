#include "installer/win32/link_safe_files.h"

#include <utility>

#include "installer/install_paths.h"
#include "installer/win32/system_paths.h"

namespace inst {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Folders open only with backup semantics; a Windows link opens as itself
// only with the reparse-point flag (Wine ignores it and opens the target).
constexpr DWORD kOpenEntryFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kFinalPathFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
constexpr DWORD kFirstFinalPathChars = MAX_PATH + 1;

std::wstring finalPathOf(HANDLE handle) {
  std::wstring path(kFirstFinalPathChars, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), kFinalPathFlags);
  if (length >= path.size()) {  // too small: length is the size it needs, with the NUL
    path.assign(length, L'\0');
    length = GetFinalPathNameByHandleW(handle, path.data(), DWORD(path.size()), kFinalPathFlags);
    if (length >= path.size()) return {};
  }
  path.resize(length);
  return path;
}

// folderFinalPath\name; a drive's root already ends with its backslash.
std::wstring finalPathBelow(const std::wstring& folderFinalPath, const std::wstring& name) {
  if (!folderFinalPath.empty() && folderFinalPath.back() == L'\\') return folderFinalPath + name;
  return folderFinalPath + L"\\" + name;
}

void closeIfOpen(HANDLE& handle) {
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
}

// Sets or clears the read-only attribute through the handle; the other
// attributes stay, and zero times leave the times as they are.
bool setReadOnly(HANDLE handle, DWORD attributes, bool readOnly) {
  FILE_BASIC_INFO basic{};
  DWORD changed = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
  if (changed == 0) changed = FILE_ATTRIBUTE_NORMAL;
  basic.FileAttributes = changed;
  return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Marks the file behind handle for deletion when the handle closes.
bool markForDeletion(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool nameAlreadyTaken(DWORD error) {
  // A file, a link (also one that points nowhere) or a folder of that name.
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED;
}

// Creates a file under the first temporary name beside path that nothing
// holds yet; the name it took goes to temporary.
HANDLE createTemporaryBeside(const std::wstring& path, std::wstring& temporary) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    temporary = temporaryNameFor(path, attempt);
    HANDLE file =
        CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    if (!nameAlreadyTaken(GetLastError())) break;
  }
  temporary.clear();
  return INVALID_HANDLE_VALUE;
}

// All count bytes written and flushed to the disk, so that the rename that
// follows never publishes a file whose bytes are still only in the cache.
bool writeAndFlush(HANDLE file, const void* bytes, std::size_t count) {
  if (count > MAXDWORD) return false;
  DWORD written = 0;
  return WriteFile(file, bytes, DWORD(count), &written, nullptr) && written == count && FlushFileBuffers(file);
}

}  // namespace

HeldEntry::HeldEntry(HANDLE handle, std::wstring finalPath, DWORD attributes)
    : handle_(handle), finalPath_(std::move(finalPath)), attributes_(attributes) {}

HeldEntry::HeldEntry(HeldEntry&& other) noexcept
    : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)),
      finalPath_(std::move(other.finalPath_)),
      attributes_(other.attributes_) {}

HeldEntry& HeldEntry::operator=(HeldEntry&& other) noexcept {
  if (this != &other) {
    closeIfOpen(handle_);
    handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
    finalPath_ = std::move(other.finalPath_);
    attributes_ = other.attributes_;
  }
  return *this;
}

HeldEntry::~HeldEntry() { closeIfOpen(handle_); }

std::wstring finalPathOfFolder(const std::wstring& folder) {
  if (folder.empty()) return {};
  HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring path = finalPathOf(handle);
  CloseHandle(handle);
  return path;
}

HeldEntry openAsItself(const std::wstring& folder, const std::wstring& folderFinalPath, const std::wstring& name) {
  if (folder.empty() || folderFinalPath.empty() || name.empty()) return {};
  const std::wstring path = joinPath(folder, name);
  HANDLE handle = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, kOpenEntryFlags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  std::wstring finalPath = finalPathOf(handle);
  BY_HANDLE_FILE_INFORMATION information{};
  if (finalPath.empty() || !samePathIgnoringCase(finalPath, finalPathBelow(folderFinalPath, name)) ||
      !GetFileInformationByHandle(handle, &information)) {
    CloseHandle(handle);
    return {};
  }
  return HeldEntry(handle, std::move(finalPath), information.dwFileAttributes);
}

HeldEntry openAsItself(const std::wstring& path) {
  const std::wstring folder = parentOf(path);
  if (folder.empty()) return {};
  return openAsItself(folder, finalPathOfFolder(folder), path.substr(folder.size() + 1));
}

bool removeHeld(HeldEntry& entry) {
  if (!entry.held()) return false;
  const bool wasReadOnly = (entry.attributes() & FILE_ATTRIBUTE_READONLY) != 0;
  if (wasReadOnly) setReadOnly(entry.handle(), entry.attributes(), false);
  const bool marked = markForDeletion(entry.handle());
  // Left in place (in use, a folder not empty): as read-only as it was.
  if (!marked && wasReadOnly) setReadOnly(entry.handle(), entry.attributes(), true);
  entry = HeldEntry();  // the last handle closes: the entry goes now
  return marked;
}

bool removeOwnFile(const std::wstring& path) {
  HeldEntry entry = openAsItself(path);
  if (!entry.held() || (entry.isFolder() && !entry.isLink())) return false;
  return removeHeld(entry);
}

bool replaceFileWith(const std::wstring& path, const void* bytes, std::size_t count) {
  if (path.empty()) return false;
  std::wstring temporary;
  HANDLE file = createTemporaryBeside(path, temporary);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (!writeAndFlush(file, bytes, count)) {
    markForDeletion(file);
    CloseHandle(file);
    return false;
  }
  if (!CloseHandle(file)) {
    removeOwnFile(temporary);
    return false;
  }
  return renameOver(temporary, path);
}

std::wstring reserveFileBeside(const std::wstring& path) {
  if (path.empty()) return {};
  std::wstring temporary;
  HANDLE file = createTemporaryBeside(path, temporary);
  if (file == INVALID_HANDLE_VALUE) return {};
  CloseHandle(file);
  return temporary;
}

bool renameOver(const std::wstring& temporary, const std::wstring& path) {
  // An older file of its own that is read-only would refuse the rename.
  {
    HeldEntry older = openAsItself(path);
    if (older.held() && !older.isFolder() && (older.attributes() & FILE_ATTRIBUTE_READONLY) != 0) {
      setReadOnly(older.handle(), older.attributes(), false);
    }
  }
  if (!MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    removeOwnFile(temporary);
    return false;
  }
  return true;
}

std::string readWholeFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= MAXDWORD) {
    bytes.resize(std::size_t(size.QuadPart));
    DWORD got = 0;
    if (!ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr) || got != bytes.size()) bytes.clear();
  }
  CloseHandle(file);
  return bytes;
}

}  // namespace inst
