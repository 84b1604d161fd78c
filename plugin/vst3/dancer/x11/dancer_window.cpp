// The dancer window on Linux: a top-level X11 window without decorations
// (Motif hints) on a connection of its own, so that it outlives the editor
// view's connection. The window manager moves and resizes it on request
// (_NET_WM_MOVERESIZE) and keeps it above others for the pin
// (_NET_WM_STATE_ABOVE); without a window manager that offers the move, the
// window follows the pointer itself.
//
// Thread: open(), close(), useRunLoop() and every event run on the host's UI
// thread, through the host's run loop (Steinberg::Linux::IRunLoop, lent by
// the editor view that opened the window): a handler for the connection's
// file descriptor reads the events, a 16 ms timer presents the render
// thread's finished frames. The render thread (DancerFrameLoop) never touches
// the connection: it reads the pointer from atomics the events keep up to
// date and raises a flag when a frame is ready.
#include "plugin/vst3/dancer/dancer_window.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugin/dancer/dancer_frame_loop.h"
#include "plugin/dancer/dancer_geometry.h"
#include "plugin/dancer/dancer_scene.h"
#include "common/platform/x11/x11_image_output.h"
#include "plugin/vst3/view/x11/run_loop_client.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"

using namespace Steinberg;

using namespace sv;

