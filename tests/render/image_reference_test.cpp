// The canvas's image draw is tuned for speed (four pixels at a time in float
// and double, runs of transparent texels skipped, shortcuts where the four
// texels share one alpha or are all opaque). It must leave exactly
// the pixels of the plain evaluation: every pixel of the visited box, the full bilinear filter
// and the integer blend each. That plain evaluation is kept here as the
// reference, and both are run over many random transforms, clip rectangles
// and opacities, partly off the canvas, on synthetic pictures and on the
// embedded mascot layers; with the eight-pixel AVX2 path and with the SSE2
// path alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/render/canvas.h"
#include "common/render/image_layers.h"
#include "support/simd_levels.h"

namespace {

// Pixels are visited in row-major order and u, v are accumulated by adding the per-pixel steps
// rather than recomputed, so their float rounding is part of the result the canvas must reproduce.
void referenceImage(sv::Canvas& canvas, const sv::Image& img, float cx, float cy, float heightUnits, float angle,
                    float alpha, float clipX0, float clipY0, float clipX1, float clipY1) {
  using sv::canvas_detail::clampIndex;
  const int width = canvas.width;
  const int height = canvas.height;
  // An empty picture, or one whose buffer is shorter than w*h*4 bytes, leaves the canvas
  // untouched.
  if (img.w <= 0 || img.h <= 0) return;
  if (img.rgba.size() < std::size_t(img.w) * std::size_t(img.h) * 4) return;
  // Written negated so that a NaN opacity also returns, like zero and negative ones.
  if (!(alpha > 0.0f)) return;
  const float s = canvas.scale;
  // Device pixels per texel: the picture's height fills heightUnits canvas units. Example:
  // heightUnits 60, scale 2, img.h 20 gives 6.
  const float texelPx = heightUnits * s / float(img.h);
  // Rejects zero, negative, NaN and infinite sizes, e.g. a NaN heightUnits.
  if (!(texelPx > 0.0f) || !std::isfinite(texelPx)) return;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float sinA = float(std::sin(double(angle)));
  const float cosA = float(std::cos(double(angle)));
  const float halfW = float(img.w) * texelPx / 2.0f;
  const float halfH = float(img.h) * texelPx / 2.0f;
  // Half extents of the rotated picture's bounding box, padded by two pixels. Example: 10 by 20
  // texels at 1 px each and angle 0 give extentX 7 and extentY 12.
  const float extentX = halfW * std::fabs(cosA) + halfH * std::fabs(sinA) + 2.0f;
  const float extentY = halfW * std::fabs(sinA) + halfH * std::fabs(cosA) + 2.0f;
  // The visited box is the intersection of that padded box with the clip rectangle, both in device
  // pixels: lower bounds take the larger, upper bounds the smaller value, so a box off the canvas
  // or outside the clip ends with ix0 > ix1 or iy0 > iy1.
  const int ix0 = std::max(clampIndex(std::trunc(centreX - extentX), 0, width),
                           clampIndex(std::trunc(clipX0 * s), 0, width));
  const int ix1 = std::min(clampIndex(std::trunc(centreX + extentX), -1, width - 1),
                           clampIndex(std::trunc(clipX1 * s), -1, width - 1));
  const int iy0 = std::max(clampIndex(std::trunc(centreY - extentY), 0, height),
                           clampIndex(std::trunc(clipY0 * s), 0, height));
  const int iy1 = std::min(clampIndex(std::trunc(centreY + extentY), -1, height - 1),
                           clampIndex(std::trunc(clipY1 * s), -1, height - 1));
  if (ix0 > ix1 || iy0 > iy1) return;
  // Opacity in fixed point with 8 fractional bits, capped first so that alphas such as 1e9 or
  // infinity give a finite value. Example: alpha 1 gives 256; alpha 1/512 gives 0.5 + 0.5, so 1.
  const std::int64_t alpha256 = std::int64_t(std::min(alpha, 65536.0f) * 256.0f + 0.5f);
  // Texel centres sit at whole u and v, so the picture's centre maps to w/2 - 0.5. Example: w 4
  // gives 1.5, midway between texels 1 and 2.
  const float midU = float(img.w) / 2.0f - 0.5f;
  const float midV = float(img.h) / 2.0f - 0.5f;
  const float maxU = float(img.w) - 0.5f;
  const float maxV = float(img.h) - 0.5f;
  // One pixel to the right changes u by cos/texelPx and v by -sin/texelPx, matching the
  // derivatives of the inverse rotation below.
  const float stepU = cosA / texelPx;
  const float stepV = -sinA / texelPx;
  const auto texelAt = [&img](int x, int y) {
    return img.rgba.data() + (std::size_t(y) * std::size_t(img.w) + std::size_t(x)) * 4;
  };
  for (int j = iy0; j <= iy1; ++j) {
    // Pixel centre relative to the picture's centre, in device pixels.
    const float px = float(ix0) + 0.5f - centreX;
    const float py = float(j) + 0.5f - centreY;
    float u = (px * cosA + py * sinA) / texelPx + midU;
    float v = (py * cosA - px * sinA) / texelPx + midV;
    for (int i = ix0; i <= ix1; ++i, u += stepU, v += stepV) {
      // Only u and v in [-0.5, size - 0.5] are drawn; the negated test also skips NaN coordinates.
      if (!(u >= -0.5f && v >= -0.5f && u <= maxU && v <= maxV)) continue;
      const float floorU = std::floor(u);
      const float floorV = std::floor(v);
      const int x0 = int(floorU);
      const int y0 = int(floorV);
      // Clamping repeats the edge texel for the missing neighbour. Example: u -0.3 floors to -1,
      // so xa and xb are both 0.
      const int xa = std::clamp(x0, 0, img.w - 1);
      const int xb = std::clamp(x0 + 1, 0, img.w - 1);
      const int ya = std::clamp(y0, 0, img.h - 1);
      const int yb = std::clamp(y0 + 1, 0, img.h - 1);
      const std::uint8_t* t00 = texelAt(xa, ya);
      const std::uint8_t* t10 = texelAt(xb, ya);
      const std::uint8_t* t01 = texelAt(xa, yb);
      const std::uint8_t* t11 = texelAt(xb, yb);
      // Fractions are truncated to 0..255.
      const std::int64_t fx = std::int64_t((u - floorU) * 256.0f);
      const std::int64_t fy = std::int64_t((v - floorV) * 256.0f);
      // Each bilinear weight is scaled by its texel's alpha, so four opaque texels sum to 65536 *
      // 255 = 16711680.
      const std::int64_t w00 = (256 - fx) * (256 - fy) * t00[3];
      const std::int64_t w10 = fx * (256 - fy) * t10[3];
      const std::int64_t w01 = (256 - fx) * fy * t01[3];
      const std::int64_t w11 = fx * fy * t11[3];
      const std::int64_t total = w00 + w10 + w01 + w11;
      // Pixels whose alpha-weighted coverage is at most 199999 are left unchanged, which is also
      // what lets transparent texels be skipped.
      if (total <= 199999) continue;
      std::int64_t colour[3];
      for (int c = 0; c < 3; ++c) {
        // Colour is the alpha-weighted mean, truncated by integer division; total is above 199999
        // here, so it is never zero.
        colour[c] = (w00 * t00[c] + w10 * t10[c] + w01 * t01[c] + w11 * t11[c]) / total;
      }
      // total >> 16 brings coverage to 0..255. Example: all opaque with alpha256 256 gives (256 *
      // 255) >> 8 = 255; alphas above 1 are capped at 255.
      const std::int64_t opacity = std::min((alpha256 * (total >> 16)) >> 8, std::int64_t(255));
      std::uint32_t& pixel = canvas.pixels[std::size_t(j) * std::size_t(width) + std::size_t(i)];
      // Only the three colour bytes are rebuilt, so the top byte of every drawn pixel becomes
      // zero.
      std::uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        const int shift = 16 - 8 * c;
        const std::int64_t old8 = (pixel >> shift) & 0xFFu;
        // Full opacity replaces the channel; otherwise the blend rounds. Example: old 100, colour
        // 200, opacity 128 gives 100 + 12927 / 255 = 150.
        const std::int64_t mixed = opacity > 254 ? colour[c] : old8 + (opacity * (colour[c] - old8) + 127) / 255;
        out |= std::uint32_t(mixed) << shift;
      }
      pixel = out;
    }
  }
}

