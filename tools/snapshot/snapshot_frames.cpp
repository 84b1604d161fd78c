/*
 * Builds the frame table once and renders one frame into a fresh canvas. The table holds, in this
 * order, the canvas sheet at scales 1 and 2, each mascot state at three scales, each editor state
 * at each editor size, each setup page at each setup size, and each dancer frame at scale 1; main
 * walks the table in that order. render loads the fonts, sizes the canvas to the frame's logical
 * size times its scale, and calls the frame's draw function with the shared assets.
 */
#include "tools/snapshot/snapshot_frames.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "common/render/embedded_fonts.h"

namespace snapshot {

namespace {

struct MascotState {
  const char* name;
  void (*draw)(sv::Canvas& canvas, const Assets& assets);
};

constexpr MascotState kMascotStates[] = {
    {"idle", drawMascotIdle},       {"singing", drawMascotSinging}, {"happy", drawMascotHappy},
    {"shocked", drawMascotShocked}, {"asleep", drawMascotAsleep},
};
constexpr float kMascotScales[] = {1.0f, 1.5f, 2.0f};

std::vector<Frame> buildFrames() {
  std::vector<Frame> table{
      {"canvas-sheet-1.0", kCanvasSheetWidthUnits, kCanvasSheetHeightUnits, 1.0f, drawCanvasSheet},
      {"canvas-sheet-2.0", kCanvasSheetWidthUnits, kCanvasSheetHeightUnits, 2.0f, drawCanvasSheet},
  };
  for (const MascotState& state : kMascotStates) {
    for (float scale : kMascotScales) {
      char suffix[16];
      // Example: scale 1.5 gives "-1.5", so the file for the idle state is mascot-idle-1.5.png.
      std::snprintf(suffix, sizeof suffix, "-%.1f", static_cast<double>(scale));
      table.push_back({std::string("mascot-") + state.name + suffix, kMascotPanelWidthUnits, kMascotPanelHeightUnits,
                       scale, state.draw});
    }
  }
  for (const EditorState& state : editorStates()) {
    for (const EditorFrameSize& size : kEditorFrameSizes) {
      table.push_back({std::string("editor-") + state.name + "-" + size.name, kEditorWidthUnits, kEditorHeightUnits,
                       size.scale, state.draw});
    }
  }
  for (const InstallerState& state : installerStates()) {
    for (const EditorFrameSize& size : kInstallerFrameSizes) {
      table.push_back({std::string("installer-") + state.name + "-" + size.name, kInstallerWidthUnits,
                       kInstallerHeightUnits, size.scale, state.draw});
    }
  }
  for (const DancerFrame& dancer : dancerFrames()) {
    table.push_back({dancer.name, float(dancer.clientWidth), float(dancer.clientHeight), 1.0f, dancer.draw});
  }
  return table;
}

}  // namespace

const std::vector<Frame>& frames() {
  // Built on the first call; the returned reference stays valid for the rest of the run.
  static const std::vector<Frame> table = buildFrames();
  return table;
}

sv::Canvas render(const Frame& frame, const Assets& assets) {
  sv::Canvas canvas;
  sv::loadFonts(canvas, sv::fonts::poppinsMedium(), sv::fonts::poppinsBold());
  // Example: the editor at 1.15 is 860 x 720 units, which becomes 989 x 828 device pixels.
  canvas.setSize(int(std::lround(frame.widthUnits * frame.scale)), int(std::lround(frame.heightUnits * frame.scale)),
                 frame.scale);
  frame.draw(canvas, assets);
  return canvas;
}

}  // namespace snapshot
