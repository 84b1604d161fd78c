#pragma once
// What the window test hosts (Windows under Wine, Linux on X11) share for
// comparing a window's screen pixels with the editor's headless frames: the
// snapshot PNGs read back as 0x00RRGGBB, the comparison that reports how many
// pixels differ and the first one, and the screen's picture written next to
// the other failures' pictures.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/testhost/checks/module_checks.h"

namespace testhost {

// Writes 0x00RRGGBB pixels as a PNG (creating its folder); false when it
// cannot.
bool savePicture(const std::vector<std::uint32_t>& pixels, int width, int height, const std::filesystem::path& path);

// "N pixels differ, first at (x, y): screen RRGGBB, expected RRGGBB".
std::string describeDifference(std::size_t differing, int x, int y, std::uint32_t got, std::uint32_t want);

// Screen pixels against <expectedDir>/<name>.png, byte for byte. A mismatch
// is a finding, and the screen's picture goes to <outDir>/screen-<name>.png.
void compareWithSnapshot(Findings& findings, const std::filesystem::path& expectedDir,
                         const std::filesystem::path& outDir, const std::vector<std::uint32_t>& screen, int width,
                         int height, const std::string& name);

}  // namespace testhost
