// Mascot layer PNGs: any bytes either fail to decode or give an image whose
// level chain is built and drawn (scaled, rotated, clipped) inside the canvas.
#include <cmath>

#include "common/render/canvas.h"
#include "common/render/image_layers.h"
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sv::Image level0;
  if (!sv::decodePng(data, size, level0)) return 0;
  svfuzz::check(level0.w > 0 && level0.h > 0 &&
                    level0.rgba.size() == std::size_t(level0.w) * std::size_t(level0.h) * 4,
                "decoded image has its pixels", double(level0.rgba.size()));
  // Large pictures decode fine but would only slow the run down.
  if (std::size_t(level0.w) * std::size_t(level0.h) > 1u << 20) return 0;
  // Controls come from the image's own first bytes, so they mutate with it.
  svfuzz::FuzzInput in(level0.rgba.data(), level0.rgba.size());
  if ((in.byte() & 1) != 0) sv::extendBottomRows(level0, sv::kBodyLowExtraRows);
  sv::Image levels[sv::kMaxLevels];
  const int count = sv::buildLevels(std::move(level0), levels);
  svfuzz::check(count >= 1 && count <= sv::kMaxLevels, "level count 1..4", count);

  sv::Canvas canvas;
  canvas.setSize(40, 30, 1.0f + float(in.byte() % 3) * 0.5f);
  const float height = in.range(0.5f, 80.0f);
  const int level = sv::chooseLevel(count, levels[0].h, canvas.scale, height);
  svfuzz::check(level >= 0 && level < count, "chosen level exists", level);
  canvas.image(levels[level], in.range(-20.0f, 60.0f), in.range(-20.0f, 50.0f), height, in.range(-7.0f, 7.0f),
               in.unit(), in.range(-5.0f, 20.0f), in.range(-5.0f, 20.0f), in.range(0.0f, 45.0f),
               in.range(0.0f, 35.0f));
  return 0;
}
