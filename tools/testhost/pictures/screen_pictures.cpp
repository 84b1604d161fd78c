/*
 * Compares a window's screen pixels, held as 0x00RRGGBB, with a snapshot PNG and reports
 * mismatches through Findings. compareWithSnapshot reads the whole file into memory and decodes it
 * with stb_image, forcing three channels. It repacks each RGB triple into the same 0x00RRGGBB form
 * and checks that the sizes agree before comparing pixel by pixel. On a mismatch it saves the
 * screen with savePicture and fails with the text built by describeDifference.
 */
#include "tools/testhost/pictures/screen_pictures.h"

#include <stb_image.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/render/canvas.h"
#include "tools/snapshot/png_writer.h"

namespace testhost {

bool savePicture(const std::vector<std::uint32_t>& pixels, int width, int height, const std::filesystem::path& path) {
  sv::Canvas canvas;
  canvas.width = width;
  canvas.height = height;
  canvas.pixels = pixels;
  // Errors from creating the folder are ignored; only writePng's result is returned.
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);
  return snapshot::writePng(canvas, path.string());
}

std::string describeDifference(std::size_t differing, int x, int y, std::uint32_t got, std::uint32_t want) {
  char text[160];
  std::snprintf(text, sizeof text, "%zu pixels differ, first at (%d, %d): screen %06X, expected %06X", differing, x,
                y, unsigned(got), unsigned(want));
  return text;
}

void compareWithSnapshot(Findings& findings, const std::filesystem::path& expectedDir,
                         const std::filesystem::path& outDir, const std::vector<std::uint32_t>& screen, int width,
                         int height, const std::string& name) {
  const std::filesystem::path file = expectedDir / (name + ".png");
  std::ifstream in(file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int w = 0, h = 0, channels = 0;
  unsigned char* data =
      bytes.empty() ? nullptr : stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 3);
  if (!findings.expect(data != nullptr, "cannot read " + file.string())) return;
  std::vector<std::uint32_t> expected(std::size_t(w) * std::size_t(h));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Example: the bytes 0x12, 0x34, 0x56 pack to 0x00123456.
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
    // Every differing pixel is counted, but only the index of the first is kept.
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return;
  savePicture(screen, width, height, outDir / ("screen-" + name + ".png"));
  // first is a row-major index: with width 100, index 250 is reported as (50, 2).
  findings.fail(name + ": " +
                describeDifference(differing, int(first % std::size_t(width)), int(first / std::size_t(width)),
                                   screen[first], expected[first]));
}

}  // namespace testhost
