/*
 * Loads a module with dlopen and looks up its entry and exit exports with dlsym. open() closes any
 * earlier module first. callEntry() passes the dlopen handle to ModuleEntry, and callExit() runs
 * ModuleExit; each gives false when the export is missing or returns false. close() and the
 * destructor call dlclose without running the exit function, so callExit() has to come before
 * them.
 */
#include <dlfcn.h>

#include "tools/testhost/module_library.h"

namespace testhost {

namespace {
using ModuleEntryFunc = bool (*)(void* sharedLibraryHandle);
using ModuleExitFunc = bool (*)();
}  // namespace

ModuleLibrary::~ModuleLibrary() { close(); }

bool ModuleLibrary::open(const std::string& path, std::string* error) {
  close();
  // RTLD_LOCAL keeps the module's SDK symbols apart from the host's own copy.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    // dlerror() can return null, so the message falls back to a fixed reason instead of appending
    // a null pointer.
    const char* reason = dlerror();
    *error = path + ": cannot load (" + (reason != nullptr ? reason : "unknown reason") + ")";
    return false;
  }
  return true;
}

void ModuleLibrary::close() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
}

void* ModuleLibrary::symbol(const char* name) const { return handle_ != nullptr ? dlsym(handle_, name) : nullptr; }

bool ModuleLibrary::callEntry() {
  auto entry = reinterpret_cast<ModuleEntryFunc>(symbol(entryName()));
  return entry != nullptr && entry(handle_);
}

bool ModuleLibrary::callExit() {
  auto exitFunc = reinterpret_cast<ModuleExitFunc>(symbol(exitName()));
  return exitFunc != nullptr && exitFunc();
}

const char* ModuleLibrary::entryName() { return "ModuleEntry"; }
const char* ModuleLibrary::exitName() { return "ModuleExit"; }

const char* ModuleLibrary::bundleArchFolder() { return "x86_64-linux"; }
const char* ModuleLibrary::libraryExtension() { return ".so"; }

}  // namespace testhost
