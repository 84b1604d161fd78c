#pragma once
// ModuleLibrary: one VST 3 module file loaded into the host process, with the
// platform's entry and exit calls. Windows: LoadLibraryW, then InitDll() /
// ExitDll(). Linux: dlopen, then ModuleEntry(handle) / ModuleExit(). Paths are
// UTF-8 on every platform.
//
// Host code (not real-time): allocates, loads files; errors come back as one
// line of text. Not thread-safe; one owner.
#include <string>

namespace testhost {

class ModuleLibrary {
 public:
  ModuleLibrary() = default;
  ~ModuleLibrary();
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // Loads the file at path (the shared library inside a bundle, not the bundle folder).
  bool open(const std::string& path, std::string* error);
  // Unloads without calling the exit function; safe when nothing is open.
  void close();
  bool isOpen() const { return handle_ != nullptr; }

  // The exported symbol, or null.
  void* symbol(const char* name) const;

  // The platform's module entry / exit exports: their results, false when the
  // export is missing.
  bool callEntry();
  bool callExit();
  // Names of those exports on this platform, for messages.
  static const char* entryName();
  static const char* exitName();
  // Where a bundle keeps the library for this platform: the folder under
  // Contents and the library's file extension.
  static const char* bundleArchFolder();
  static const char* libraryExtension();

 private:
  void* handle_ = nullptr;
};

}  // namespace testhost
