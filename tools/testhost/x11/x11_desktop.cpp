/*
 * A test desktop over one X display. It creates a ViewHost the first time createView runs and
 * hands its input object a callback that pumps this desktop between events. It reads windows,
 * keyboard focus, the work area and window-manager properties back from the X server. Pumping goes
 * through the host while one exists and through the display's run loop otherwise. endHost drops
 * the host, and so does the destructor. The free helpers find the dancer by WM_CLASS in the window
 * tree, place windows in root coordinates, and count threads and descriptors from /proc.
 */
#include "tools/testhost/x11/x11_desktop.h"

#include <dirent.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "plugin/dancer/dancer_geometry.h"

using namespace Steinberg;

namespace x11test {

namespace {

// Core X pointer buttons 4 and 5 are the wheel's up and down notches; each notch is one click of
// that button.
constexpr int kWheelUp = 4, kWheelDown = 5;
constexpr std::uint32_t kKeysymReturn = 0xFF0D;
// pumpUntil checks its condition up to 401 times with 5 ms pumps between them, so it gives up
// after about 2000 ms.
constexpr int kPumpTries = 400, kPumpTryMs = 5;  // about two seconds
// Where the pointer rests when it must not touch the windows under test.
constexpr int kPointerAwayX = 2550, kPointerAwayY = 1590;

// WM_CLASS holds the instance name and the class name, each ended by a NUL. The request asks for
// 64 32-bit units (256 bytes) and yields an empty string when there is no reply.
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

// Xft.dpi from the root window's resources, as desktops announce it; 0 when
// none is named.
int announcedDpi(X11Display& display) {
  xcb_connection_t* c = display.connection();
  const xcb_atom_t resources = internAtom(c, "RESOURCE_MANAGER");
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      c, xcb_get_property(c, 0, display.screen()->root, resources, XCB_ATOM_STRING, 0, 4096), nullptr);
  std::string text;
  if (reply != nullptr) {
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply));
    text.assign(data, data + xcb_get_property_value_length(reply));
  }
  std::free(reply);
  // atoi skips the tab that follows the key and stops at the newline, so "Xft.dpi:\t144\n" gives
  // 144. A missing key or non-numeric text gives 0.
  const std::string key = "Xft.dpi:";
  const std::size_t at = text.find(key);
  return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size());
}

}  // namespace

// The origin is translated to the root, so the position is on screen even when a window manager
// has reparented the window into a frame. If either reply fails, the rect is left
// default-constructed.
scenarios::ScreenRect screenRectOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
  scenarios::ScreenRect r;
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
  xcb_translate_coordinates_reply_t* t =
      xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
  if (g != nullptr && t != nullptr) r = scenarios::ScreenRect{t->dst_x, t->dst_y, g->width, g->height};
  std::free(g);
  std::free(t);
  return r;
}

// Finds a window whose WM_CLASS starts with the instance and class pair. Only depth levels of the
// tree are searched, so depth 2 reaches one level below the root's children, such as a client
// inside a frame.
xcb_window_t findDancer(xcb_connection_t* c, xcb_window_t root, int depth) {
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
  if (tree == nullptr) return 0;
  const xcb_window_t* kids = xcb_query_tree_children(tree);
  std::vector<xcb_window_t> children(kids, kids + xcb_query_tree_children_length(tree));
  std::free(tree);
  for (xcb_window_t w : children) {
    // The length 22 is spelled out because the literal holds a NUL that a plain const char*
    // constructor would stop at: 14 + 1 + 7 bytes. rfind at position 0 is a starts-with test.
    if (wmClassOf(c, w).rfind(std::string("sovrita-dancer\0Sovrita", 22), 0) == 0) return w;
    if (depth > 1) {
      if (const xcb_window_t inner = findDancer(c, w, depth - 1)) return inner;
    }
  }
  return 0;
}

bool windowManagerRunning(X11Display& display) {
  xcb_connection_t* c = display.connection();
  // Any value at all on the root's _NET_SUPPORTING_WM_CHECK counts as a running window manager.
  return !wordsOf(c, display.screen()->root, internAtom(c, "_NET_SUPPORTING_WM_CHECK")).empty();
}

// /proc/self/task has one entry per thread plus "." and "..", which the first-character test
// skips.
int processThreads() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// This count also includes "." and ".." and the descriptor the open directory holds. The offset is
// the same on every call, so comparing two counts cancels it.
int openDescriptors() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

X11Desktop::X11Desktop(const Env& env, XEmbedMode mode)
    : env_(env),
      mode_(mode),
      input_(env.display.connection(), env.display.screen()->root, [this](int ms) { pump(ms); }) {}

X11Desktop::~X11Desktop() { endHost(); }

bool X11Desktop::createView(Vst::IEditController* controller) {
  // A second createView reuses the existing host rather than making a new one.
  if (!host_) host_ = std::make_unique<ViewHost>(env_.display, mode_);
  return host_->createView(controller);
}

bool X11Desktop::attach() {
  if (!host_ || !input_.ok()) return false;  // no XTEST: no input could reach it
  // Attaching succeeds only if the host attaches, a child window exists, and that child becomes
  // viewable before the pump wait runs out.
  return host_->attach() && host_->child() != 0 && host_->pumpUntil([&] { return host_->childViewable(); });
}

void X11Desktop::detach() {
  if (host_) host_->detach();
}

void X11Desktop::close() {
  if (host_) host_->close();
}

void X11Desktop::endHost() { host_.reset(); }

IPlugView* X11Desktop::view() { return host_ ? host_->view() : nullptr; }

