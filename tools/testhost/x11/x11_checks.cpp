#include "tools/testhost/x11/x11_checks.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "common/render/canvas.h"
#include "plugin/editor/editor_layout.h"
#include "plugin/vst3/view/view_test_seam.h"
#include "plugin/presets/settings_file.h"
#include "plugin/presets/user_preset_files.h"
#include "plugin/shell/params.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "tools/testhost/pictures/screen_pictures.h"
#include "tools/testhost/plugin_instance.h"
#include "tools/testhost/x11/x11_host.h"
#include "tools/testhost/x11/x11_input.h"

using namespace Steinberg;

using namespace sv;

DEF_CLASS_IID(ISVViewTestSeam)

namespace x11test {

namespace {

using testhost::Findings;
using testhost::HandlerCall;

constexpr double kFrameSeconds = 0.0195;  // the render thread's frame interval
constexpr int kSettleFrames = 51;         // the snapshots' one second of quiet frames
constexpr int kAttachCycles = 10;
// Growth of resident memory over eight editor reopenings that still counts
// as heap noise rather than a leaked editor (one editor is about 10 MB).
constexpr std::size_t kLeakToleranceBytes = std::size_t(12) << 20;
constexpr std::uint32_t kKeysymReturn = 0xFF0D;
// Where the pointer rests when it must not touch the windows under test.
constexpr int kPointerAwayX = 2550, kPointerAwayY = 1590;

// Layout points of the editor's controls (860 x 720 units).
struct Point {
  float x, y;
};
constexpr Point kSaveButton{217.0f, 263.0f};
constexpr Point kSizeControl{91.0f, 77.0f};
constexpr Point kEmptyHeader{430.0f, 20.0f};

Point knobCentre(std::int32_t param) {
  for (const sv::KnobDef& def : sv::kKnobDefs)
    if (def.param == param) return {def.x, def.y};
  return {0.0f, 0.0f};
}

struct Session {
  testhost::PluginInstance plugin;
  std::unique_ptr<ViewHost> host;
  IPtr<ISVViewTestSeam> seam;

  std::unique_ptr<FakeInput> input;
  float scale = 1.0f;

  Vst::IEditController* controller() const { return plugin.controller(); }
  testhost::RecordingComponentHandler& handler() const { return plugin.handler(); }
  // The host's window sits at the screen's top-left corner: screen and
  // window coordinates are the same.
  int sx(Point p) const { return int(std::lround(p.x * scale)); }
  int sy(Point p) const { return int(std::lround(p.y * scale)); }
  void click(Point p) { input->click(sx(p), sy(p)); }
  void park() {
    input->moveTo(kPointerAwayX, kPointerAwayY);
    host->pump(30);
  }