// A picture with transparent margins, an opaque core, soft edges, holes and
// noisy colour: every path of the filter shows up somewhere in it.
sv::Image syntheticPicture(int w, int h, std::mt19937& rng) {
  sv::Image img;
  img.w = w;
  img.h = h;
  img.rgba.resize(std::size_t(w) * std::size_t(h) * 4);
  std::uniform_int_distribution<int> byte(0, 255);
  // Alpha follows the squared distance from the centre on an ellipse with radii 0.4 of each side:
  // beyond 1.2 transparent, 0.8 to 1.2 random, inside opaque with about 20 holes in 256.
  const float rx = float(w) * 0.4f;
  const float ry = float(h) * 0.4f;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* t = &img.rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
      const float dx = (float(x) + 0.5f - float(w) / 2.0f) / rx;
      const float dy = (float(y) + 0.5f - float(h) / 2.0f) / ry;
      const float d = dx * dx + dy * dy;
      int a;
      if (d > 1.2f) {
        a = 0;
      } else if (d > 0.8f) {
        a = byte(rng);  // soft, ragged edge
      } else {
        a = (byte(rng) < 20) ? 0 : 255;  // opaque with a few holes
      }
      t[0] = std::uint8_t(byte(rng));
      // Green follows the texel position, while red and blue come from the generator, so each
      // texel consumes the generator in a fixed order.
      t[1] = std::uint8_t((x * 7 + y * 3) & 0xFF);
      t[2] = std::uint8_t(byte(rng));
      t[3] = std::uint8_t(a);
    }
  }
  return img;
}

