#include "plugin/editor/frame_thread.h"

#include <algorithm>
#include <chrono>

namespace sv {

namespace {

// Clock readings this close count as equal: a frame due after exactly one
// interval must not wait for the next poll because of rounding.
constexpr double kClockTolerance = 1e-9;

double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

FrameThread::~FrameThread() { stop(); }

void FrameThread::start(std::function<double()> interval, std::function<void(float dtSec)> frame) {
  if (running_.exchange(true)) return;
  interval_ = std::move(interval);
  frame_ = std::move(frame);
  thread_ = std::thread([this] { loop(); });
}

void FrameThread::stop() {
  running_.store(false);
  if (thread_.joinable()) thread_.join();
}

double FrameThread::now() const { return clockHeld_.load() ? heldSeconds_.load() : steadySeconds(); }

void FrameThread::holdClock(double atSeconds) {
  heldSeconds_.store(atSeconds);
  clockHeld_.store(true);
}

void FrameThread::advanceHeldClock(double seconds) { heldSeconds_.store(heldSeconds_.load() + seconds); }

void FrameThread::releaseClock() { clockHeld_.store(false); }

void FrameThread::loop() {
  double lastFrame = now();
  while (running_.load()) {
    if (pollSleep_) {
      pollSleep_(kPollMilliseconds);
    } else {
      // sleep_for resumes after interruptions on its own.
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
    }
    const double t = now();
    if (t - lastFrame < interval_() - kClockTolerance) continue;
    frame_(float(std::min(t - lastFrame, double(kMaxFrameDt))));
    lastFrame = t;
  }
}

}  // namespace sv
