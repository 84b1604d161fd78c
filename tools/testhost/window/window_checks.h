#pragma once
// The window checks of sovrita-windowtest: the editor view and the dancer
// window opened in real windows, driven by real input and read back from
// the screen. Each check loads a fresh processor and controller. The
// scenarios both platforms share (tools/testhost/scenarios) come after the
// Windows ones, under their own names.
//
// Windows only; runs on the thread that pumps the windows' messages.
#include <windows.h>
#undef RGB

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tools/testhost/checks/module_checks.h"
#include "tools/testhost/vst3_module.h"

namespace wintest {

struct Env {
  testhost::Vst3Module& module;
  HINSTANCE moduleInstance;           // the loaded plug-in module
  std::filesystem::path appData;      // the user folder the plug-in sees as APPDATA
  std::filesystem::path expectedDir;  // headless snapshot PNGs to compare with
  std::filesystem::path outDir;       // screenshots of what differed
};

using WindowCheckFunction = std::function<void(const Env& env, testhost::Findings& findings)>;

struct WindowCheck {
  const char* name;
  WindowCheckFunction run;
};

const std::vector<WindowCheck>& windowChecks();

}  // namespace wintest
