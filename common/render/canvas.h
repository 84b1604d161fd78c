#pragma once
// sv::Canvas: the software raster surface every window of the system is drawn
// on (editor, dancer window, installer). It owns a buffer of 32-bit pixels,
// two font slots and the gamma table for glyph coverage.
//
// Pixels: `width` x `height` words, row-major, top row first, each
// 0x00RRGGBB (the layout a 32-bit top-down DIB expects). The buffer holds
// opaque colour only: every write blends straight (not premultiplied) into
// the 8-bit channels.
//
// Coordinates: operations take logical units and multiply them by `scale`
// (device pixels per unit); device space has its origin at the buffer's
// top-left corner, y downwards, and pixel (i, j) has its centre at
// (i + 0.5, j + 0.5). fillSdf and the colour functions work in device units.
// Angles are radians, growing clockwise on screen.
//
// Shapes are signed-distance functions evaluated at pixel centres; coverage
// is clamp(0.5 - d, 0, 1) times alpha, a one-pixel anti-aliasing ramp on the
// edge. Only the bounding box of a shape (clipped to the buffer) is visited,
// and nothing outside the buffer is ever written. All per-pixel arithmetic is
// single-precision float; distances that the layout calls hypot are computed
// through double and rounded once, so every platform gets the same pixels.
//
// Value semantics: copying a canvas copies its pixels, fonts, glyph caches
// and gamma table. The canvas does not size itself: its owner sets `width`,
// `height`, `scale` and `pixels` (or calls setSize).
//
// Thread: one thread at a time (drawing and text measuring both mutate it).
// Allocation: none while drawing shapes; text allocates only when a glyph is
// first rasterised. Never used on the audio thread.

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/render/colour.h"
#include "common/render/font.h"

namespace sv {

// Colour at a pixel centre, device coordinates. Invoking an empty one throws
// std::bad_function_call.
using ColourFn = std::function<RGB(float px, float py)>;
// Colour at the relative position t (0..1) along an arc.
using RampFn = std::function<RGB(float t)>;

struct Image;  // common/render/image_layers.h

enum TextAlign : int { alignLeft = 0, alignCentre = 1, alignRight = 2 };

namespace canvas_detail {

// A pixel bound already made integral (floor, ceil or trunc), limited to
// [lo, hi] while still a float so far-off or non-finite shapes cannot
// overflow an int. NaN gives lo.
inline int clampIndex(float v, int lo, int hi) {
  if (v >= float(hi)) return hi;
  if (v > float(lo)) return int(v);
  return lo;
}

// Euclidean length, rounded once from double: the same float on every
// platform's maths library.
inline float hypotOf(float dx, float dy) {
  const double x = double(dx);
  const double y = double(dy);
  return float(std::sqrt(x * x + y * y));
}

// clamp(v, 0, 1) that maps NaN to 0 (a zero-sized gradient divides by zero).
inline float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

// Weight of a pixel from its signed distance: 0.5 - d, limited to 0..1, times
// alpha; 0 (skipped) when the coverage is not positive.
inline bool coverageWeight(float distance, float alpha, float& weight) {
  const float k = 0.5f - distance;
  if (!(k > 0.0f)) return false;
  weight = k > 1.0f ? alpha : k * alpha;
  return true;
}

// float(k) / 255.0f for every channel byte k, so the blend needs no
// division per channel (the same correctly rounded quotient).
struct ByteToUnitTable {
  std::array<float, 256> value{};
  constexpr ByteToUnitTable() {
    for (int k = 0; k < 256; ++k) value[std::size_t(k)] = float(k) / 255.0f;
  }
};
inline constexpr ByteToUnitTable kByteToUnit{};

// One 8-bit channel of the canvas blend: old byte o/255 moved towards the
// colour c01 (0..1) by weight a (0..1), stored as trunc(v * 255 + 0.5).
inline std::uint32_t blendChannel(std::uint32_t old8, float c01, float a) {
  const float o = kByteToUnit.value[old8];
  const float v = o + (c01 - o) * a;
  return std::uint32_t(std::int32_t(v * 255.0f + 0.5f));
}

// The canvas blend of one pixel word 0x00RRGGBB towards c by weight a
// (capped at 1), for loops that already hold a row pointer.
inline void blendPixel(std::uint32_t& pixel, RGB c, float a) {
  if (a > 1.0f) a = 1.0f;
  const std::uint32_t red = blendChannel((pixel >> 16) & 0xFFu, c.r, a);
  const std::uint32_t green = blendChannel((pixel >> 8) & 0xFFu, c.g, a);
  const std::uint32_t blue = blendChannel(pixel & 0xFFu, c.b, a);
  pixel = (red << 16) | (green << 8) | blue;
}

}  // namespace canvas_detail

class Canvas {
 public:
  std::int32_t width = 0;   // device pixels
  std::int32_t height = 0;  // device pixels
  float scale = 1.0f;       // device pixels per logical unit
  std::vector<std::uint32_t> pixels;
  Font regular;  // Medium weight
  Font bold;
  std::array<float, 256> gamma{};  // coverage byte -> blend weight; built by the first text()
  bool gammaReady = false;

  // Sets the device size and scale and clears every pixel to 0 (black).
  void setSize(int widthPx, int heightPx, float pixelsPerUnit);

