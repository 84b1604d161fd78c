// The editor view and the dancer window in real windows, the checks only a
// Windows desktop has: the platform type, the sizes a settings file opens
// at, the mouse capture taken away mid-drag, resizing while the render
// thread draws, the dancer minimised and closed by the system (WM_CLOSE),
// and the lifetimes of the host's window and the controller. The checks both
// platforms share run from the window scenarios over a Win32Desktop.
#include "tools/testhost/window/window_checks.h"

#include <cmath>
#include <string>

#include "plugin/editor/editor_layout.h"
#include "plugin/shell/params.h"
#include "tools/testhost/scenarios/scenario_session.h"
#include "tools/testhost/scenarios/window_scenarios.h"
#include "tools/testhost/window/desktop_win32.h"
#include "tools/testhost/window/scenario_desktop_win32.h"

using namespace Steinberg;
using namespace sv;  // the parameter table

namespace wintest {

namespace {

using scenarios::kBringBackButton;
using scenarios::knobCentre;
using scenarios::kPopOutButton;
using scenarios::kSizeControl;
using scenarios::openSession;
using scenarios::resetUserFiles;
using scenarios::Session;
using testhost::Findings;

// ---- checks ----

void checkPlatformTypes(const Env& env, Findings& f) {
  Win32Desktop desk(env);
  resetUserFiles(desk);
  Session s(desk);
  std::string error;
  if (!f.expect(s.plugin.create(env.module, &error), error)) return;
  f.expect(s.controller()->createView("other") == nullptr, "a view for a name other than \"editor\"");
  if (!f.expect(desk.createView(s.controller()), "no editor view")) return;
  IPlugView* view = desk.view();
  f.expect(view->isPlatformTypeSupported(kPlatformTypeHWND) == kResultTrue, "HWND not supported");
  f.expect(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultFalse, "X11 window claimed");
  f.expect(view->isPlatformTypeSupported(kPlatformTypeNSView) == kResultFalse, "NSView claimed");
  f.expect(view->attached(desk.host()->parent(), kPlatformTypeX11EmbedWindowID) != kResultOk,
           "attached with an X11 parent type");
  f.expect(desk.host()->child() == nullptr, "a window was created for a refused parent");
  f.expect(view->canResize() == kResultFalse, "the view lets the host resize it");
}

void checkSettingsSize(const Env& env, Findings& f) {
  const struct {
    float stored;
    int width, height;
  } cases[] = {{1.3f, 1118, 936}, {1.25f, 989, 828}, {1.5f, 1290, 1080}};
  for (const auto& c : cases) {
    Win32Desktop desk(env);
    resetUserFiles(desk, c.stored);
    Session s(desk);
    if (!openSession(s, f, false)) return;
    const scenarios::ScreenRect shown = desk.editorRect();
    f.expect(shown.width == c.width && shown.height == c.height,
             "settings size " + std::to_string(c.stored) + " opened at " + std::to_string(shown.width) + " x " +
                 std::to_string(shown.height));
  }
}

void checkCaptureLoss(const Env& env, Findings& f) {
  Win32Desktop desk(env);
  resetUserFiles(desk);
  Session s(desk);
  if (!openSession(s, f, false)) return;
  const scenarios::LayoutPoint knob = knobCentre(kParamShift);
  const int x = s.screenX(knob), y = s.screenY(knob);
  moveTo(x, y);
  leftDown();
  for (int k = 1; k <= 4; ++k) moveTo(x, y - 6 * k);
  f.expect(testhost::collapsedTrace(s.handler().editTrace(kParamShift)) == "bp", "the drag did not begin and edit");
  // Another window takes the mouse: the gesture must end as a release would.
  SetCapture(desk.host()->parent());
  pump(30);
  f.expect(testhost::collapsedTrace(s.handler().editTrace(kParamShift)) == "bpe", "capture loss did not end the gesture");
  leftUp();
  ReleaseCapture();
  moveTo(x, y - 60);
  pump(30);
  f.expect(testhost::collapsedTrace(s.handler().editTrace(kParamShift)) == "bpe",
           "after the capture loss: \"" + s.handler().editTrace(kParamShift) + "\"");
}

// The size control resizes the window from inside a click while the render
// thread draws, the host delivers meters and knobs move: nothing may stall.
void checkResizeWhileRendering(const Env& env, Findings& f) {
  Win32Desktop desk(env);
  resetUserFiles(desk);
  Session s(desk);
  if (!openSession(s, f, false)) return;
  const std::uint64_t before = s.frames();
  for (int round = 0; round < 8; ++round) {
    for (int k = 0; k < 10; ++k) {
      const double t = (round * 10 + k) * 0.01;
      s.controller()->setParamNormalized(kParamPitchIn, encodePitchOutput(float(60.0 + 2.0 * std::sin(t * 7.0))));
      s.controller()->setParamNormalized(kParamPitchOut, encodePitchOutput(60.0f));
      s.controller()->setParamNormalized(kParamLevel, 0.7);
      pump(3);
    }
    s.scale = float(desk.host()->viewSize().getWidth()) / sv::kEditorWidthUnits;
    s.click(kSizeControl);
    const scenarios::LayoutPoint mix = knobCentre(kParamMix);
    drag(s.screenX(mix), s.screenY(mix), s.screenX(mix), s.screenY(mix) + 20, 3);
  }
  pump(100);
  f.expect(s.frames() > before + 20, "the render thread stalled while the window was resized");
  f.expect(testhost::collapsedTrace(s.handler().editTrace(kParamMix)).find("ee") == std::string::npos, "unbalanced Mix edits");
}

// ---- dancer ----

// Closing from the editor while she is minimised, and the editor's stage
// while she is out.
void checkDancerFromEditor(const Env& env, Findings& f) {
  Win32Desktop desk(env);
  resetUserFiles(desk);
  desk.parkPointer();
  Session s(desk);
  if (!openSession(s, f, true)) return;
  s.step();
  s.click(kPopOutButton);
  s.leave();
  HWND dancer = nullptr;
  if (!f.expect(pumpUntil([&] { return (dancer = dancerWindow()) != nullptr; }), "no dancer window")) return;
  s.step(2);
  // The stage shows where she went, exactly as the editor draws it.
  const sv::Canvas expected = scenarios::headlessEditor(s.scale, [](sv::Editor& e) { e.dancerOut = true; });
  scenarios::compareRegion(s, f, expected, scenarios::pixelBox(s.scale, sv::kCentrePanel), "stage-dancer-out");

  ShowWindow(dancer, SW_MINIMIZE);
  pump(60);
  const int threads = threadCount();
  s.click(kBringBackButton);
  s.step(2);
  f.expect(dancerWindow() == nullptr, "BRING BACK did not close the minimised window");
  f.expect(threadCount() == threads - 1, "the dancer's thread survived");
}

// The system's close (Alt+F4, the task bar) arrives as WM_CLOSE: she goes
// as from her own button, and the editor's button opens her again.
void checkDancerSystemClose(const Env& env, Findings& f) {
  Win32Desktop desk(env);
  resetUserFiles(desk);
  Session s(desk);
  if (!openSession(s, f, false)) return;
  pump(60);
  const int threads = threadCount();
  s.click(kPopOutButton);
  HWND dancer = nullptr;
  if (!f.expect(pumpUntil([&] { return (dancer = dancerWindow()) != nullptr; }), "no dancer window")) return;
  PostMessageW(dancer, WM_CLOSE, 0, 0);
  f.expect(pumpUntil([] { return dancerWindow() == nullptr; }), "WM_CLOSE left the dancer window open");
  f.expect(threadCount() == threads, "the dancer's thread survived WM_CLOSE");
  pump(100);  // the editor's next frames show her back home
  s.click(kPopOutButton);
  f.expect(pumpUntil([] { return dancerWindow() != nullptr; }), "the editor did not notice she came back");
}

// ---- lifecycle ----

// A host that destroys its window before removing the view: the render
// thread stops with the editor's window, and removing and releasing the
// view afterwards is harmless.
void checkParentDestroyedFirst(const Env& env, Findings& f) {
  Win32Desktop desk(env);
  resetUserFiles(desk);
  Session s(desk);
  if (!openSession(s, f, false)) return;
  pump(60);
  const int threads = threadCount();
  const HWND child = desk.host()->child();
  DestroyWindow(desk.host()->parent());
  pump(60);
  f.expect(IsWindow(child) == FALSE, "the editor's window outlived its parent");
  f.expect(threadCount() == threads - 1, "the render thread kept running without its window");
  desk.close();  // removed() and released after the window is gone
  pump(30);
  f.expect(threadCount() == threads - 1, "removing the view afterwards started or left a thread");
}

void checkControllerDestroyedWithDancerOpen(const Env& env, Findings& f) {
  const int threads = threadCount();
  Win32Desktop desk(env);
  resetUserFiles(desk);
  {
    Session s(desk);
    if (!openSession(s, f, false)) return;
    s.click(kPopOutButton);
    if (!f.expect(pumpUntil([] { return dancerWindow() != nullptr; }), "no dancer window")) return;
    desk.endHost();
    s.plugin.destroy();  // terminate and release the controller
    pump(30);
  }
  f.expect(dancerWindow() == nullptr, "the dancer window outlived its controller");
  f.expect(!desk.classRegistered(kDancerClass), "the dancer class outlived its controller");
  f.expect(threadCount() == threads, "threads left: " + std::to_string(threadCount() - threads));
}

}  // namespace

const std::vector<WindowCheck>& windowChecks() {
  static const std::vector<WindowCheck> checks = [] {
    std::vector<WindowCheck> list{
        {"editor.platform-types", checkPlatformTypes},
        {"editor.settings-size", checkSettingsSize},
        {"editor.capture-loss", checkCaptureLoss},
        {"editor.resize-while-rendering", checkResizeWhileRendering},
        {"dancer.from-the-editor", checkDancerFromEditor},
        {"dancer.system-close", checkDancerSystemClose},
        {"lifecycle.parent-destroyed-first", checkParentDestroyedFirst},
        {"lifecycle.controller-destroyed-with-dancer-open", checkControllerDestroyedWithDancerOpen},
    };
    scenarios::appendScenarios<Win32Desktop, Env>(list);
    return list;
  }();
  return checks;
}

}  // namespace wintest
