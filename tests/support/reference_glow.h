#pragma once
// The canvas glow written the plain way, straight from its rule: every pixel
// of the clipped box (integer pixel positions, right and bottom clip edges
// excluded) blended by (1 - d / radius)^2 * strength. Tests compare the
// optimised Canvas::glow and the stage's floor glow against it byte for byte.
#include <algorithm>
#include <cmath>

#include "common/render/canvas.h"

namespace reference {

inline void glow(sv::Canvas& canvas, float cx, float cy, float radius, sv::RGB c, float strength, float clipX0,
                 float clipY0, float clipX1, float clipY1) {
  using sv::canvas_detail::clampIndex;
  const float s = canvas.scale;
  const float centreX = cx * s;
  const float centreY = cy * s;
  const float radiusPx = radius * s;
  const int ix0 = std::max(clampIndex(std::trunc(centreX - radiusPx), 0, canvas.width),
                           clampIndex(std::trunc(clipX0 * s), 0, canvas.width));
  const int iy0 = std::max(clampIndex(std::trunc(centreY - radiusPx), 0, canvas.height),
                           clampIndex(std::trunc(clipY0 * s), 0, canvas.height));
  const int ix1 = std::min(clampIndex(std::trunc(centreX + radiusPx), -1, canvas.width - 1),
                           clampIndex(std::trunc(clipX1 * s) - 1.0f, -1, canvas.width - 1));
  const int iy1 = std::min(clampIndex(std::trunc(centreY + radiusPx), -1, canvas.height - 1),
                           clampIndex(std::trunc(clipY1 * s) - 1.0f, -1, canvas.height - 1));
  for (int j = iy0; j <= iy1; ++j) {
    const float dy = float(j) - centreY;
    for (int i = ix0; i <= ix1; ++i) {
      const float dx = float(i) - centreX;
      const float d = std::sqrt(dx * dx + dy * dy) / radiusPx;
      if (!(d < 1.0f)) continue;
      const float weight = (1.0f - d) * (1.0f - d) * strength;
      if (weight > 0.0f) canvas.blend(i, j, c, weight);
    }
  }
}

}  // namespace reference
