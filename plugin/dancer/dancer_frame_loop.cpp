#include "plugin/dancer/dancer_frame_loop.h"

#include <chrono>
#include <utility>

namespace sv {

DancerFrameLoop::~DancerFrameLoop() { stop(); }

void DancerFrameLoop::configure(DancerScene& scene, const ParamSource* source, float dpi, Hooks hooks) {
  if (thread_.joinable()) return;
  scene_ = &scene;
  source_ = source;
  dpi_ = dpi;
  hooks_ = std::move(hooks);
}

void DancerFrameLoop::start() {
  if (thread_.joinable()) return;
  running_.store(true);
  thread_ = std::thread([this] { run(); });
}

void DancerFrameLoop::stop() {
  running_.store(false);
  if (thread_.joinable()) thread_.join();
}

void DancerFrameLoop::setClientSize(int widthPx, int heightPx) {
  clientWidth_.store(widthPx);
  clientHeight_.store(heightPx);
}

bool DancerFrameLoop::renderFrame(float dtSec) {
  if (scene_ == nullptr || source_ == nullptr) return false;
  DancerFrameInput input;
  input.clientWidth = clientWidth_.load();
  input.clientHeight = clientHeight_.load();
  input.dpi = dpi_;
  input.dtSec = dtSec;
  input.pinned = pinned_.load();
  if (hooks_.cursor) {
    const DancerCursor cursor = hooks_.cursor();
    input.cursorInside = cursor.inside;
    input.cursorX = cursor.clientX;
    input.cursorY = cursor.clientY;
  }
  if (!scene_->render(*source_, input)) return false;
  publish(scene_->canvas());
  if (hooks_.frameReady) hooks_.frameReady();
  return true;
}

void DancerFrameLoop::publish(const Canvas& canvas) {
  std::lock_guard<std::mutex> lock(frameLock_);
  front_.assign(canvas.pixels.begin(), canvas.pixels.end());
  frontWidth_ = canvas.width;
  frontHeight_ = canvas.height;
}

void DancerFrameLoop::run() {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  while (running_.load()) {
    if (hooks_.sleep) {
      hooks_.sleep(kPollMs);
    } else {
      // sleep_for resumes after an interruption until the time has passed.
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    const Clock::time_point now = Clock::now();
    const double elapsedSec = std::chrono::duration<double>(now - last).count();
    if (elapsedSec < kFrameIntervalSec) continue;
    renderFrame(float(elapsedSec));  // the scene limits dt to 0.1 s
    last = now;
  }
}

}  // namespace sv