sv::Canvas noisyCanvas(int w, int h, float scale, std::mt19937& rng) {
  sv::Canvas canvas;
  canvas.setSize(w, h, scale);
  // Random 24-bit colours with a zero top byte, the same form the blend writes.
  std::uniform_int_distribution<std::uint32_t> word(0, 0xFFFFFFu);
  for (std::uint32_t& p : canvas.pixels) p = word(rng);
  return canvas;
}

struct Draw {
  float cx, cy, heightUnits, angle, alpha, clipX0, clipY0, clipX1, clipY1;
};

Draw randomDraw(std::mt19937& rng, float canvasW, float canvasH) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Draw d{};
  // Centres range from 20 units before the canvas to 20 units past it.
  d.cx = -20.0f + (canvasW + 40.0f) * unit(rng);  // sometimes partly off the canvas
  d.cy = -20.0f + (canvasH + 40.0f) * unit(rng);
  d.heightUnits = 3.0f + 70.0f * unit(rng);
  const float angleChoice = unit(rng);
  // Exact quarter turns and zero are common in practice; cover them as well.
  if (angleChoice < 0.25f) {
    d.angle = 0.0f;
  } else if (angleChoice < 0.35f) {
    // One to four quarter turns, including zero.
    d.angle = 1.5707964f * float(int(unit(rng) * 4.0f));
  } else {
    // Angles beyond a full turn either way are included.
    d.angle = -7.0f + 14.0f * unit(rng);
  }
  const float alphaChoice = unit(rng);
  // Alpha is exactly 1 in 30% of draws, 1 to 4 in 10% and below 1 otherwise.
  d.alpha = alphaChoice < 0.3f ? 1.0f : (alphaChoice < 0.4f ? 1.0f + 3.0f * unit(rng) : unit(rng));
  if (unit(rng) < 0.5f) {
    // A clip far beyond the canvas, so only the canvas bounds limit the box.
    d.clipX0 = -1000.0f;
    d.clipY0 = -1000.0f;
    d.clipX1 = 1000.0f;
    d.clipY1 = 1000.0f;
  } else {
    d.clipX0 = canvasW * 0.6f * unit(rng) - 5.0f;
    d.clipY0 = canvasH * 0.6f * unit(rng) - 5.0f;
    // clipX1 and clipY1 are never below clipX0 and clipY0.
    d.clipX1 = d.clipX0 + canvasW * unit(rng);
    d.clipY1 = d.clipY0 + canvasH * unit(rng);
  }
  return d;
}