  std::uint64_t frames() {
    SVViewFrameStats stats{};
    if (seam) seam->frameStats(&stats);
    return stats.frames;
  }
  // Waits until the editor's window has the keyboard focus (it takes it on
  // a click, once its run loop has handled the click): keys typed before
  // would go where the focus was.
  bool waitForFocus() {
    xcb_connection_t* c = input->connection();
    return host->pumpUntil([&] {
      xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
      const bool ours = focus != nullptr && focus->focus == host->child();
      std::free(focus);
      return ours;
    });
  }
  // Pumps until `done` holds (or about two seconds passed), then a little
  // longer, so that nothing more can follow unseen; whether it still holds.
  bool settlesAt(const std::function<bool()>& done) {
    host->pumpUntil(done);
    host->pump(30);
    return done();
  }
  // The user presets on disk once one was saved (or the wait ran out).
  std::vector<sv::UserPreset> savedPresets(const Env& env) {
    std::vector<sv::UserPreset> presets;
    settlesAt([&] {
      presets.clear();
      scanUserPresets(presets, env.configRoot);
      return !presets.empty();
    });
    return presets;
  }
  // With the clock held: one frame step at a time, each waited for.
  bool step(int count = 1) {
    for (int k = 0; k < count; ++k) {
      const std::uint64_t before = frames();
      seam->advanceClock(kFrameSeconds);
      if (!host->pumpUntil([&] { return frames() > before; })) return false;
    }
    host->pump(60);  // the presentation of the last frame
    return true;
  }
};

void resetUserFiles(const Env& env, float size = 0.0f) {
  std::error_code ignored;
  std::filesystem::remove_all(env.configRoot / "Sovrita", ignored);
  if (size > 0.0f) saveEditorSize(size, env.configRoot);
}

// Opens the editor in a host of the given kind and waits until its window
// shows.
bool openSession(const Env& env, Session& s, Findings& f, bool holdClock, XEmbedMode mode) {
  std::string error;
  if (!f.expect(s.plugin.create(env.module, &error), "plug-in: " + error)) return false;
  // The tempo the snapshots use for their quiet frames.
  s.controller()->setParamNormalized(kParamTempo, encodeTempoOutput(120.0));
  s.host = std::make_unique<ViewHost>(env.display, mode);
  if (!f.expect(s.host->createView(s.controller()), "createView(\"editor\") gave no view")) return false;
  ISVViewTestSeam* seam = nullptr;
  if (s.host->view()->queryInterface(ISVViewTestSeam::iid, reinterpret_cast<void**>(&seam)) == kResultOk) {
    s.seam = owned(seam);
  }
  if (!f.expect(s.seam != nullptr, "the view offers no test seam")) return false;
  if (holdClock) s.seam->holdClock(0.0);
  if (!f.expect(s.host->attach(), "attached(X11EmbedWindowID) failed")) return false;
  if (!f.expect(s.host->child() != 0, "no child window in the host's window")) return false;
  if (!f.expect(s.host->pumpUntil([&] { return s.host->childViewable(); }), "the editor's window never showed")) {
    return false;
  }
  ViewHost* host = s.host.get();
  s.input = std::make_unique<FakeInput>(env.display.connection(), env.display.screen()->root,
                                        [host](int ms) { host->pump(ms); });
  if (!f.expect(s.input->ok(), "the X server has no XTEST extension")) return false;
  s.host->pump(30);
  return true;
}

bool openSession(const Env& env, Session& s, Findings& f, bool holdClock) {
  return openSession(env, s, f, holdClock, env.xembed);
}

void compareWithSnapshot(const Env& env, Findings& findings, const std::vector<std::uint32_t>& screen, int width,
                         int height, const std::string& name) {
  testhost::compareWithSnapshot(findings, env.expectedDir, env.outDir, screen, width, height, name);
}

int threadCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

int openDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

// The process's resident memory in bytes (0 when unknown).
std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * std::size_t(sysconf(_SC_PAGESIZE));
}

// ---- checks ----

void checkPlatformTypes(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  std::string error;
  if (!f.expect(s.plugin.create(env.module, &error), error)) return;
  s.host = std::make_unique<ViewHost>(env.display, env.xembed);
  if (!f.expect(s.host->createView(s.controller()), "no editor view")) return;
  IPlugView* view = s.host->view();
  f.expect(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue, "X11EmbedWindowID refused");
  f.expect(view->isPlatformTypeSupported(kPlatformTypeHWND) == kResultFalse, "HWND claimed");
  f.expect(view->isPlatformTypeSupported(kPlatformTypeNSView) == kResultFalse, "NSView claimed");
  f.expect(!s.host->attach(kPlatformTypeHWND), "attached with a Windows parent type");
  f.expect(s.host->children().empty(), "a window was created for a refused parent");
  f.expect(view->canResize() == kResultFalse, "the view lets the host resize it");
}

// The window shows exactly the headless frame of the same state, at the
// sizes the settings file can hold.
void checkPixels(const Env& env, Findings& f) {
  const struct {
    float size;
    const char* name;
  } cases[] = {{1.0f, "editor-default-1.0"}, {1.15f, "editor-default-1.15"}, {2.0f, "editor-default-2.0"}};
  for (const auto& c : cases) {
    resetUserFiles(env, c.size);
    Session s;
    s.scale = c.size;
    if (!openSession(env, s, f, true)) return;
    const int width = int(std::lround(860.0f * c.size));
    const int height = int(std::lround(720.0f * c.size));
    const ViewRect size = s.host->viewSize();
    f.expect(size.getWidth() == width && size.getHeight() == height,
             "getSize " + std::to_string(size.getWidth()) + " x " + std::to_string(size.getHeight()));
    if (!f.expect(s.step(kSettleFrames), "the render thread drew no frames")) return;
    int shownWidth = 0, shownHeight = 0;
    s.host->windowSize(s.host->child(), shownWidth, shownHeight);
    if (!f.expect(shownWidth == width && shownHeight == height, std::string(c.name) + ": child window size")) return;
    compareWithSnapshot(env, f, readWindow(env.display.connection(), s.host->child(), width, height), width, height,
                        c.name);
  }
}

void checkContentScale(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, true)) return;
  s.park();  // no hover in the compared frame
  auto* scaling = FUnknownPtr<IPlugViewContentScaleSupport>(s.host->view()).getInterface();
  if (!f.expect(scaling != nullptr, "no content scale support")) return;
  f.expect(scaling->setContentScaleFactor(0.5f) == kResultFalse, "0.5 accepted");
  f.expect(scaling->setContentScaleFactor(4.5f) == kResultFalse, "4.5 accepted");
  f.expect(s.host->resizeRequests().empty(), "a refused factor resized the view");
  f.expect(scaling->setContentScaleFactor(2.0f) == kResultOk, "2.0 refused");
  s.host->pump(60);
  const auto& requests = s.host->resizeRequests();
  f.expect(requests.size() == 1 && requests[0].getWidth() == 1720 && requests[0].getHeight() == 1440,
           "2.0 at size 1.0 should ask the host once for 1720 x 1440");
  int width = 0, height = 0;
  s.host->windowSize(s.host->child(), width, height);
  f.expect(width == 1720 && height == 1440,
           "child window " + std::to_string(width) + " x " + std::to_string(height) + ", not 1720 x 1440");
  f.expect(scaling->setContentScaleFactor(2.004f) == kResultOk, "2.004 refused");
  s.host->pump(30);
  f.expect(s.host->resizeRequests().size() == 1, "2.004 after 2.0 resized again");
  // Drawn at the host's scale exactly as headless, the SIZE control at 100 %.
  if (!f.expect(s.step(kSettleFrames), "the render thread drew no frames")) return;
  compareWithSnapshot(env, f, readWindow(env.display.connection(), s.host->child(), width, height), width, height,
                      "editor-host-scaled-2.0");
}

