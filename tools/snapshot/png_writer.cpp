/*
 * Converts each 32-bit canvas pixel into three bytes (bits 16–23, 8–15 and 0–7; the top byte is
 * dropped) and writes them through stb_image_write with a row stride of width times three. An
 * empty canvas returns false and writes nothing.
 */
#include "tools/snapshot/png_writer.h"

#include <stb_image_write.h>

#include <cstdint>
#include <vector>

#include "common/render/canvas.h"

namespace snapshot {

bool writePng(const sv::Canvas& canvas, const std::string& path) {
  if (canvas.width <= 0 || canvas.height <= 0) return false;
  constexpr int kChannels = 3;
  std::vector<std::uint8_t> rgb(canvas.pixels.size() * kChannels);
  for (std::size_t k = 0; k < canvas.pixels.size(); ++k) {
    const std::uint32_t p = canvas.pixels[k];
    rgb[k * kChannels + 0] = std::uint8_t(p >> 16);
    rgb[k * kChannels + 1] = std::uint8_t(p >> 8);
    rgb[k * kChannels + 2] = std::uint8_t(p);
  }
  return stbi_write_png(path.c_str(), canvas.width, canvas.height, kChannels, rgb.data(),
                        canvas.width * kChannels) != 0;
}

}  // namespace snapshot
