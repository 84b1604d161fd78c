#pragma once
// The mascot's image layers: sixteen embedded PNG pictures (body parts and
// expression overlays), decoded once into straight-alpha RGBA, pre-filtered
// into a short chain of half-size levels, and drawn with sv::Canvas::image.
//
// Units: Image sizes are texels; placements are design units of the mascot's
// design frame (y downwards, 1 design unit = 1 texel of level 0); display
// heights passed to chooseLevel are logical units of the canvas.
//
// Thread: loading runs once on the thread that constructs the owner, before
// anything is drawn; afterwards the images are read-only and may be drawn by
// any one thread at a time with its canvas.
// Allocation: loading allocates the level buffers (about 1 MB for all
// layers); choosing a level and drawing never allocate. Never used on the
// audio thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sv {

// One decoded level: w x h texels, row-major, top row first, 4 bytes each in
// the order R, G, B, A; colour not premultiplied. w == 0 means "no image"
// (drawing it does nothing).
// Which texels of one row can show: the first and last column with non-zero
// alpha, and the first and last column of the row's longest run of fully
// opaque texels; first > last where there is none.
struct RowSpan {
  std::int32_t visibleFirst = 0;
  std::int32_t visibleLast = -1;
  std::int32_t opaqueFirst = 0;
  std::int32_t opaqueLast = -1;
};

struct Image {
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::vector<std::uint8_t> rgba;
  // One per row once buildRowSpans has run (building the levels does), so
  // a draw knows where the picture is transparent or opaque without looking;
  // empty otherwise, and the draw then finds the transparent margins itself.
  // Whoever changes rgba afterwards builds them again (or clears them).
  std::vector<RowSpan> rowSpans;
};

// Fills img.rowSpans from its texels.
void buildRowSpans(Image& img);

inline constexpr int kLayerCount = 16;
inline constexpr int kMaxLevels = 4;  // level 0 plus up to three halvings

// Layer indices (sv::layer::bodyLow, ...), in table order.
namespace layer {
enum Index : int {
  tailL = 0,
  tailR = 1,
  hairBack = 2,
  bodyLow = 3,
  headFront = 4,
  ex_normal = 5,
  ex_smile = 6,
  ex_smile_2 = 7,
  ex_delighted = 8,
  ex_laugh = 9,
  ex_shocked = 10,
  ex_sleepy = 11,
  ex_sad = 12,
  ex_smug = 13,
  ex_annoyed = 14,
  ex_angry = 15,
};
}  // namespace layer

// A layer's name, the pixel size of its PNG, and where the picture sits in
// the design frame (top-left x, y and size w, h in design units).
struct LayerPlacement {
  const char* name;
  std::int32_t pixelW;
  std::int32_t pixelH;
  float x;
  float y;
  float w;
  float h;
};

inline constexpr std::array<LayerPlacement, kLayerCount> layerPlacements{{
    {"tailL", 94, 270, 22.26f, 109.62f, 94.0f, 270.0f},
    {"tailR", 105, 150, 244.02f, 109.62f, 105.0f, 150.0f},
    {"hairBack", 249, 188, 63.0f, 3.78f, 249.0f, 188.0f},
    {"bodyLow", 250, 212, 58.38f, 218.4f, 250.0f, 212.0f},
    {"headFront", 179, 227, 95.76f, 20.16f, 179.0f, 227.0f},
    {"ex_normal", 133, 90, 118.44f, 120.96f, 133.0f, 90.0f},
    {"ex_smile", 133, 88, 118.44f, 120.96f, 133.0f, 88.0f},
    {"ex_smile_2", 130, 88, 119.7f, 120.96f, 130.0f, 88.0f},
    {"ex_delighted", 133, 101, 118.44f, 120.96f, 133.0f, 101.0f},
    {"ex_laugh", 130, 101, 119.7f, 120.96f, 130.0f, 101.0f},
    {"ex_shocked", 140, 118, 114.66f, 100.38f, 140.0f, 118.0f},
    {"ex_sleepy", 130, 90, 119.7f, 120.96f, 130.0f, 90.0f},
    {"ex_sad", 134, 93, 117.6f, 115.08f, 134.0f, 93.0f},
    {"ex_smug", 136, 86, 116.76f, 118.86f, 136.0f, 86.0f},
    {"ex_annoyed", 136, 89, 116.76f, 118.86f, 136.0f, 89.0f},
    {"ex_angry", 129, 114, 120.12f, 112.56f, 129.0f, 114.0f},
}};

// `bodyLow` is made this many rows taller at load time by repeating its last
// row, so the torso can be drawn lower than the picture ends without a gap.
// Drawers use its extended height: placement h + kBodyLowExtraRows (282).
inline constexpr int kBodyLowExtraRows = 70;

// PNG bytes of one layer, as compiled into the deliverable.
struct EncodedImage {
  const unsigned char* data;
  std::size_t sizeBytes;
};

// The sixteen embedded PNGs in layer order (library sv_mascot_images). The
// bytes are static and immutable.
const std::array<EncodedImage, kLayerCount>& embeddedLayerPngs();

// The layer store as the mascot keeps it: levels are layer-major (all levels
// of layer 0, then layer 1, ...); levelCount is 0 for a layer that failed to
// decode, else 1..kMaxLevels.
using LayerLevels = std::array<Image, kLayerCount * kMaxLevels>;
using LayerLevelCounts = std::array<std::int32_t, kLayerCount>;

// Level `level` of layer `layer` inside a LayerLevels store.
inline const Image& layerLevel(const LayerLevels& levels, int layer, int level) {
  return levels[std::size_t(layer) * kMaxLevels + std::size_t(level)];
}

// Decodes the sixteen PNGs (default: the embedded ones, which need
// sv_mascot_images), extends `bodyLow` and builds every layer's levels. A layer whose bytes do not decode keeps
// levelCount 0 and empty images; the others load normally. Any previous
// content of the store is replaced.
void loadLayers(LayerLevels& levels, LayerLevelCounts& levelCount);
void loadLayers(LayerLevels& levels, LayerLevelCounts& levelCount,
                const std::array<EncodedImage, kLayerCount>& pngs);

// Decodes one PNG into 8-bit RGBA. Returns false (and leaves `out` empty)
// when the bytes are not a decodable image.
bool decodePng(const unsigned char* data, std::size_t sizeBytes, Image& out);

// Appends `rows` copies of the image's last row (no-op for an empty image).
void extendBottomRows(Image& img, int rows);

// The next level of the chain: half the size rounded up, every texel the
// alpha-weighted average of its 2 x 2 source block (source coordinates
// clamped to the last column and row), so transparent texels never darken
// the colour of the smaller level. Alpha is the plain average.
Image halveLevel(const Image& src);

// Fills levels[0..] from a level-0 image: halves while the current level is
// at least 8 x 8 and fewer than kMaxLevels exist, and builds every level's
// row spans. Returns the number of levels (0 when level0 is empty).
int buildLevels(Image level0, Image* levelsOut);

// The level to draw a layer from: the smallest one whose texels still cover
// at most about one device pixel each. level0Height in texels (>= 1),
// pixelsPerUnit = canvas scale, displayHeight in logical units. Level 0 when
// the picture shows at or above 0.54 of its natural size.
int chooseLevel(int levelCount, int level0Height, float pixelsPerUnit, float displayHeight);

}  // namespace sv
