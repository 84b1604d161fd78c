#include "tools/snapshot/snapshot_frames.h"

#include <cmath>

#include "common/render/embedded_fonts.h"

namespace snapshot {

const std::vector<Frame>& frames() {
  static const std::vector<Frame> table{
      {"canvas-sheet-1.0", kCanvasSheetWidthUnits, kCanvasSheetHeightUnits, 1.0f, drawCanvasSheet},
      {"canvas-sheet-2.0", kCanvasSheetWidthUnits, kCanvasSheetHeightUnits, 2.0f, drawCanvasSheet},
  };
  return table;
}

sv::Canvas render(const Frame& frame, const Assets& assets) {
  sv::Canvas canvas;
  sv::loadFonts(canvas, sv::fonts::poppinsMedium(), sv::fonts::poppinsBold());
  canvas.setSize(int(std::lround(frame.widthUnits * frame.scale)), int(std::lround(frame.heightUnits * frame.scale)),
                 frame.scale);
  frame.draw(canvas, assets);
  return canvas;
}

}  // namespace snapshot
