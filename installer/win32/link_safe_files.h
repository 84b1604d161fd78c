#pragma once
// Files and folders handled as themselves, never through a link. Windows
// only; every call reports failure by its result and throws nothing.
//
// Where the setup program writes or removes, a link (a Windows junction or
// symbolic link, or under Wine a Unix symbolic link) may stand in place of
// one of its files or folders. Removing or writing it by path would reach
// what it points to. Windows opens a junction or symbolic link itself when
// asked with FILE_FLAG_OPEN_REPARSE_POINT, but Wine opens what a Unix link
// points to whatever the flags say, lists a link to a file as a plain file
// and gives the handle the identity of the target. What tells a link on both
// is the final path of the opened handle: an entry opened as itself has its
// folder's final path plus the name the folder holds it under, while a
// handle that went through a link names the link's target instead. Entries
// that fail this test are left alone; an entry that passes is changed only
// through the handle that passed it.

#include <windows.h>

#include <cstddef>
#include <string>

namespace inst {

// A handle to one entry that was checked to be itself. Move-only; closes
// the handle when it goes.
class HeldEntry {
 public:
  HeldEntry() = default;
  HeldEntry(HANDLE handle, std::wstring finalPath, DWORD attributes);
  HeldEntry(HeldEntry&& other) noexcept;
  HeldEntry& operator=(HeldEntry&& other) noexcept;
  HeldEntry(const HeldEntry&) = delete;
  HeldEntry& operator=(const HeldEntry&) = delete;
  ~HeldEntry();

  bool held() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }
  // As the system names it now (the form GetFinalPathNameByHandleW gives).
  const std::wstring& finalPath() const { return finalPath_; }
  bool isFolder() const { return (attributes_ & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // A Windows junction or symbolic link, opened as the link: removing it
  // removes the link and nothing it points to. Never entered.
  bool isLink() const { return (attributes_ & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  DWORD attributes() const { return attributes_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  std::wstring finalPath_;
  DWORD attributes_ = 0;
};

// The final path of folder, reached however the system reaches it (a
// folder the user chose, or Program Files itself, may be a link); empty
// when it cannot be opened or named.
std::wstring finalPathOfFolder(const std::wstring& folder);

// folder\name opened with delete and attribute rights, only when it is
// itself: its handle's final path equals folderFinalPath\name (compared as
// file names are). Nothing is held when the entry is missing, in use
// without sharing, lies behind a link, or its final path cannot be read.
HeldEntry openAsItself(const std::wstring& folder, const std::wstring& folderFinalPath, const std::wstring& name);
// The same for a path whose folder is taken as the system reaches it.
HeldEntry openAsItself(const std::wstring& path);

// Removes a held entry through its handle (a folder must be empty; a
// Windows link goes as the link); a read-only attribute is cleared first,
// on the entry itself. True when it is gone.
bool removeHeld(HeldEntry& entry);

// Removes path when it is itself and not a folder (a Windows file link goes
// as the link); true when it went. Anything else stays.
bool removeOwnFile(const std::wstring& path);

// Puts count bytes at path without ever opening an existing file or link
// for writing: they go into a new file beside path, created only where no
// entry of that name exists, flushed, then renamed over path in one step
// (which replaces a link at path as a link and keeps an older file whole
// until then). The new file is removed again when anything fails. True
// when path holds the bytes.
bool replaceFileWith(const std::wstring& path, const void* bytes, std::size_t count);

// For files another call writes by name (a shell link saves itself): a new,
// empty file beside path under a free temporary name, created only where
// no entry of that name exists, so that writing it by name reaches this
// file and nothing else; empty when no name is free.
std::wstring reserveFileBeside(const std::wstring& path);
// Renames temporary over path as replaceFileWith does (an older read-only
// file of its own is made writable first); removes temporary when the
// rename fails. True when path is the renamed file.
bool renameOver(const std::wstring& temporary, const std::wstring& path);

// The whole file, read through whatever the path reaches; empty on failure.
std::string readWholeFile(const std::wstring& path);

}  // namespace inst
