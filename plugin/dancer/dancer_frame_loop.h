#pragma once
// sv::DancerFrameLoop: the detached mascot window's render thread and front
// buffer, shared by the platform windows. Its sv::FrameThread (the editor's
// too) runs a frame every 19.5 ms (about 51 frames per second): it renders a
// DancerScene frame at the window's current client size, copies it into the
// front buffer under the frame lock and tells the window to repaint. The
// window's paint handler reads the front buffer through paintFront(). The
// frame clock can be held and stepped by tests, as the editor's can.
//
// The platform supplies two hooks that run on the render thread: where the
// cursor is, and "a frame is ready". Neither may wait for the window's
// thread (no message sending, no window moves): close() joins this thread
// from the window's thread.
//
// Units: device pixels, seconds. Thread: configure(), start() and stop() on
// the window's thread; setClientSize, setPinned and the getters from any
// thread (atomics); paintFront from any thread (takes the frame lock only for
// the call).
// Allocation: start() creates the thread; the front buffer grows on a size
// change.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "plugin/dancer/dancer_scene.h"
#include "plugin/editor/frame_thread.h"

namespace sv {

class ParamSource;

struct DancerCursor {
  bool inside = false;  // within the window's screen rectangle
  int clientX = 0;      // client pixels
  int clientY = 0;
};

class DancerFrameLoop {
 public:
  struct Hooks {
    std::function<DancerCursor()> cursor;
    std::function<void()> frameReady;
    // How the render thread sleeps until its next frame, in seconds;
    // empty: the standard library's sleep.
    std::function<void(double seconds)> sleep;
  };

  DancerFrameLoop() = default;
  ~DancerFrameLoop();  // stops the thread
  DancerFrameLoop(const DancerFrameLoop&) = delete;
  DancerFrameLoop& operator=(const DancerFrameLoop&) = delete;

  // What the frames draw: `scene` with values from `source` at monitor
  // scale dpi; without a source no frame is drawn. scene and source must
  // outlive the frames (until stop()). Not while the thread runs.
  void configure(DancerScene& scene, const ParamSource* source, float dpi, Hooks hooks);
  // Starts the render thread on the configured scene. Does nothing when the
  // thread runs already.
  void start();
  // Clears the running flag and joins the thread. Safe when not running.
  void stop();
  bool running() const { return thread_.running(); }

  // The frame clock (see FrameThread): held, frames happen only when a test
  // advances it.
  void holdClock(double atSeconds) { thread_.holdClock(atSeconds); }
  void advanceHeldClock(double seconds) { thread_.advanceHeldClock(seconds); }
  void releaseClock() { thread_.releaseClock(); }
  // Frames drawn and published since construction (any thread).
  std::uint64_t frames() const { return frames_.load(); }

  // The window's client size in device pixels (from its size messages).
  void setClientSize(int widthPx, int heightPx);
  int clientWidth() const { return clientWidth_.load(); }
  int clientHeight() const { return clientHeight_.load(); }
  void setPinned(bool pinned) { pinned_.store(pinned); }
  bool pinned() const { return pinned_.load(); }

  // One frame of the thread's body: renders the configured scene with dt
  // seconds and, when a frame was drawn, publishes it and calls the
  // frameReady hook. Returns whether a frame was drawn. Exposed so that
  // tests can step the loop without a thread; never call it while the
  // thread runs.
  bool renderFrame(float dtSec);

  // Calls paint(pixels, width, height) under the frame lock when the front
  // buffer holds a whole frame (width, height > 0 and width x height words,
  // 0x00RRGGBB, top row first); otherwise does nothing.
  template <class Paint>
  void paintFront(Paint&& paint) {
    std::lock_guard<std::mutex> lock(frameLock_);
    if (frontWidth_ > 0 && frontHeight_ > 0 &&
        front_.size() == std::size_t(frontWidth_) * std::size_t(frontHeight_)) {
      paint(front_.data(), frontWidth_, frontHeight_);
    }
  }

 private:
  void publish(const Canvas& canvas);

  DancerScene* scene_ = nullptr;
  const ParamSource* source_ = nullptr;
  float dpi_ = 1.0f;
  Hooks hooks_;
  FrameThread thread_;
  std::atomic<std::int32_t> clientWidth_{0};
  std::atomic<std::int32_t> clientHeight_{0};
  std::atomic<bool> pinned_{false};
  std::atomic<std::uint64_t> frames_{0};

  std::mutex frameLock_;  // guards front_, frontWidth_, frontHeight_
  std::vector<std::uint32_t> front_;
  std::int32_t frontWidth_ = 0;
  std::int32_t frontHeight_ = 0;
};

}  // namespace sv
