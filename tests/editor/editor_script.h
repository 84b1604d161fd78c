#pragma once
// EditorScript: drives an sv::Editor the way its window does, for tests.
//
// Positions are given in layout units and turned into main-canvas pixels at
// the canvas's current scale, so every event goes through the editor's own
// pixel -> layout conversion. Presses follow the message order of a real
// window (a double click is down, up, double-click down, up), and frame()
// rebuilds the hit areas as the render thread's draw does between events.
// Every hook is installed and every call is recorded as one readable line:
//   "begin 2", "perform 2 0.5", "end 2", "glitch 1", "size 1.3",
//   "save My Preset 2", "delete Lead", "dancer 1".
// Like the view, the script mirrors the dancer window's open flag and the
// new size (canvas scale) back into the editor.
#include <string>
#include <vector>

#include "plugin/editor/editor.h"

namespace edtest {

// Centres of controls, layout units.
struct Point {
  float x, y;
};

inline constexpr Point kKeyBox{475.0f, 53.0f};
inline constexpr Point kKeyDown{407.0f, 53.0f};
inline constexpr Point kKeyUp{543.0f, 53.0f};
inline constexpr Point kScaleBox{700.0f, 53.0f};
inline constexpr Point kPresetBox{145.0f, 297.0f};
inline constexpr Point kPresetDown{65.0f, 297.0f};
inline constexpr Point kPresetUp{225.0f, 297.0f};
inline constexpr Point kCharacterBox{145.0f, 363.0f};
inline constexpr Point kCharacterDown{65.0f, 363.0f};
inline constexpr Point kStutterUp{795.0f, 297.0f};
inline constexpr Point kRateBox{715.0f, 363.0f};
inline constexpr Point kSave{217.0f, 263.0f};
inline constexpr Point kDelete{161.0f, 263.0f};
inline constexpr Point kSize{91.0f, 77.0f};
inline constexpr Point kMidiNotes{177.0f, 77.0f};
inline constexpr Point kGlitch{715.0f, 412.0f};
inline constexpr Point kLowLatency{302.0f, 53.0f};
inline constexpr Point kLearn{302.0f, 81.0f};
inline constexpr Point kDancerPopOut{564.0f, 263.0f};
inline constexpr Point kDancerBringBack{430.0f, 406.0f};
inline constexpr Point kEmpty{430.0f, 20.0f};  // header strip with no control

// Knob centre of a parameter (from the layout's knob table).
Point knob(std::int32_t param);

class EditorScript {
 public:
  // The editor at a size factor (the canvas scale at a 96-dpi screen), its
  // hit areas laid out, every hook recording into log. Optional user presets
  // are delivered through onLoadUserPresets as the view does at construction.
  explicit EditorScript(float size = 1.0f, std::vector<sv::UserPreset> presets = {});

  sv::Editor editor{sv::MascotRig::WithoutImages{}};
  std::vector<std::string> log;
  // What the save and delete hooks report: false stands for a full disk or a
  // read-only folder.
  bool filesWork = true;

  // Returns the lines recorded so far and clears them.
  std::vector<std::string> take();

  // What the render thread does before it draws.
  void frame() { editor.layoutHits(); }

  // Mouse, positions in layout units. Each press starts with a frame.
  void down(Point p, bool ctrl = false);
  void up() { editor.mouseUp(); }
  void click(Point p) {
    down(p);
    up();
  }
  void ctrlClick(Point p) {
    down(p, true);
    up();
  }
  void doubleClick(Point p);
  bool move(Point p, bool fine = false);
  // Press at `from`, move straight up by `unitsUp` (negative: down), release.
  void drag(Point from, float unitsUp, bool fine = false);
  bool wheel(Point p, float notches, bool fine = false);

  // Keys, as WM_CHAR delivers them.
  void type(const std::string& text);
  void key(int ch) { editor.keyChar(ch); }

  // Per-frame analysis with the meters of one frame.
  void update(float inNote, float level, float dt, float outNote = -1.0f) {
    editor.update(inNote, outNote, level, dt, 120.0f, 0.0f, false);
  }

  // The first hit area under a layout point (as the editor looks it up), or nullptr.
  const sv::HitArea* hitAt(Point p) const;

  // Plain <-> normalised helpers on the mirror.
  double plain(std::int32_t id) const { return sv::toPlain(id, editor.values[std::size_t(id)]); }
  void setPlain(std::int32_t id, double plainValue) {
    editor.values[std::size_t(id)] = sv::toNormalized(id, plainValue);
  }

 private:
  float pixels(float units) const { return units * editor.canvas.scale; }
};

// Number text used in the log ("0.5", "0.333333").
std::string number(double value);

}  // namespace edtest
