#pragma once
// Comparing what the screen shows with what the editor draws headless:
// whole frames against the snapshot PNGs, rectangles against a canvas drawn
// in this process. A difference is reported with its count and first pixel,
// and the screen's picture is written next to the other failures' pictures.
#include <windows.h>
#undef RGB

#include <cstdint>
#include <string>
#include <vector>

#include "common/render/canvas.h"
#include "tools/testhost/window/window_checks.h"

namespace wintest {

// Screen pixels (0x00RRGGBB) against <expectedDir>/<name>.png.
void compareWithSnapshot(const Env& env, testhost::Findings& findings, const std::vector<std::uint32_t>& screen,
                         int width, int height, const std::string& name);
// The child window's pixels in `box` (client pixels) against the same box of `expected`.
void compareRegion(const Env& env, testhost::Findings& findings, HWND window, const sv::Canvas& expected,
                   const RECT& box, const std::string& name);
bool regionsEqual(const sv::Canvas& a, const sv::Canvas& b, const RECT& box);

}  // namespace wintest
