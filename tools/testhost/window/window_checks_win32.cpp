// The editor view and the dancer window in real windows: every check loads
// a fresh processor and controller from the module, opens the editor in a
// real top-level window, drives it with real input through the system's
// input queue and reads back what the screen shows.
#include "tools/testhost/window/window_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/render/canvas.h"
#include "plugin/editor/editor.h"
#include "plugin/editor/editor_layout.h"
#include "plugin/vst3/view/view_test_seam.h"
#include "plugin/presets/settings_file.h"
#include "plugin/presets/user_preset_files.h"
#include "plugin/shell/params.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tools/snapshot/png_writer.h"
#include "tools/testhost/plugin_instance.h"
#include "tools/testhost/window/desktop_win32.h"
#include "tools/testhost/window/view_host_win32.h"
#include "tools/testhost/window/window_images.h"

using namespace Steinberg;

using namespace sv;

DEF_CLASS_IID(ISVViewTestSeam)

namespace wintest {

namespace {

using testhost::Findings;
using testhost::HandlerCall;

constexpr double kFrameSeconds = 0.0195;  // the render thread's frame interval
constexpr int kSettleFrames = 51;         // the snapshots' one second of quiet frames
constexpr float kDefaultSize = 1.15f;
constexpr wchar_t kDancerClass[] = L"SovritaDancerWnd";
constexpr wchar_t kEditorClass[] = L"SovritaEditorWnd";
// Growth of private memory over eight editor cycles that still counts as
// heap noise rather than a leaked editor.
constexpr std::size_t kLeakToleranceBytes = std::size_t(12) << 20;
// Where the pointer rests when it must not touch the windows under test.
constexpr POINT kPointerAway{2550, 1590};

// Layout points of the editor's controls (860 x 720 units).
struct Point {
  float x, y;
};
constexpr Point kSaveButton{217.0f, 263.0f};
constexpr Point kSizeControl{91.0f, 77.0f};
constexpr Point kPopOutButton{564.0f, 263.0f};
constexpr Point kBringBackButton{430.0f, 406.0f};
constexpr Point kEmptyHeader{430.0f, 20.0f};

Point knobCentre(std::int32_t param) {
  for (const sv::KnobDef& def : sv::kKnobDefs)
    if (def.param == param) return {def.x, def.y};
  return {0.0f, 0.0f};
}

// The pointer leaves the windows; the system reports the leave a little
// later (it polls), so wait for it before frames that must show no hover.
void parkPointer() {
  moveTo(kPointerAway.x, kPointerAway.y);
  pump(300);
}

// ---- one plug-in instance with its editor open ----

struct Session {
  testhost::PluginInstance plugin;
  std::unique_ptr<ViewHost> host;
  IPtr<ISVViewTestSeam> seam;
  float scale = kDefaultSize;

  Vst::IEditController* controller() const { return plugin.controller(); }
  testhost::RecordingComponentHandler& handler() const { return plugin.handler(); }

  // Screen point of a layout point.
  POINT screenPoint(Point p) const {
    const RECT r = clientRectOnScreen(host->child());
    return POINT{r.left + LONG(std::lround(p.x * scale)), r.top + LONG(std::lround(p.y * scale))};
  }
  void click(Point p) {
    const POINT s = screenPoint(p);
    wintest::click(s.x, s.y);
  }
  // Hovers nothing, then leaves: a move over an empty spot clears the hover
  // at once, whether or not the system reports the leave in time.
  void leave() {
    const POINT s = screenPoint(kEmptyHeader);
    moveTo(s.x, s.y);
    pump(30);
    parkPointer();
  }

