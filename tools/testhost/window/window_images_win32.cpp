#include "tools/testhost/window/window_images.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/snapshot/png_writer.h"
#include "tools/testhost/window/desktop_win32.h"

namespace wintest {

namespace {

std::string describe(std::size_t differing, int x, int y, std::uint32_t got, std::uint32_t want) {
  char text[160];
  std::snprintf(text, sizeof text, "%zu pixels differ, first at (%d, %d): screen %06X, expected %06X", differing, x,
                y, unsigned(got), unsigned(want));
  return text;
}

}  // namespace

bool savePicture(const std::vector<std::uint32_t>& pixels, int width, int height, const std::filesystem::path& path) {
  sv::Canvas canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.pixels = pixels;
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  return snapshot::writePng(canvas, path.string());
}

void compareWithSnapshot(const Env& env, testhost::Findings& findings, const std::vector<std::uint32_t>& screen,
                         int width, int height, const std::string& name) {
  const std::filesystem::path file = env.expectedDir / (name + ".png");
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int w = 0, h = 0, channels = 0;
  unsigned char* data =
      bytes.empty() ? nullptr : stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 3);
  if (!findings.expect(data != nullptr, "cannot read " + file.string())) return;
  std::vector<std::uint32_t> expected(std::size_t(w) * std::size_t(h));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    expected[i] = std::uint32_t(data[3 * i]) << 16 | std::uint32_t(data[3 * i + 1]) << 8 | data[3 * i + 2];
  }
  stbi_image_free(data);
  if (!findings.expect(w == width && h == height && screen.size() == expected.size(),
                       name + ": the window is " + std::to_string(width) + " x " + std::to_string(height) +
                           ", the snapshot " + std::to_string(w) + " x " + std::to_string(h))) {
    return;
  }
  std::size_t differing = 0, first = 0;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] == expected[i]) continue;
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return;
  savePicture(screen, width, height, env.outDir / ("screen-" + name + ".png"));
  findings.fail(name + ": " +
                describe(differing, int(first % std::size_t(width)), int(first / std::size_t(width)), screen[first],
                         expected[first]));
}

bool regionsEqual(const sv::Canvas& a, const sv::Canvas& b, const RECT& box) {
  if (a.width != b.width || a.height != b.height) return false;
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
  if (!findings.expect(width == expected.width && height == expected.height, name + ": window size")) return;
  const std::vector<std::uint32_t> screen = captureScreen(client);
  std::size_t differing = 0;
  int fx = 0, fy = 0;
  std::uint32_t got = 0, want = 0;
  for (LONG y = std::max<LONG>(box.top, 0); y < std::min<LONG>(box.bottom, height); ++y)
    for (LONG x = std::max<LONG>(box.left, 0); x < std::min<LONG>(box.right, width); ++x) {
      const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
      if (screen[i] == (expected.pixels[i] & 0x00FFFFFFu)) continue;
      if (differing++ == 0) {
        fx = int(x);
        fy = int(y);
        got = screen[i];
        want = expected.pixels[i];
      }
    }
  if (differing == 0) return;
  savePicture(screen, width, height, env.outDir / ("screen-" + name + ".png"));
  findings.fail(name + ": " + describe(differing, fx, fy, got, want));
}

}  // namespace wintest