int X11Desktop::editorWindows() { return host_ ? int(host_->children().size()) : 0; }

scenarios::ScreenRect X11Desktop::editorRect() {
  if (!host_ || host_->child() == 0) return {};
  return screenRectOf(env_.display.connection(), env_.display.screen()->root, host_->child());
}

std::vector<std::uint32_t> X11Desktop::readEditor() {
  const scenarios::ScreenRect r = editorRect();
  return readWindow(env_.display.connection(), host_ ? host_->child() : 0, r.width, r.height);
}

const std::vector<ViewRect>& X11Desktop::resizeRequests() { return host_ ? host_->resizeRequests() : noRequests_; }

void X11Desktop::pump(int ms) {
  if (host_) {
    host_->pump(ms);
  } else {
    env_.display.runLoop().pump(ms);
  }
}

bool X11Desktop::pumpUntil(const std::function<bool()>& done) {
  for (int k = 0; k < kPumpTries; ++k) {
    if (done()) return true;
    pump(kPumpTryMs);
  }
  return done();
}

void X11Desktop::parkPointer() {
  input_.moveTo(kPointerAwayX, kPointerAwayY);
  pump(30);
}

void X11Desktop::wheel(int x, int y, int notches) {
  for (int k = 0; k < std::abs(notches); ++k) input_.click(x, y, notches > 0 ? kWheelUp : kWheelDown);
}

void X11Desktop::tapReturn() { input_.tap(kKeysymReturn); }

// Polls the server's input focus until it is the editor's own child window. It returns false
// without a host or when the wait runs out.
bool X11Desktop::waitForKeyboardFocus() {
  if (!host_) return false;
  xcb_connection_t* c = env_.display.connection();
  return host_->pumpUntil([&] {
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const bool ours = focus != nullptr && focus->focus == host_->child();
    std::free(focus);
    return ours;
  });
}

xcb_window_t X11Desktop::dancer() { return findDancer(env_.display.connection(), env_.display.screen()->root); }

scenarios::ScreenRect X11Desktop::dancerRect() {
  const xcb_window_t window = dancer();
  if (window == 0) return {};
  return screenRectOf(env_.display.connection(), env_.display.screen()->root, window);
}

std::vector<std::uint32_t> X11Desktop::readDancer() {
  const xcb_window_t window = dancer();
  const scenarios::ScreenRect r = dancerRect();
  // An empty pixel vector stands for no open dancer.
  return window == 0 ? std::vector<std::uint32_t>{} : readWindow(env_.display.connection(), window, r.width, r.height);
}

float X11Desktop::dancerDpi() {
  return sv::dancerDpi(announcedDpi(env_.display));
}

std::optional<bool> X11Desktop::dancerKeptAbove() {
  // Without a window manager nobody applies _NET_WM_STATE, so the answer is unknown rather than
  // false.
  if (!windowManagerRunning(env_.display)) return std::nullopt;  // nobody keeps a window above
  xcb_connection_t* c = env_.display.connection();
  const xcb_atom_t above = internAtom(c, "_NET_WM_STATE_ABOVE");
  for (std::uint32_t a : wordsOf(c, dancer(), internAtom(c, "_NET_WM_STATE")))
    if (a == above) return true;
  return false;
}

scenarios::ScreenRect X11Desktop::workArea() {
  xcb_connection_t* c = env_.display.connection();
  const std::vector<std::uint32_t> area = wordsOf(c, env_.display.screen()->root, internAtom(c, "_NET_WORKAREA"));
  // The first four words are x, y, width and height of the first desktop's work area. Without
  // them, the whole screen is used.
  if (area.size() >= 4) return {int(area[0]), int(area[1]), int(area[2]), int(area[3])};
  return {0, 0, env_.display.screen()->width_in_pixels, env_.display.screen()->height_in_pixels};
}

int X11Desktop::threadCount() { return processThreads(); }

// The heap the process has handed out, not its resident size: glibc keeps
// freed memory in per-thread arenas and caches the stacks of joined threads,
// so the resident size of a process that starts a frame thread per editor
// depends on which arenas its threads happened to use and the order they ran
// in, while a leaked editor shows up here as the bytes it still holds.
std::size_t X11Desktop::memoryBytes() {
  const struct mallinfo2 heap = mallinfo2();
  // uordblks counts the bytes allocated from the arenas, and hblkhd counts the bytes in separately
  // mmapped blocks.
  const std::size_t inUse = heap.uordblks + heap.hblkhd;
  // Under a sanitizer another allocator serves the plug-in and glibc's
  // figures stay near zero: say "unknown" rather than measure nothing.
  constexpr std::size_t kGlibcServesTheProcess = std::size_t(1) << 20;
  // Below 1 MiB in use the process is taken to be served by another allocator, and 0 reports the
  // size as unknown.
  return inUse >= kGlibcServesTheProcess ? inUse : 0;
}

namespace {
double cpuClockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  // Seconds plus nanoseconds combined into one floating value, for example 2 s and 500000000 ns
  // give 2.5.
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
}  // namespace

double X11Desktop::processCpuSeconds() { return cpuClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

double X11Desktop::threadCpuSeconds() { return cpuClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

std::optional<int> X11Desktop::openHandles() { return openDescriptors(); }

int X11Desktop::registrations() {
  const HostRunLoop& loop = env_.display.runLoop();
  // Handlers and timers still registered on the display's run loop, summed; 0 after everything has
  // unregistered.
  return int(loop.handlerCount() + loop.timerCount());
}

}  // namespace x11test
