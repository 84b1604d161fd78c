#pragma once
// sv::DancerScene: one frame of the detached mascot window, drawn headless.
// Each frame it sizes its canvas to the window's client area, refreshes the
// key and scale and reads the meters from a ParamSource, runs its own
// per-frame analysis of the voice (which advances the mascot rig) and paints the
// dark stage, two soft lights, the mascot, the logo, a hairline frame and,
// while the pointer is near, the resize grip and the close and pin buttons.
//
// The content is 290 logical units tall and as wide as the window allows:
// the canvas scale is clientHeight / 290, so the mascot keeps her proportions
// and a wide window gives her more stage to the sides.
//
// The platform window owns one scene for its lifetime (the rig keeps its
// state across reopenings) and calls render() from its render thread; tests
// and the snapshot program call it directly.
//
// Units: device pixels for the client size and the cursor, seconds for dt,
// logical units (device pixels / canvas.scale) for drawing. dpi is the
// monitor scale 1..3 (window controls keep their size in device pixels).
// Thread: one thread at a time; no locks inside.
// Allocation: the analysis on first use (its rig decodes the mascot images),
// the canvas on a size change, glyphs on first use.
#include <cstdint>
#include <memory>
#include <vector>

#include "common/render/canvas.h"
#include "plugin/dancer/dancer_geometry.h"

namespace sv {

class ParamSource;
class VoiceAnalysis;

// What a frame depends on besides the parameter values.
struct DancerFrameInput {
  int clientWidth = 0;  // device pixels
  int clientHeight = 0;
  float dpi = 1.0f;
  float dtSec = 0.0f;         // since the previous frame; limited to 0.1 s inside
  bool cursorInside = false;  // the cursor is within the window's screen rectangle
  int cursorX = 0;            // cursor in client pixels (may lie outside)
  int cursorY = 0;
  bool pinned = false;  // the window is kept on top
};

class DancerScene {
 public:
  // The analysis is created on first use.
  DancerScene();
  // Uses the given analysis (for example one whose rig has no images).
  explicit DancerScene(std::unique_ptr<VoiceAnalysis> analysis);
  ~DancerScene();
  DancerScene(const DancerScene&) = delete;
  DancerScene& operator=(const DancerScene&) = delete;

  // The per-frame analysis and the rig she dances with, created now if there
  // is none yet.
  VoiceAnalysis& analysis();

  // Draws one frame into canvas(). Returns false, touching nothing, while
  // the client area is 15 pixels or smaller in either direction.
  bool render(const ParamSource& source, const DancerFrameInput& input);

  const Canvas& canvas() const { return canvas_; }
  // 0..1 fade of the window controls.
  float hover() const { return hover_; }

 private:
  void drawBackdrop(float widthUnits);
  void drawFrameLines(float widthUnits, float dpi);
  void drawGrip(float widthUnits, float dpi);
  void drawButtons(const DancerFrameInput& input);

  std::unique_ptr<VoiceAnalysis> analysis_;
  Canvas canvas_;
  std::vector<std::uint32_t> backdrop_;  // the backdrop at backdropWidth_ x backdropHeight_
  int backdropWidth_ = 0;
  int backdropHeight_ = 0;
  float hover_ = 0.0f;
};

}  // namespace sv
