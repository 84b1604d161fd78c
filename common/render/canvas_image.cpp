// sv::Canvas::image: the rotated, scaled, clipped bilinear image draw.
//
// Texel coordinates follow the pixel centre through the inverse rotation and
// scale; the four nearest texels are weighted with 8-bit fractions and by
// their own alpha, so colour never bleeds in from transparent texels. All
// weights are integers: the same pixels on every platform.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/render/canvas.h"
#include "common/render/image_layers.h"

namespace sv {

namespace {

constexpr int kBytesPerTexel = 4;
// The visited box is the rotated picture's box grown by this many device
// pixels, room for the filter's half-texel fringe.
constexpr float kImageMarginPx = 2.0f;
// Bilinear fractions and the opacity scale are 8-bit fixed point.
constexpr int kFractionOne = 256;
// Summed filter weight at or below which a pixel is left alone: less than
// about 1.2 % of one fully opaque texel (256 * 256 * 255), too faint to show.
constexpr std::int64_t kFaintWeight = 199999;
// Opacity above which the filtered colour replaces the pixel outright.
constexpr std::int64_t kOpaqueAbove = 254;
// Opacity is capped at an 8-bit byte.
constexpr std::int64_t kMaxOpacity = 255;
// Alpha is limited before it becomes fixed point so the product cannot
// overflow; any alpha above 1 already saturates every opaque texel.
constexpr float kMaxAlpha = 65536.0f;

float sinOf(float a) { return float(std::sin(double(a))); }
float cosOf(float a) { return float(std::cos(double(a))); }

}  // namespace

void Canvas::image(const Image& img, float cx, float cy, float heightUnits, float angle, float alpha, float clipX0,
                   float clipY0, float clipX1, float clipY1) {
  using canvas_detail::clampIndex;
  if (img.w <= 0 || img.h <= 0 || !sized()) return;
  if (img.rgba.size() < std::size_t(img.w) * std::size_t(img.h) * kBytesPerTexel) return;
  if (!(alpha > 0.0f)) return;  // also refuses NaN: a negative opacity would invert colours

  const float s = scale;
  const float texelPx = heightUnits * s / float(img.h);  // device pixels per texel
  if (!(texelPx > 0.0f) || !std::isfinite(texelPx)) return;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float sinA = sinOf(angle);
  const float cosA = cosOf(angle);

  const float halfW = float(img.w) * texelPx / 2.0f;
  const float halfH = float(img.h) * texelPx / 2.0f;
  const float extentX = halfW * std::fabs(cosA) + halfH * std::fabs(sinA) + kImageMarginPx;
  const float extentY = halfW * std::fabs(sinA) + halfH * std::fabs(cosA) + kImageMarginPx;

  const int ix0 = std::max(clampIndex(std::trunc(centreX - extentX), 0, width),
                           clampIndex(std::trunc(clipX0 * s), 0, width));
  const int ix1 = std::min(clampIndex(std::trunc(centreX + extentX), -1, width - 1),
                           clampIndex(std::trunc(clipX1 * s), -1, width - 1));
  const int iy0 = std::max(clampIndex(std::trunc(centreY - extentY), 0, height),
                           clampIndex(std::trunc(clipY0 * s), 0, height));
  const int iy1 = std::min(clampIndex(std::trunc(centreY + extentY), -1, height - 1),
                           clampIndex(std::trunc(clipY1 * s), -1, height - 1));
  if (ix0 > ix1 || iy0 > iy1) return;

  const std::int64_t alpha256 = std::int64_t(std::min(alpha, kMaxAlpha) * float(kFractionOne) + 0.5f);
  // Texel centre of the picture's middle; texel (x, y) has its centre at (x, y).
  const float midU = float(img.w) / 2.0f - 0.5f;
  const float midV = float(img.h) / 2.0f - 0.5f;
  const float maxU = float(img.w) - 0.5f;
  const float maxV = float(img.h) - 0.5f;
  // One pixel to the right moves this far in texels.
  const float stepU = cosA / texelPx;
  const float stepV = -sinA / texelPx;
  const int lastColumn = img.w - 1;
  const int lastRow = img.h - 1;
  const std::uint8_t* texels = img.rgba.data();
  const auto texelAt = [texels, &img](int x, int y) {
    return texels + (std::size_t(y) * std::size_t(img.w) + std::size_t(x)) * kBytesPerTexel;
  };

  for (int j = iy0; j <= iy1; ++j) {
    const float px = float(ix0) + 0.5f - centreX;
    const float py = float(j) + 0.5f - centreY;
    float u = (px * cosA + py * sinA) / texelPx + midU;
    float v = (py * cosA - px * sinA) / texelPx + midV;
    std::uint32_t* row = pixels.data() + std::size_t(j) * std::size_t(width);
    for (int i = ix0; i <= ix1; ++i, u += stepU, v += stepV) {
      if (!(u >= -0.5f && v >= -0.5f && u <= maxU && v <= maxV)) continue;  // NaN fails too
      const float floorU = std::floor(u);
      const float floorV = std::floor(v);
      const int x0 = int(floorU);
      const int y0 = int(floorV);
      const int xa = std::clamp(x0, 0, lastColumn);
      const int xb = std::clamp(x0 + 1, 0, lastColumn);
      const int ya = std::clamp(y0, 0, lastRow);
      const int yb = std::clamp(y0 + 1, 0, lastRow);
      const std::uint8_t* t00 = texelAt(xa, ya);
      const std::uint8_t* t10 = texelAt(xb, ya);
      const std::uint8_t* t01 = texelAt(xa, yb);
      const std::uint8_t* t11 = texelAt(xb, yb);
      if ((t00[3] | t10[3] | t01[3] | t11[3]) == 0) continue;

      const std::int64_t fx = std::int64_t((u - floorU) * float(kFractionOne));
      const std::int64_t fy = std::int64_t((v - floorV) * float(kFractionOne));
      const std::int64_t w00 = (kFractionOne - fx) * (kFractionOne - fy) * t00[3];
      const std::int64_t w10 = fx * (kFractionOne - fy) * t10[3];
      const std::int64_t w01 = (kFractionOne - fx) * fy * t01[3];
      const std::int64_t w11 = fx * fy * t11[3];
      const std::int64_t total = w00 + w10 + w01 + w11;
      if (total <= kFaintWeight) continue;

      const auto filtered = [&](int channel) {
        return (w00 * t00[channel] + w10 * t10[channel] + w01 * t01[channel] + w11 * t11[channel]) / total;
      };
      const std::int64_t red = filtered(0);
      const std::int64_t green = filtered(1);
      const std::int64_t blue = filtered(2);
      const std::int64_t opacity = std::min((alpha256 * (total >> 16)) >> 8, kMaxOpacity);

      std::uint32_t& pixel = row[i];
      if (opacity > kOpaqueAbove) {
        pixel = std::uint32_t((red << 16) | (green << 8) | blue);
        continue;
      }
      const auto mix = [opacity](std::int64_t old8, std::int64_t new8) {
        return old8 + (opacity * (new8 - old8) + 127) / 255;
      };
      const std::int64_t oldRed = (pixel >> 16) & 0xFFu;
      const std::int64_t oldGreen = (pixel >> 8) & 0xFFu;
      const std::int64_t oldBlue = pixel & 0xFFu;
      pixel = std::uint32_t((mix(oldRed, red) << 16) | (mix(oldGreen, green) << 8) | mix(oldBlue, blue));
    }
  }
}

}  // namespace sv
