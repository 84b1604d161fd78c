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
// Single-threaded: everything runs on the thread that calls pump().
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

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

 private:
  xcb_connection_t* connection_ = nullptr;
  const xcb_screen_t* screen_ = nullptr;
  HostRunLoop loop_;
};


class ViewHost {
 public:
  explicit ViewHost(X11Display& display);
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
  Steinberg::ViewRect viewSize() const;
  // A window's size as the server has it (0 x 0 when it is gone).
  void windowSize(xcb_window_t window, int& width, int& height) const;
  const std::vector<Steinberg::ViewRect>& resizeRequests() const { return resizes_; }
  HostRunLoop& runLoop() { return display_.runLoop(); }
  void pump(int milliseconds);
  // Pumps until `done` or about two seconds passed.
  bool pumpUntil(const std::function<bool()>& done);

  Steinberg::tresult resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize);

 private:
  class Frame;
  X11Display& display_;
  xcb_window_t parent_ = 0;
  Steinberg::IPtr<Steinberg::IPlugView> view_;
  Steinberg::IPtr<Frame> frame_;
  bool attached_ = false;
  std::vector<Steinberg::ViewRect> resizes_;
};

// The window's pixels as 0x00RRGGBB, read back from the server; empty when
// the window cannot be read.
std::vector<std::uint32_t> readWindow(xcb_connection_t* connection, xcb_window_t window, int width, int height);

}  // namespace x11test