void checkAttachDetach(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, false)) return;
  s.host->detach();
  const int descriptors = openDescriptors();
  for (int k = 0; k < kAttachCycles; ++k) {
    if (!f.expect(s.host->attach(), "attach " + std::to_string(k + 1) + " refused")) return;
    f.expect(s.host->runLoop().handlerCount() == 1 && s.host->runLoop().timerCount() == 1,
             "attached: the view should register one event handler and one timer");
    s.host->pump(40);
    s.host->detach();
    f.expect(s.host->children().empty(), "detach " + std::to_string(k + 1) + " left a window");
    f.expect(s.host->runLoop().handlerCount() == 0 && s.host->runLoop().timerCount() == 0,
             "detached: handlers or timers left in the run loop");
  }
  f.expect(openDescriptors() == descriptors, "attach/detach cycles leaked file descriptors (X connections)");
  // The host closing and reopening its editor: a new view every time.
  std::size_t resident = 0;
  for (int k = 0; k < kAttachCycles; ++k) {
    s.host->close();
    if (!f.expect(s.host->createView(s.controller()) && s.host->attach(), "reopening the editor failed")) return;
    s.host->pump(40);
    if (k == 1) resident = residentBytes();
  }
  s.host->close();
  f.expect(s.host->children().empty(), "closing the editor left a window");
  f.expect(openDescriptors() == descriptors, "reopening the editor leaked file descriptors (X connections)");
  const std::size_t grown = residentBytes() > resident ? residentBytes() - resident : 0;
  f.expect(grown < kLeakToleranceBytes,
           "resident memory grew by " + std::to_string(grown >> 10) + " KiB over eight editor reopenings");
}

// A host that destroys its window before removing the view: the render
// thread stops with the editor's window, and removing and releasing the
// view afterwards is harmless.
void checkParentDestroyedFirst(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, false)) return;
  xcb_connection_t* c = env.display.connection();
  // The render thread has drawn: it runs for this window.
  if (!f.expect(s.host->pumpUntil([&] { return s.frames() > 0; }), "the render thread drew no frame")) return;
  const int threads = threadCount();
  xcb_destroy_window(c, s.host->parent());
  xcb_flush(c);
  s.host->pump(100);
  const std::uint64_t framesAfterDestroy = s.frames();
  s.host->pump(100);
  f.expect(s.frames() == framesAfterDestroy, "the render thread kept drawing for a window that is gone");
  f.expect(threadCount() == threads - 1, "the render thread kept running without its window");
  s.host->close();  // removed() and released after the window is gone
  s.host->pump(30);
  f.expect(threadCount() == threads - 1, "removing the view afterwards started or left a thread");
  f.expect(s.host->runLoop().handlerCount() == 0 && s.host->runLoop().timerCount() == 0,
           "handlers or timers left in the host's run loop");
}

void checkKnobDrag(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, false)) return;
  const Point knob = knobCentre(kParamFormant);
  s.input->drag(s.sx(knob), s.sy(knob), s.sx(knob), s.sy(knob) - 40, 8);
  s.park();
  const std::string trace = s.handler().editTrace(kParamFormant);
  f.expect(testhost::collapsedTrace(trace) == "bpe" && trace.size() >= 3, "Formant edits were \"" + trace + "\"");
  const double value = s.handler().lastPerformed(kParamFormant);
  f.expect(value > 0.5, "dragging up did not raise Formant");
  f.expect(std::fabs(s.controller()->getParamNormalized(kParamFormant) - value) < 1e-9,
           "the controller does not hold the performed value");
}

void checkGlitchKey(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, false)) return;
  s.click(kEmptyHeader);  // keyboard focus to the editor
  if (!f.expect(s.waitForFocus(), "a click did not give the editor the keyboard focus")) return;
  const auto performs = [&] {
    std::string values;
    for (const HandlerCall& c : s.handler().calls())
      if (c.kind == HandlerCall::Kind::PerformEdit && c.id == kParamGlitchHold) values += c.value > 0.5 ? '1' : '0';
    return values;
  };
  s.input->keyDown('g');
  s.input->keyDown('g');  // a repeat without a release in between
  f.expect(s.settlesAt([&] { return s.handler().editTrace(kParamGlitchHold) == "bpe" && performs() == "1"; }),
           "G down: \"" + s.handler().editTrace(kParamGlitchHold) + "\"");
  s.input->keyUp('g');
  f.expect(s.settlesAt([&] { return s.handler().editTrace(kParamGlitchHold) == "bpebpe" && performs() == "10"; }),
           "G up: \"" + s.handler().editTrace(kParamGlitchHold) + "\" values " + performs());
  f.expect(s.controller()->getParamNormalized(kParamGlitchHold) == 0.0, "Glitch Hold not back at 0");
  // The same through a host that hands the key to the view.
  f.expect(s.host->view()->onKeyDown(char16('G'), 0, 0) == kResultOk, "onKeyDown(G) not taken");
  f.expect(performs() == "101", "onKeyDown(G): values " + performs());
  f.expect(s.host->view()->onKeyUp(char16('G'), 0, 0) == kResultOk, "onKeyUp(G) not taken");
  f.expect(performs() == "1010", "onKeyUp(G): values " + performs());
  f.expect(s.host->view()->onKeyDown(char16('h'), 0, 0) == kResultFalse, "onKeyDown(h) taken outside typing");
}

