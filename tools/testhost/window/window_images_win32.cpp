/*
 * Compares what the screen shows with expected images. Whole frames go to the shared snapshot
 * comparison, and regionsEqual compares two canvases inside a box. compareRegion reads back a
 * window's client area, counts differing pixels in the box, and on any difference saves the screen
 * picture and reports the count and the first differing pixel.
 */
#include "tools/testhost/window/window_images.h"

#include <algorithm>

#include "tools/testhost/pictures/screen_pictures.h"
#include "tools/testhost/window/desktop_win32.h"

namespace wintest {

void compareWithSnapshot(const Env& env, testhost::Findings& findings, const std::vector<std::uint32_t>& screen,
                         int width, int height, const std::string& name) {
  testhost::compareWithSnapshot(findings, env.expectedDir, env.outDir, screen, width, height, name);
}

bool regionsEqual(const sv::Canvas& a, const sv::Canvas& b, const RECT& box) {
  if (a.width != b.width || a.height != b.height) return false;
  // The box is clipped to the canvas; for example, a box from -5 to 2000 on a canvas 1118 wide
  // tests x from 0 to 1117.
  for (LONG y = std::max<LONG>(box.top, 0); y < std::min<LONG>(box.bottom, a.height); ++y)
    for (LONG x = std::max<LONG>(box.left, 0); x < std::min<LONG>(box.right, a.width); ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(a.width) + std::size_t(x);
      if (a.pixels[i] != b.pixels[i]) return false;
    }
  return true;
}

void compareRegion(const Env& env, testhost::Findings& findings, HWND window, const sv::Canvas& expected,
                   const RECT& box, const std::string& name) {
  const RECT client = clientRectOnScreen(window);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  // The sizes must match exactly, because one row-major index is used for both buffers.
  if (!findings.expect(width == expected.width && height == expected.height, name + ": window size")) return;
  const std::vector<std::uint32_t> screen = captureScreen(client);
  std::size_t differing = 0;
  int fx = 0, fy = 0;
  std::uint32_t got = 0, want = 0;
  for (LONG y = std::max<LONG>(box.top, 0); y < std::min<LONG>(box.bottom, height); ++y)
    for (LONG x = std::max<LONG>(box.left, 0); x < std::min<LONG>(box.right, width); ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
      // The expected pixel's top byte is masked off, because screen pixels carry 0x00RRGGBB.
      if (screen[i] == (expected.pixels[i] & 0x00FFFFFFu)) continue;
      // Only the first difference in row-major order is kept, while counting goes on.
      if (differing++ == 0) {
        fx = int(x);
        fy = int(y);
        got = screen[i];
        want = expected.pixels[i];
      }
    }
  if (differing == 0) return;
  testhost::savePicture(screen, width, height, env.outDir / ("screen-" + name + ".png"));
  findings.fail(name + ": " + testhost::describeDifference(differing, fx, fy, got, want));
}

}  // namespace wintest
