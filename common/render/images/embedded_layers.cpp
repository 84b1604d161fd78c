// Loading the layers compiled into the deliverable (sv_mascot_images), kept
// apart from image_layers.cpp so code that only decodes or draws images does
// not pull in the picture bytes.
#include "common/render/image_layers.h"

namespace sv {

void loadLayers(LayerLevels& levels, LayerLevelCounts& levelCount) {
  loadLayers(levels, levelCount, embeddedLayerPngs());
}

}  // namespace sv
