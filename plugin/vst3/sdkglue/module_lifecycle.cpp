/*
 * Counts nested module entries so that the plug-in's init hook runs only on the outermost entry
 * and its deinit hook on the matching last exit. Also keeps the module handle and folder recorded
 * by the platform entry points.
 */
#include "plugin/vst3/sdkglue/module_lifecycle.h"

namespace sdkglue {

namespace {

bool runHook(ModuleInitCounter::Hook hook) {
  if (hook == nullptr) return true;
  try {
    return hook();
  } catch (...) {
    return false;
  }
}

void* gModuleHandle = nullptr;

std::string& moduleFolderStorage() {
  static std::string folder;
  return folder;
}

}  // namespace

bool ModuleInitCounter::enter(Hook init) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Only the 0-to-1 transition runs init. A failed or throwing init undoes the increment, so the
  // next entry tries again.
  if (++count_ != 1) return true;
  if (runHook(init)) return true;
  --count_;
  return false;
}

bool ModuleInitCounter::exit(Hook deinit) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (count_ <= 0) return false;
  if (--count_ == 0) runHook(deinit);
  return true;
}

int ModuleInitCounter::count() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return count_;
}

ModuleInitCounter& moduleInitCounter() {
  static ModuleInitCounter counter;
  return counter;
}

void* moduleHandle() { return gModuleHandle; }

const std::string& moduleFolder() { return moduleFolderStorage(); }

void setModuleLocation(void* handle, const char* filePath) {
  gModuleHandle = handle;
  std::string& folder = moduleFolderStorage();
  try {
    folder = filePath != nullptr ? filePath : "";
    const size_t separator = folder.find_last_of("/\\");
    // "/a/b/x.so" keeps "/a/b", while a path without any separator leaves an empty folder.
    folder.erase(separator == std::string::npos ? 0 : separator);
  } catch (...) {
    folder.clear();
  }
}

}  // namespace sdkglue
