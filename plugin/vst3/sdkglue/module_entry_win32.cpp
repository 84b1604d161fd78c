// Windows entry points of the plug-in module: DllMain records where the
// module lives; InitDll and ExitDll run the module's set-up and tear-down
// through the shared counter. GetPluginFactory is the plug-in's own.
#include <windows.h>

#include <string>

#include "plugin/vst3/sdkglue/module_lifecycle.h"

namespace {

// Long-path aware upper bound for GetModuleFileNameW, in UTF-16 units.
constexpr DWORD kMaxModulePathChars = 32768;

void storeModuleLocation(HINSTANCE instance) {
  try {
    std::wstring path(kMaxModulePathChars, L'\0');
    const DWORD length = GetModuleFileNameW(instance, path.data(), kMaxModulePathChars);
    if (length == 0 || length >= kMaxModulePathChars) {
      sdkglue::setModuleLocation(instance, nullptr);
      return;
    }
    const int utf8Bytes =
        WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(utf8Bytes > 0 ? utf8Bytes : 0), '\0');
    if (utf8Bytes > 0)
      WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(length), utf8.data(), utf8Bytes, nullptr,
                          nullptr);
    sdkglue::setModuleLocation(instance, utf8.c_str());
  } catch (...) {
    sdkglue::setModuleLocation(instance, nullptr);
  }
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) storeModuleLocation(instance);
  return TRUE;
}

// Exported by name through the module's .def file.
bool InitDll() { return sdkglue::moduleInitCounter().enter(&sdkglue::initModule); }

bool ExitDll() { return sdkglue::moduleInitCounter().exit(&sdkglue::deinitModule); }

}  // extern "C"
