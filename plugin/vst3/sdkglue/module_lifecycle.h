#pragma once
// Module lifecycle shared by the platform entry points: the initialisation
// counter behind InitDll/ExitDll (Windows) and ModuleEntry/ModuleExit
// (Linux), and where the loaded module lives.
//
// The first successful entry runs the plug-in's initModule(), the exit that
// brings the counter back to zero runs deinitModule(). An exit without a
// matching entry is refused and leaves the counter alone, so a host that
// calls exit once too often cannot keep the next entry from initialising.
//
// Threads: entry and exit are serialised by a lock; the hooks run under it.
// No exception leaves these functions (a throwing hook counts as failure).
#include <mutex>
#include <string>

namespace sdkglue {

// Module-wide set-up and tear-down, defined by the plug-in; true on success.
bool initModule();
bool deinitModule();

class ModuleInitCounter {
 public:
  using Hook = bool (*)();

  // Increments; on the transition from 0 runs init. Returns init's result on
  // that transition (a failed init takes the increment back), else true.
  bool enter(Hook init);
  // Refused (false, nothing runs) when the counter is 0. Otherwise
  // decrements; on the transition to 0 runs deinit and returns true.
  bool exit(Hook deinit);
  int count() const;

 private:
  mutable std::mutex mutex_;
  int count_ = 0;
};

// The counter of this module, used by the platform entry points.
ModuleInitCounter& moduleInitCounter();

// The module's handle (Windows: its HINSTANCE; Linux: the handle given to
// ModuleEntry) and the folder of the module's file, UTF-8 without the
// trailing separator. Null / empty until the entry point stored them.
void* moduleHandle();
const std::string& moduleFolder();
// Stores both; filePath is the module's own file (UTF-8), whose last path
// component is dropped.
void setModuleLocation(void* handle, const char* filePath);

}  // namespace sdkglue
