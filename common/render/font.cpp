#include "common/render/font.h"

#include <utility>

namespace sv {

namespace {

// TrueType offset table: a 12-byte header whose numTables field is at byte 4,
// then one 16-byte record per table (tag, checksum, offset, length).
constexpr std::size_t kOffsetTableBytes = 12;
constexpr std::size_t kNumTablesAt = 4;
constexpr std::size_t kTableRecordBytes = 16;

std::uint32_t readU32(const unsigned char* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// stb_truetype trusts the table directory; make sure every table it names
// lies inside the image before handing it over.
bool tableDirectoryFits(const unsigned char* image, std::size_t imageBytes) {
  if (image == nullptr || imageBytes < kOffsetTableBytes) return false;
  const std::size_t tableCount = (std::size_t(image[kNumTablesAt]) << 8) | image[kNumTablesAt + 1];
  if (tableCount == 0 || (imageBytes - kOffsetTableBytes) / kTableRecordBytes < tableCount) return false;
  for (std::size_t t = 0; t < tableCount; ++t) {
    const unsigned char* record = image + kOffsetTableBytes + t * kTableRecordBytes;
    const std::size_t offset = readU32(record + 8);
    const std::size_t length = readU32(record + 12);
    if (offset > imageBytes || length > imageBytes - offset) return false;
  }
  return true;
}

}  // namespace

bool Font::load(const unsigned char* image, std::size_t imageBytes) {
  info = stbtt_fontinfo{};
  cache.clear();
  gposKerning_ = GposKerning{};
  loaded = tableDirectoryFits(image, imageBytes) && stbtt_InitFont(&info, image, 0) != 0;
  if (loaded) gposKerning_.init(image, imageBytes, std::uint32_t(info.gpos));
  return loaded;
}

float Font::scaleForPixelHeight(int pixelHeight) const {
  return stbtt_ScaleForPixelHeight(&info, float(pixelHeight));
}

const Glyph& Font::glyph(int codepoint, int pixelHeight) {
  const GlyphKey key{codepoint, pixelHeight};
  const auto found = cache.find(key);
  if (found != cache.end()) return found->second;

  const float glyphScale = scaleForPixelHeight(pixelHeight);
  Glyph made;
  int advanceWidth = 0;
  int leftSideBearing = 0;
  stbtt_GetCodepointHMetrics(&info, codepoint, &advanceWidth, &leftSideBearing);
  made.advance = float(advanceWidth) * glyphScale;

  int ix0 = 0, iy0 = 0, ix1 = 0, iy1 = 0;
  stbtt_GetCodepointBitmapBoxSubpixel(&info, codepoint, glyphScale, glyphScale, 0.0f, 0.0f, &ix0, &iy0, &ix1, &iy1);
  made.w = ix1 - ix0;
  made.h = iy1 - iy0;
  made.xoff = ix0;
  made.yoff = iy0;
  if (made.w > 0 && made.h > 0) {
    made.bitmap.resize(std::size_t(made.w) * std::size_t(made.h));
    stbtt_MakeCodepointBitmapSubpixel(&info, made.bitmap.data(), made.w, made.h, made.w, glyphScale, glyphScale,
                                      0.0f, 0.0f, codepoint);
  }
  return cache.emplace(key, std::move(made)).first->second;
}

int Font::kernAdvance(int first, int second) const {
  if (!loaded) return 0;
  if (!gposKerning_.empty()) {
    return gposKerning_.advance(stbtt_FindGlyphIndex(&info, first), stbtt_FindGlyphIndex(&info, second));
  }
  return stbtt_GetCodepointKernAdvance(&info, first, second);
}

}  // namespace sv
