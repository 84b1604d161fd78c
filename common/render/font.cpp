#include "common/render/font.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "common/render/truetype_check.h"

namespace sv {

bool Font::load(const unsigned char* image, std::size_t imageBytes) {
  info = stbtt_fontinfo{};
  cache.clear();
  gposKerning_ = GposKerning{};
  glyphCount_ = 0;
  hasGpos_ = false;
  FontTableSpan gpos;
  loaded = trueTypeImageIsSound(image, imageBytes, &gpos) && stbtt_InitFont(&info, image, 0) != 0;
  if (loaded) {
    glyphCount_ = info.numGlyphs;
    hasGpos_ = gpos.bytes != 0;
    gposKerning_.init(image, imageBytes, gpos.offset, gpos.bytes);
  }
  return loaded;
}

float Font::scaleForPixelHeight(int pixelHeight) const {
  return stbtt_ScaleForPixelHeight(&info, float(pixelHeight));
}

namespace {

// The widest and tallest glyph box drawn, in ems of the pixel height, and
// the pixels the box's rounding may add.
constexpr std::int64_t kMaxGlyphEms = 4;
constexpr std::int64_t kGlyphBoxSlackPx = 2;

}  // namespace

const Glyph& Font::glyph(int codepoint, int pixelHeight) {
  const GlyphKey key{codepoint, pixelHeight};
  const auto found = cache.find(key);
  if (found != cache.end()) return found->second;

  const float glyphScale = scaleForPixelHeight(pixelHeight);
  const int index = glyphIndex(codepoint);
  Glyph made;
  int advanceWidth = 0;
  int leftSideBearing = 0;
  stbtt_GetGlyphHMetrics(&info, index, &advanceWidth, &leftSideBearing);
  made.advance = float(advanceWidth) * glyphScale;

  int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
  stbtt_GetGlyphBitmapBoxSubpixel(&info, index, glyphScale, glyphScale, 0.0f, 0.0f, &ix0, &iy0, &ix1, &iy1);
  made.xoff = ix0;
  made.yoff = iy0;
  // A box that is empty or inside out (a damaged outline can give x1 < x0)
  // is an empty glyph: both sizes 0, so nothing ever indexes its bitmap. So
  // is a box more than a few ems across: no letter is that wide (the
  // embedded fonts' widest is under 2 ems), and damaged metrics can ask for
  // a bitmap of thousands of pixels a side, seconds and hundreds of MB of
  // rasterising for one glyph.
  const std::int64_t widthPx = std::int64_t(ix1) - ix0;
  const std::int64_t heightPx = std::int64_t(iy1) - iy0;
  const std::int64_t limitPx = kMaxGlyphEms * std::int64_t(std::max(pixelHeight, 1)) + kGlyphBoxSlackPx;
  if (widthPx > 0 && heightPx > 0 && widthPx <= limitPx && heightPx <= limitPx) {
    made.w = ix1 - ix0;
    made.h = iy1 - iy0;
    made.bitmap.resize(std::size_t(made.w) * std::size_t(made.h));
    stbtt_MakeGlyphBitmapSubpixel(&info, made.bitmap.data(), made.w, made.h, made.w, glyphScale, glyphScale, 0.0f,
                                  0.0f, index);
  }
  return cache.emplace(key, std::move(made)).first->second;
}

int Font::glyphIndex(int codepoint) const {
  // The cmap may name glyphs the font does not have; metrics would then be
  // read past the end of hmtx. Such code points, like unmapped ones, get
  // glyph 0.
  if (codepoint < 0) return 0;
  const int index = stbtt_FindGlyphIndex(&info, codepoint);
  return index >= 0 && index < glyphCount_ ? index : 0;
}

int Font::kernAdvance(int first, int second) const {
  if (!loaded) return 0;
  // A font with a GPOS table kerns from it alone (stb_truetype's own GPOS
  // reader trusts the table and is never used).
  if (hasGpos_) return gposKerning_.advance(glyphIndex(first), glyphIndex(second));
  if (first < 0 || second < 0) return 0;
  return stbtt_GetCodepointKernAdvance(&info, first, second);
}

}  // namespace sv