  // Writes colour c with weight a (clamped to at most 1; callers pass a > 0)
  // into pixel (i, j): per channel v = o/255 + (c - o/255) * a, stored as
  // trunc(v * 255 + 0.5). Pixels outside the buffer are left alone.
  void blend(int i, int j, RGB c, float a);

  // Fills the shape `sdf` (float(px, py) -> signed distance in device pixels,
  // negative inside) over the device box (x0, y0)..(x1, y1) grown by one
  // pixel. colourAt is called once per pixel with positive coverage, in row
  // order; it may be a ColourFn or any callable RGB(float px, float py).
  template <class Sdf, class Colour>
  void fillSdf(float x0, float y0, float x1, float y1, Sdf&& sdf, Colour&& colourAt, float alpha);

  // Rounded rectangle; r is not limited to half the smaller side.
  void rrect(float x, float y, float w, float h, float r, RGB c, float alpha);
  // Rounded rectangle with a horizontal gradient from left to right.
  void rrectGrad(float x, float y, float w, float h, float r, RGB left, RGB right, float alpha);
  void circle(float cx, float cy, float r, RGB c, float alpha);
  // Opaque disc with a vertical gradient from top to bottom.
  void circleVGrad(float cx, float cy, float r, RGB top, RGB bottom);
  // Ring segment with round caps from angle a0 to a1 (radians from 12
  // o'clock, clockwise; swapped when a0 > a1; within -pi..pi), coloured by
  // its relative position along the arc.
  void arc(float cx, float cy, float r, float thickness, float a0, float a1, const RampFn& colourAt, float alpha);
  // Soft radial light, (1 - d/radius)^2 * strength at integer pixel
  // positions, kept inside the logical clip rectangle (right and bottom edges
  // excluded).
  void glow(float cx, float cy, float radius, RGB c, float strength, float clipX0, float clipY0, float clipX1,
            float clipY1);
  // Soft shadow in `ink` under a disc, moved down by dy, fading out from
  // r - blur/2 to r + blur.
  void circleShadow(float cx, float cy, float r, float dy, float blur, float alpha);

  // Text in UTF-8 with its baseline at logical y. size is the font's pixel
  // height in logical units (ascender to descender); align: alignLeft (x is
  // the start), alignCentre, alignRight, other values act as left;
  // letterSpacing: logical units added after every glyph, the last too.
  void text(const char* utf8, float x, float y, float size, const RGB& c, int align, bool useBold,
            float letterSpacing, float alpha);
  // Advance width of a text in logical units, measured as text() moves its pen.
  float textWidth(const char* utf8, float size, bool useBold, float letterSpacing);

  // Draws an RGBA image centred at logical (cx, cy), scaled uniformly to
  // `heightUnits` logical units, rotated by `angle` radians (clockwise on screen),
  // with opacity alpha (0..1; nothing is drawn at or below 0), clipped to the
  // logical rectangle (clipX0, clipY0)..(clipX1, clipY1) whose right column
  // and bottom row at trunc(clip * scale) are included. Bilinear filter with
  // integer 8-bit fractions, texels weighted by their alpha; the picture's
  // alpha becomes the blend opacity. Defined in canvas_image.cpp.
  void image(const Image& img, float cx, float cy, float heightUnits, float angle, float alpha, float clipX0,
             float clipY0, float clipX1, float clipY1);

 private:
  // The buffer matches the size fields; an owner that set them inconsistently
  // gets no drawing rather than writes past the buffer.
  bool sized() const {
    return width >= 0 && height >= 0 && pixels.size() == std::size_t(width) * std::size_t(height);
  }
  void blendInside(int i, int j, RGB c, float a);
  void buildGamma();
};

inline void Canvas::blendInside(int i, int j, RGB c, float a) {
  canvas_detail::blendPixel(pixels[std::size_t(j) * std::size_t(width) + std::size_t(i)], c, a);
}

inline void Canvas::blend(int i, int j, RGB c, float a) {
  if (i < 0 || j < 0 || i >= width || j >= height || !sized()) return;
  blendInside(i, j, c, a);
}

template <class Sdf, class Colour>
void Canvas::fillSdf(float x0, float y0, float x1, float y1, Sdf&& sdf, Colour&& colourAt, float alpha) {
  using canvas_detail::clampIndex;
  if (!sized()) return;
  const int ix0 = clampIndex(std::floor(x0 - 1.0f), 0, width);
  const int iy0 = clampIndex(std::floor(y0 - 1.0f), 0, height);
  const int ix1 = clampIndex(std::ceil(x1 + 1.0f), -1, width - 1);
  const int iy1 = clampIndex(std::ceil(y1 + 1.0f), -1, height - 1);
  for (int j = iy0; j <= iy1; ++j) {
    const float py = float(j) + 0.5f;
    for (int i = ix0; i <= ix1; ++i) {
      const float px = float(i) + 0.5f;
      float weight = 0.0f;
      if (!canvas_detail::coverageWeight(sdf(px, py), alpha, weight)) continue;
      const RGB col = colourAt(px, py);
      if (weight > 0.0f) blendInside(i, j, col, weight);
    }
  }
}

}  // namespace sv