// Names typed into the preset name entry through real key events (with Shift
// and without); a host that also forwards the keys through onKeyDown types
// each character once.
void checkTypedPresetNames(const Env& env, Findings& f) {
  const struct {
    const char* typed;
    bool hostForwards;
  } cases[] = {{"Night", false}, {"gxy", true}};
  for (const auto& c : cases) {
    resetUserFiles(env, 1.0f);
    Session s;
    if (!openSession(env, s, f, false)) return;
    s.click(kSaveButton);  // starts naming; the proposed name goes on the first key
    if (!f.expect(s.waitForFocus(), "a click did not give the editor the keyboard focus")) return;
    if (c.hostForwards) {
      for (const char* p = c.typed; *p != 0; ++p) {
        s.host->view()->onKeyDown(char16(*p), 0, 0);
        s.input->tap(std::uint32_t(*p));
      }
      s.host->view()->onKeyDown(char16(13), 4 /* return */, 0);
    } else {
      f.expect(s.input->type(c.typed), std::string("cannot type ") + c.typed);
    }
    s.input->tap(kKeysymReturn);
    const std::vector<sv::UserPreset> presets = s.savedPresets(env);
    // A G in the name is a letter while naming, not the glitch key.
    f.expect(s.handler().editTrace(kParamGlitchHold).empty(),
             std::string("typing ") + c.typed + " held the glitch");
    f.expect(presets.size() == 1 && presets[0].name == c.typed,
             presets.empty() ? std::string("no preset saved for ") + c.typed
                             : "saved \"" + presets[0].name + "\" for " + c.typed);
  }
}

// A strict XEmbed host moving its keyboard focus (it forwards no keys):
// XEMBED_FOCUS_IN gives the editor the X keyboard focus, XEMBED_FOCUS_OUT
// lets go of a held G and makes keys that still reach the window (the
// pointer over it) no longer the editor's, and after FOCUS_IN, or the host's
// window deactivated and activated again, a preset name types with the
// pointer away from the editor. A click asks the host for the focus.
void checkXEmbedFocus(const Env& env, Findings& f) {
  using sv::x11::XEmbedMessage;
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, false, XEmbedMode::Strict)) return;
  s.park();
  if (!f.expect(s.waitForFocus(), "XEMBED_FOCUS_IN did not give the editor the keyboard focus")) return;
  s.input->keyDown('g');
  f.expect(s.settlesAt([&] { return s.handler().editTrace(kParamGlitchHold) == "bpe"; }),
           "G after XEMBED_FOCUS_IN: \"" + s.handler().editTrace(kParamGlitchHold) + "\"");
  s.host->sendFocus(XEmbedMessage::FocusOut);
  f.expect(s.settlesAt([&] { return s.handler().editTrace(kParamGlitchHold) == "bpebpe"; }),
           "XEMBED_FOCUS_OUT with G held: \"" + s.handler().editTrace(kParamGlitchHold) + "\"");
  s.input->keyUp('g');

  const int requests = s.host->focusRequests();
  s.click(kSaveButton);  // starts naming
  if (!f.expect(s.waitForFocus(), "a click did not give the editor the keyboard focus")) return;
  f.expect(s.host->pumpUntil([&] { return s.host->focusRequests() > requests; }),
           "a click did not ask the host for the focus (XEMBED_REQUEST_FOCUS)");
  s.host->sendFocus(XEmbedMessage::FocusOut);
  s.input->moveTo(s.sx(kEmptyHeader), s.sy(kEmptyHeader));
  s.input->type("q");  // reaches the window through the pointer, not the editor's
  s.park();
  s.host->sendFocus(XEmbedMessage::FocusIn);
  if (!f.expect(s.waitForFocus(), "a second XEMBED_FOCUS_IN did not give the keyboard focus back")) return;
  s.input->type("Ni");
  s.host->sendFocus(XEmbedMessage::WindowDeactivate);
  s.host->pump(30);
  s.host->sendFocus(XEmbedMessage::WindowActivate);
  if (!f.expect(s.waitForFocus(), "XEMBED_WINDOW_ACTIVATE did not give the keyboard focus back")) return;
  s.input->type("ght");
  s.input->tap(kKeysymReturn);
  const std::vector<sv::UserPreset> presets = s.savedPresets(env);
  f.expect(presets.size() == 1 && presets[0].name == "Night",
           presets.empty() ? std::string("no preset saved") : "saved \"" + presets[0].name + "\", not \"Night\"");
}

