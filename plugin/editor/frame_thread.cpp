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

void FrameThread::sleep(double seconds) {
  if (sleep_) {
    sleep_(seconds);
  } else {
    // sleep_for resumes after interruptions on its own.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
}

void FrameThread::loop() {
  double lastFrame = now();
  while (running_.load()) {
    const double t = now();
    const double interval = interval_();
    const double due = lastFrame + interval;
    if (t < due - kClockTolerance) {
      // A held clock moves only when a test advances it: look again soon.
      // Beyond the normal interval the owner may want a frame at any moment.
      const double normalDue = lastFrame + kFrameInterval;
      const bool poll = clockHeld_.load() || t >= normalDue - kClockTolerance;
      sleep(poll ? std::min(kPollSeconds, due - t) : std::min(due, normalDue) - t);
      continue;
    }
    frame_(float(std::min(t - lastFrame, double(kMaxFrameDt))));
    // Keep the cadence, so that a frame woken a little late does not push
    // every later one back; a frame more than half an interval late (a
    // stall, a busy machine) starts the cadence afresh instead of following
    // it at once with another. A held clock gives every frame exactly the
    // step the test made.
    lastFrame = !clockHeld_.load() && t - due < interval / 2 ? due : t;
  }
}

}  // namespace sv
