/*
 * Drives rendering for the mascot window. configure stores the scene, source, scale and hooks, and
 * start hands renderFrame to the FrameThread. Each frame renders at the latest client size and
 * cursor position, copies the canvas into the front buffer under the frame lock, then signals
 * frameReady. Client size, pin state and the frame count are atomics, so other threads update or
 * read them without the lock.
 */
#include "plugin/dancer/dancer_frame_loop.h"

#include <utility>

namespace sv {

// Stops the thread before members are destroyed, so no frame runs against a scene, hooks or buffer
// that is being torn down.
DancerFrameLoop::~DancerFrameLoop() { stop(); }

void DancerFrameLoop::configure(DancerScene& scene, const ParamSource* source, float dpi, Hooks hooks) {
  // Ignored while running, so the render thread never sees the scene, source or hooks change
  // between frames.
  if (thread_.running()) return;
  scene_ = &scene;
  source_ = source;
  dpi_ = dpi;
  hooks_ = std::move(hooks);
}

void DancerFrameLoop::start() {
  thread_.setSleep(hooks_.sleep);
  thread_.start([] { return FrameThread::kFrameInterval; }, [this](float dtSec) { renderFrame(dtSec); });
}

void DancerFrameLoop::stop() { thread_.stop(); }

void DancerFrameLoop::setClientSize(int widthPx, int heightPx) {
  clientWidth_.store(widthPx);
  clientHeight_.store(heightPx);
}

// With no scene or no source it returns false, and neither the frame count nor the front buffer
// changes.
bool DancerFrameLoop::renderFrame(float dtSec) {
  if (scene_ == nullptr || source_ == nullptr) return false;
  DancerFrameInput input;
  input.clientWidth = clientWidth_.load();
  input.clientHeight = clientHeight_.load();
  input.dpi = dpi_;
  input.dtSec = dtSec;
  input.pinned = pinned_.load();
  // Without a cursor hook, the input's cursor fields keep their defaults.
  if (hooks_.cursor) {
    const DancerCursor cursor = hooks_.cursor();
    input.cursorInside = cursor.inside;
    input.cursorX = cursor.clientX;
    input.cursorY = cursor.clientY;
  }
  if (!scene_->render(*source_, input)) return false;
  publish(scene_->canvas());
  frames_.fetch_add(1);
  if (hooks_.frameReady) hooks_.frameReady();
  return true;
}

void DancerFrameLoop::publish(const Canvas& canvas) {
  std::lock_guard<std::mutex> lock(frameLock_);
  // assign reuses the vector's storage, so it reallocates only when the frame grows.
  front_.assign(canvas.pixels.begin(), canvas.pixels.end());
  frontWidth_ = canvas.width;
  frontHeight_ = canvas.height;
}

}  // namespace sv