// Two quick presses on a knob open its value entry (typed on the keypad
// here); two presses further apart in time or space are two drags.
void checkDoubleClickValueEntry(const Env& env, Findings& f) {
  const struct {
    const char* name;
    int pauseMs;
    int secondDx;
    bool opens;
  } cases[] = {{"quick", 0, 0, true}, {"quick, 2 px off", 0, 2, true}, {"slow", 600, 0, false},
               {"quick, 10 px off", 0, 10, false}};
  constexpr std::uint32_t kKeypad2 = 0xFFB2, kKeypad5 = 0xFFB5, kKeypadEnter = 0xFF8D;
  for (const auto& c : cases) {
    resetUserFiles(env, 1.0f);
    Session s;
    if (!openSession(env, s, f, false)) return;
    const Point mix = knobCentre(kParamMix);
    const double before = s.controller()->getParamNormalized(kParamMix);
    s.input->click(s.sx(mix), s.sy(mix));
    if (c.pauseMs > 0) s.host->pump(c.pauseMs);
    s.input->click(s.sx(mix) + c.secondDx, s.sy(mix));
    if (!f.expect(s.waitForFocus(), "a click did not give the editor the keyboard focus")) return;
    s.input->tap(kKeypad2);
    s.input->tap(kKeypad5);
    s.input->tap(kKeypadEnter);
    const double expected = c.opens ? s.controller()->plainParamToNormalized(kParamMix, 25.0) : before;
    f.expect(s.settlesAt([&] { return std::fabs(s.controller()->getParamNormalized(kParamMix) - expected) < 1e-9; }),
             std::string(c.name) + ": Mix is " + std::to_string(s.controller()->getParamNormalized(kParamMix)) +
                 ", expected " + std::to_string(expected));
  }
}

void checkContextMenu(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, false)) return;
  const Point mix = knobCentre(kParamMix);
  s.input->click(s.sx(mix), s.sy(mix), 3);
  s.input->click(s.sx(kEmptyHeader), s.sy(kEmptyHeader), 3);
  s.host->pump(30);
  int menus = 0;
  bool forMix = false, popped = false;
  for (const HandlerCall& c : s.handler().calls()) {
    if (c.kind == HandlerCall::Kind::ContextMenu) {
      ++menus;
      forMix = c.id == Vst::ParamID(kParamMix);
    }
    if (c.kind == HandlerCall::Kind::MenuPopup) popped = c.x == s.sx(mix) && c.y == s.sy(mix);
  }
  f.expect(menus == 1 && forMix, "expected one context menu, for Mix");
  f.expect(popped, "the menu did not pop up at the click");
}

void checkSizeControl(const Env& env, Findings& f) {
  resetUserFiles(env);
  Session s;
  s.scale = 1.15f;
  if (!openSession(env, s, f, false)) return;
  s.click(kSizeControl);
  s.host->pump(60);
  f.expect(std::fabs(loadEditorSize(env.configRoot) - 1.3f) < 1e-6f, "settings file not at 1.3");
  const auto& requests = s.host->resizeRequests();
  f.expect(requests.size() == 1 && requests[0].getWidth() == 1118 && requests[0].getHeight() == 936,
           "no resizeView to 1118 x 936");
  int width = 0, height = 0;
  s.host->windowSize(s.host->child(), width, height);
  f.expect(width == 1118 && height == 936, "child window not 1118 x 936");
}


// ---- the dancer window ----

constexpr Point kPopOutButton{564.0f, 263.0f};
constexpr Point kBringBackButton{430.0f, 406.0f};
constexpr std::uint32_t kDancerBackground = 0x12081Cu;
constexpr int kWheelUp = 4, kWheelDown = 5;

struct ScreenRect {
  int x = 0, y = 0, width = 0, height = 0;
  int centreX() const { return x + width / 2; }
  int centreY() const { return y + height / 2; }
};

std::string wmClassOf(xcb_connection_t* c, xcb_window_t window) {
  std::string text;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
  if (reply != nullptr) {
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    text.assign(data, data + xcb_get_property_value_length(reply));
  }
  std::free(reply);
  return text;
}

// The dancer's window: a top-level window, or one a window manager put in
// its frame, whose WM_CLASS names it. 0 when there is none.
xcb_window_t findDancer(xcb_connection_t* c, xcb_window_t root, int depth = 2) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (tree == nullptr) return 0;
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  std::vector<xcb_window_t> children(kids, kids + xcb_query_tree_children_length(tree));
  std::free(tree);
  for (xcb_window_t w : children) {
    if (wmClassOf(c, w).rfind(std::string("sovrita-dancer\0Sovrita", 22), 0) == 0) return w;
    if (depth > 1) {
      if (const xcb_window_t inner = findDancer(c, w, depth - 1)) return inner;
    }
  }
  return 0;
}

