#pragma once
// The frames sovrita-snapshot renders. Each frame is a named drawing function
// with its logical size and canvas scale; the file is <name>.png. To add a
// frame (the mascot, the editor, the dancer window), write its draw function
// and add a row to the table in snapshot_frames.cpp.
//
// Frames draw on the render thread's rules: one thread, allocation allowed.
#include <string>
#include <vector>

#include "common/render/canvas.h"
#include "common/render/image_layers.h"

namespace snapshot {

// What every frame may draw from, loaded once per run.
struct Assets {
  sv::LayerLevels levels;
  sv::LayerLevelCounts levelCount{};
};

struct Frame {
  std::string name;      // file name without ".png"
  float widthUnits;      // logical size of the frame
  float heightUnits;
  float scale;           // device pixels per logical unit
  void (*draw)(sv::Canvas& canvas, const Assets& assets);
};

const std::vector<Frame>& frames();

// Sizes a canvas for the frame (device size rounded half away from zero),
// loads the plug-in's fonts and draws the frame into it.
sv::Canvas render(const Frame& frame, const Assets& assets);

// Frame bodies (one file each).
void drawCanvasSheet(sv::Canvas& canvas, const Assets& assets);
inline constexpr float kCanvasSheetWidthUnits = 1320.0f;
inline constexpr float kCanvasSheetHeightUnits = 860.0f;

// The mascot in the editor's stage panel after a scripted stretch of input.
inline constexpr float kMascotPanelWidthUnits = 316.0f;
inline constexpr float kMascotPanelHeightUnits = 290.0f;
void drawMascotIdle(sv::Canvas& canvas, const Assets& assets);
void drawMascotSinging(sv::Canvas& canvas, const Assets& assets);
void drawMascotHappy(sv::Canvas& canvas, const Assets& assets);
void drawMascotShocked(sv::Canvas& canvas, const Assets& assets);
void drawMascotAsleep(sv::Canvas& canvas, const Assets& assets);

// The whole editor (860 x 720 units) in a named state, drawn at the sizes of
// kEditorFrameSizes; the file is editor-<state>-<size>.png.
inline constexpr float kEditorWidthUnits = 860.0f;
inline constexpr float kEditorHeightUnits = 720.0f;
struct EditorState {
  const char* name;
  void (*draw)(sv::Canvas& canvas, const Assets& assets);
};
const std::vector<EditorState>& editorStates();
struct EditorFrameSize {
  float scale;
  const char* name;
};
inline constexpr EditorFrameSize kEditorFrameSizes[] = {{1.0f, "1.0"}, {1.15f, "1.15"}, {2.0f, "2.0"}};

// The detached mascot window at a client size in device pixels (drawn at
// scale 1: the window's own scene picks its layout scale); the file is
// <name>.png.
struct DancerFrame {
  const char* name;
  int clientWidth;
  int clientHeight;
  void (*draw)(sv::Canvas& canvas, const Assets& assets);
};
const std::vector<DancerFrame>& dancerFrames();

// The setup window (760 x 480 units) on one of its pages, drawn at the
// scales of kInstallerFrameSizes; the file is installer-<state>-<size>.png.
inline constexpr float kInstallerWidthUnits = 760.0f;
inline constexpr float kInstallerHeightUnits = 480.0f;
struct InstallerState {
  const char* name;
  void (*draw)(sv::Canvas& canvas, const Assets& assets);
};
const std::vector<InstallerState>& installerStates();
inline constexpr EditorFrameSize kInstallerFrameSizes[] = {{1.0f, "1.0"}, {1.25f, "1.25"}, {2.0f, "2.0"}};

}  // namespace snapshot
