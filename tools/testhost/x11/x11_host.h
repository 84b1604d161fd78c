#pragma once
// What a Linux host does with a plug-in's editor, for the X11 window checks:
//   HostRunLoop  Steinberg::Linux::IRunLoop: file-descriptor handlers and
//                timers, run by pump() on the calling thread (poll(2))
//   X11Display   the host's own connection to the X server ($DISPLAY) and
//                its main loop
//   ViewHost     a top-level window at the screen's top-left corner, the
//                plug frame (resizeView resizes the window and answers with
//                onSize; every request is recorded; the frame also answers
//                for IRunLoop, as Linux hosts do), the view from
//                createView("editor") attached as "X11EmbedWindowID".
//                It either ignores XEmbed, as some hosts do (the child must
//                show up by itself), or acts as a strict XEmbed embedder:
//                it watches its window's children, refuses a child that
//                appears without _XEMBED_INFO, already mapped or asking to be
//                mapped before it is embedded (each refusal is reported to
//                the display), then sends XEMBED_EMBEDDED_NOTIFY, maps the
//                child when its _XEMBED_INFO says so (and unmaps it when it
//                stops saying so), makes its own window the focused one and
//                sends XEMBED_WINDOW_ACTIVATE and XEMBED_FOCUS_IN; it answers
//                XEMBED_REQUEST_FOCUS with XEMBED_FOCUS_IN. It never forwards
//                keys: the child must hold the X keyboard focus to get them.
// Single-threaded: everything runs on the thread that calls pump().
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plugin/vst3/view/x11/xembed.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace x11test {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class HostRunLoop {
 public:
  Steinberg::tresult registerEventHandler(Steinberg::Linux::IEventHandler* handler, int fd);
  Steinberg::tresult unregisterEventHandler(Steinberg::Linux::IEventHandler* handler);
  Steinberg::tresult registerTimer(Steinberg::Linux::ITimerHandler* handler, std::uint64_t milliseconds);
  Steinberg::tresult unregisterTimer(Steinberg::Linux::ITimerHandler* handler);

  // Runs handlers and timers for about `milliseconds`.
  void pump(int milliseconds);
  std::size_t handlerCount() const { return fds_.size(); }
  std::size_t timerCount() const { return timers_.size(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct FdEntry {
    Steinberg::IPtr<Steinberg::Linux::IEventHandler> handler;
    int fd;
  };
  struct TimerEntry {
    Steinberg::IPtr<Steinberg::Linux::ITimerHandler> handler;
    std::chrono::milliseconds interval;
    Clock::time_point due;
  };
  std::vector<FdEntry> fds_;
  std::vector<TimerEntry> timers_;
};
#pragma GCC diagnostic pop

class X11Display {
 public:
  X11Display();
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;
  bool ok() const { return connection_ != nullptr; }
  xcb_connection_t* connection() const { return connection_; }
  const xcb_screen_t* screen() const { return screen_; }
  // The host application's main loop, shared by every window it opens: a
  // plug-in may keep using it after the editor that lent it has closed.
  HostRunLoop& runLoop() { return loop_; }
  // What strict embedders refused since the last call (one line each).
  void reportProblem(const std::string& what) { problems_.push_back(what); }
  std::vector<std::string> takeProblems() { return std::move(problems_); }

 private:
  xcb_connection_t* connection_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  HostRunLoop loop_;
  std::vector<std::string> problems_;
};

enum class XEmbedMode { Ignore, Strict };


class ViewHost {
 public:
  explicit ViewHost(X11Display& display, XEmbedMode mode = XEmbedMode::Ignore);
  ~ViewHost();  // detaches and releases the view, destroys the window
  ViewHost(const ViewHost&) = delete;
  ViewHost& operator=(const ViewHost&) = delete;

  bool createView(Steinberg::Vst::IEditController* controller);
  // Sizes the window to the view and attaches it as `type`; false when refused.
  bool attach(Steinberg::FIDString type = Steinberg::kPlatformTypeX11EmbedWindowID);
  void detach();
  void close();  // detaches and releases the view

  Steinberg::IPlugView* view() const { return view_; }
  xcb_window_t parent() const { return parent_; }
  // The view's child windows inside the parent.
  std::vector<xcb_window_t> children() const;
  xcb_window_t child() const;
  // Whether the view's window is mapped and everything above it is (it can
  // be seen and clicked).
  bool childViewable() const;
  Steinberg::ViewRect viewSize() const;
  // A window's size as the server has it (0 x 0 when it is gone).
  void windowSize(xcb_window_t window, int& width, int& height) const;
  const std::vector<Steinberg::ViewRect>& resizeRequests() const { return resizes_; }
  HostRunLoop& runLoop() { return display_.runLoop(); }
  void pump(int milliseconds);
  // Pumps until `done` or about two seconds passed.
  bool pumpUntil(const std::function<bool()>& done);

  Steinberg::tresult resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize);

  // Strict XEmbed embedder only: moves the host's keyboard focus as a host
  // application does, with the message that tells the embedded window.
  //   FocusIn / FocusOut     the host's window has the X focus, and the
  //                          editor has / has not the host's focus;
  //   WindowActivate         the host's window gets the X focus back;
  //   WindowDeactivate       another application has it (X focus: none).
  void sendFocus(sv::x11::XEmbedMessage message);
  // How many XEMBED_REQUEST_FOCUS the embedded window sent.
  int focusRequests() const { return focusRequests_; }

 private:
  class Frame;
  void handleEmbedderEvent(const xcb_generic_event_t* event);
  void embed(xcb_window_t window);
  void followInfo();
  X11Display& display_;
  XEmbedMode mode_;
  sv::x11::XEmbedAtoms atoms_;
  xcb_window_t client_ = 0;  // the embedded window (strict mode)
  bool clientShown_ = false;
  int focusRequests_ = 0;
  xcb_window_t parent_ = 0;
  Steinberg::IPtr<Steinberg::IPlugView> view_;
  Steinberg::IPtr<Frame> frame_;
  bool attached_ = false;
  std::vector<Steinberg::ViewRect> resizes_;
};

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);
// A window property as 32-bit words (empty when unset or of another format).
std::vector<std::uint32_t> wordsOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);

// The window's pixels as 0x00RRGGBB, read back from the server; empty when
// the window cannot be read.
std::vector<std::uint32_t> readWindow(xcb_connection_t* connection, xcb_window_t window, int width, int height);

}  // namespace x11test