// Pops the mascot out with the editor's button, moves the pointer away from
// her and waits for her window; 0 when none appeared.
xcb_window_t popOut(const Env& env, Session& s) {
  s.click(kPopOutButton);
  s.park();
  xcb_window_t dancer = 0;
  s.host->pumpUntil([&] { return (dancer = findDancer(env.display.connection(), env.display.screen()->root)) != 0; });
  return dancer;
}

ScreenRect screenRectOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  ScreenRect r;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
  if (g != nullptr && t != nullptr) r = ScreenRect{t->dst_x, t->dst_y, g->width, g->height};
  std::free(g);
  std::free(t);
  return r;
}

// The share of the window's pixels that are not its background.
double paintedShare(const Env& env, xcb_window_t window) {
  const ScreenRect r = screenRectOf(env.display.connection(), env.display.screen()->root, window);
  const std::vector<std::uint32_t> pixels = readWindow(env.display.connection(), window, r.width, r.height);
  if (pixels.empty()) return 0.0;
  std::size_t painted = 0;
  for (std::uint32_t p : pixels)
    if (p != kDancerBackground) ++painted;
  return double(painted) / double(pixels.size());
}

// The desktop's work area as the window manager names it, else the screen.
ScreenRect workArea(const Env& env) {
  xcb_connection_t* c = env.display.connection();
  const std::vector<std::uint32_t> area = wordsOf(c, env.display.screen()->root, internAtom(c, "_NET_WORKAREA"));
  if (area.size() >= 4) return ScreenRect{int(area[0]), int(area[1]), int(area[2]), int(area[3])};
  return ScreenRect{0, 0, env.display.screen()->width_in_pixels, env.display.screen()->height_in_pixels};
}

bool windowManagerRunning(X11Display& display) {
  xcb_connection_t* c = display.connection();
  return !wordsOf(c, display.screen()->root, internAtom(c, "_NET_SUPPORTING_WM_CHECK")).empty();
}

bool keptAbove(const Env& env, xcb_window_t window) {
  xcb_connection_t* c = env.display.connection();
  const xcb_atom_t above = internAtom(c, "_NET_WM_STATE_ABOVE");
  for (std::uint32_t a : wordsOf(c, window, internAtom(c, "_NET_WM_STATE")))
    if (a == above) return true;
  return false;
}

// The desktop's pixels per inch as desktops announce it (Xft.dpi in the
// root window's resources); 0 removes it.
void setDesktopDpi(const Env& env, int dpi) {
  xcb_connection_t* c = env.display.connection();
  const xcb_window_t root = env.display.screen()->root;
  const xcb_atom_t resources = internAtom(c, "RESOURCE_MANAGER");
  if (dpi == 0) {
    xcb_delete_property(c, root, resources);
  } else {
    const std::string text = "Xcursor.size:\t24\nXft.dpi:\t" + std::to_string(dpi) + "\n";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, resources, XCB_ATOM_STRING, 8, std::uint32_t(text.size()),
                        text.data());
  }
  xcb_flush(c);
}

// The window's size and place when it opens, at the desktop scales a user
// may have, and that a window manager is told to draw no frame around it.
void checkDancerOpening(const Env& env, Findings& f) {
  const struct {
    int dpi;  // 0: the desktop names none
    int width, height;
  } cases[] = {{0, 442, 406}, {144, 663, 609}, {400, 1327, 1218}};
  xcb_connection_t* c = env.display.connection();
  for (const auto& k : cases) {
    resetUserFiles(env, 1.0f);
    setDesktopDpi(env, k.dpi);
    Session s;
    if (!openSession(env, s, f, false)) break;
    const xcb_window_t dancer = popOut(env, s);
    const std::string label = "at Xft.dpi " + std::to_string(k.dpi) + ": ";
    if (!f.expect(dancer != 0, label + "no dancer window appeared")) break;
    s.host->pump(100);
    const ScreenRect r = screenRectOf(c, env.display.screen()->root, dancer);
    const ScreenRect area = workArea(env);
    f.expect(r.width == k.width && r.height == k.height,
             label + "the window is " + std::to_string(r.width) + " x " + std::to_string(r.height));
    f.expect(std::abs(2 * r.x + r.width - (2 * area.x + area.width)) <= 1 &&
                 std::abs(2 * r.y + r.height - (2 * area.y + area.height)) <= 1,
             label + "the window is not centred on the work area");
    const std::vector<std::uint32_t> motif = wordsOf(c, dancer, internAtom(c, "_MOTIF_WM_HINTS"));
    f.expect(motif.size() == 5 && (motif[0] & 2) != 0 && motif[2] == 0, label + "no Motif hints without decorations");
  }
  setDesktopDpi(env, 0);
}