namespace {

constexpr char kTitle[] = "Sovrita";
// WM_CLASS: instance name, then class name, each ending in a zero byte.
constexpr char kWindowClass[] = "sovrita-dancer\0Sovrita";
constexpr Linux::TimerInterval kPresentMs = 16;
constexpr std::uint8_t kButtonLeft = 1;
constexpr std::uint8_t kButtonWheelUp = 4;
constexpr std::uint8_t kButtonWheelDown = 5;
// One wheel notch, in the units dancerZoomedRect takes.
constexpr int kWheelNotch = 120;
// The desktop's pixels per inch when it names none (Xft.dpi unset).
constexpr int kDefaultDpi = 96;

// _NET_WM_MOVERESIZE directions.
constexpr std::uint32_t kMoveResizeTopLeft = 0;
constexpr std::uint32_t kMoveResizeTop = 1;
constexpr std::uint32_t kMoveResizeTopRight = 2;
constexpr std::uint32_t kMoveResizeRight = 3;
constexpr std::uint32_t kMoveResizeBottomRight = 4;
constexpr std::uint32_t kMoveResizeBottom = 5;
constexpr std::uint32_t kMoveResizeBottomLeft = 6;
constexpr std::uint32_t kMoveResizeLeft = 7;
constexpr std::uint32_t kMoveResizeMove = 8;
// _NET_WM_STATE actions and the "normal application" source indication.
constexpr std::uint32_t kStateRemove = 0;
constexpr std::uint32_t kStateAdd = 1;
constexpr std::uint32_t kSourceApplication = 1;
// _MOTIF_WM_HINTS: flags (decorations given), functions, decorations (none),
// input mode, status.
constexpr std::uint32_t kMotifHintsDecorations = 2;
// WM_NORMAL_HINTS flags: position and size chosen by the user, minimum size.
constexpr std::uint32_t kSizeHintsUSPosition = 1;
constexpr std::uint32_t kSizeHintsUSSize = 2;
constexpr std::uint32_t kSizeHintsPMinSize = 16;
constexpr int kSizeHintsWords = 18;

// Glyphs of the X cursor font for the resize edges; 0: the desktop's arrow.
std::uint16_t cursorGlyph(sv::DancerHit hit) {
  constexpr std::uint16_t kBottomLeftCorner = 12, kBottomRightCorner = 14, kBottomSide = 16, kLeftSide = 70,
                          kRightSide = 96, kTopLeftCorner = 134, kTopRightCorner = 136, kTopSide = 138;
  switch (hit) {
    case sv::DancerHit::Left:
      return kLeftSide;
    case sv::DancerHit::Right:
      return kRightSide;
    case sv::DancerHit::Top:
      return kTopSide;
    case sv::DancerHit::Bottom:
      return kBottomSide;
    case sv::DancerHit::TopLeft:
      return kTopLeftCorner;
    case sv::DancerHit::TopRight:
      return kTopRightCorner;
    case sv::DancerHit::BottomLeft:
      return kBottomLeftCorner;
    case sv::DancerHit::BottomRight:
      return kBottomRightCorner;
    case sv::DancerHit::Client:
    case sv::DancerHit::Caption:
      break;
  }
  return 0;
}

std::uint32_t moveResizeDirection(sv::DancerHit hit) {
  switch (hit) {
    case sv::DancerHit::Left:
      return kMoveResizeLeft;
    case sv::DancerHit::Right:
      return kMoveResizeRight;
    case sv::DancerHit::Top:
      return kMoveResizeTop;
    case sv::DancerHit::Bottom:
      return kMoveResizeBottom;
    case sv::DancerHit::TopLeft:
      return kMoveResizeTopLeft;
    case sv::DancerHit::TopRight:
      return kMoveResizeTopRight;
    case sv::DancerHit::BottomLeft:
      return kMoveResizeBottomLeft;
    case sv::DancerHit::BottomRight:
      return kMoveResizeBottomRight;
    case sv::DancerHit::Client:
    case sv::DancerHit::Caption:
      break;
  }
  return kMoveResizeMove;
}

// The window rectangle after dragging `hit` by (dx, dy) from `start`, as the
// window manager would drag it: edges move, neither side below the minimum.
sv::PixelRect draggedRect(const sv::PixelRect& start, sv::DancerHit hit, int dx, int dy) {
  sv::PixelRect r = start;
  const auto left = [&] { r.left = std::min(start.left + dx, start.right - sv::kDancerMinSidePx); };
  const auto right = [&] { r.right = std::max(start.right + dx, start.left + sv::kDancerMinSidePx); };
  const auto top = [&] { r.top = std::min(start.top + dy, start.bottom - sv::kDancerMinSidePx); };
  const auto bottom = [&] { r.bottom = std::max(start.bottom + dy, start.top + sv::kDancerMinSidePx); };
  switch (hit) {
    case sv::DancerHit::Client:
      break;
    case sv::DancerHit::Caption:
      r = sv::PixelRect{start.left + dx, start.top + dy, start.right + dx, start.bottom + dy};
      break;
    case sv::DancerHit::Left:
      left();
      break;
    case sv::DancerHit::Right:
      right();
      break;
    case sv::DancerHit::Top:
      top();
      break;
    case sv::DancerHit::Bottom:
      bottom();
      break;
    case sv::DancerHit::TopLeft:
      top();
      left();
      break;
    case sv::DancerHit::TopRight:
      top();
      right();
      break;
    case sv::DancerHit::BottomLeft:
      bottom();
      left();
      break;
    case sv::DancerHit::BottomRight:
      bottom();
      right();
      break;
  }
  return r;
}

// The desktop's pixels per inch from the Xft.dpi resource on the root
// window (what desktops set for their scaling); 0 when it names none.
int resourceDpi(std::string_view resources) {
  constexpr std::string_view kKey = "Xft.dpi:";
  std::size_t at = 0;
  while ((at = resources.find(kKey, at)) != std::string_view::npos) {
    if (at == 0 || resources[at - 1] == '\n') {
      const std::string line(resources.substr(at + kKey.size(), resources.find('\n', at) - at - kKey.size()));
      return int(std::lround(std::strtod(line.c_str(), nullptr)));
    }
    at += kKey.size();
  }
  return 0;
}


}  // namespace

struct DancerWindow::Impl {
  const sv::ParamSource* source = nullptr;
  std::atomic<bool> isOpen{false};