void expectSamePixels(const sv::Canvas& expected, const sv::Canvas& actual, int caseIndex) {
  // An ASSERT here returns only from this helper; the callers check HasFailure themselves.
  ASSERT_EQ(expected.pixels.size(), actual.pixels.size());
  for (std::size_t k = 0; k < expected.pixels.size(); ++k) {
    if (expected.pixels[k] != actual.pixels[k]) {
      // Only the first differing pixel is reported, with its column and row.
      ADD_FAILURE() << "case " << caseIndex << ": pixel (" << k % std::size_t(expected.width) << ", "
                    << k / std::size_t(expected.width) << ") is " << std::hex << actual.pixels[k] << ", expected "
                    << expected.pixels[k];
      return;
    }
  }
}

class CanvasImageReference : public simd_levels::EachLevel {};
SV_EACH_SIMD_LEVEL(CanvasImageReference);

TEST_P(CanvasImageReference, RandomTransformsMatchThePlainFilterExactly) {
  // A fixed seed makes every case reproducible from its printed caseIndex.
  std::mt19937 rng(20261216u);
  const int sizes[][2] = {{1, 1}, {2, 3}, {9, 5}, {17, 33}, {64, 48}};
  const float scales[] = {1.0f, 1.15f, 1.5f, 2.0f};
  // Indices 0 to 4 into the five sizes.
  std::uniform_int_distribution<int> pick(0, 4);
  for (int caseIndex = 0; caseIndex < 400; ++caseIndex) {
    const auto& size = sizes[pick(rng)];
    sv::Image img = syntheticPicture(size[0], size[1], rng);
    // Half the pictures carry their row spans (as loaded layers do), the
    // others are scanned by the draw.
    if (caseIndex % 2 == 1) sv::buildRowSpans(img);
    const float scale = scales[std::size_t(caseIndex) % 4];
    const sv::Canvas start = noisyCanvas(90, 70, scale, rng);
    // The canvas size in units is its pixel size divided by the scale.
    const Draw d = randomDraw(rng, 90.0f / scale, 70.0f / scale);
    // Both canvases start from the same noise, so any difference comes from the draw alone.
    sv::Canvas expected = start;
    sv::Canvas actual = start;
    referenceImage(expected, img, d.cx, d.cy, d.heightUnits, d.angle, d.alpha, d.clipX0, d.clipY0, d.clipX1,
                   d.clipY1);
    actual.image(img, d.cx, d.cy, d.heightUnits, d.angle, d.alpha, d.clipX0, d.clipY0, d.clipX1, d.clipY1);
    expectSamePixels(expected, actual, caseIndex);
    // Stops at the first failing case so one fault is reported once.
    if (HasFailure()) return;
  }
}

