#pragma once
// sv::FrameThread: the render thread of a window that animates (the editor
// view, the dancer window). It runs the owner's frame once the frame
// interval the owner asks for has passed since the previous frame, handing it
// the time since then (at most 0.1 s), and sleeps until the next frame is
// due rather than looking at the clock every few milliseconds: one wake-up
// per frame, and frames keep the cadence (each is due one interval after the
// previous one was due, so waking late does not push every later frame back;
// after a frame more than half an interval late the cadence starts afresh).
// No frame ever comes before its time.
//
// The interval may grow (a quiet editor draws at half the rate) and shrink
// again at any time: a sleep never runs past the normal interval, and beyond
// it the thread looks again every 4 ms, so that a frame the owner wants now
// comes no later than the normal interval would have brought it.
//
// The clock is the steady clock, or, while a test holds it, a reading that
// moves only when the test advances it: frames then happen exactly when the
// test says, with exactly the steps it chooses (the thread looks every 4 ms).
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
  // The pause between looks at a held clock, and beyond the normal
  // interval at a slower one, seconds.
  static constexpr double kPollSeconds = 0.004;
  // The largest animation step a frame is given, seconds.
  static constexpr float kMaxFrameDt = 0.1f;

  FrameThread() = default;
  ~FrameThread();  // stops the thread
  FrameThread(const FrameThread&) = delete;
  FrameThread& operator=(const FrameThread&) = delete;

  // How the thread sleeps (seconds, never more than the normal interval);
  // empty: the standard library's sleep. Set before start().
  void setSleep(std::function<void(double seconds)> sleep) { sleep_ = std::move(sleep); }

  // Starts the thread: it asks interval() (seconds) and, when that much has
  // passed since the last frame, calls frame(dt); otherwise it sleeps. Does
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
  void sleep(double seconds);

  std::function<void(double)> sleep_;
  std::function<double()> interval_;
  std::function<void(float)> frame_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> clockHeld_{false};
  std::atomic<double> heldSeconds_{0.0};
};

}  // namespace sv