  IPtr<Linux::IRunLoop> runLoop;
  IPtr<sv::x11::RunLoopClient> client;
  xcb_connection_t* connection = nullptr;
  const xcb_screen_t* screen = nullptr;
  xcb_window_t window = 0;
  sv::x11::ImageOutput output;
  float dpi = 1.0f;

  struct Atoms {
    xcb_atom_t protocols = 0, deleteWindow = 0, motifHints = 0, netWmName = 0, utf8String = 0, netWmState = 0,
               netWmStateAbove = 0, netMoveResize = 0, netSupported = 0, netSupportingWmCheck = 0, netWorkArea = 0,
               netCurrentDesktop = 0, windowType = 0, windowTypeNormal = 0, resourceManager = 0;
  } atoms;

  // Pointer, for the render thread.
  std::atomic<bool> pointerInside{false};
  std::atomic<int> pointerX{0}, pointerY{0};
  // Set by the render thread when a frame is ready; presented by the timer.
  std::atomic<bool> frameReady{false};
  bool exposed = false;
  // The pointer's shape follows what it is over; made on first use, freed
  // with the connection.
  xcb_font_t cursorFont = 0;
  std::uint16_t shownGlyph = 0;

  // Button 1: on one of the window's buttons (acted on at release), or a
  // move or resize the window follows itself (no window manager to ask).
  bool buttonHeld = false;
  bool dragging = false;
  sv::DancerHit dragHit = sv::DancerHit::Caption;
  int dragRootX = 0, dragRootY = 0;
  sv::PixelRect dragStart;

  // Declared before the loop so that the loop (and its thread) goes first.
  sv::DancerScene scene;
  sv::DancerFrameLoop loop;

  void open(Linux::IRunLoop* hostLoop);
  void close();
  void useRunLoop(Linux::IRunLoop* hostLoop);
  void runLoopTick();

 private:
  bool createWindow();
  void setWindowProperties(const sv::PixelRect& rect);
  void registerWithLoop();
  void unregisterFromLoop();
  void internAtoms(std::initializer_list<std::pair<xcb_atom_t*, const char*>> wanted);
  std::string rootProperty(xcb_atom_t property, xcb_atom_t type, std::uint32_t maxWords);
  float desktopDpi();
  sv::PixelRect desktopWorkArea();
  std::vector<sv::PixelRect> monitors();
  sv::PixelRect workAreaAt(int x, int y);
  bool pointerOnScreen(int& x, int& y);
  sv::PixelRect windowRect();
  void setWindowRect(const sv::PixelRect& r);
  bool windowManagerSupports(xcb_atom_t feature);
  void sendToWindowManager(xcb_atom_t type, const std::uint32_t (&data)[5]);

  void dispatchEvents();
  void handleEvent(const xcb_generic_event_t* event);
  void buttonPress(const xcb_button_press_event_t* e);
  void buttonRelease(const xcb_button_release_event_t* e);
  void pointerMotion(const xcb_motion_notify_event_t* e);
  void showCursorFor(sv::DancerHit hit);
  void setPinned(bool pinned);
  void present();
  sv::DancerFrameLoop::Hooks renderHooks();
};

namespace {


}  // namespace

// Looks the atoms up with all requests sent before the first reply is read
// (one round trip to the server); an atom without a reply stays None.
void DancerWindow::Impl::internAtoms(std::initializer_list<std::pair<xcb_atom_t*, const char*>> wanted) {
  std::vector<xcb_intern_atom_cookie_t> cookies;
  for (const auto& [slot, name] : wanted) {
    cookies.push_back(xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name));
  }
  std::size_t k = 0;
  for (const auto& [slot, name] : wanted) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[k++], nullptr);
    *slot = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
  }
}

// A root window property as bytes; empty when unset or of another type.
std::string DancerWindow::Impl::rootProperty(xcb_atom_t property, xcb_atom_t type, std::uint32_t maxWords) {
  std::string out;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, screen->root, property, type, 0, maxWords), nullptr);
  if (reply == nullptr) return out;
  if (reply->type == type) {
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    out.assign(data, data + xcb_get_property_value_length(reply));  // in bytes
  }
  std::free(reply);
  return out;
}

