#pragma once
// Pixel helpers for the editor's drawing tests: reading pixels at layout
// points, canvases filled with a deterministic pattern (so that a blend onto
// the wrong pixel or with the wrong weight shows), and comparisons of
// rectangles and whole canvases that report the first difference.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "common/render/canvas.h"
#include "common/render/embedded_fonts.h"
#include "plugin/editor/editor.h"
#include "plugin/editor/editor_draw_shapes.h"

namespace editor_test {

inline std::uint32_t wordOf(sv::RGB c) {
  const auto byte = [](float v) { return std::uint32_t(std::lround(v * 255.0f)); };
  return (byte(c.r) << 16) | (byte(c.g) << 8) | byte(c.b);
}

inline int channel(std::uint32_t word, int index) { return int((word >> (16 - 8 * index)) & 0xFFu); }

// Largest difference of one 8-bit channel between two pixel words.
inline int channelDistance(std::uint32_t a, std::uint32_t b) {
  int largest = 0;
  for (int k = 0; k < 3; ++k) largest = std::max(largest, std::abs(channel(a, k) - channel(b, k)));
  return largest;
}

inline std::uint32_t pixel(const sv::Canvas& canvas, int i, int j) {
  return canvas.pixels[std::size_t(j) * std::size_t(canvas.width) + std::size_t(i)];
}

// The pixel under a layout point.
inline std::uint32_t pixelAtUnits(const sv::Canvas& canvas, float x, float y) {
  return pixel(canvas, int(std::floor(x * canvas.scale)), int(std::floor(y * canvas.scale)));
}

// A canvas of the given device size whose pixels form a fixed pseudo-random
// pattern of mid-range colours.
inline sv::Canvas patternCanvas(int width, int height, float scale, std::uint32_t seed = 12345u) {
  sv::Canvas canvas;
  canvas.setSize(width, height, scale);
  std::uint32_t state = seed;
  for (std::uint32_t& word : canvas.pixels) {
    state = state * 1664525u + 1013904223u;
    word = (state >> 8) & 0x7F7F7Fu;
    word += 0x202020u;
  }
  return canvas;
}

// Every pixel of `box` equal in both buffers (same width); reports the first difference.
inline ::testing::AssertionResult boxesEqual(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                                             int width, const sv::editor_draw::PixelBox& box) {
  for (int j = box.y0; j < box.y1; ++j) {
    for (int i = box.x0; i < box.x1; ++i) {
      const std::size_t k = std::size_t(j) * std::size_t(width) + std::size_t(i);
      if (a[k] != b[k]) {
        char text[96];
        std::snprintf(text, sizeof text, "pixel (%d, %d): %06X vs %06X", i, j, unsigned(a[k]), unsigned(b[k]));
        return ::testing::AssertionFailure() << text;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult canvasesEqual(const sv::Canvas& a, const sv::Canvas& b) {
  if (a.width != b.width || a.height != b.height) return ::testing::AssertionFailure() << "sizes differ";
  return boxesEqual(a.pixels, b.pixels, a.width, sv::editor_draw::PixelBox{0, 0, a.width, a.height});
}

// The pixels of `box` that hold exactly `word`.
inline std::set<std::pair<int, int>> pixelsOfColour(const sv::Canvas& canvas, const sv::editor_draw::PixelBox& box,
                                                    std::uint32_t word) {
  std::set<std::pair<int, int>> found;
  for (int j = box.y0; j < box.y1; ++j) {
    for (int i = box.x0; i < box.x1; ++i) {
      if (pixel(canvas, i, j) == word) found.insert({i, j});
    }
  }
  return found;
}

// Device box of a layout rectangle (edges rounded outwards), within the canvas.
inline sv::editor_draw::PixelBox boxOfUnits(const sv::Canvas& canvas, float x, float y, float w, float h) {
  return sv::editor_draw::coveringBox(sv::LayoutRect{x, y, w, h}, canvas.scale, canvas.width, canvas.height);
}

// An editor without mascot pictures, its canvases at `scale`.
struct ScaledEditor {
  sv::Editor editor{sv::MascotRig::WithoutImages{}};
  explicit ScaledEditor(float scale) { editor.setCanvasScale(scale); }
};

inline const sv::KnobDef& knobOf(std::int32_t param) {
  for (const sv::KnobDef& def : sv::kKnobDefs) {
    if (def.param == param) return def;
  }
  return sv::kKnobDefs[0];
}

}  // namespace editor_test
