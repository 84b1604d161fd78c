#pragma once
// Makes the links the uninstall checks lay out: a folder symbolic link, a
// directory junction or a file symbolic link, each the way Windows makes it.
// Windows only; header only.
//
// A Wine without reparse-point support makes no Windows links:
// CreateSymbolicLinkW reports success and makes nothing, and
// FSCTL_SET_REPARSE_POINT fails with ERROR_NOT_SUPPORTED. The links its
// programs do meet are Unix symbolic links, which it shows as reparse-point
// folders (a link to a file looks like a plain file). Where a Windows
// symbolic link cannot be made, it is therefore made as a Unix symbolic link
// by the Unix ln, which Wine starts like any program.
#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <string>
#include <vector>

namespace setupcheck {

enum class LinkKind { FolderSymlink, Junction, FileSymlink };
enum class MadeAs { Nothing, WindowsLink, UnixSymlink };

struct MadeLink {
  MadeAs as = MadeAs::Nothing;
  DWORD windowsError = 0;  // why the Windows way failed, when it did
};

inline bool isReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// The Unix name of a path under Wine; empty elsewhere.
inline std::string unixPathOf(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(LPCWSTR);
  const auto toUnix = reinterpret_cast<ToUnix>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return {};
  char* name = toUnix(path.c_str());
  if (name == nullptr) return {};
  std::string result = name;
  HeapFree(GetProcessHeap(), 0, name);
  return result;
}

// Runs a Unix program with Unix arguments; Wine starts it like any other.
// Its exit code does not come back through Wine, so callers look at what it
// did, giving it up to a few seconds.
inline void runUnix(const std::string& program, const std::vector<std::string>& arguments) {
  std::string commandLine = "\"" + program + "\"";
  for (const std::string& argument : arguments) commandLine += " \"" + argument + "\"";
  const int length = MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, nullptr, 0);
  std::wstring wide(std::size_t(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, commandLine.c_str(), -1, wide.data(), length);
  std::wstring onDriveZ = L"Z:";
  for (const char c : program) onDriveZ += c == '/' ? L'\\' : wchar_t(c);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(onDriveZ.c_str(), wide.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return;
  }
  WaitForSingleObject(process.hProcess, 10000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// Waits up to five seconds for what a Unix program does to show.
template <typename Condition>
bool becomes(Condition condition) {
  for (int tries = 0; tries < 50 && !condition(); ++tries) Sleep(100);
  return condition();
}

// Removes a Unix symbolic link itself (no Windows call can under Wine: each
// one removes what the link points to). Nothing happens outside Wine or when
// nothing is there. rm -f removes a link, never what it points to, and
// refuses a folder.
inline void removeUnixSymlink(const std::wstring& link) {
  const std::string unixLink = unixPathOf(link);
  if (unixLink.empty()) return;
  runUnix("/bin/rm", {"-f", unixLink});
  becomes([&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}

// Whether path is a Unix symbolic link, as the Unix side sees it (Wine shows
// a link to a file as that file): find, which does not follow a link it is
// given, prints the path only when it is one, into a file that is renamed
// into place when find has ended. False outside Wine.
inline bool unixLinkExists(const std::wstring& path) {
  const std::wstring probe = L"C:\\sovrita-checks\\link-probe.txt";
  DeleteFileW(probe.c_str());
  const std::string unixPath = unixPathOf(path);
  const std::string unixProbe = unixPathOf(probe);
  if (unixPath.empty() || unixProbe.empty()) return false;
  // With IFS empty the unquoted paths are not split at their blanks.
  runUnix("/bin/sh", {"-c", "IFS=; find $0 -maxdepth 0 -type l > $1.part; mv $1.part $1", unixPath, unixProbe});
  if (!becomes([&] { return GetFileAttributesW(probe.c_str()) != INVALID_FILE_ATTRIBUTES; })) return false;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return GetFileAttributesExW(probe.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow > 0;
}

// Removes a link of either kind as a link: a Windows one with the call that
// matches it, a Unix one with rm.
inline void removeLink(const std::wstring& link, MadeAs as, LinkKind kind) {
  if (as == MadeAs::UnixSymlink) {
    removeUnixSymlink(link);
  } else if (as == MadeAs::WindowsLink) {
    if (kind == LinkKind::FileSymlink) {
      DeleteFileW(link.c_str());
    } else {
      RemoveDirectoryW(link.c_str());
    }
  }
}

// A junction as Windows makes one: an empty folder given a mount-point
// reparse point that names the target by its NT path.
inline bool makeJunction(const std::wstring& link, const std::wstring& target, DWORD& error) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) {
    error = GetLastError();
    return false;
  }
  HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    RemoveDirectoryW(link.c_str());
    return false;
  }
  // Tag, data length, reserved; then substitute offset, substitute length,
  // print offset, print length (bytes, within the path buffer); then the
  // path buffer: substitute name and print name, each NUL-terminated.
  const std::wstring substitute = L"\\??\\" + target;
  const WORD substituteBytes = WORD(substitute.size() * sizeof(wchar_t));
  const WORD printBytes = WORD(target.size() * sizeof(wchar_t));
  const WORD pathBufferBytes = WORD(substituteBytes + printBytes + 2 * sizeof(wchar_t));
  const WORD dataBytes = WORD(4 * sizeof(WORD) + pathBufferBytes);
  std::vector<BYTE> data(8 + dataBytes, 0);
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD fields[] = {dataBytes, 0, 0, substituteBytes, WORD(substituteBytes + sizeof(wchar_t)), printBytes};
  std::memcpy(data.data(), &tag, sizeof tag);
  std::memcpy(data.data() + sizeof tag, fields, sizeof fields);
  BYTE* pathBuffer = data.data() + sizeof tag + sizeof fields;
  std::memcpy(pathBuffer, substitute.c_str(), substituteBytes);
  std::memcpy(pathBuffer + substituteBytes + sizeof(wchar_t), target.c_str(), printBytes);
  DWORD returned = 0;
  const bool set = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, data.data(), DWORD(data.size()), nullptr, 0,
                                   &returned, nullptr) != 0;
  if (!set) error = GetLastError();
  CloseHandle(folder);
  if (!set) RemoveDirectoryW(link.c_str());
  return set;
}

inline MadeLink makeLink(LinkKind kind, const std::wstring& link, const std::wstring& target) {
  MadeLink made;
  bool windowsWay = false;
  if (kind == LinkKind::Junction) {
    windowsWay = makeJunction(link, target, made.windowsError);
  } else {
    const DWORD folderFlag = kind == LinkKind::FolderSymlink ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    windowsWay = CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                     folderFlag | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
    if (!windowsWay) made.windowsError = GetLastError();
  }
  if (windowsWay && isReparsePoint(link)) {
    made.as = MadeAs::WindowsLink;
    return made;
  }
  // A Unix link to a folder is no junction: only the symbolic links have a
  // Unix stand-in.
  if (kind == LinkKind::Junction) return made;
  const std::string unixLink = unixPathOf(link);
  const std::string unixTarget = unixPathOf(target);
  if (unixLink.empty() || unixTarget.empty()) return made;
  runUnix("/bin/ln", {"-s", unixTarget, unixLink});
  // A Unix link to a file shows as the file it points to (no reparse point).
  const auto shows = [&] {
    return kind == LinkKind::FolderSymlink ? isReparsePoint(link)
                                           : GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
  };
  if (becomes(shows)) made.as = MadeAs::UnixSymlink;
  return made;
}

}  // namespace setupcheck