float DancerWindow::Impl::desktopDpi() {
  constexpr std::uint32_t kResourceWords = 16384;
  const int dpiValue = resourceDpi(rootProperty(atoms.resourceManager, XCB_ATOM_STRING, kResourceWords));
  return sv::dancerDpi(dpiValue > 0 ? dpiValue : kDefaultDpi);
}

// The desktop's work area (the screens without panels) on the current
// desktop, or the whole screen when the window manager names none. It spans
// every monitor.
sv::PixelRect DancerWindow::Impl::desktopWorkArea() {
  sv::PixelRect area{0, 0, screen->width_in_pixels, screen->height_in_pixels};
  const std::string desktop = rootProperty(atoms.netCurrentDesktop, XCB_ATOM_CARDINAL, 1);
  std::uint32_t index = 0;
  if (desktop.size() == 4) std::memcpy(&index, desktop.data(), 4);
  constexpr std::uint32_t kMaxDesktops = 64;
  const std::string areas = rootProperty(atoms.netWorkArea, XCB_ATOM_CARDINAL, 4 * kMaxDesktops);
  if (index >= kMaxDesktops || areas.size() < (index + 1) * 16) index = 0;
  if (areas.size() >= (index + 1) * 16) {
    std::uint32_t v[4];
    std::memcpy(v, areas.data() + index * 16, sizeof v);
    if (v[2] > 0 && v[3] > 0) area = sv::PixelRect{int(v[0]), int(v[1]), int(v[0] + v[2]), int(v[1] + v[3])};
  }
  return area;
}

// The monitors' rectangles as the server names them (RandR 1.5); empty
// when it names none.
std::vector<sv::PixelRect> DancerWindow::Impl::monitors() {
  std::vector<sv::PixelRect> out;
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
  if (randr == nullptr || randr->present == 0) return out;
  xcb_randr_get_monitors_reply_t* reply =
      xcb_randr_get_monitors_reply(connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr);
  if (reply == nullptr) return out;
  for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem > 0;
       xcb_randr_monitor_info_next(&it)) {
    const xcb_randr_monitor_info_t& m = *it.data;
    out.push_back(sv::PixelRect{m.x, m.y, m.x + m.width, m.y + m.height});
  }
  std::free(reply);
  return out;
}

// The work area of the monitor at (x, y) on the screen.
sv::PixelRect DancerWindow::Impl::workAreaAt(int x, int y) {
  return sv::monitorWorkArea(monitors(), desktopWorkArea(), x, y);
}

// Where the pointer is, when it is on this window's screen.
bool DancerWindow::Impl::pointerOnScreen(int& x, int& y) {
  xcb_query_pointer_reply_t* pointer =
      xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
  if (pointer == nullptr) return false;
  const bool sameScreen = pointer->same_screen != 0;
  if (sameScreen) {
    x = pointer->root_x;
    y = pointer->root_y;
  }
  std::free(pointer);
  return sameScreen;
}

// The window's rectangle on the screen (its own, without any frame).
sv::PixelRect DancerWindow::Impl::windowRect() {
  sv::PixelRect r;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
  xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(
      connection, xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr);
  if (g != nullptr && t != nullptr) r = sv::PixelRect{t->dst_x, t->dst_y, t->dst_x + g->width, t->dst_y + g->height};
  std::free(g);
  std::free(t);
  return r;
}

void DancerWindow::Impl::setWindowRect(const sv::PixelRect& r) {
  const std::uint32_t values[] = {std::uint32_t(r.left), std::uint32_t(r.top), std::uint32_t(r.width()),
                                  std::uint32_t(r.height())};
  xcb_configure_window(connection, window,
                       XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                       values);
  xcb_flush(connection);
}

