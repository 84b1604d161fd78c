// The X11 window checks that only an X11 desktop has: the platform type,
// a strict XEmbed host's focus, the double click's value entry through the
// keypad, the dancer's opening at the desktop's announced scale and her
// window-manager hints, a window manager's close, and the lifetimes of the
// host window, the controller and their X connections. The checks both
// platforms share run from the window scenarios over an X11Desktop.
#include "tools/testhost/x11/x11_checks.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "plugin/editor/editor_layout.h"
#include "plugin/presets/user_preset_files.h"
#include "plugin/shell/params.h"
#include "tools/testhost/scenarios/scenario_session.h"
#include "tools/testhost/scenarios/window_scenarios.h"
#include "tools/testhost/x11/x11_desktop.h"

using namespace Steinberg;
using namespace sv;  // the parameter table

namespace x11test {

namespace {

using scenarios::LayoutPoint;
using scenarios::Session;
using scenarios::kEmptyHeader;
using scenarios::kPopOutButton;
using scenarios::kSaveButton;
using scenarios::knobCentre;
using scenarios::openSession;
using scenarios::resetUserFiles;
using testhost::Findings;

constexpr std::uint32_t kKeysymReturn = 0xFF0D;

// The user presets on disk once one was saved (or the wait ran out).
std::vector<sv::UserPreset> savedPresets(Session& s) {
  std::vector<sv::UserPreset> presets;
  s.settlesAt([&] {
    presets.clear();
    scanUserPresets(presets, s.desk.userRoot());
    return !presets.empty();
  });
  return presets;
}

// Pops the mascot out with the editor's button, moves the pointer away from
// her and waits for her window; 0 when none appeared.
xcb_window_t popOut(X11Desktop& desk, Session& s) {
  s.click(kPopOutButton);
  desk.parkPointer();
  desk.pumpUntil([&] { return desk.dancer() != 0; });
  return desk.dancer();
}

void checkPlatformTypes(const Env& env, Findings& f) {
  X11Desktop desk(env);
  resetUserFiles(desk);
  Session s(desk);
  std::string error;
  if (!f.expect(s.plugin.create(env.module, &error), error)) return;
  if (!f.expect(desk.createView(s.controller()), "no editor view")) return;
  IPlugView* view = desk.host()->view();
  f.expect(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) == kResultTrue, "X11EmbedWindowID refused");
  f.expect(view->isPlatformTypeSupported(kPlatformTypeHWND) == kResultFalse, "HWND claimed");
  f.expect(view->isPlatformTypeSupported(kPlatformTypeNSView) == kResultFalse, "NSView claimed");
  f.expect(!desk.host()->attach(kPlatformTypeHWND), "attached with a Windows parent type");
  f.expect(desk.host()->children().empty(), "a window was created for a refused parent");
  f.expect(view->canResize() == kResultFalse, "the view lets the host resize it");
}

// A host that destroys its window before removing the view: the render
// thread stops with the editor's window, and removing and releasing the
// view afterwards is harmless.
void checkParentDestroyedFirst(const Env& env, Findings& f) {
  X11Desktop desk(env);
  resetUserFiles(desk, 1.0f);
  Session s(desk);
  if (!openSession(s, f, false, 1.0f)) return;
  xcb_connection_t* c = env.display.connection();
  // The render thread has drawn: it runs for this window.
  if (!f.expect(desk.host()->pumpUntil([&] { return s.frames() > 0; }), "the render thread drew no frame")) return;
  const int threads = processThreads();
  xcb_destroy_window(c, desk.host()->parent());
  xcb_flush(c);
  desk.host()->pump(100);
  const std::uint64_t framesAfterDestroy = s.frames();
  desk.host()->pump(100);
  f.expect(s.frames() == framesAfterDestroy, "the render thread kept drawing for a window that is gone");
  f.expect(processThreads() == threads - 1, "the render thread kept running without its window");
  desk.host()->close();  // removed() and released after the window is gone
  desk.host()->pump(30);
  f.expect(processThreads() == threads - 1, "removing the view afterwards started or left a thread");
  f.expect(desk.host()->runLoop().handlerCount() == 0 && desk.host()->runLoop().timerCount() == 0,
           "handlers or timers left in the host's run loop");
}

// A strict XEmbed host moving its keyboard focus (it forwards no keys):
// XEMBED_FOCUS_IN gives the editor the X keyboard focus, XEMBED_FOCUS_OUT
// lets go of a held G and makes keys that still reach the window (the
// pointer over it) no longer the editor's, and after FOCUS_IN, or the host's
// window deactivated and activated again, a preset name types with the
// pointer away from the editor. A click asks the host for the focus.
void checkXEmbedFocus(const Env& env, Findings& f) {
  using sv::x11::XEmbedMessage;
  X11Desktop desk(env, XEmbedMode::Strict);
  resetUserFiles(desk, 1.0f);
  Session s(desk);
  if (!openSession(s, f, false, 1.0f)) return;
  desk.parkPointer();
  if (!f.expect(desk.waitForKeyboardFocus(), "XEMBED_FOCUS_IN did not give the editor the keyboard focus")) return;
  desk.input().keyDown('g');
  f.expect(s.settlesAt([&] { return s.handler().editTrace(kParamGlitchHold) == "bpe"; }),
           "G after XEMBED_FOCUS_IN: \"" + s.handler().editTrace(kParamGlitchHold) + "\"");
  desk.host()->sendFocus(XEmbedMessage::FocusOut);
  f.expect(s.settlesAt([&] { return s.handler().editTrace(kParamGlitchHold) == "bpebpe"; }),
           "XEMBED_FOCUS_OUT with G held: \"" + s.handler().editTrace(kParamGlitchHold) + "\"");
  desk.input().keyUp('g');

  const int requests = desk.host()->focusRequests();
  s.click(kSaveButton);  // starts naming
  if (!f.expect(desk.waitForKeyboardFocus(), "a click did not give the editor the keyboard focus")) return;
  f.expect(desk.host()->pumpUntil([&] { return desk.host()->focusRequests() > requests; }),
           "a click did not ask the host for the focus (XEMBED_REQUEST_FOCUS)");
  desk.host()->sendFocus(XEmbedMessage::FocusOut);
  desk.input().moveTo(s.screenX(kEmptyHeader), s.screenY(kEmptyHeader));
  desk.input().type("q");  // reaches the window through the pointer, not the editor's
  desk.parkPointer();
  desk.host()->sendFocus(XEmbedMessage::FocusIn);
  if (!f.expect(desk.waitForKeyboardFocus(), "a second XEMBED_FOCUS_IN did not give the keyboard focus back")) return;
  desk.input().type("Ni");
  desk.host()->sendFocus(XEmbedMessage::WindowDeactivate);
  desk.host()->pump(30);
  desk.host()->sendFocus(XEmbedMessage::WindowActivate);
  if (!f.expect(desk.waitForKeyboardFocus(), "XEMBED_WINDOW_ACTIVATE did not give the keyboard focus back")) return;
  desk.input().type("ght");
  desk.input().tap(kKeysymReturn);
  const std::vector<sv::UserPreset> presets = savedPresets(s);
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
    X11Desktop desk(env);
    Session s(desk);
    resetUserFiles(desk, 1.0f);
    if (!openSession(s, f, false, 1.0f)) return;
    const LayoutPoint mix = knobCentre(kParamMix);
    const double before = s.controller()->getParamNormalized(kParamMix);
    desk.input().click(s.screenX(mix), s.screenY(mix));
    if (c.pauseMs > 0) desk.host()->pump(c.pauseMs);
    desk.input().click(s.screenX(mix) + c.secondDx, s.screenY(mix));
    if (!f.expect(desk.waitForKeyboardFocus(), "a click did not give the editor the keyboard focus")) return;
    desk.input().tap(kKeypad2);
    desk.input().tap(kKeypad5);
    desk.input().tap(kKeypadEnter);
    const double expected = c.opens ? s.controller()->plainParamToNormalized(kParamMix, 25.0) : before;
    f.expect(s.settlesAt([&] { return std::fabs(s.controller()->getParamNormalized(kParamMix) - expected) < 1e-9; }),
             std::string(c.name) + ": Mix is " + std::to_string(s.controller()->getParamNormalized(kParamMix)) +
                 ", expected " + std::to_string(expected));
  }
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
    setDesktopDpi(env, k.dpi);
    X11Desktop desk(env);
    Session s(desk);
    resetUserFiles(desk, 1.0f);
    if (!openSession(s, f, false, 1.0f)) break;
    const xcb_window_t dancer = popOut(desk, s);
    const std::string label = "at Xft.dpi " + std::to_string(k.dpi) + ": ";
    if (!f.expect(dancer != 0, label + "no dancer window appeared")) break;
    desk.host()->pump(100);
    const scenarios::ScreenRect r = screenRectOf(c, env.display.screen()->root, dancer);
    const scenarios::ScreenRect area = desk.workArea();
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

// A window manager's close (WM_DELETE_WINDOW, as from its keyboard shortcut
// or task bar) closes her like her own button.
void checkDancerWindowManagerClose(const Env& env, Findings& f) {
  X11Desktop desk(env);
  resetUserFiles(desk, 1.0f);
  Session s(desk);
  if (!openSession(s, f, false, 1.0f)) return;
  xcb_connection_t* c = env.display.connection();
  const xcb_window_t root = env.display.screen()->root;
  const int threadsBefore = processThreads();
  const xcb_window_t dancer = popOut(desk, s);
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
  f.expect(desk.host()->pumpUntil([&] { return findDancer(c, root) == 0; }), "WM_DELETE_WINDOW left the window open");
  f.expect(processThreads() == threadsBefore, "the dancer's thread is still running");
  // The editor's stage shows her back home (from its next frames on): its
  // button opens her again.
  desk.host()->pump(100);
  s.click(kPopOutButton);
  f.expect(desk.host()->pumpUntil([&] { return findDancer(c, root) != 0; }), "the editor did not notice she came back");
}

void checkControllerDestroyedWithDancerOpen(const Env& env, Findings& f) {
  xcb_connection_t* c = env.display.connection();
  const xcb_window_t root = env.display.screen()->root;
  HostRunLoop& loop = env.display.runLoop();
  const int threads = processThreads();
  const int descriptors = openDescriptors();
  {
    X11Desktop desk(env);
    Session s(desk);
    resetUserFiles(desk, 1.0f);
    if (!openSession(s, f, false, 1.0f)) return;
    if (!f.expect(popOut(desk, s) != 0, "no dancer window")) return;
    desk.endHost();  // the editor closes, its host window goes
    loop.pump(60);
    f.expect(findDancer(c, root) != 0, "the dancer closed with the editor's host window");
    s.plugin.destroy();  // terminate and release the controller
    loop.pump(60);
  }
  f.expect(findDancer(c, root) == 0, "the dancer window outlived its controller");
  f.expect(processThreads() == threads, "threads left: " + std::to_string(processThreads() - threads));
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
  static const std::vector<X11Check> checks = [] {
    std::vector<X11Check> list = {
        {"platform-types", checkPlatformTypes},
        {"parent-destroyed-first", checkParentDestroyedFirst},
        {"xembed-focus", checkXEmbedFocus},
        {"double-click-value-entry", checkDoubleClickValueEntry},
        {"dancer-opening", checkDancerOpening},
        {"dancer-window-manager-close", checkDancerWindowManagerClose},
        {"controller-destroyed-with-dancer-open", checkControllerDestroyedWithDancerOpen},
    };
    scenarios::appendScenarios<X11Desktop, Env>(list);
    return list;
  }();
  return checks;
}

}  // namespace x11test
