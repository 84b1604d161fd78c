#pragma once
// Font: one font slot of a canvas. A TrueType image in memory (borrowed: the
// embedded fonts are static arrays that outlive every canvas), its metrics,
// its kerning and a cache of glyphs rasterised on first use.
//
// Units: code-point metrics and kerning are in font units; glyph bitmaps,
// offsets and advances are in device pixels at an integer pixel height
// (ascender-to-descender span). Glyphs are rasterised once per (code point,
// pixel height) with no sub-pixel shift and are never evicted; a new scale or
// text size adds entries beside the old ones.
//
// Thread: one thread at a time; even lookups grow the cache. Allocation: the
// cache allocates on a miss (render threads only, never the audio thread).
// Copying a Font copies its cache and still borrows the same image.

#include <stb_truetype.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "common/render/gpos_kerning.h"

namespace sv {

struct GlyphKey {
  std::int32_t codepoint = 0;
  std::int32_t pixelHeight = 0;

  bool operator<(const GlyphKey& other) const {
    if (codepoint != other.codepoint) return codepoint < other.codepoint;
    return pixelHeight < other.pixelHeight;
  }
};

struct Glyph {
  std::int32_t w = 0;     // bitmap width, pixels
  std::int32_t h = 0;     // bitmap height, pixels
  std::int32_t xoff = 0;  // bitmap left edge relative to the pen
  std::int32_t yoff = 0;  // bitmap top edge relative to the baseline (negative above)
  float advance = 0.0f;   // pen advance, device pixels, not rounded
  std::vector<std::uint8_t> bitmap;  // w * h coverage bytes, top row first
};

class Font {
 public:
  stbtt_fontinfo info{};
  bool loaded = false;  // the image was accepted; an unloaded slot draws nothing
  std::map<GlyphKey, Glyph> cache;

  // Takes a TrueType image. Returns `loaded`. An image whose tables do not
  // hold together (see truetype_check.h) is refused before stb_truetype
  // reads it, so a damaged font draws nothing instead of reading past its end.
  bool load(const unsigned char* image, std::size_t imageBytes);

  // Font units to device pixels for a pixel height: pixelHeight / (ascender - descender).
  float scaleForPixelHeight(int pixelHeight) const;

  // The cached glyph of a code point at a pixel height, rasterised on a miss.
  // Missing code points give the font's glyph 0. Requires `loaded`.
  const Glyph& glyph(int codepoint, int pixelHeight);

  // Kerning after `first` when followed by `second`, in font units (negative:
  // closer): from the GPOS table when the font has one (0 when that table is
  // damaged), else from its kern table, else 0.
  int kernAdvance(int first, int second) const;

 private:
  // The glyph index of a code point: 0 when unmapped, negative, or mapped to
  // a glyph the font does not have.
  int glyphIndex(int codepoint) const;

  GposKerning gposKerning_;
  int glyphCount_ = 0;
  bool hasGpos_ = false;
};

}  // namespace sv
