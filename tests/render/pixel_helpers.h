#pragma once
// Small canvases and pixel accessors shared by the canvas and text tests.
#include <cstdint>
#include <vector>

#include "common/render/canvas.h"

namespace svtest {

inline sv::Canvas blankCanvas(int width, int height, float scale = 1.0f) {
  sv::Canvas canvas;
  canvas.setSize(width, height, scale);
  return canvas;
}

inline std::uint32_t pixelAt(const sv::Canvas& canvas, int i, int j) {
  return canvas.pixels[std::size_t(j) * std::size_t(canvas.width) + std::size_t(i)];
}

inline std::uint32_t grey(std::uint32_t v) { return (v << 16) | (v << 8) | v; }

// One row of a canvas, for table comparisons.
inline std::vector<std::uint32_t> rowOf(const sv::Canvas& canvas, int j) {
  const auto begin = canvas.pixels.begin() + std::ptrdiff_t(j) * canvas.width;
  return std::vector<std::uint32_t>(begin, begin + canvas.width);
}

inline bool allZero(const sv::Canvas& canvas) {
  for (std::uint32_t p : canvas.pixels) {
    if (p != 0) return false;
  }
  return true;
}

}  // namespace svtest
