// Linux entry points of the plug-in module: ModuleEntry records where the
// module lives and, like ModuleExit, runs the module's set-up and tear-down
// through the shared counter. GetPluginFactory is the plug-in's own.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdlib>

#include "pluginterfaces/base/fplatform.h"
#include "plugin/vst3/sdkglue/module_lifecycle.h"

extern "C" {

SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle);
SMTG_EXPORT_SYMBOL bool ModuleExit();

bool ModuleEntry(void* sharedLibraryHandle) {
  if (sdkglue::moduleInitCounter().count() == 0) {
    // The file this function was loaded from is the module itself; the host
    // may have named it by a relative path, so resolve it while it is valid.
    Dl_info info{};
    const bool found = dladdr(reinterpret_cast<void*>(&ModuleEntry), &info) != 0 && info.dli_fname != nullptr;
    char* resolved = found ? realpath(info.dli_fname, nullptr) : nullptr;
    sdkglue::setModuleLocation(sharedLibraryHandle, resolved != nullptr ? resolved : found ? info.dli_fname : nullptr);
    std::free(resolved);
  }
  return sdkglue::moduleInitCounter().enter(&sdkglue::initModule);
}

bool ModuleExit() { return sdkglue::moduleInitCounter().exit(&sdkglue::deinitModule); }

}  // extern "C"
