#pragma once
// One plug-in instance with its editor open on a Desktop, for the window
// scenarios and for the platforms' own window checks: opening it (a fresh
// processor and controller, the test seam, the frame clock held or running),
// layout points turned into screen pixels, frame steps with the clock held,
// and comparisons of what the editor's window shows with the editor drawn
// headless (whole snapshot frames, or one rectangle).
//
// Thread: the one that pumps the windows' events.
#include <cstdint>
#include <functional>
#include <string>

#include "common/render/canvas.h"
#include "common/render/pixel_box.h"
#include "plugin/editor/editor.h"
#include "plugin/editor/editor_layout.h"
#include "plugin/vst3/dancer/dancer_test_seam.h"
#include "plugin/vst3/view/view_test_seam.h"
#include "tools/testhost/checks/module_checks.h"
#include "tools/testhost/plugin_instance.h"
#include "tools/testhost/scenarios/desktop.h"
#include "tools/testhost/scenarios/layout_points.h"

namespace scenarios {

inline constexpr float kDefaultSize = 1.15f;  // the editor's size without a settings file
inline constexpr int kSettleFrames = 51;      // the snapshots' one second of quiet frames

struct Session {
  explicit Session(Desktop& d) : desk(d) {}
  ~Session();  // the host's window goes before the controller
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  Desktop& desk;
  testhost::PluginInstance plugin;
  Steinberg::IPtr<ISVViewTestSeam> seam;
  Steinberg::IPtr<ISVDancerTestSeam> dancerSeam;  // the controller's hold on the dancer's clock
  float scale = kDefaultSize;  // editor pixels per layout unit

  Steinberg::Vst::IEditController* controller() const { return plugin.controller(); }
  testhost::RecordingComponentHandler& handler() const { return plugin.handler(); }

  // Screen pixels of a layout point.
  int screenX(LayoutPoint p);
  int screenY(LayoutPoint p);
  void click(LayoutPoint p) { desk.click(screenX(p), screenY(p)); }
  // Hovers nothing, then leaves: a move over an empty spot clears the hover
  // at once, whether or not the system reports the leave in time.
  void leave();

  std::uint64_t frames();
  // With the clock held: one frame step at a time, each waited for.
  bool step(int count = 1);
  // Pumps until `done` holds (or the wait ran out), then a little longer, so
  // that nothing more can follow unseen; whether it still holds.
  bool settlesAt(const std::function<bool()>& done);
};

// Removes the plug-in's user folder; with a size, leaves a settings file
// that opens the editor at it.
void resetUserFiles(Desktop& desk, float size = 0.0f);

// Opens the editor at the tempo the snapshots' quiet frames use, expecting
// it at `expectedScale`; with `holdClock`, it draws a frame only when
// stepped. False (with a finding) when something refused.
bool openSession(Session& s, testhost::Findings& f, bool holdClock, float expectedScale = kDefaultSize);

// The editor as the headless snapshots draw it, at a scale, after `setup`.
template <typename Setup>
sv::Canvas headlessEditor(float scale, Setup setup) {
  sv::Editor editor{sv::MascotRig::WithoutImages{}};
  editor.setCanvasScale(scale);
  editor.sizeFactor = scale;
  setup(editor);
  editor.draw(true);
  return editor.canvas;
}

// Editor pixels of a layout rectangle at a scale, grown to whole pixels.
sv::PixelBox pixelBox(float scale, const sv::LayoutRect& r);
bool regionsEqual(const sv::Canvas& a, const sv::Canvas& b, const sv::PixelBox& box);
// The editor window's pixels in `box` against the same box of `expected`;
// a difference is a finding and writes the window's picture.
void compareRegion(Session& s, testhost::Findings& f, const sv::Canvas& expected, const sv::PixelBox& box,
                   const std::string& name);
// The whole editor window against <expectedDir>/<name>.png.
void compareWithSnapshot(Session& s, testhost::Findings& f, const std::string& name);

}  // namespace scenarios