TEST_P(CanvasImageReference, MascotLayersAtEveryLevelMatchThePlainFilterExactly) {
  sv::LayerLevels levels;
  sv::LayerLevelCounts counts{};
  // Fills each layer's levels and their count per layer, which bound the loops below.
  sv::loadLayers(levels, counts);
  std::mt19937 rng(7u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const float scales[] = {1.0f, 1.15f, 1.5f, 2.0f};
  int caseIndex = 0;
  for (int layerIndex = 0; layerIndex < sv::kLayerCount; ++layerIndex) {
    for (int level = 0; level < counts[std::size_t(layerIndex)]; ++level) {
      const sv::Image& img = sv::layerLevel(levels, layerIndex, level);
      for (const float scale : scales) {
        const sv::Canvas start = noisyCanvas(160, 140, scale, rng);
        const float angle = unit(rng) < 0.5f ? 0.0f : -0.4f + 0.8f * unit(rng);
        const float alpha = unit(rng) < 0.5f ? 1.0f : unit(rng);
        // Heights run from 0.3 to 1.2 of the canvas height in units.
        const float heightUnits = 140.0f / scale * (0.3f + 0.9f * unit(rng));
        const float cx = 160.0f / scale * unit(rng);
        const float cy = 140.0f / scale * unit(rng);
        sv::Canvas expected = start;
        sv::Canvas actual = start;
        // The clip is inset from every side, so pixels near the edges also show that clipping
        // matches.
        referenceImage(expected, img, cx, cy, heightUnits, angle, alpha, 1.0f, 1.0f, 150.0f / scale, 130.0f / scale);
        actual.image(img, cx, cy, heightUnits, angle, alpha, 1.0f, 1.0f, 150.0f / scale, 130.0f / scale);
        expectSamePixels(expected, actual, caseIndex++);
        if (HasFailure()) return;
      }
    }
  }
}

// Pictures and draws that take the other paths of the draw: pictures too
// narrow or too short for the four-pixel filter, too wide for its 16-bit
// texel offsets or too tall for its opaque-span table, fully opaque pictures
// at every opacity, alphas far above 1, and coordinates that are not finite.
TEST_P(CanvasImageReference, UnusualPicturesAndDrawsMatchThePlainFilterExactly) {
  struct Case {
    int w, h;
    float heightUnits, angle, alpha;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {1, 40, 60.0f, 0.3f, 1.0f},       {40, 1, 5.0f, -0.2f, 0.8f},     {2, 2, 50.0f, 0.7f, 1.0f},
      {8200, 2, 4.0f, 0.0f, 1.0f},      {3, 1100, 65.0f, 1.2f, 1.0f},   {30, 20, 60.0f, 0.1f, 1e3f},
      {30, 20, 60.0f, -0.4f, 1e9f},     {30, 20, 60.0f, 0.2f, inf},     {30, 20, 60.0f, 0.2f, 1.0f / 512.0f},
      {30, 20, 60.0f, nan, 1.0f},       {30, 20, nan, 0.2f, 1.0f},      {30, 20, 1e-30f, 0.2f, 1.0f},
      {30, 20, 60.0f, 1e20f, 1.0f},
  };
  std::mt19937 rng(4242u);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  int caseIndex = 0;
  for (const Case& c : cases) {
    for (const bool opaque : {false, true}) {
      sv::Image img = syntheticPicture(c.w, c.h, rng);
      if (opaque) {
        // Sets every fourth byte, the alpha, to 255.
        for (std::size_t k = 3; k < img.rgba.size(); k += 4) img.rgba[k] = 255;
      }
      // Every picture here carries row spans, including the very tall and very wide ones.
      sv::buildRowSpans(img);
      for (const float scale : {1.0f, 2.0f}) {
        const sv::Canvas start = noisyCanvas(90, 70, scale, rng);
        const float cx = 90.0f / scale * unit(rng);
        const float cy = 70.0f / scale * unit(rng);
        sv::Canvas expected = start;
        sv::Canvas actual = start;
        referenceImage(expected, img, cx, cy, c.heightUnits, c.angle, c.alpha, -1000.0f, -1000.0f, 1000.0f,
                       1000.0f);
        actual.image(img, cx, cy, c.heightUnits, c.angle, c.alpha, -1000.0f, -1000.0f, 1000.0f, 1000.0f);
        expectSamePixels(expected, actual, caseIndex);
        if (HasFailure()) return;
        // A draw that changes nothing proves nothing: the finite cases must
        // reach the canvas.
        const bool finite = std::isfinite(c.angle) && std::isfinite(c.heightUnits) && c.heightUnits > 1.0f;
        if (finite && c.alpha >= 0.5f) {
          EXPECT_NE(actual.pixels, start.pixels) << "case " << caseIndex;
        }
        ++caseIndex;
      }
    }
  }
}

}  // namespace