// Opened from the editor: she dances in her own window with her own thread,
// outlives the editor, zooms with the wheel within her limits, moves and
// resizes by dragging, pins and closes from her own buttons.
void checkDancerWindow(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, false)) return;
  xcb_connection_t* c = env.display.connection();
  const xcb_window_t root = env.display.screen()->root;
  s.host->pump(60);
  const int threadsBefore = threadCount();
  const std::size_t handlersBefore = s.host->runLoop().handlerCount();
  const std::size_t timersBefore = s.host->runLoop().timerCount();
  const xcb_window_t dancer = popOut(env, s);
  if (!f.expect(dancer != 0, "no dancer window appeared")) return;
  f.expect(s.host->pumpUntil([&] { return paintedShare(env, dancer) > 0.2; }), "the dancer window shows no mascot");
  f.expect(threadCount() == threadsBefore + 1, "the dancer window should run exactly one thread");
  f.expect(s.host->runLoop().handlerCount() == handlersBefore + 1 && s.host->runLoop().timerCount() == timersBefore + 1,
           "the dancer should add one event handler and one timer to the host's run loop");

  // The editor closes and opens again; she keeps dancing in her window.
  s.host->close();
  s.host->pump(100);
  f.expect(findDancer(c, root) == dancer, "the dancer window closed with the editor");
  f.expect(paintedShare(env, dancer) > 0.2, "the dancer stopped painting when the editor closed");
  if (!f.expect(s.host->createView(s.controller()) && s.host->attach(), "the editor did not reopen")) return;
  s.host->pump(150);
  f.expect(paintedShare(env, dancer) > 0.2, "the dancer stopped painting");

  // Wheel zoom around the centre, within 220 pixels and the work area.
  const ScreenRect area = workArea(env);
  ScreenRect r = screenRectOf(c, root, dancer);
  s.input->moveTo(r.centreX(), r.centreY());
  s.input->click(r.centreX(), r.centreY(), kWheelUp);
  // The window's rectangle once it satisfies `done` (or the wait ran out).
  const auto rectWhen = [&](const std::function<bool(const ScreenRect&)>& done) {
    s.settlesAt([&] { return done(r = screenRectOf(c, root, dancer)); });
    return r;
  };
  rectWhen([](const ScreenRect& now) { return now.width == 486 && now.height == 447; });
  f.expect(r.width == 486 && r.height == 447,
           "one notch up gave " + std::to_string(r.width) + " x " + std::to_string(r.height));
  for (int k = 0; k < 20; ++k) s.input->click(r.centreX(), r.centreY(), kWheelDown);
  rectWhen([](const ScreenRect& now) { return std::min(now.width, now.height) == 220; });
  f.expect(std::min(r.width, r.height) == 220, "zoomed out to " + std::to_string(r.width) + " x " +
                                                   std::to_string(r.height) + "; the smaller side should stop at 220");
  for (int k = 0; k < 40; ++k) s.input->click(r.centreX(), r.centreY(), kWheelUp);
  rectWhen([&](const ScreenRect& now) { return now.width >= area.width - 1 || now.height >= area.height - 1; });
  f.expect(r.width <= area.width && r.height <= area.height &&
               (r.width >= area.width - 1 || r.height >= area.height - 1),
           "zoomed in to " + std::to_string(r.width) + " x " + std::to_string(r.height) +
               "; it should stop at the work area");
  for (int k = 0; k < 40; ++k) s.input->click(r.centreX(), r.centreY(), kWheelDown);
  rectWhen([](const ScreenRect& now) { return std::min(now.width, now.height) == 220; });

  // Dragging the caption moves her; dragging the grip resizes her.
  ScreenRect before = screenRectOf(c, root, dancer);
  s.input->drag(before.centreX(), before.y + 60, before.centreX() - 150, before.y + 60 - 100, 10);
  rectWhen([&](const ScreenRect& now) { return now.x == before.x - 150 && now.y == before.y - 100; });
  f.expect(r.x == before.x - 150 && r.y == before.y - 100 && r.width == before.width,
           "dragging the caption by (-150, -100) moved the window from (" + std::to_string(before.x) + ", " +
               std::to_string(before.y) + ") to (" + std::to_string(r.x) + ", " + std::to_string(r.y) + ")");
  before = r;
  s.input->drag(before.x + before.width - 4, before.y + before.height - 4, before.x + before.width + 56,
                before.y + before.height + 36, 10);
  rectWhen([&](const ScreenRect& now) { return now.width == before.width + 60 && now.height == before.height + 40; });
  f.expect(r.x == before.x && r.y == before.y && r.width == before.width + 60 && r.height == before.height + 40,
           "dragging the grip by (60, 40) made the window " + std::to_string(r.width) + " x " +
               std::to_string(r.height) + " from " + std::to_string(before.width) + " x " +
               std::to_string(before.height));
  s.park();

  // Pin and unpin with the pin button (kept above by the window manager,
  // where one runs), then close with the close button.
  const auto button = [&](int fromRight) {
    const ScreenRect now = screenRectOf(c, root, dancer);
    s.input->click(now.x + now.width - fromRight, now.y + 23);
    s.park();
  };
  const bool managed = windowManagerRunning(env.display);
  button(57);
  f.expect(!managed || s.host->pumpUntil([&] { return keptAbove(env, dancer); }),
           "the pin button did not keep the window above");
  button(57);
  f.expect(!managed || s.host->pumpUntil([&] { return !keptAbove(env, dancer); }),
           "the pin button did not release the window");
  button(23);
  f.expect(s.host->pumpUntil([&] { return findDancer(c, root) == 0; }), "the close button left the window open");
  f.expect(threadCount() == threadsBefore, "the dancer's thread is still running");
  f.expect(s.host->runLoop().handlerCount() == handlersBefore && s.host->runLoop().timerCount() == timersBefore,
           "the closed dancer left its handler or timer in the host's run loop");

  // A new open works (once the editor's frames show her home); BRING BACK
  // closes her.
  s.host->pump(100);
  s.click(kPopOutButton);
  f.expect(s.host->pumpUntil([&] { return findDancer(c, root) != 0; }), "the dancer did not open again");
  s.click(kBringBackButton);
  s.park();
  f.expect(s.host->pumpUntil([&] { return findDancer(c, root) == 0; }), "BRING BACK left the window open");
}