  std::uint64_t frames() {
    SVViewFrameStats stats{};
    if (seam) seam->frameStats(&stats);
    return stats.frames;
  }
  // With the clock held: one frame step at a time, each waited for.
  bool step(int count = 1) {
    for (int k = 0; k < count; ++k) {
      const std::uint64_t before = frames();
      seam->advanceClock(kFrameSeconds);
      if (!pumpUntil([&] { return frames() > before; })) return false;
    }
    pump(40);  // the paint of the last frame
    return true;
  }
};

bool openSession(const Env& env, Session& s, Findings& f, bool holdClock, float expectedScale = kDefaultSize) {
  std::string error;
  if (!f.expect(s.plugin.create(env.module, &error), "plug-in: " + error)) return false;
  // The tempo the snapshots use for their quiet frames.
  s.controller()->setParamNormalized(kParamTempo, encodeTempoOutput(120.0));
  s.host = std::make_unique<ViewHost>();
  if (!f.expect(s.host->createView(s.controller()), "createView(\"editor\") gave no view")) return false;
  ISVViewTestSeam* seam = nullptr;
  if (s.host->view()->queryInterface(ISVViewTestSeam::iid, reinterpret_cast<void**>(&seam)) == kResultOk) {
    s.seam = owned(seam);
  }
  if (!f.expect(s.seam != nullptr, "the view offers no test seam")) return false;
  if (holdClock) s.seam->holdClock(0.0);
  s.scale = expectedScale;
  if (!f.expect(s.host->attach(), "attached(HWND) failed")) return false;
  if (!f.expect(s.host->child() != nullptr, "no \"SovritaEditorWnd\" child window")) return false;
  pump(30);
  return true;
}

void resetUserFiles(const Env& env, float size = 0.0f) {
  std::error_code ignored;
  std::filesystem::remove_all(env.appData / "Sovrita", ignored);
  if (size > 0.0f) saveEditorSize(size, env.appData);
}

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

RECT layoutBox(float scale, float x, float y, float w, float h) {
  return RECT{LONG(std::floor(x * scale)), LONG(std::floor(y * scale)), LONG(std::ceil((x + w) * scale)),
              LONG(std::ceil((y + h) * scale))};
}

// ---- checks ----

void checkPlatformTypes(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  std::string error;
  if (!f.expect(s.plugin.create(env.module, &error), error)) return;
  s.host = std::make_unique<ViewHost>();
  f.expect(s.controller()->createView("other") == nullptr, "a view for a name other than \"editor\"");
  if (!f.expect(s.host->createView(s.controller()), "no editor view")) return;
  IPlugView* view = s.host->view();
  f.expect(view->isPlatformTypeSupported(kPlatformTypeHWND) == kResultTrue, "HWND not supported");
  f.expect(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultFalse, "X11 window claimed");
  f.expect(view->isPlatformTypeSupported(kPlatformTypeNSView) == kResultFalse, "NSView claimed");
  f.expect(view->attached(s.host->parent(), kPlatformTypeX11EmbedWindowID) != kResultOk,
           "attached with an X11 parent type");
  f.expect(s.host->child() == nullptr, "a window was created for a refused parent");
  f.expect(view->canResize() == kResultFalse, "the view lets the host resize it");
}

void checkPixels(const Env& env, Findings& f, float size) {
  resetUserFiles(env, size);
  parkPointer();
  Session s;
  if (!openSession(env, s, f, true, size)) return;
  const ViewRect viewSize = s.host->viewSize();
  const int width = int(std::lround(860.0f * size));
  const int height = int(std::lround(720.0f * size));
  f.expect(viewSize.getWidth() == width && viewSize.getHeight() == height,
           "getSize " + std::to_string(viewSize.getWidth()) + " x " + std::to_string(viewSize.getHeight()));
  if (!f.expect(s.step(kSettleFrames), "the render thread drew no frames")) return;
  const RECT area = clientRectOnScreen(s.host->child());
  f.expect(area.right - area.left == width && area.bottom - area.top == height, "child window size");
  char name[64];
  std::snprintf(name, sizeof name, "editor-default-%.*f", size == 1.15f ? 2 : 1, double(size));
  compareWithSnapshot(env, f, captureScreen(area), area.right - area.left, area.bottom - area.top, name);
}

void checkContentScale(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  parkPointer();
  Session s;
  if (!openSession(env, s, f, true, 1.0f)) return;
  auto* scaling = FUnknownPtr<IPlugViewContentScaleSupport>(s.host->view()).getInterface();
  if (!f.expect(scaling != nullptr, "no content scale support")) return;
  f.expect(scaling->setContentScaleFactor(0.5f) == kResultFalse, "0.5 accepted");
  f.expect(scaling->setContentScaleFactor(4.5f) == kResultFalse, "4.5 accepted");
  f.expect(s.host->resizeRequests().empty(), "a refused factor resized the view");
  f.expect(scaling->setContentScaleFactor(2.0f) == kResultOk, "2.0 refused");
  pump(60);
  const auto& requests = s.host->resizeRequests();
  f.expect(requests.size() == 1 && requests[0].getWidth() == 1720 && requests[0].getHeight() == 1440,
           "2.0 at size 1.0 should ask the host once for 1720 x 1440");
  const RECT area = clientRectOnScreen(s.host->child());
  f.expect(area.right - area.left == 1720 && area.bottom - area.top == 1440, "child window not 1720 x 1440");
  f.expect(scaling->setContentScaleFactor(2.004f) == kResultOk, "2.004 refused");
  pump(30);
  f.expect(s.host->resizeRequests().size() == 1, "2.004 after 2.0 resized again");
  // Drawn at the host's scale exactly as headless, the SIZE control at 100 %.
  if (!f.expect(s.step(kSettleFrames), "the render thread drew no frames")) return;
  compareWithSnapshot(env, f, captureScreen(area), area.right - area.left, area.bottom - area.top,
                      "editor-host-scaled-2.0");
}

void checkSettingsSize(const Env& env, Findings& f) {
  const struct {
    float stored;
    int width, height;
  } cases[] = {{1.3f, 1118, 936}, {1.25f, 989, 828}, {1.5f, 1290, 1080}};
  for (const auto& c : cases) {
    resetUserFiles(env, c.stored);
    Session s;
    if (!openSession(env, s, f, false)) return;
    const RECT area = clientRectOnScreen(s.host->child());
    f.expect(area.right - area.left == c.width && area.bottom - area.top == c.height,
             "settings size " + std::to_string(c.stored) + " opened at " + std::to_string(area.right - area.left) +
                 " x " + std::to_string(area.bottom - area.top));
  }
}

void checkKnobDrag(const Env& env, Findings& f) {
  resetUserFiles(env);
  parkPointer();
  Session s;
  if (!openSession(env, s, f, true)) return;
  s.step();
  const POINT knob = s.screenPoint(knobCentre(kParamFormant));
  drag(knob.x, knob.y, knob.x, knob.y - 40, 8);
  s.leave();
  const std::string trace = s.handler().editTrace(kParamFormant);
  f.expect(testhost::collapsedTrace(trace) == "bpe" && trace.size() >= 3, "Formant edits were \"" + trace + "\"");
  const double value = s.handler().lastPerformed(kParamFormant);
  f.expect(value > 0.5, "dragging up did not raise Formant");
  f.expect(std::fabs(s.controller()->getParamNormalized(kParamFormant) - value) < 1e-9,
           "the controller does not hold the performed value");
  s.step();
  // The knob on screen shows the new value, exactly as the editor draws it.
  const sv::Canvas expected = headlessEditor(s.scale, [&](sv::Editor& e) { e.values[kParamFormant] = value; });
  const Point c = knobCentre(kParamFormant);
  const RECT box = layoutBox(s.scale, c.x - 50.0f, c.y - 40.0f, 100.0f, 96.0f);
  compareRegion(env, f, s.host->child(), expected, box, "formant-knob");
}

void checkCaptureLoss(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  if (!openSession(env, s, f, false)) return;
  const POINT knob = s.screenPoint(knobCentre(kParamShift));
  moveTo(knob.x, knob.y);
  leftDown();
  for (int k = 1; k <= 4; ++k) moveTo(knob.x, knob.y - 6 * k);
  f.expect(testhost::collapsedTrace(s.handler().editTrace(kParamShift)) == "bp", "the drag did not begin and edit");
  // Another window takes the mouse: the gesture must end as a release would.
  SetCapture(s.host->parent());
  pump(30);
  f.expect(testhost::collapsedTrace(s.handler().editTrace(kParamShift)) == "bpe", "capture loss did not end the gesture");
  leftUp();
  ReleaseCapture();
  moveTo(knob.x, knob.y - 60);
  pump(30);
  f.expect(testhost::collapsedTrace(s.handler().editTrace(kParamShift)) == "bpe",
           "after the capture loss: \"" + s.handler().editTrace(kParamShift) + "\"");
}

void checkGlitchKey(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  if (!openSession(env, s, f, false)) return;
  s.click(kEmptyHeader);  // keyboard focus to the editor
  keyDown('G');
  keyDown('G');  // auto-repeat
  keyDown('G');
  pump(30);
  const auto performs = [&] {
    std::string values;
    for (const HandlerCall& c : s.handler().calls())
      if (c.kind == HandlerCall::Kind::PerformEdit && c.id == kParamGlitchHold) values += c.value > 0.5 ? '1' : '0';
    return values;
  };
  f.expect(s.handler().editTrace(kParamGlitchHold) == "bpe" && performs() == "1",
           "G down: \"" + s.handler().editTrace(kParamGlitchHold) + "\"");
  keyUp('G');
  pump(30);
  f.expect(s.handler().editTrace(kParamGlitchHold) == "bpebpe" && performs() == "10",
           "G up: \"" + s.handler().editTrace(kParamGlitchHold) + "\" values " + performs());
  f.expect(s.controller()->getParamNormalized(kParamGlitchHold) == 0.0, "Glitch Hold not back at 0");
}

// A host that forwards a key through onKeyDown and lets the window see the
// same key press too: the character is typed once.
void checkDuplicateChar(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  if (!openSession(env, s, f, false)) return;
  s.click(kSaveButton);  // starts naming; the proposed name goes on the first key
  pump(30);
  for (char c : std::string("xy")) {
    s.host->view()->onKeyDown(char16(c), 0, 0);
    keyDown(WORD(std::toupper(c)));
    keyUp(WORD(std::toupper(c)));
  }
  s.host->view()->onKeyDown(char16(13), 4 /* return */, 0);
  keyDown(VK_RETURN);
  keyUp(VK_RETURN);
  pump(60);
  std::vector<sv::UserPreset> presets;
  scanUserPresets(presets, env.appData);
  f.expect(presets.size() == 1 && presets[0].name == "xy",
           presets.empty() ? std::string("no preset saved") : "saved \"" + presets[0].name + "\"");
}

void checkContextMenu(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  if (!openSession(env, s, f, false)) return;
  const POINT knob = s.screenPoint(knobCentre(kParamMix));
  rightClick(knob.x, knob.y);
  pump(30);
  const POINT empty = s.screenPoint(kEmptyHeader);
  rightClick(empty.x, empty.y);
  pump(30);
  int menus = 0;
  bool forMix = false;
  bool popped = false;
  for (const HandlerCall& c : s.handler().calls()) {
    if (c.kind == HandlerCall::Kind::ContextMenu) {
      ++menus;
      forMix = c.id == Vst::ParamID(kParamMix);
    }
    if (c.kind == HandlerCall::Kind::MenuPopup) {
      const POINT local{LONG(std::lround(knobCentre(kParamMix).x * s.scale)),
                        LONG(std::lround(knobCentre(kParamMix).y * s.scale))};
      popped = std::abs(c.x - local.x) <= 1 && std::abs(c.y - local.y) <= 1;
    }
  }
  f.expect(menus == 1 && forMix, "expected one context menu, for Mix (id 6)");
  f.expect(popped, "the menu did not pop up at the click");
}

void checkSavePreset(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  if (!openSession(env, s, f, true)) return;
  // A mix no factory preset has: the selector then names the user preset.
  constexpr double kMix = 0.73;
  s.controller()->setParamNormalized(kParamMix, kMix);
  s.step();
  s.click(kSaveButton);
  s.step();
  typeText("Night");
  keyDown(VK_RETURN);
  keyUp(VK_RETURN);
  s.leave();
  s.step(2);
  const std::filesystem::path file = env.appData / "Sovrita" / "Presets" / "Night.svp";
  f.expect(std::filesystem::exists(file), "no " + file.string());
  // The G of the name is a letter while naming, not the glitch key.
  f.expect(s.handler().editTrace(kParamGlitchHold).empty(), "typing a name with a G held the glitch");
  std::vector<sv::UserPreset> presets;
  scanUserPresets(presets, env.appData);
  // The preset selector now names it: as drawn with the preset in the list,
  // and unlike without it.
  const sv::Canvas withPreset = headlessEditor(s.scale, [&](sv::Editor& e) {
    e.values[kParamMix] = kMix;
    e.userPresets = presets;
  });
  const sv::Canvas without = headlessEditor(s.scale, [&](sv::Editor& e) { e.values[kParamMix] = kMix; });
  const RECT box = layoutBox(s.scale, 40.0f, 278.0f, 210.0f, 40.0f);
  f.expect(!regionsEqual(withPreset, without, box), "the selector region does not depend on the preset list");
  compareRegion(env, f, s.host->child(), withPreset, box, "preset-selector");
}

void checkSizeControl(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  if (!openSession(env, s, f, false)) return;
  s.click(kSizeControl);
  pump(60);
  f.expect(std::fabs(loadEditorSize(env.appData) - 1.3f) < 1e-6f, "settings file not at 1.3");
  const auto& requests = s.host->resizeRequests();
  f.expect(requests.size() == 1 && requests[0].getWidth() == 1118 && requests[0].getHeight() == 936,
           "no resizeView to 1118 x 936");
  const RECT area = clientRectOnScreen(s.host->child());
  f.expect(area.right - area.left == 1118 && area.bottom - area.top == 936, "child window not 1118 x 936");
}

// The size control resizes the window from inside a click while the render
// thread draws, the host delivers meters and knobs move: nothing may stall.
void checkResizeWhileRendering(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  if (!openSession(env, s, f, false)) return;
  const std::uint64_t before = s.frames();
  for (int round = 0; round < 8; ++round) {
    for (int k = 0; k < 10; ++k) {
      const double t = (round * 10 + k) * 0.01;
      s.controller()->setParamNormalized(kParamPitchIn, encodePitchOutput(float(60.0 + 2.0 * std::sin(t * 7.0))));
      s.controller()->setParamNormalized(kParamPitchOut, encodePitchOutput(60.0f));
      s.controller()->setParamNormalized(kParamLevel, 0.7);
      pump(3);
    }
    s.scale = float(s.host->viewSize().getWidth()) / 860.0f;
    s.click(kSizeControl);
    const POINT knob = s.screenPoint(knobCentre(kParamMix));
    drag(knob.x, knob.y, knob.x, knob.y + 20, 3);
  }
  pump(100);
  f.expect(s.frames() > before + 20, "the render thread stalled while the window was resized");
  f.expect(testhost::collapsedTrace(s.handler().editTrace(kParamMix)).find("ee") == std::string::npos, "unbalanced Mix edits");
}

// ---- dancer ----

HWND dancerWindow() {
  const std::vector<HWND> windows = topLevelWindows(kDancerClass);
  return windows.empty() ? nullptr : windows.front();
}

SIZE windowSize(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

bool dancerClassRegistered(const Env& env) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  return GetClassInfoExW(env.moduleInstance, kDancerClass, &wc) != FALSE;
}

// A share of the client area that is not the window's background colour.
double paintedShare(HWND window) {
  const std::vector<std::uint32_t> pixels = captureScreen(clientRectOnScreen(window));
  if (pixels.empty()) return 0.0;
  std::size_t painted = 0;
  for (std::uint32_t p : pixels)
    if (p != 0x12081Cu) ++painted;
  return double(painted) / double(pixels.size());
}

void checkDancer(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  if (!openSession(env, s, f, false)) return;
  pump(60);
  const int threadsBefore = threadCount();
  s.click(kPopOutButton);
  HWND dancer = nullptr;
  if (!f.expect(pumpUntil([&] { return (dancer = dancerWindow()) != nullptr; }), "no dancer window appeared"))
    return;
  const SIZE size = windowSize(dancer);
  f.expect(size.cx == 442 && size.cy == 406,
           "dancer window " + std::to_string(size.cx) + " x " + std::to_string(size.cy) + " at 96 dpi");
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  RECT r{};
  GetWindowRect(dancer, &r);
  f.expect(std::abs((r.left + r.right) - (work.left + work.right)) <= 1 &&
               std::abs((r.top + r.bottom) - (work.top + work.bottom)) <= 1,
           "dancer window not centred on the work area");
  f.expect(pumpUntil([&] { return paintedShare(dancer) > 0.2; }), "the dancer window shows no mascot");
  f.expect(threadCount() == threadsBefore + 1, "the dancer window should run exactly one thread");

  // The editor closes and opens again; she keeps dancing in her window.
  s.host->close();
  pump(60);
  f.expect(IsWindowVisible(dancer) != FALSE, "the dancer window closed with the editor");
  const double shareBefore = paintedShare(dancer);
  if (!f.expect(s.host->createView(s.controller()) && s.host->attach(), "the editor did not reopen")) return;
  pump(150);
  f.expect(shareBefore > 0.2 && paintedShare(dancer) > 0.2, "the dancer stopped painting");

  // Wheel zoom around the centre, within 220 pixels and the work area.
  SetForegroundWindow(dancer);
  GetWindowRect(dancer, &r);
  moveTo((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  wheel(1);
  pump(60);
  SIZE zoomed = windowSize(dancer);
  f.expect(zoomed.cx == 486 && zoomed.cy == 447,
           "one notch up gave " + std::to_string(zoomed.cx) + " x " + std::to_string(zoomed.cy));
  for (int k = 0; k < 20; ++k) wheel(-1);
  pump(60);
  zoomed = windowSize(dancer);
  f.expect(std::min(zoomed.cx, zoomed.cy) == 220, "zoomed out to " + std::to_string(zoomed.cx) + " x " +
                                                        std::to_string(zoomed.cy) + "; the smaller side should stop at 220");
  for (int k = 0; k < 40; ++k) wheel(1);
  pump(60);
  zoomed = windowSize(dancer);
  GetWindowRect(dancer, &r);
  f.expect(zoomed.cx <= work.right - work.left && zoomed.cy <= work.bottom - work.top &&
               (zoomed.cx >= work.right - work.left - 1 || zoomed.cy >= work.bottom - work.top - 1),
           "zoomed in to " + std::to_string(zoomed.cx) + " x " + std::to_string(zoomed.cy) +
               "; it should stop at the work area");
  for (int k = 0; k < 40; ++k) wheel(-1);
  pump(60);

  // Pin and unpin with the pin button, then close with the close button.
  const auto button = [&](int fromRight) {
    const RECT client = clientRectOnScreen(dancer);
    return POINT{client.right - fromRight, client.top + 23};
  };
  const auto topmost = [&] { return (GetWindowLongPtrW(dancer, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
  POINT pin = button(57);
  click(pin.x, pin.y);
  pump(60);
  f.expect(topmost(), "the pin button did not keep the window on top");
  pin = button(57);
  click(pin.x, pin.y);
  pump(60);
  f.expect(!topmost(), "the pin button did not release the window");
  const POINT closeButton = button(23);
  click(closeButton.x, closeButton.y);
  pump(60);
  f.expect(dancerWindow() == nullptr, "the close button left the window open");
  f.expect(!dancerClassRegistered(env), "the dancer window class is still registered");
  f.expect(threadCount() == threadsBefore, "the dancer's thread is still running");

  // A new open works.
  s.click(kPopOutButton);
  f.expect(pumpUntil([&] { return dancerWindow() != nullptr; }), "the dancer did not open again");
  s.click(kBringBackButton);
  pump(60);
  f.expect(dancerWindow() == nullptr, "BRING BACK left the window open");
}

// Closing from the editor while she is minimised, and the editor's stage
// while she is out.
void checkDancerFromEditor(const Env& env, Findings& f) {
  resetUserFiles(env);
  parkPointer();
  Session s;
  if (!openSession(env, s, f, true)) return;
  s.step();
  s.click(kPopOutButton);
  s.leave();
  HWND dancer = nullptr;
  if (!f.expect(pumpUntil([&] { return (dancer = dancerWindow()) != nullptr; }), "no dancer window")) return;
  s.step(2);
  // The stage shows where she went, exactly as the editor draws it.
  const sv::Canvas expected = headlessEditor(s.scale, [](sv::Editor& e) { e.dancerOut = true; });
  const RECT stage = layoutBox(s.scale, 272.0f, 240.0f, 316.0f, 290.0f);
  compareRegion(env, f, s.host->child(), expected, stage, "stage-dancer-out");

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
  resetUserFiles(env);
  Session s;
  if (!openSession(env, s, f, false)) return;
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

void checkAttachDetachTenTimes(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  std::string error;
  if (!f.expect(s.plugin.create(env.module, &error), error)) return;
  s.host = std::make_unique<ViewHost>();
  pump(30);
  const int threads = threadCount();
  std::size_t memoryAfterFirstCycles = 0;
  for (int k = 0; k < 10; ++k) {
    if (k == 2) memoryAfterFirstCycles = privateBytes();
    if (!f.expect(s.host->createView(s.controller()) && s.host->attach(), "cycle " + std::to_string(k))) return;
    pump(40);
    if (k % 2 == 0) {
      s.host->close();  // removed, then released
    } else {
      s.host->detach();  // removed; attached again to a new view next round
      s.host->close();
    }
  }
  pump(30);
  f.expect(threadCount() == threads, "threads left: " + std::to_string(threadCount() - threads));
  f.expect(s.host->child() == nullptr && topLevelWindows(kEditorClass).empty(), "an editor window is left");
  // One editor holds about 15 MB (canvases, front buffer, mascot images):
  // eight more cycles that leaked it would grow the process by far more.
  const std::size_t memoryNow = privateBytes();
  if (memoryAfterFirstCycles > 0 && memoryNow > memoryAfterFirstCycles) {
    const std::size_t growth = memoryNow - memoryAfterFirstCycles;
    f.expect(growth < kLeakToleranceBytes, "the process grew by " + std::to_string(growth >> 20) +
                                               " MB over eight open-close cycles of the editor");
  }
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  f.expect(!GetClassInfoExW(env.moduleInstance, kEditorClass, &wc),
           "the editor window class outlives its last window");
}

// A host that destroys its window before removing the view: the render
// thread stops with the editor's window, and removing and releasing the
// view afterwards is harmless.
void checkParentDestroyedFirst(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  if (!openSession(env, s, f, false)) return;
  pump(60);
  const int threads = threadCount();
  const HWND child = s.host->child();
  DestroyWindow(s.host->parent());
  pump(60);
  f.expect(IsWindow(child) == FALSE, "the editor's window outlived its parent");
  f.expect(threadCount() == threads - 1, "the render thread kept running without its window");
  s.host->close();  // removed() and released after the window is gone
  pump(30);
  f.expect(threadCount() == threads - 1, "removing the view afterwards started or left a thread");
}

void checkControllerDestroyedWithDancerOpen(const Env& env, Findings& f) {
  resetUserFiles(env);
  const int threads = threadCount();
  {
    Session s;
    if (!openSession(env, s, f, false)) return;
    s.click(kPopOutButton);
    if (!f.expect(pumpUntil([] { return dancerWindow() != nullptr; }), "no dancer window")) return;
    s.host->close();
    s.host.reset();
    s.plugin.destroy();  // terminate and release the controller
    pump(30);
  }
  f.expect(dancerWindow() == nullptr, "the dancer window outlived its controller");
  f.expect(!dancerClassRegistered(env), "the dancer class outlived its controller");
  f.expect(threadCount() == threads, "threads left: " + std::to_string(threadCount() - threads));
}

}  // namespace

const std::vector<WindowCheck>& windowChecks() {
  static const std::vector<WindowCheck> checks{
      {"editor.platform-types", checkPlatformTypes},
      {"editor.pixels-1.0", [](const Env& env, Findings& f) { checkPixels(env, f, 1.0f); }},
      {"editor.pixels-1.15", [](const Env& env, Findings& f) { checkPixels(env, f, 1.15f); }},
      {"editor.pixels-2.0", [](const Env& env, Findings& f) { checkPixels(env, f, 2.0f); }},
      {"editor.content-scale", checkContentScale},
      {"editor.settings-size", checkSettingsSize},
      {"editor.knob-drag", checkKnobDrag},
      {"editor.capture-loss", checkCaptureLoss},
      {"editor.glitch-key", checkGlitchKey},
      {"editor.duplicate-char", checkDuplicateChar},
      {"editor.context-menu", checkContextMenu},
      {"editor.save-preset", checkSavePreset},
      {"editor.size-control", checkSizeControl},
      {"editor.resize-while-rendering", checkResizeWhileRendering},
      {"dancer.open-zoom-pin-close", checkDancer},
      {"dancer.from-the-editor", checkDancerFromEditor},
      {"dancer.system-close", checkDancerSystemClose},
      {"lifecycle.attach-detach-ten-times", checkAttachDetachTenTimes},
      {"lifecycle.parent-destroyed-first", checkParentDestroyedFirst},
      {"lifecycle.controller-destroyed-with-dancer-open", checkControllerDestroyedWithDancerOpen},
  };
  return checks;
}

}  // namespace wintest
