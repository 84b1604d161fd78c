/*
 * Turns embedded PNG bytes into straight-alpha RGBA images, then into a short chain of half-size
 * levels that each carry per-row transparency spans. loadLayers drives the work for each layer: it
 * clears the layer's slots, calls decodePng, lengthens bodyLow with extendBottomRows, and hands
 * the result to buildLevels. buildLevels calls halveLevel repeatedly and then buildRowSpans on
 * every level. chooseLevel does not read the store; it only turns a display scale into a level
 * index. decodePng checks the chunk lengths before stb_image sees the bytes.
 */
#include "common/render/image_layers.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace sv {

namespace {

constexpr int kBytesPerTexel = 4;
constexpr int kAlphaByte = 3;
constexpr std::uint8_t kOpaqueAlpha = 255;
// A level smaller than this in either direction gets no further level.
constexpr int kMinHalvingSize = 8;
// A level is used while its texels cover at most this many device pixels;
// slightly above 1 so a picture shown at 0.54 of its size still uses level 0.
constexpr float kMaxTexelFootprintPx = 1.08f;

std::size_t texelOffset(const Image& img, int x, int y) {
  return (std::size_t(y) * std::size_t(img.w) + std::size_t(x)) * kBytesPerTexel;
}

// True when every chunk of the PNG lies inside the data, up to its IEND. The
// decoder sizes its buffers from the lengths chunks claim before it reads
// them, so a damaged length would otherwise cost gigabytes before failing.
bool pngChunksFit(const unsigned char* data, std::size_t sizeBytes) {
  constexpr std::size_t kSignatureBytes = 8;
  constexpr std::size_t kChunkOverheadBytes = 12;  // length, type, CRC
  std::size_t at = kSignatureBytes;
  while (at + kChunkOverheadBytes <= sizeBytes) {
    const std::size_t length = (std::size_t(data[at]) << 24) | (std::size_t(data[at + 1]) << 16) |
                               (std::size_t(data[at + 2]) << 8) | std::size_t(data[at + 3]);
    // Written as a subtraction so that at + 12 + length cannot overflow; the loop condition
    // already guarantees sizeBytes - at >= 12.
    if (length > sizeBytes - at - kChunkOverheadBytes) return false;
    if (std::memcmp(data + at + 4, "IEND", 4) == 0) return true;
    at += kChunkOverheadBytes + length;
  }
  // Running out of bytes before IEND means the data is truncated.
  return false;
}

}  // namespace

bool decodePng(const unsigned char* data, std::size_t sizeBytes, Image& out) {
  out = Image{};
  // stb_image takes the length as an int, so larger inputs are refused here.
  if (data == nullptr || sizeBytes == 0 || sizeBytes > std::size_t(INT_MAX)) return false;
  if (!pngChunksFit(data, sizeBytes)) return false;
  int w = 0;
  int h = 0;
  int channelsInFile = 0;
  // Requesting four channels makes every texel RGBA whatever the file stores.
  stbi_uc* decoded = stbi_load_from_memory(data, int(sizeBytes), &w, &h, &channelsInFile, kBytesPerTexel);
  if (decoded == nullptr) return false;
  if (w > 0 && h > 0) {
    out.w = w;
    out.h = h;
    const std::size_t bytes = std::size_t(w) * std::size_t(h) * kBytesPerTexel;
    out.rgba.assign(decoded, decoded + bytes);
  }
  stbi_image_free(decoded);
  // A decode with zero width or height still frees the buffer and returns false with out left
  // empty.
  return out.w > 0;
}

void extendBottomRows(Image& img, int rows) {
  if (img.w <= 0 || img.h <= 0 || rows <= 0) return;
  const std::size_t rowBytes = std::size_t(img.w) * kBytesPerTexel;
  img.rgba.resize(rowBytes * std::size_t(img.h + rows));
  // The pointer is taken after resize because resize may reallocate the buffer.
  const std::uint8_t* lastRow = img.rgba.data() + rowBytes * std::size_t(img.h - 1);
  for (int r = 0; r < rows; ++r) {
    std::memcpy(img.rgba.data() + rowBytes * std::size_t(img.h + r), lastRow, rowBytes);
  }
  img.h += rows;
}

Image halveLevel(const Image& src) {
  Image dst;
  if (src.w <= 0 || src.h <= 0) return dst;
  // Sizes round up, for example 129 -> 65; for an odd width the last column's block reads that
  // column twice through the clamp below.
  dst.w = (src.w + 1) / 2;
  dst.h = (src.h + 1) / 2;
  dst.rgba.assign(std::size_t(dst.w) * std::size_t(dst.h) * kBytesPerTexel, 0);
  for (int y = 0; y < dst.h; ++y) {
    for (int x = 0; x < dst.w; ++x) {
      float total = 0.0f;
      float sumR = 0.0f;
      float sumG = 0.0f;
      float sumB = 0.0f;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          const int sx = std::min(2 * x + dx, src.w - 1);
          const int sy = std::min(2 * y + dy, src.h - 1);
          const std::uint8_t* texel = src.rgba.data() + texelOffset(src, sx, sy);
          const float a = float(texel[kAlphaByte]) / 255.0f;
          total += a;
          sumR += float(texel[0]) * a;
          sumG += float(texel[1]) * a;
          sumB += float(texel[2]) * a;
        }
      }
      // The colour is weighted by alpha. An opaque red texel among three transparent ones stays
      // pure red with alpha lround(0.25 * 255) = 64.
      if (!(total > 0.0f)) continue;  // fully transparent: colour and alpha stay 0
      std::uint8_t* out = dst.rgba.data() + texelOffset(dst, x, y);
      out[0] = std::uint8_t(std::lround(sumR / total));
      out[1] = std::uint8_t(std::lround(sumG / total));
      out[2] = std::uint8_t(std::lround(sumB / total));
      out[kAlphaByte] = std::uint8_t(std::lround(total * 0.25f * 255.0f));
    }
  }
  return dst;
}