// A window manager's close (WM_DELETE_WINDOW, as from its keyboard shortcut
// or task bar) closes her like her own button.
void checkDancerWindowManagerClose(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  Session s;
  if (!openSession(env, s, f, false)) return;
  xcb_connection_t* c = env.display.connection();
  const xcb_window_t root = env.display.screen()->root;
  const int threadsBefore = threadCount();
  const xcb_window_t dancer = popOut(env, s);
  if (!f.expect(dancer != 0, "no dancer window")) return;
  const xcb_atom_t protocols = internAtom(c, "WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = internAtom(c, "WM_DELETE_WINDOW");
  const std::vector<std::uint32_t> offered = wordsOf(c, dancer, protocols);
  f.expect(std::find(offered.begin(), offered.end(), deleteWindow) != offered.end(),
           "the window does not take WM_DELETE_WINDOW");
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = dancer;
  message.type = protocols;
  message.data.data32[0] = deleteWindow;
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, dancer, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  f.expect(s.host->pumpUntil([&] { return findDancer(c, root) == 0; }), "WM_DELETE_WINDOW left the window open");
  f.expect(threadCount() == threadsBefore, "the dancer's thread is still running");
  // The editor's stage shows her back home (from its next frames on): its
  // button opens her again.
  s.host->pump(100);
  s.click(kPopOutButton);
  f.expect(s.host->pumpUntil([&] { return findDancer(c, root) != 0; }), "the editor did not notice she came back");
}

void checkControllerDestroyedWithDancerOpen(const Env& env, Findings& f) {
  resetUserFiles(env, 1.0f);
  xcb_connection_t* c = env.display.connection();
  const xcb_window_t root = env.display.screen()->root;
  HostRunLoop& loop = env.display.runLoop();
  const int threads = threadCount();
  const int descriptors = openDescriptors();
  {
    Session s;
    if (!openSession(env, s, f, false)) return;
    if (!f.expect(popOut(env, s) != 0, "no dancer window")) return;
    s.host.reset();  // the editor closes, its host window goes
    loop.pump(60);
    f.expect(findDancer(c, root) != 0, "the dancer closed with the editor's host window");
    s.plugin.destroy();  // terminate and release the controller
    loop.pump(60);
  }
  f.expect(findDancer(c, root) == 0, "the dancer window outlived its controller");
  f.expect(threadCount() == threads, "threads left: " + std::to_string(threadCount() - threads));
  f.expect(loop.handlerCount() == 0 && loop.timerCount() == 0, "handlers or timers left in the host's run loop");
  f.expect(openDescriptors() == descriptors, "the dancer's X connection was not closed");
}
}  // namespace

xcb_window_t findDancerWindow(X11Display& display) {
  return findDancer(display.connection(), display.screen()->root);
}

bool waitForWindowManager(X11Display& display) {
  constexpr int kTries = 100;
  constexpr int kTryMs = 50;
  for (int k = 0; k < kTries; ++k) {
    if (windowManagerRunning(display)) return true;
    usleep(kTryMs * 1000);
  }
  return windowManagerRunning(display);
}

const std::vector<X11Check>& x11Checks() {
  static const std::vector<X11Check> checks = {
      {"platform-types", checkPlatformTypes},
      {"pixels", checkPixels},
      {"content-scale", checkContentScale},
      {"attach-detach", checkAttachDetach},
      {"parent-destroyed-first", checkParentDestroyedFirst},
      {"knob-drag", checkKnobDrag},
      {"glitch-key", checkGlitchKey},
      {"typed-preset-names", checkTypedPresetNames},
      {"xembed-focus", checkXEmbedFocus},
      {"double-click-value-entry", checkDoubleClickValueEntry},
      {"context-menu", checkContextMenu},
      {"size-control", checkSizeControl},
      {"dancer-opening", checkDancerOpening},
      {"dancer-window", checkDancerWindow},
      {"dancer-window-manager-close", checkDancerWindowManagerClose},
      {"controller-destroyed-with-dancer-open", checkControllerDestroyedWithDancerOpen},
  };
  return checks;
}

}  // namespace x11test
