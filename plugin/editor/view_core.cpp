/*
 * Runs the editor's frames and input for a platform window. On the render thread, frame() takes
 * stateLock, pulls parameters and meters from the source, and advances the editor. It then chooses
 * between a whole redraw, an input redraw and an animated-areas-only update, and copies the result
 * into the front buffer under frameLock. The presenter is then told what changed with no lock
 * held. Input calls take stateLock, change the editor and set dirty, which the next frame
 * consumes; atomic counters record each frame for stats().
 */
#include "plugin/editor/view_core.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace sv {

namespace {

using editor_draw::PixelBox;
using SteadyClock = std::chrono::steady_clock;

// A parameter counts as moved elsewhere when it differs by more than this.
constexpr double kParamTolerance = 1e-6;
// The knob pulse is redrawn when it moved by more than this since last drawn.
constexpr float kPulseRedrawStep = 0.008f;

// The order is relied on. Index 0 is the pitch display, skipped when unchanged. The first
// kAnimatedBoxCount entries are copied on animated frames, and the pulse areas after them only
// when the pulse moved.
constexpr LayoutRect kUpdateAreas[ViewCore::kUpdateBoxCount] = {
    kPitchDisplayArea, kStageArea, kPulseAreaKnobRow, kPulseAreaLeft, kPulseAreaRight,
};
constexpr int kAnimatedBoxCount = 2;  // pitch display and stage

constexpr int kCharBackspace = 8;
constexpr int kCharReturn = 13;
constexpr int kCharEscape = 27;

// A failed compare-exchange reloads old and retries, so an add made concurrently is not lost.
void addSeconds(std::atomic<double>& total, double seconds) {
  double old = total.load();
  while (!total.compare_exchange_weak(old, old + seconds)) {
  }
}

}  // namespace

ViewCore::ViewCore(const ParamSource& source) : source_(source) {}

ViewCore::ViewCore(const ParamSource& source, MascotRig::WithoutImages noImages)
    : editor(noImages), source_(source) {}

ViewCore::~ViewCore() { stop(); }

void ViewCore::setDancerOpenQuery(std::function<bool()> query) {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  dancerOpen_ = std::move(query);
}

void ViewCore::copyAllParams() {
  for (std::int32_t id = 0; id < kNumParams; ++id) editor.values[std::size_t(id)] = source_.paramValue(id);
  editor.midiNotes = source_.paramValue(kParamMidiNotes);
  editor.midiTargetMask = decodeMidiTargets(source_.paramValue(kParamMidiTargets));
}

void ViewCore::setScale(float scale) {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  scale_.store(scale);
  editor.setCanvasScale(scale);
  fullRedraw.store(true);
}

int ViewCore::pixelWidth() const { return int(std::lround(kEditorWidthUnits * scale_.load())); }

int ViewCore::pixelHeight() const { return int(std::lround(kEditorHeightUnits * scale_.load())); }

void ViewCore::start() {
  // Quiet and not playing, frames come at half the rate, unless input or a
  // whole redraw is waiting.
  thread_.start(
      [this] {
        // Pending input or a full redraw keeps the 0.0195 s interval even in slow mode, so a click
        // on a quiet editor is not held back to 0.039 s. slowMode_ is written by frame() on this
        // same thread.
        const bool inputPending = dirty.load() || fullRedraw.load();
        return slowMode_ && !inputPending ? kSlowFrameInterval : kFrameInterval;
      },
      [this](float dt) { frame(dt, true); });
}

void ViewCore::stop() { thread_.stop(); }

bool ViewCore::pullParams() {
  bool changed = false;
  for (std::int32_t id = 0; id < kNumInputParams; ++id) {
    // The control being dragged keeps the editor's value, so the source cannot overwrite it
    // mid-drag.
    if (id == editor.dragId) continue;
    const double v = source_.paramValue(id);
    double& mirror = editor.values[std::size_t(id)];
    // Differences within kParamTolerance are ignored, so rounding noise does not force a full
    // redraw every frame.
    if (std::fabs(v - mirror) > kParamTolerance) {
      mirror = v;
      changed = true;
    }
  }
  // The header shows the MIDI mode and lights while MIDI notes drive the
  // correction; the pitch display's lanes follow the notes they target.
  const double midiNotes = source_.paramValue(kParamMidiNotes);
  if (std::fabs(midiNotes - editor.midiNotes) > kParamTolerance) {
    editor.midiNotes = midiNotes;
    changed = true;
  }
  const std::uint16_t targets = decodeMidiTargets(source_.paramValue(kParamMidiTargets));
  if (targets != editor.midiTargetMask) {
    editor.midiTargetMask = targets;
    changed = true;
  }
  return changed;
}

