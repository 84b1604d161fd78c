// Image layers: decoding, the level chain, level choice and the bilinear draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "common/render/canvas.h"
#include "common/render/image_layers.h"
#include "render/pixel_helpers.h"

namespace {

using svtest::blankCanvas;
using svtest::pixelAt;

constexpr float kNoClipMin = -1e9f;
constexpr float kNoClipMax = 1e9f;
constexpr float kQuarterTurn = 1.5707963f;

struct Texel {
  std::uint8_t r, g, b, a;
};

sv::Image imageOf(int w, int h, const std::vector<Texel>& texels) {
  sv::Image img;
  img.w = w;
  img.h = h;
  for (const Texel& t : texels) img.rgba.insert(img.rgba.end(), {t.r, t.g, t.b, t.a});
  return img;
}

Texel texelAt(const sv::Image& img, int x, int y) {
  const std::uint8_t* p = &img.rgba[(std::size_t(y) * std::size_t(img.w) + std::size_t(x)) * 4];
  return Texel{p[0], p[1], p[2], p[3]};
}

std::uint32_t word(Texel t) { return (std::uint32_t(t.r) << 16) | (std::uint32_t(t.g) << 8) | t.b; }

void fill(sv::Canvas& canvas, std::uint32_t colour) {
  for (std::uint32_t& p : canvas.pixels) p = colour;
}

// Opaque 3 x 2 picture with six clearly different colours.
sv::Image sixColours() {
  return imageOf(3, 2, {{250, 10, 10, 255},
                        {10, 250, 10, 255},
                        {10, 10, 250, 255},
                        {200, 200, 40, 255},
                        {40, 200, 200, 255},
                        {120, 60, 180, 255}});
}

// ---------------------------------------------------------------- loading

struct LevelSize {
  int w, h;
};

TEST(ImageLayers, EmbeddedLayersDecodeToTheirTableSizesAndBuildFourLevels) {
  sv::LayerLevels levels;
  sv::LayerLevelCounts counts{};
  sv::loadLayers(levels, counts);
  for (int layerIndex = 0; layerIndex < sv::kLayerCount; ++layerIndex) {
    const sv::LayerPlacement& place = sv::layerPlacements[std::size_t(layerIndex)];
    SCOPED_TRACE(place.name);
    const int extraRows = layerIndex == sv::layer::bodyLow ? sv::kBodyLowExtraRows : 0;
    ASSERT_EQ(counts[std::size_t(layerIndex)], 4);
    const sv::Image& level0 = sv::layerLevel(levels, layerIndex, 0);
    EXPECT_EQ(level0.w, place.pixelW);
    EXPECT_EQ(level0.h, place.pixelH + extraRows);
    EXPECT_EQ(level0.rgba.size(), std::size_t(level0.w) * std::size_t(level0.h) * 4);
  }

  const auto expectChain = [&](int layerIndex, const std::vector<LevelSize>& sizes) {
    for (std::size_t level = 0; level < sizes.size(); ++level) {
      const sv::Image& img = sv::layerLevel(levels, layerIndex, int(level));
      EXPECT_EQ(img.w, sizes[level].w) << "level " << level;
      EXPECT_EQ(img.h, sizes[level].h) << "level " << level;
    }
  };
  expectChain(sv::layer::bodyLow, {{250, 282}, {125, 141}, {63, 71}, {32, 36}});
  expectChain(sv::layer::ex_smile_2, {{130, 88}, {65, 44}, {33, 22}, {17, 11}});
}

TEST(ImageLayers, BodyLowRepeatsItsLastRowSeventyTimes) {
  const sv::EncodedImage png = sv::embeddedLayerPngs()[sv::layer::bodyLow];
  sv::Image original;
  ASSERT_TRUE(sv::decodePng(png.data, png.sizeBytes, original));
  sv::LayerLevels levels;
  sv::LayerLevelCounts counts{};
  sv::loadLayers(levels, counts);
  const sv::Image& extended = sv::layerLevel(levels, sv::layer::bodyLow, 0);
  ASSERT_EQ(extended.h, original.h + sv::kBodyLowExtraRows);

  const std::size_t rowBytes = std::size_t(original.w) * 4;
  const std::vector<std::uint8_t> lastRow(original.rgba.end() - std::ptrdiff_t(rowBytes), original.rgba.end());
  EXPECT_TRUE(std::equal(original.rgba.begin(), original.rgba.end(), extended.rgba.begin()));
  for (int row = original.h; row < extended.h; ++row) {
    const auto begin = extended.rgba.begin() + std::ptrdiff_t(std::size_t(row) * rowBytes);
    EXPECT_TRUE(std::equal(lastRow.begin(), lastRow.end(), begin)) << "row " << row;
  }
}

TEST(ImageLayers, UndecodableBytesLeaveOnlyThatLayerEmpty) {
  const unsigned char notAnImage[] = "definitely not a PNG file";
  auto pngs = sv::embeddedLayerPngs();
  // A PNG cut off in the middle of its pixel data.
  const sv::EncodedImage truncated{pngs[sv::layer::headFront].data, pngs[sv::layer::headFront].sizeBytes / 2};
  pngs[sv::layer::tailL] = {notAnImage, sizeof notAnImage};
  pngs[sv::layer::headFront] = truncated;
  pngs[sv::layer::ex_angry] = {nullptr, 0};

  sv::LayerLevels levels;
  sv::LayerLevelCounts counts{};
  counts.fill(99);  // whatever a previous load left
  sv::loadLayers(levels, counts, pngs);
  for (int layerIndex = 0; layerIndex < sv::kLayerCount; ++layerIndex) {
    const bool broken =
        layerIndex == sv::layer::tailL || layerIndex == sv::layer::headFront || layerIndex == sv::layer::ex_angry;
    EXPECT_EQ(counts[std::size_t(layerIndex)], broken ? 0 : 4) << sv::layerPlacements[std::size_t(layerIndex)].name;
    if (broken) {
      EXPECT_EQ(sv::layerLevel(levels, layerIndex, 0).w, 0);
      EXPECT_TRUE(sv::layerLevel(levels, layerIndex, 0).rgba.empty());
    }
  }

  sv::Image out = sixColours();
  EXPECT_FALSE(sv::decodePng(truncated.data, truncated.sizeBytes, out));
  EXPECT_EQ(out.w, 0);
  EXPECT_TRUE(out.rgba.empty());

  // An empty layer draws nothing.
  sv::Canvas canvas = blankCanvas(8, 8);
  canvas.image(sv::layerLevel(levels, sv::layer::tailL, 0), 4, 4, 8, 0, 1, kNoClipMin, kNoClipMin, kNoClipMax,
               kNoClipMax);
  EXPECT_TRUE(svtest::allZero(canvas));
}

// ---------------------------------------------------------------- levels

TEST(ImageLevels, HalvingWeightsColourByAlpha) {
  struct Case {
    const char* what;
    Texel a, b, c, d;  // the 2 x 2 block, row by row
    Texel expected;
  };
  const Case cases[] = {
      {"one opaque texel keeps its colour at a quarter alpha", {200, 100, 50, 255}, {0, 0, 0, 0}, {0, 0, 0, 0},
       {0, 0, 0, 0}, {200, 100, 50, 64}},
      {"transparent black does not darken", {90, 180, 30, 255}, {0, 0, 0, 0}, {90, 180, 30, 255}, {0, 0, 0, 0},
       {90, 180, 30, 128}},
      // red: (200 * 1 + 100 * 1/3) / (4/3) = 175; alpha: 4/3 * 0.25 * 255 = 85
      {"weights follow alpha", {200, 0, 0, 255}, {100, 0, 0, 85}, {0, 0, 0, 0}, {0, 0, 0, 0}, {175, 0, 0, 85}},
      {"all transparent stays zero", {255, 255, 255, 0}, {255, 255, 255, 0}, {255, 255, 255, 0},
       {255, 255, 255, 0}, {0, 0, 0, 0}},
      {"half way rounds away from zero", {11, 0, 0, 255}, {12, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0},
       {12, 0, 0, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const sv::Image half = sv::halveLevel(imageOf(2, 2, {c.a, c.b, c.c, c.d}));
    ASSERT_EQ(half.w, 1);
    ASSERT_EQ(half.h, 1);
    const Texel t = texelAt(half, 0, 0);
    EXPECT_EQ(t.r, c.expected.r);
    EXPECT_EQ(t.g, c.expected.g);
    EXPECT_EQ(t.b, c.expected.b);
    EXPECT_EQ(t.a, c.expected.a);
  }
}

TEST(ImageLevels, OddSizesRoundUpAndClampToTheLastColumnAndRow) {
  // 3 x 3: the last target column and row read the source's last column and
  // row twice.
  const sv::Image src = imageOf(3, 3, {{10, 0, 0, 255}, {20, 0, 0, 255}, {30, 0, 0, 255},
                                       {40, 0, 0, 255}, {50, 0, 0, 255}, {60, 0, 0, 255},
                                       {70, 0, 0, 255}, {80, 0, 0, 255}, {90, 0, 0, 255}});
  const sv::Image half = sv::halveLevel(src);
  ASSERT_EQ(half.w, 2);
  ASSERT_EQ(half.h, 2);
  EXPECT_EQ(texelAt(half, 0, 0).r, 30);  // (10 + 20 + 40 + 50) / 4
  EXPECT_EQ(texelAt(half, 1, 0).r, 45);  // (30 + 30 + 60 + 60) / 4
  EXPECT_EQ(texelAt(half, 0, 1).r, 75);  // (70 + 80 + 70 + 80) / 4
  EXPECT_EQ(texelAt(half, 1, 1).r, 90);
  EXPECT_EQ(texelAt(half, 1, 1).a, 255);
}

TEST(ImageLevels, ChainStopsBelowEightTexelsOrAtFourLevels) {
  struct Case {
    int w, h;
    std::vector<LevelSize> levels;
  };
  const Case cases[] = {
      {8, 7, {{8, 7}}},
      {7, 100, {{7, 100}}},
      {8, 8, {{8, 8}, {4, 4}}},
      {16, 9, {{16, 9}, {8, 5}}},
      {64, 64, {{64, 64}, {32, 32}, {16, 16}, {8, 8}}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    sv::Image level0;
    level0.w = c.w;
    level0.h = c.h;
    level0.rgba.assign(std::size_t(c.w) * std::size_t(c.h) * 4, 255);
    sv::Image out[sv::kMaxLevels];
    ASSERT_EQ(sv::buildLevels(level0, out), int(c.levels.size()));
    for (std::size_t level = 0; level < c.levels.size(); ++level) {
      EXPECT_EQ(out[level].w, c.levels[level].w);
      EXPECT_EQ(out[level].h, c.levels[level].h);
    }
  }
}

// A draw relies on the row spans to skip transparent runs and to drop the
// alpha tests over opaque ones: a span that claims too much would change
// pixels.
TEST(ImageLevels, RowSpansFindTheVisibleTexelsAndTheLongestOpaqueRun) {
  struct Case {
    std::vector<int> alphas;  // one row
    sv::RowSpan expected;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, {4, -1, 0, -1}},                  // nothing visible, nothing opaque
      {{0, 9, 255, 255, 0, 255, 0}, {1, 5, 2, 3}},     // the longer of two opaque runs
      {{255, 255, 254, 255, 255, 255}, {0, 5, 3, 5}},  // 254 breaks a run
      {{255}, {0, 0, 0, 0}},
      {{0, 1, 0}, {1, 1, 0, -1}},
      {{255, 0, 255}, {0, 2, 0, 0}},  // equal runs: the first one
  };
  for (const Case& c : cases) {
    sv::Image img;
    img.w = int(c.alphas.size());
    img.h = 2;
    img.rgba.assign(std::size_t(img.w) * 2 * 4, 255);
    for (std::size_t x = 0; x < c.alphas.size(); ++x) img.rgba[x * 4 + 3] = std::uint8_t(c.alphas[x]);
    sv::buildRowSpans(img);
    ASSERT_EQ(img.rowSpans.size(), 2u);
    const sv::RowSpan& got = img.rowSpans[0];
    EXPECT_EQ(got.visibleFirst, c.expected.visibleFirst);
    EXPECT_EQ(got.visibleLast, c.expected.visibleLast);
    EXPECT_EQ(got.opaqueFirst, c.expected.opaqueFirst);
    EXPECT_EQ(got.opaqueLast, c.expected.opaqueLast);
    // The second row is opaque throughout.
    EXPECT_EQ(img.rowSpans[1].opaqueFirst, 0);
    EXPECT_EQ(img.rowSpans[1].opaqueLast, img.w - 1);
  }
  sv::Image level0;
  level0.w = 16;
  level0.h = 16;
  level0.rgba.assign(16 * 16 * 4, 255);
  sv::Image out[sv::kMaxLevels];
  const int count = sv::buildLevels(level0, out);
  for (int level = 0; level < count; ++level) EXPECT_EQ(out[level].rowSpans.size(), std::size_t(out[level].h));
}

TEST(ImageLevels, ChoiceIsTheSmallestLevelWhoseTexelsStayNearOnePixel) {
  struct Case {
    int levelCount;
    int level0Height;
    float scale;
    float displayHeight;
    int expected;
  };
  const Case cases[] = {
      {4, 100, 1.0f, 100.0f, 0},  // natural size
      {4, 100, 1.0f, 200.0f, 0},  // magnified
      {4, 100, 1.0f, 55.0f, 0},   // 2 x 0.55 > 1.08
      {4, 100, 1.0f, 50.0f, 1},
      {4, 100, 2.0f, 50.0f, 0},   // the canvas scale counts
      {4, 100, 1.0f, 26.0f, 2},   // 4 x 0.26 <= 1.08 < 8 x 0.26
      {4, 100, 1.0f, 10.0f, 3},
      {2, 100, 1.0f, 10.0f, 1},   // no level beyond the last one
      {1, 100, 1.0f, 10.0f, 0},
      {0, 100, 1.0f, 10.0f, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sv::chooseLevel(c.levelCount, c.level0Height, c.scale, c.displayHeight), c.expected)
        << c.levelCount << " levels, height " << c.level0Height << " shown at " << c.displayHeight << " x "
        << c.scale;
  }
}

// ---------------------------------------------------------------- drawing

TEST(CanvasImage, UnrotatedNaturalSizeReproducesTheTexelsExactly) {
  for (const float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(testing::Message() << "scale " << scale);
    const sv::Image img = sixColours();
    sv::Canvas canvas = blankCanvas(7, 6, scale);
    // Top-left texel on pixel (2, 2): centre 2 + 1.5, 2 + 1 device pixels.
    canvas.image(img, 3.5f / scale, 3.0f / scale, 2.0f / scale, 0.0f, 1.0f, kNoClipMin, kNoClipMin, kNoClipMax,
                 kNoClipMax);
    for (int j = 0; j < canvas.height; ++j) {
      for (int i = 0; i < canvas.width; ++i) {
        const bool inside = i >= 2 && i < 5 && j >= 2 && j < 4;
        const std::uint32_t expected = inside ? word(texelAt(img, i - 2, j - 2)) : 0u;
        EXPECT_EQ(pixelAt(canvas, i, j), expected) << "pixel " << i << ", " << j;
      }
    }
  }
}

TEST(CanvasImage, OpacityBlendsWithIntegerRounding) {
  struct Case {
    const char* what;
    Texel texel;
    float alpha;
    std::uint32_t background;
    std::uint32_t expected;
  };
  const Case cases[] = {
      // o = (128 * 255) >> 8 = 127; 0 + (127 * 255 + 127) / 255 = 127
      {"half alpha, white on black", {255, 255, 255, 255}, 0.5f, 0x000000u, 0x7F7F7Fu},
      // 200 + (127 * (40 - 200) + 127) / 255 = 200 - 79 (truncated towards zero)
      {"half alpha, darker on light", {40, 40, 40, 255}, 0.5f, 0xC8C8C8u, 0x797979u},
      // texel alpha 128: o = (256 * 128) >> 8 = 128
      {"the texel's alpha is the opacity", {255, 0, 0, 128}, 1.0f, 0x000000u, 0x800000u},
      {"alpha above 1 saturates an opaque texel", {10, 20, 30, 255}, 3.0f, 0xFFFFFFu, 0x0A141Eu},
      // alpha 4 of 255: T = 65536 * 4 > 199,999, o = 4
      {"a faint texel still draws", {255, 255, 255, 4}, 1.0f, 0x000000u, 0x040404u},
      // alpha 3: T = 196,608 is at most 199,999
      {"a fainter texel is skipped", {255, 255, 255, 3}, 1.0f, 0x123456u, 0x123456u},
      {"zero alpha draws nothing", {255, 255, 255, 255}, 0.0f, 0x123456u, 0x123456u},
      {"negative alpha draws nothing", {255, 255, 255, 255}, -1.0f, 0x123456u, 0x123456u},
      {"NaN alpha draws nothing", {255, 255, 255, 255}, std::numeric_limits<float>::quiet_NaN(), 0x123456u,
       0x123456u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sv::Canvas canvas = blankCanvas(3, 3);
    fill(canvas, c.background);
    canvas.image(imageOf(1, 1, {c.texel}), 1.5f, 1.5f, 1.0f, 0.0f, c.alpha, kNoClipMin, kNoClipMin, kNoClipMax,
                 kNoClipMax);
    EXPECT_EQ(pixelAt(canvas, 1, 1), c.expected);
    EXPECT_EQ(pixelAt(canvas, 0, 0), c.background);
  }
}

TEST(CanvasImage, TransparentTexelsNeverTouchThePixel) {
  // A ring of opaque texels around a transparent 2 x 2 hole; drawn magnified
  // so every pixel over the hole's middle samples only transparent texels.
  const Texel o{200, 50, 90, 255};
  const Texel hole{255, 255, 255, 0};
  const sv::Image img = imageOf(4, 4, {o, o, o, o, o, hole, hole, o, o, hole, hole, o, o, o, o, o});
  for (const float alpha : {1.0f, 0.5f, 5.0f}) {
    sv::Canvas canvas = blankCanvas(40, 40);
    fill(canvas, 0x0B0612u);
    canvas.image(img, 20.0f, 20.0f, 40.0f, 0.0f, alpha, kNoClipMin, kNoClipMin, kNoClipMax, kNoClipMax);
    // Texel centres 1 and 2 lie at pixel centres 15 and 25: pixels 15..24
    // read only the hole's texels.
    for (int j = 15; j < 25; ++j) {
      for (int i = 15; i < 25; ++i) ASSERT_EQ(pixelAt(canvas, i, j), 0x0B0612u) << i << ", " << j;
    }
    EXPECT_NE(pixelAt(canvas, 2, 2), 0x0B0612u);
  }
}

TEST(CanvasImage, ClipsToTheClipRectangleAndTheCanvasEdges) {
  const sv::Image img = imageOf(6, 6, std::vector<Texel>(36, Texel{255, 255, 255, 255}));

  // Clip (2, 1)..(4, 3) at scale 1: columns 2..4 and rows 1..3, both ends included.
  sv::Canvas canvas = blankCanvas(8, 8);
  canvas.image(img, 4.0f, 4.0f, 6.0f, 0.0f, 1.0f, 2.0f, 1.0f, 4.0f, 3.0f);
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      const bool inside = i >= 2 && i <= 4 && j >= 1 && j <= 3;
      EXPECT_EQ(pixelAt(canvas, i, j), inside ? 0xFFFFFFu : 0u) << i << ", " << j;
    }
  }

  // Centred on each corner of the canvas: the overlapping quarter is drawn
  // and nothing is written outside the buffer (the sanitiser build checks).
  const float corners[][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
  for (const auto& corner : corners) {
    sv::Canvas edge = blankCanvas(8, 8);
    edge.image(img, corner[0], corner[1], 6.0f, 0.3f, 1.0f, kNoClipMin, kNoClipMin, kNoClipMax, kNoClipMax);
    const int i = corner[0] > 0 ? 7 : 0;
    const int j = corner[1] > 0 ? 7 : 0;
    EXPECT_EQ(pixelAt(edge, i, j), 0xFFFFFFu);
    EXPECT_EQ(pixelAt(edge, 7 - i, 7 - j), 0u);
  }

  // Entirely outside, or an empty clip: nothing.
  sv::Canvas away = blankCanvas(8, 8);
  away.image(img, -20.0f, 4.0f, 6.0f, 0.0f, 1.0f, kNoClipMin, kNoClipMin, kNoClipMax, kNoClipMax);
  away.image(img, 4.0f, 4.0f, 6.0f, 0.0f, 1.0f, 5.0f, 5.0f, 4.0f, 4.0f);
  EXPECT_TRUE(svtest::allZero(away));
}

TEST(CanvasImage, AQuarterTurnIsClockwise) {
  // 3 x 2 turned by +90 degrees becomes 2 x 3: the top row ends up as the
  // right column, read top to bottom; the left column as the top row.
  const sv::Image img = sixColours();
  sv::Canvas canvas = blankCanvas(6, 7);
  canvas.image(img, 3.0f, 3.5f, 2.0f, kQuarterTurn, 1.0f, kNoClipMin, kNoClipMin, kNoClipMax, kNoClipMax);
  // Pixel (2 + c, 2 + r) of the turned picture shows texel (r, 1 - c). The
  // sine and cosine of the float angle are not exactly 1 and 0, so a texel
  // coordinate may land a hair below a whole number and mix in 1/256 of a
  // neighbour: one step per channel is allowed.
  const auto near = [](std::uint32_t got, Texel want) {
    const int channels[3][2] = {{int((got >> 16) & 0xFF), want.r},
                                {int((got >> 8) & 0xFF), want.g},
                                {int(got & 0xFF), want.b}};
    for (const auto& ch : channels) {
      if (std::abs(ch[0] - ch[1]) > 1) return false;
    }
    return true;
  };
  for (int j = 0; j < canvas.height; ++j) {
    for (int i = 0; i < canvas.width; ++i) {
      const bool inside = i >= 2 && i < 4 && j >= 2 && j < 5;
      if (!inside) {
        EXPECT_EQ(pixelAt(canvas, i, j), 0u) << i << ", " << j;
        continue;
      }
      const Texel want = texelAt(img, j - 2, 1 - (i - 2));
      EXPECT_TRUE(near(pixelAt(canvas, i, j), want))
          << "pixel " << i << ", " << j << " is " << std::hex << pixelAt(canvas, i, j) << ", texel " << word(want);
    }
  }
}

TEST(CanvasImage, HalfTexelOffsetBlendsNeighboursEvenly) {
  // Two opaque texels, 0 and 200 in red, drawn one texel right of centre by
  // half a pixel: the pixel between their centres gets fx = 128, the mean.
  const sv::Image img = imageOf(2, 1, {{0, 0, 0, 255}, {200, 0, 0, 255}});
  sv::Canvas canvas = blankCanvas(4, 1);
  fill(canvas, 0x0000FFu);
  canvas.image(img, 2.5f, 0.5f, 1.0f, 0.0f, 1.0f, kNoClipMin, kNoClipMin, kNoClipMax, kNoClipMax);
  // Pixel 2 centre 2.5 = image centre: u = 0.5 between texels 0 and 1.
  EXPECT_EQ(pixelAt(canvas, 2, 0), 0x640000u);
  // Pixel 1 centre 1.5: u = -0.5, the left edge, reads texel 0 (clamped) only.
  EXPECT_EQ(pixelAt(canvas, 1, 0), 0x000000u);
  // Pixel 0 centre 0.5: u = -1.5, outside the picture.
  EXPECT_EQ(pixelAt(canvas, 0, 0), 0x0000FFu);
  // Pixel 3 centre 3.5: u = 1.5, the right edge, texel 1 only.
  EXPECT_EQ(pixelAt(canvas, 3, 0), 0xC80000u);
}

}  // namespace

// A chunk whose length reaches past the data is refused before the decoder
// sizes a buffer from it (a length near 2^31 used to cost 2 GB first).
TEST(ImageLayers, APngChunkLongerThanTheDataIsRefused) {
  const sv::EncodedImage png = sv::embeddedLayerPngs()[sv::layer::bodyLow];
  std::vector<unsigned char> bytes(png.data, png.data + png.sizeBytes);
  sv::Image out;
  ASSERT_TRUE(sv::decodePng(bytes.data(), bytes.size(), out));
  // The first chunk (IHDR) starts after the 8-byte signature; the next one
  // follows its 12 bytes of framing and 13 bytes of data.
  const std::size_t second = 8 + 12 + 13;
  bytes[second] = 0x7F;
  bytes[second + 1] = 0xFF;
  EXPECT_FALSE(sv::decodePng(bytes.data(), bytes.size(), out));
  EXPECT_EQ(out.w, 0);
}