void buildRowSpans(Image& img) {
  img.rowSpans.clear();
  // A buffer too short for w x h leaves rowSpans empty, so a draw falls back to finding the
  // margins itself.
  if (img.w <= 0 || img.h <= 0 || img.rgba.size() < std::size_t(img.w) * std::size_t(img.h) * kBytesPerTexel) return;
  img.rowSpans.resize(std::size_t(img.h));
  const std::size_t rowBytes = std::size_t(img.w) * kBytesPerTexel;
  for (int y = 0; y < img.h; ++y) {
    const std::uint8_t* alphaAt = img.rgba.data() + std::size_t(y) * rowBytes + kAlphaByte;
    const auto alpha = [alphaAt](int x) { return alphaAt[std::size_t(x) * kBytesPerTexel]; };
    RowSpan& span = img.rowSpans[std::size_t(y)];
    int x = 0;
    while (x < img.w && alpha(x) == 0) ++x;
    // The backward scan stops at x, so an all-transparent row ends with visibleFirst = w and
    // visibleLast = -1.
    int end = img.w - 1;
    while (end > x && alpha(end) == 0) --end;
    span.visibleFirst = x;
    span.visibleLast = x < img.w ? end : -1;
    for (int runStart = 0; runStart < img.w;) {
      if (alpha(runStart) != kOpaqueAlpha) {
        ++runStart;
        continue;
      }
      int runEnd = runStart;
      while (runEnd + 1 < img.w && alpha(runEnd + 1) == kOpaqueAlpha) ++runEnd;
      // The initial span has length -1, so the first opaque run always wins; ties keep the earlier
      // run because the comparison is strict.
      if (runEnd - runStart > span.opaqueLast - span.opaqueFirst) {
        span.opaqueFirst = runStart;
        span.opaqueLast = runEnd;
      }
      runStart = runEnd + 1;
    }
  }
}

int buildLevels(Image level0, Image* levelsOut) {
  if (level0.w <= 0 || level0.h <= 0) return 0;
  levelsOut[0] = std::move(level0);
  int count = 1;
  // For example, bodyLow at 250 x 282 gives 125 x 141, 63 x 71 and 32 x 36, then stops at
  // kMaxLevels.
  while (count < kMaxLevels && levelsOut[count - 1].w >= kMinHalvingSize &&
         levelsOut[count - 1].h >= kMinHalvingSize) {
    levelsOut[count] = halveLevel(levelsOut[count - 1]);
    ++count;
  }
  // Spans are built after every halving because halveLevel leaves rowSpans empty.
  for (int level = 0; level < count; ++level) buildRowSpans(levelsOut[level]);
  return count;
}

int chooseLevel(int levelCount, int level0Height, float pixelsPerUnit, float displayHeight) {
  // Guards the division below against zero.
  if (level0Height < 1) level0Height = 1;
  // Device pixels per level-0 texel.
  const float pixelsPerTexel = pixelsPerUnit * displayHeight / float(level0Height);
  int level = 0;
  while (level + 1 < levelCount && float(1 << (level + 1)) * pixelsPerTexel <= kMaxTexelFootprintPx) ++level;
  return level;
}

void loadLayers(LayerLevels& levels, LayerLevelCounts& levelCount,
                const std::array<EncodedImage, kLayerCount>& pngs) {
  for (int layerIndex = 0; layerIndex < kLayerCount; ++layerIndex) {
    Image* layerLevels = &levels[std::size_t(layerIndex) * kMaxLevels];
    // Slots are cleared first, so a layer that fails to decode replaces any old content with empty
    // images and a count of 0.
    for (int level = 0; level < kMaxLevels; ++level) layerLevels[level] = Image{};
    levelCount[std::size_t(layerIndex)] = 0;

    Image level0;
    const EncodedImage& png = pngs[std::size_t(layerIndex)];
    if (!decodePng(png.data, png.sizeBytes, level0)) continue;
    // The extension happens before buildLevels so that every smaller level includes the extra
    // rows.
    if (layerIndex == layer::bodyLow) extendBottomRows(level0, kBodyLowExtraRows);
    levelCount[std::size_t(layerIndex)] = buildLevels(std::move(level0), layerLevels);
  }
}

}  // namespace sv