// Whether a running window manager (one that names its check window) lists
// `feature` as supported.
bool DancerWindow::Impl::windowManagerSupports(xcb_atom_t feature) {
  const std::string check = rootProperty(atoms.netSupportingWmCheck, XCB_ATOM_WINDOW, 1);
  if (check.size() != 4) return false;
  xcb_window_t wm = 0;
  std::memcpy(&wm, check.data(), 4);
  xcb_get_window_attributes_reply_t* alive =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, wm), nullptr);
  if (alive == nullptr) return false;  // a stale property left by a window manager that is gone
  std::free(alive);
  constexpr std::uint32_t kMaxSupported = 1024;
  const std::string supported = rootProperty(atoms.netSupported, XCB_ATOM_ATOM, kMaxSupported);
  for (std::size_t at = 0; at + 4 <= supported.size(); at += 4) {
    xcb_atom_t a = 0;
    std::memcpy(&a, supported.data() + at, 4);
    if (a == feature) return true;
  }
  return false;
}

void DancerWindow::Impl::sendToWindowManager(xcb_atom_t type, const std::uint32_t (&data)[5]) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  std::copy(std::begin(data), std::end(data), message.data.data32);
  xcb_send_event(connection, 0, screen->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection);
}

void DancerWindow::Impl::open(Linux::IRunLoop* hostLoop) {
  if (window != 0) {
    useRunLoop(hostLoop);
    xcb_map_window(connection, window);
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_flush(connection);
    return;
  }
  // Without the host's run loop nothing could read the window's events.
  if (hostLoop == nullptr) return;
  if (!createWindow()) {
    close();
    return;
  }
  runLoop = hostLoop;
  registerWithLoop();
  isOpen.store(true);
  loop.configure(scene, source, dpi, renderHooks());
  loop.start();
}

