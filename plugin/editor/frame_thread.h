#pragma once
// sv::FrameThread: the render thread of a window that animates (the editor
// view, the dancer window). It looks at its clock every 4 ms and runs the
// owner's frame once the frame interval the owner asks for has passed since
// the previous frame, handing it the time since then (at most 0.1 s).
//
// The clock is the steady clock, or, while a test holds it, a reading that
// moves only when the test advances it: frames then happen exactly when the
// test says, with exactly the steps it chooses.
//
// Thread: start(), stop() and the setters on the owner's thread (never
// stop() from the frame itself); the clock seam and running() from any
// thread. The interval and frame functions run on the render thread.
// Allocation: start() creates the thread.
#include <atomic>
#include <functional>
#include <thread>

namespace sv {

class FrameThread {
 public:
  // The normal frame interval (about 51 frames a second), seconds.
  static constexpr double kFrameInterval = 0.0195;
  // The pause between looks at the clock, milliseconds.
  static constexpr int kPollMilliseconds = 4;
  // The largest animation step a frame is given, seconds.
  static constexpr float kMaxFrameDt = 0.1f;

  FrameThread() = default;
  ~FrameThread();  // stops the thread
  FrameThread(const FrameThread&) = delete;
  FrameThread& operator=(const FrameThread&) = delete;

  // How the thread pauses between looks at the clock (milliseconds); empty:
  // the standard library's sleep. Set before start().
  void setPollSleep(std::function<void(int milliseconds)> sleep) { pollSleep_ = std::move(sleep); }

  // Starts the thread: after each pause it asks interval() (seconds) and,
  // when that much has passed since the last frame, calls frame(dt). Does
  // nothing when it runs already.
  void start(std::function<double()> interval, std::function<void(float dtSec)> frame);
  // Clears the running flag and joins the thread. Safe when not running.
  void stop();
  bool running() const { return running_.load(); }

  // ---- clock seam ----
  void holdClock(double atSeconds);
  void advanceHeldClock(double seconds);
  void releaseClock();
  // The frame clock's reading, seconds.
  double now() const;

 private:
  void loop();

  std::function<void(int)> pollSleep_;
  std::function<double()> interval_;
  std::function<void(float)> frame_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> clockHeld_{false};
  std::atomic<double> heldSeconds_{0.0};
};

}  // namespace sv
