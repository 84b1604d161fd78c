/*
 * Loads a module with LoadLibraryW on the UTF-8 path widened to UTF-16, finds InitDll and ExitDll
 * with GetProcAddress, and unloads it with FreeLibrary. open() closes any earlier module first,
 * and a failed load reports the GetLastError code. Unlike the POSIX entry, InitDll takes no
 * handle. close() and the destructor never call ExitDll, so callExit() has to come before them.
 */
#include <windows.h>

#include "tools/testhost/module_library.h"
#include "tools/testhost/text_win32.h"

namespace testhost {

namespace {
using InitDllFunc = bool (*)();
using ExitDllFunc = bool (*)();
}  // namespace

ModuleLibrary::~ModuleLibrary() { close(); }

bool ModuleLibrary::open(const std::string& path, std::string* error) {
  close();
  const std::wstring widePath = widenUtf8(path);
  handle_ = LoadLibraryW(widePath.c_str());
  if (handle_ == nullptr) {
    *error = path + ": cannot load (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  return true;
}

void ModuleLibrary::close() {
  if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
  handle_ = nullptr;
}

void* ModuleLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

bool ModuleLibrary::callEntry() {
  auto entry = reinterpret_cast<InitDllFunc>(symbol(entryName()));
  return entry != nullptr && entry();
}

bool ModuleLibrary::callExit() {
  auto exitFunc = reinterpret_cast<ExitDllFunc>(symbol(exitName()));
  return exitFunc != nullptr && exitFunc();
}

const char* ModuleLibrary::entryName() { return "InitDll"; }
const char* ModuleLibrary::exitName() { return "ExitDll"; }

const char* ModuleLibrary::bundleArchFolder() { return "x86_64-win"; }
const char* ModuleLibrary::libraryExtension() { return ".vst3"; }

}  // namespace testhost