bool DancerWindow::Impl::createWindow() {
  connection = xcb_connect(nullptr, nullptr);
  if (connection == nullptr || xcb_connection_has_error(connection) != 0) return false;
  screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (screen == nullptr) return false;
  internAtoms({{&atoms.protocols, "WM_PROTOCOLS"},
               {&atoms.deleteWindow, "WM_DELETE_WINDOW"},
               {&atoms.motifHints, "_MOTIF_WM_HINTS"},
               {&atoms.netWmName, "_NET_WM_NAME"},
               {&atoms.utf8String, "UTF8_STRING"},
               {&atoms.netWmState, "_NET_WM_STATE"},
               {&atoms.netWmStateAbove, "_NET_WM_STATE_ABOVE"},
               {&atoms.netMoveResize, "_NET_WM_MOVERESIZE"},
               {&atoms.netSupported, "_NET_SUPPORTED"},
               {&atoms.netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
               {&atoms.netWorkArea, "_NET_WORKAREA"},
               {&atoms.netCurrentDesktop, "_NET_CURRENT_DESKTOP"},
               {&atoms.windowType, "_NET_WM_WINDOW_TYPE"},
               {&atoms.windowTypeNormal, "_NET_WM_WINDOW_TYPE_NORMAL"},
               {&atoms.resourceManager, "RESOURCE_MANAGER"}});

  scene.analysis();  // decodes the mascot images on the first opening only
  dpi = desktopDpi();
  // Centred on the monitor under the pointer (the screen's centre when the
  // pointer is on another screen).
  int cursorX = screen->width_in_pixels / 2, cursorY = screen->height_in_pixels / 2;
  pointerOnScreen(cursorX, cursorY);
  const sv::PixelRect rect = sv::centredOn(workAreaAt(cursorX, cursorY), sv::dancerInitialSize(dpi));

  window = xcb_generate_id(connection);
  const std::uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK;
  const std::uint32_t values[] = {
      XCB_BACK_PIXMAP_NONE, 0,
      XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_POINTER_MOTION |
          XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_ENTER_WINDOW |
          XCB_EVENT_MASK_LEAVE_WINDOW};
  const xcb_void_cookie_t created = xcb_create_window_checked(
      connection, screen->root_depth, window, screen->root, std::int16_t(rect.left), std::int16_t(rect.top),
      std::uint16_t(rect.width()), std::uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
      screen->root_visual, mask, values);
  if (xcb_generic_error_t* error = xcb_request_check(connection, created)) {
    std::free(error);
    window = 0;
    return false;
  }
  setWindowProperties(rect);
  output.open(connection, window, screen->root_depth, rect.width(), rect.height());
  loop.setClientSize(rect.width(), rect.height());
  // A new window is never kept above, so the pin starts released.
  loop.setPinned(false);
  xcb_map_window(connection, window);
  xcb_flush(connection);
  return true;
}

void DancerWindow::Impl::setWindowProperties(const sv::PixelRect& rect) {
  const auto set = [&](xcb_atom_t property, xcb_atom_t type, std::uint8_t format, std::uint32_t count,
                       const void* data) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, type, format, count, data);
  };
  set(XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, std::uint32_t(std::strlen(kTitle)), kTitle);
  set(atoms.netWmName, atoms.utf8String, 8, std::uint32_t(std::strlen(kTitle)), kTitle);
  set(XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, sizeof kWindowClass, kWindowClass);
  set(atoms.protocols, XCB_ATOM_ATOM, 32, 1, &atoms.deleteWindow);
  set(atoms.windowType, XCB_ATOM_ATOM, 32, 1, &atoms.windowTypeNormal);
  const std::uint32_t motif[5] = {kMotifHintsDecorations, 0, 0, 0, 0};
  set(atoms.motifHints, atoms.motifHints, 32, 5, motif);
  // Where it opens is chosen, not left to the window manager's placement.
  std::uint32_t hints[kSizeHintsWords] = {};
  hints[0] = kSizeHintsUSPosition | kSizeHintsUSSize | kSizeHintsPMinSize;
  hints[1] = std::uint32_t(rect.left);
  hints[2] = std::uint32_t(rect.top);
  hints[3] = std::uint32_t(rect.width());
  hints[4] = std::uint32_t(rect.height());
  hints[5] = hints[6] = std::uint32_t(sv::kDancerMinSidePx);
  set(XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, kSizeHintsWords, hints);
}

void DancerWindow::Impl::registerWithLoop() {
  client = owned(new sv::x11::RunLoopClient([this] { runLoopTick(); }, [this] { runLoopTick(); }));
  runLoop->registerEventHandler(client, xcb_get_file_descriptor(connection));
  runLoop->registerTimer(client, kPresentMs);
}

void DancerWindow::Impl::unregisterFromLoop() {
  if (!client) return;
  client->detach();
  if (runLoop) {
    runLoop->unregisterTimer(client);
    runLoop->unregisterEventHandler(client);
  }
  client = nullptr;
}

void DancerWindow::Impl::useRunLoop(Linux::IRunLoop* hostLoop) {
  if (window == 0 || hostLoop == nullptr || hostLoop == runLoop.get()) return;
  unregisterFromLoop();
  runLoop = hostLoop;
  registerWithLoop();
}

void DancerWindow::Impl::close() {
  loop.stop();
  unregisterFromLoop();
  runLoop = nullptr;
  if (connection != nullptr) {
    output.close();
    if (window != 0) xcb_destroy_window(connection, window);
    xcb_flush(connection);
    xcb_disconnect(connection);
  }
  connection = nullptr;
  screen = nullptr;
  window = 0;
  cursorFont = 0;
  shownGlyph = 0;
  buttonHeld = dragging = false;
  pointerInside.store(false);
  frameReady.store(false);
  isOpen.store(false);
}

