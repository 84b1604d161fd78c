/*
 * Fills a canvas's regular and bold font slots from two images, running both loads even when the
 * first fails.
 */
#include "common/render/embedded_fonts.h"

#include "common/render/canvas.h"

namespace sv {

bool loadFonts(Canvas& canvas, FontImage medium, FontImage bold) {
  const bool mediumLoaded = canvas.regular.load(medium.data, medium.sizeBytes);
  const bool boldLoaded = canvas.bold.load(bold.data, bold.sizeBytes);
  return mediumLoaded && boldLoaded;
}

}  // namespace sv