void ViewCore::updateBoxes(PixelBox (&boxes)[kUpdateBoxCount]) const {
  const float s = scale_.load();
  const int w = pixelWidth();
  const int h = pixelHeight();
  for (int k = 0; k < kUpdateBoxCount; ++k) boxes[k] = editor_draw::updateBox(kUpdateAreas[k], s, w, h);
}

void ViewCore::renderFrame(float dt) { frame(dt, false); }

void ViewCore::frame(float dt, bool abandonable) {
  const SteadyClock::time_point started = SteadyClock::now();
  bool whole = false;
  int boxCount = 0;
  bool skipFirstBox = false;  // the pitch display (R0) did not change
  PixelBox boxes[kUpdateBoxCount];
  {
    std::unique_lock<std::recursive_mutex> state(stateLock, std::defer_lock);
    // The render thread polls the lock every 1 ms and returns once stopped. This lets stop() join
    // while its caller holds stateLock. renderFrame() blocks instead.
    if (abandonable) {
      while (!state.try_lock()) {
        if (!thread_.running()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else {
      state.lock();
    }
    const bool paramsChanged = pullParams();
    // Captured before the new status is taken, so the comparison after update() detects a change
    // in what Learn shows.
    const std::int32_t learnShown = editor.learnDisplayCode();
    editor.takeLearnStatus(source_.learnStatus());
    const Meters meters = readMeters(source_);
    editor.update(meters.inNote, meters.outNote, meters.level, std::min(dt, kMaxFrameDt), meters.bpm,
                  meters.beat, meters.playing);
    // The Learn control lies outside the animated areas: a change of what it
    // shows (at most once per percent of progress) redraws the whole frame.
    const bool changed = paramsChanged || editor.learnDisplayCode() != learnShown;
    // Opening or closing the dancer window changes what the editor shows, which needs a whole
    // redraw. Without a query, dancerOut stays as it is.
    if (dancerOpen_) {
      const bool out = dancerOpen_();
      if (out != editor.dancerOut) {
        editor.dancerOut = out;
        fullRedraw.store(true);
      }
    }
    // Slow mode needs both more than kSlowAfterQuietSec of quiet and the host stopped. It applies
    // from the next interval query.
    slowMode_ = editor.analysis.quietTime > kSlowAfterQuietSec && !meters.playing;

    // Reading and clearing happen in one step, so a request set by another thread after this point
    // survives to the next frame.
    const bool full = fullRedraw.exchange(false);
    if (changed || full) {
      dirty.store(false);
      editor.draw(true);
      whole = true;
    } else if (dirty.exchange(false)) {
      // Input redraws the controls. While a dropdown is open, the display and stage are not drawn
      // over it. Both paths copy the whole frame.
      editor.draw(false);
      if (!editor.dropdownOpen()) {
        editor.drawPitchDisplay(true);
        editor.drawStage(true);
      }
      whole = true;
    } else if (!editor.dropdownOpen()) {
      // The display changes only when a history sample arrives or its centre
      // moves; otherwise the screen already shows it.
      const bool displayChanged = !editor.pitchDisplayCurrent();
      // The stage animates every frame. The pitch display is redrawn only when stale.
      if (displayChanged) editor.drawPitchDisplay(true);
      editor.drawStage(true);
      boxCount = kAnimatedBoxCount;
      // For example, pulse 0.50 last drawn at 0.49 gives 0.01 > 0.008, so the pulse is drawn and
      // all five boxes are copied.
      if (std::fabs(editor.analysis.pulse - editor.pulseDrawn) > kPulseRedrawStep) {
        editor.drawPulse();
        boxCount = kUpdateBoxCount;
      }
      // An unchanged display drops box 0 from both the copy and the invalidation list.
      if (!displayChanged) skipFirstBox = true;
    }

    if (whole || boxCount > 0) {
      const Canvas& canvas = editor.canvas;
      std::lock_guard<std::mutex> frame(frameLock_);
      // A size mismatch, such as after setScale(), makes the box coordinates useless against the
      // old buffer, so it forces a whole copy. boxCount is reset so only invalidateAll is sent.
      const bool sizeChanged = frontWidth_ != canvas.width || frontHeight_ != canvas.height ||
                               front_.size() != canvas.pixels.size();
      if (whole || sizeChanged) {
        front_ = canvas.pixels;
        frontWidth_ = canvas.width;
        frontHeight_ = canvas.height;
        whole = true;
        boxCount = 0;
      } else {
        PixelBox all[kUpdateBoxCount];
        updateBoxes(all);
        // boxes is packed from index 0. With the display skipped and the pulse moved, all[1..4]
        // land in boxes[0..3] and boxCount becomes 4.
        const int first = skipFirstBox ? 1 : 0;
        for (int k = first; k < boxCount; ++k) {
          boxes[k - first] = all[k];
          editor_draw::copyBox(canvas.pixels.data(), front_.data(), frontWidth_, all[k]);
        }
        boxCount -= first;
      }
    }
  }

  // Both locks are released: the window may be waiting for stateLock.
  if (presenter_ != nullptr) {
    if (whole) {
      presenter_->invalidateAll();
    } else if (boxCount > 0) {
      presenter_->invalidateBoxes(boxes, boxCount);
    }
  }

  // A frame makes either a whole copy or a box copy, never both. pulseFrames counts box frames
  // beyond the two animated areas, and frames that copied nothing still count in frames_.
  frames_.fetch_add(1);
  if (whole) fullCopies_.fetch_add(1);
  if (boxCount > 0) boxCopies_.fetch_add(1);
  if (boxCount > kAnimatedBoxCount) pulseFrames_.fetch_add(1);
  addSeconds(busySeconds_, std::chrono::duration<double>(SteadyClock::now() - started).count());
}

ViewCore::Stats ViewCore::stats() const {
  Stats s;
  s.frames = frames_.load();
  s.fullCopies = fullCopies_.load();
  s.boxCopies = boxCopies_.load();
  s.pulseFrames = pulseFrames_.load();
  s.busySeconds = busySeconds_.load();
  return s;
}

void ViewCore::pointerMove(float x, float y, bool fine) {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  // Movement marks dirty only when the editor reports a change, so hovering keeps frames on the
  // cheaper animated path.
  if (editor.mouseMove(x, y, fine)) dirty.store(true);
}

void ViewCore::pointerDown(float x, float y, bool doubleClick, bool ctrl) {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  editor.mouseDown(x, y, doubleClick, ctrl);
  dirty.store(true);
}

void ViewCore::pointerUp() {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  editor.mouseUp();
  dirty.store(true);
}

void ViewCore::pointerWheel(float x, float y, float notches, bool fine) {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  if (editor.mouseWheel(x, y, notches, fine)) dirty.store(true);
}

void ViewCore::pointerLeave() {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  if (editor.mouseLeave()) dirty.store(true);
}

void ViewCore::glitchKey(bool down) {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  if (down) {
    editor.glitchHold(true);
  } else if (editor.glitchHeld) {
    editor.glitchHold(false);
  }
  dirty.store(true);
}

std::int32_t ViewCore::paramAt(float x, float y) {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  return editor.paramAt(x, y);
}

bool ViewCore::typing() {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  return editor.textEntryOpen() || editor.dropdownOpen();
}

bool ViewCore::hostKeyDown(char16_t key, std::int16_t keyCode, std::uint32_t nowMs) {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  if (typing()) {
    int ch = 0;
    // Back, Return/Enter and Escape map to the control characters the editor takes. Other keys use
    // their character, and a key without one (0) is left to the host.
    switch (keyCode) {
      case kHostKeyBack: ch = kCharBackspace; break;
      case kHostKeyReturn:
      case kHostKeyEnter: ch = kCharReturn; break;
      case kHostKeyEscape: ch = kCharEscape; break;
      default: ch = int(key); break;
    }
    if (ch == 0) return false;
    lastKeyChar_ = ch;
    lastKeyTick_ = nowMs;
    editor.keyChar(ch);
    dirty.store(true);
    return true;
  }
  // Outside typing, only G or g is taken. Auto-repeated downs do not call glitchHold again while
  // it is held.
  if (key != u'G' && key != u'g') return false;
  if (!editor.glitchHeld) editor.glitchHold(true);
  dirty.store(true);
  return true;
}

bool ViewCore::hostKeyUp(char16_t key) {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  if (key != u'G' && key != u'g') return false;
  if (editor.glitchHeld) editor.glitchHold(false);
  dirty.store(true);
  return true;
}

bool ViewCore::windowChar(int ch, std::uint32_t nowMs) {
  std::lock_guard<std::recursive_mutex> state(stateLock);
  // Unsigned difference: correct across the tick counter's wrap-around.
  if (ch == lastKeyChar_ && nowMs - lastKeyTick_ <= kDuplicateCharMs) {
    // The duplicate is dropped only once, because clearing lastKeyChar_ lets a second identical
    // character through. For example, host 'a' at 1000 ms and window 'a' at 1040 ms: 40 ≤ 59, so
    // it is dropped.
    lastKeyChar_ = 0;
    return false;
  }
  editor.keyChar(ch);
  dirty.store(true);
  return true;
}

}  // namespace sv
