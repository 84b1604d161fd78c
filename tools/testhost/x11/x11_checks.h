#pragma once
// The X11 window checks of sovrita-x11test: the editor view in a real X11
// window on a (virtual) display, driven through the host's run loop and read
// back from the X server. Each check loads a fresh processor and controller.
// The scenarios both platforms share (tools/testhost/scenarios) come after
// the X11 ones, under their own names.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "tools/testhost/checks/module_checks.h"
#include "tools/testhost/vst3_module.h"
#include "tools/testhost/x11/x11_host.h"

namespace x11test {

struct Env {
  testhost::Vst3Module& module;
  X11Display& display;
  std::filesystem::path configRoot;   // the folder the plug-in sees as XDG_CONFIG_HOME
  std::filesystem::path expectedDir;  // headless snapshot PNGs to compare with
  std::filesystem::path outDir;       // pictures of what differed
  XEmbedMode xembed = XEmbedMode::Ignore;  // what kind of host the checks' hosts are
};

using X11CheckFunction = std::function<void(const Env& env, testhost::Findings& findings)>;

struct X11Check {
  const char* name;
  X11CheckFunction run;
};

const std::vector<X11Check>& x11Checks();

// The dancer's window on the display (also inside a window manager's frame);
// 0 when none is open.
xcb_window_t findDancerWindow(X11Display& display);

// Waits up to a few seconds for a window manager to announce itself on the
// display (_NET_SUPPORTING_WM_CHECK); false when none did.
bool waitForWindowManager(X11Display& display);

}  // namespace x11test