sv::DancerFrameLoop::Hooks DancerWindow::Impl::renderHooks() {
  sv::DancerFrameLoop::Hooks hooks;
  hooks.cursor = [this] {
    sv::DancerCursor cursor;
    cursor.inside = pointerInside.load();
    cursor.clientX = pointerX.load();
    cursor.clientY = pointerY.load();
    return cursor;
  };
  hooks.frameReady = [this] { frameReady.store(true); };
  return hooks;
}

void DancerWindow::Impl::runLoopTick() {
  dispatchEvents();
  if (window != 0) present();
}

void DancerWindow::Impl::dispatchEvents() {
  while (connection != nullptr) {
    xcb_generic_event_t* event = xcb_poll_for_event(connection);
    if (event == nullptr) break;
    handleEvent(event);  // may close the window
    std::free(event);
  }
  if (connection != nullptr && xcb_connection_has_error(connection) != 0) {
    // The server went away: nothing more to show.
    close();
  }
}

void DancerWindow::Impl::handleEvent(const xcb_generic_event_t* event) {
  const std::uint8_t type = event->response_type & 0x7F;
  if (output.handleEvent(type)) return;
  switch (type) {
    case XCB_EXPOSE:
      exposed = true;
      break;
    case XCB_CONFIGURE_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
      if (e->window == window) loop.setClientSize(e->width, e->height);
      break;
    }
    case XCB_MOTION_NOTIFY:
      pointerMotion(reinterpret_cast<const xcb_motion_notify_event_t*>(event));
      break;
    case XCB_ENTER_NOTIFY: {
      const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(event);
      pointerX.store(e->event_x);
      pointerY.store(e->event_y);
      pointerInside.store(true);
      break;
    }
    case XCB_LEAVE_NOTIFY:
      // While the window follows a drag the pointer may run ahead of it.
      if (!dragging) pointerInside.store(false);
      break;
    case XCB_BUTTON_PRESS:
      buttonPress(reinterpret_cast<const xcb_button_press_event_t*>(event));
      break;
    case XCB_BUTTON_RELEASE:
      buttonRelease(reinterpret_cast<const xcb_button_release_event_t*>(event));
      break;
    case XCB_CLIENT_MESSAGE: {
      const auto* e = reinterpret_cast<const xcb_client_message_event_t*>(event);
      if (e->type == atoms.protocols && e->format == 32 && e->data.data32[0] == atoms.deleteWindow) close();
      break;
    }
    case XCB_DESTROY_NOTIFY:
      // Destroyed from outside (a window manager's kill): stop presenting.
      if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window) close();
      break;
    default:
      break;
  }
}

void DancerWindow::Impl::pointerMotion(const xcb_motion_notify_event_t* e) {
  if (dragging) {
    setWindowRect(draggedRect(dragStart, dragHit, e->root_x - dragRootX, e->root_y - dragRootY));
    return;
  }
  pointerX.store(e->event_x);
  pointerY.store(e->event_y);
  pointerInside.store(true);
  showCursorFor(sv::dancerHitTest(e->event_x, e->event_y, loop.clientWidth(), loop.clientHeight(), dpi));
}

void DancerWindow::Impl::showCursorFor(sv::DancerHit hit) {
  const std::uint16_t glyph = cursorGlyph(hit);
  if (glyph == shownGlyph) return;
  shownGlyph = glyph;
  xcb_cursor_t cursor = XCB_NONE;
  if (glyph != 0) {
    if (cursorFont == 0) {
      cursorFont = xcb_generate_id(connection);
      xcb_open_font(connection, cursorFont, 6, "cursor");
    }
    // Each glyph's mask is the glyph after it; black on white.
    cursor = xcb_generate_id(connection);
    xcb_create_glyph_cursor(connection, cursor, cursorFont, cursorFont, glyph, std::uint16_t(glyph + 1), 0, 0, 0,
                            0xFFFF, 0xFFFF, 0xFFFF);
  }
  xcb_change_window_attributes(connection, window, XCB_CW_CURSOR, &cursor);
  // The window keeps the cursor for as long as it shows it.
  if (cursor != XCB_NONE) xcb_free_cursor(connection, cursor);
  xcb_flush(connection);
}

