// Text drawing and measuring of sv::Canvas.
#include <algorithm>
#include <cmath>

#include "common/render/canvas.h"
#include "common/render/utf8_decoder.h"

namespace sv {

namespace {

// Exponent below 1: thin glyph strokes blend heavier than their raw coverage.
constexpr double kGlyphGamma = double(0.78f);
// Pixel heights beyond this are treated as this (a guard against absurd
// sizes, far above any text the windows draw).
constexpr float kMaxPixelHeight = 4096.0f;
// Guard for pen positions converted to pixel indices.
constexpr float kMaxPenPx = 1.0e9f;

// Round half away from zero, limited so the conversion cannot overflow.
int roundToInt(float v, float limit) {
  const float r = std::round(v);
  if (r >= limit) return int(limit);
  if (r > -limit) return int(r);
  return -int(limit);
}

// Font pixel height (ascender to descender) of a logical text size; sizes
// that round to zero or below give 0, which has no glyph bitmaps.
int pixelHeightOf(float size, float scale) {
  return std::max(0, roundToInt(size * scale, kMaxPixelHeight));
}

}  // namespace

void Canvas::buildGamma() {
  for (std::size_t i = 0; i < gamma.size(); ++i) {
    gamma[i] = float(std::pow(double(float(i) / 255.0f), kGlyphGamma));
  }
  gammaReady = true;
}

float Canvas::textWidth(const char* utf8, float size, bool useBold, float letterSpacing) {
  Font& font = useBold ? bold : regular;
  if (!font.loaded) return 0.0f;
  const float s = scale;
  const int pixelHeight = pixelHeightOf(size, s);
  const float glyphScale = font.scaleForPixelHeight(pixelHeight);

  Utf8Decoder decoder(utf8);
  int codepoint = 0;
  if (!decoder.next(codepoint)) return 0.0f;
  float widthPx = 0.0f;
  for (;;) {
    widthPx += font.glyph(codepoint, pixelHeight).advance + letterSpacing * s;
    int following = 0;
    if (!decoder.next(following)) break;
    widthPx += float(font.kernAdvance(codepoint, following)) * glyphScale;
    codepoint = following;
  }
  return widthPx / s;
}

void Canvas::text(const char* utf8, float x, float y, float size, const RGB& c, int align, bool useBold,
                  float letterSpacing, float alpha) {
  if (!gammaReady) buildGamma();
  Font& font = useBold ? bold : regular;
  if (!font.loaded || !sized()) return;
  if (align == alignCentre) {
    x -= textWidth(utf8, size, useBold, letterSpacing) / 2.0f;
  } else if (align == alignRight) {
    x -= textWidth(utf8, size, useBold, letterSpacing);
  }

  const float s = scale;
  const int pixelHeight = pixelHeightOf(size, s);
  const float glyphScale = font.scaleForPixelHeight(pixelHeight);
  float penX = x * s;
  const int baselineRow = roundToInt(y * s, kMaxPenPx);

  Utf8Decoder decoder(utf8);
  int codepoint = 0;
  if (!decoder.next(codepoint)) return;
  for (;;) {
    const Glyph& g = font.glyph(codepoint, pixelHeight);
    // The glyph's origin snaps to a whole pixel; the pen keeps its fraction.
    const int left = roundToInt(penX, kMaxPenPx) + g.xoff;
    const int top = baselineRow + g.yoff;
    const int row0 = std::max(0, -top);
    const int row1 = std::min(g.h, height - top);
    const int col0 = std::max(0, -left);
    const int col1 = std::min(g.w, width - left);
    for (int row = row0; row < row1; ++row) {
      const std::uint8_t* coverage = g.bitmap.data() + std::size_t(row) * std::size_t(g.w);
      for (int col = col0; col < col1; ++col) {
        const std::uint8_t v = coverage[col];
        if (v == 0) continue;
        const float weight = gamma[v] * alpha;
        if (weight > 0.0f) blendInside(left + col, top + row, c, weight);
      }
    }

    penX += g.advance + letterSpacing * s;
    int following = 0;
    if (!decoder.next(following)) break;
    penX += float(font.kernAdvance(codepoint, following)) * glyphScale;
    codepoint = following;
  }
}

}  // namespace sv