void DancerWindow::Impl::buttonPress(const xcb_button_press_event_t* e) {
  if (e->detail == kButtonWheelUp || e->detail == kButtonWheelDown) {
    const int delta = e->detail == kButtonWheelUp ? kWheelNotch : -kWheelNotch;
    // Within the work area of the monitor that holds the window's centre.
    const sv::PixelRect now = windowRect();
    const sv::PixelRect area = workAreaAt(now.left + now.width() / 2, now.top + now.height() / 2);
    setWindowRect(sv::dancerZoomedRect(now, area, delta));
    return;
  }
  if (e->detail != kButtonLeft) return;
  const sv::PixelSize size{loop.clientWidth(), loop.clientHeight()};
  const sv::DancerHit hit = sv::dancerHitTest(e->event_x, e->event_y, size.width, size.height, dpi);
  if (hit == sv::DancerHit::Client) {
    buttonHeld = true;
    return;
  }
  if (windowManagerSupports(atoms.netMoveResize)) {
    // The window manager takes the pointer over for the move or resize.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    sendToWindowManager(atoms.netMoveResize, {std::uint32_t(e->root_x), std::uint32_t(e->root_y),
                                              moveResizeDirection(hit), kButtonLeft, kSourceApplication});
    return;
  }
  dragging = true;
  dragHit = hit;
  dragRootX = e->root_x;
  dragRootY = e->root_y;
  dragStart = windowRect();
}

void DancerWindow::Impl::buttonRelease(const xcb_button_release_event_t* e) {
  if (e->detail != kButtonLeft) return;
  dragging = false;
  if (!buttonHeld) return;
  buttonHeld = false;
  switch (sv::dancerButtonAt(e->event_x, e->event_y, loop.clientWidth(), dpi)) {
    case sv::DancerButton::Close:
      close();
      return;
    case sv::DancerButton::Pin:
      setPinned(!loop.pinned());
      return;
    case sv::DancerButton::None:
      return;
  }
}

void DancerWindow::Impl::setPinned(bool pinned) {
  loop.setPinned(pinned);
  sendToWindowManager(atoms.netWmState,
                      {pinned ? kStateAdd : kStateRemove, atoms.netWmStateAbove, 0, kSourceApplication, 0});
  if (pinned) {
    // Without a window manager the request goes nowhere: at least come up.
    const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    xcb_flush(connection);
  }
}

void DancerWindow::Impl::present() {
  if (!output.ready()) return;
  if (!frameReady.exchange(false) && !exposed) return;
  exposed = false;
  // The whole frame, as the frame loop redraws the whole window every time.
  loop.paintFront([this](const std::uint32_t* pixels, int width, int height) {
    const sv::PixelBox whole{0, 0, width, height};
    output.put(pixels, width, height, &whole, 1);
  });
}

DancerWindow::DancerWindow() : impl_(std::make_unique<Impl>()) {}

DancerWindow::~DancerWindow() { close(); }

void DancerWindow::setSource(const sv::ParamSource* source) { impl_->source = source; }

void DancerWindow::open(void* platformContext) { impl_->open(static_cast<Linux::IRunLoop*>(platformContext)); }

void DancerWindow::useRunLoop(void* platformContext) {
  impl_->useRunLoop(static_cast<Linux::IRunLoop*>(platformContext));
}

void DancerWindow::close() { impl_->close(); }

bool DancerWindow::isOpen() const { return impl_->isOpen.load(); }

void DancerWindow::holdClock(double atSeconds) { impl_->loop.holdClock(atSeconds); }

void DancerWindow::advanceClock(double seconds) { impl_->loop.advanceHeldClock(seconds); }

void DancerWindow::releaseClock() { impl_->loop.releaseClock(); }

std::uint64_t DancerWindow::frames() const { return impl_->loop.frames(); }
