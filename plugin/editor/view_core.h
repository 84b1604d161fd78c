#pragma once
// sv::ViewCore: everything of the editor's window that is not the window
// itself. It owns the sv::Editor, runs the render thread that draws it about
// fifty times a second, copies finished pixels into a front buffer for the
// window's paint handler, and turns the host's key calls and the window's
// characters into editor keys. A platform view (Win32 child window, X11
// window) creates the window, feeds it input through the input calls below
// (each takes stateLock and marks the frame itself), paints from the front
// buffer and is told through FramePresenter which pixels changed.
//
// Frame loop (render thread, sv::FrameThread): a frame is due 0.0195 s after
// the previous one (0.039 s while the voice has been quiet for 1.5 s and the
// host is not playing, unless input is pending); the thread sleeps until
// then. A frame
// reads the parameters and meters from the ParamSource, advances the
// editor's per-frame analysis, draws what changed and copies it:
//   - a parameter moved elsewhere, or fullRedraw: full draw, whole copy;
//   - input (dirty): controls redrawn, whole copy;
//   - otherwise: only the pitch display and the stage (rectangles R0, R1),
//     plus the three pulse areas (R2..R4) when the knob pulse moved.
//
// Locks: stateLock (recursive) guards the editor and both canvases;
// frameLock guards the front buffer. The order is always stateLock, then
// frameLock; paint takes frameLock alone. The presenter is called with no
// lock held, so a window thread that waits for stateLock can never stall the
// render thread's repaint request, and the render thread never waits on the
// window thread.
//
// Units: pixels for the front buffer and the update boxes, seconds for the
// clock. Allocation: the render thread allocates only when the canvas size
// changes (front buffer) or the editor's drawing caches grow.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "plugin/editor/editor.h"
#include "plugin/editor/editor_draw_shapes.h"
#include "plugin/editor/frame_thread.h"
#include "plugin/editor/param_source.h"

namespace sv {

// How the render thread asks the window to repaint. Called from the render
// thread without any lock held; must not wait for the window's thread.
class FramePresenter {
 public:
  virtual ~FramePresenter() = default;
  virtual void invalidateAll() = 0;
  virtual void invalidateBoxes(const editor_draw::PixelBox* boxes, int count) = 0;
};

// Key codes of the host's onKeyDown (the plug-in interface's virtual keys).
enum HostKeyCode : std::int16_t {
  kHostKeyBack = 1,
  kHostKeyReturn = 4,
  kHostKeyEscape = 6,
  kHostKeyEnter = 19,
};

class ViewCore {
 public:
  // Frame pacing, seconds.
  static constexpr double kFrameInterval = FrameThread::kFrameInterval;
  static constexpr double kSlowFrameInterval = 2 * FrameThread::kFrameInterval;
  static constexpr float kMaxFrameDt = FrameThread::kMaxFrameDt;
  static constexpr float kSlowAfterQuietSec = 1.5f;
  // A character the window delivers this soon after the host delivered the
  // same key through onKeyDown is the same key press.
  static constexpr std::uint32_t kDuplicateCharMs = 59;

  // The editor with its embedded images and fonts; the source is read for
  // the whole life of the core.
  explicit ViewCore(const ParamSource& source);
  // The same with an image-less rig, for tests that only need behaviour.
  ViewCore(const ParamSource& source, MascotRig::WithoutImages noImages);
  ~ViewCore();  // stops the render thread
  ViewCore(const ViewCore&) = delete;
  ViewCore& operator=(const ViewCore&) = delete;

  // ---- guarded by stateLock ----
  Editor editor;
  std::recursive_mutex stateLock;

  // ---- set from any thread without the lock ----
  std::atomic<bool> dirty{false};      // input or an edit: the controls need a redraw
  std::atomic<bool> fullRedraw{true};  // redraw and copy everything

  // Whether the dancer window is open, asked once per frame (any thread).
  void setDancerOpenQuery(std::function<bool()> query);
  // Who is told about new pixels; null for none. Set before start().
  void setPresenter(FramePresenter* presenter) { presenter_ = presenter; }
  // How the render thread sleeps until its next frame (seconds); empty: the
  // standard library's sleep. Set before start().
  void setSleep(std::function<void(double seconds)> sleep) { thread_.setSleep(std::move(sleep)); }

  // Copies all 23 parameter values, "MIDI Notes" and the MIDI targets from
  // the source into the editor's mirror.
  // Caller holds stateLock (or no other thread runs yet).
  void copyAllParams();

  // Under stateLock: both canvases become lround(860 s) x lround(720 s)
  // pixels at scale s, cleared; the next frame redraws everything.
  void setScale(float scale);
  float scale() const { return scale_.load(); }
  int pixelWidth() const;
  int pixelHeight() const;

  // The render thread. start() does nothing when it runs already; stop()
  // joins it (never call stop() from the render thread itself).
  void start();
  void stop();
  bool rendering() const { return thread_.running(); }

  // One frame with the given animation step (seconds, capped at 0.1), as the
  // render thread runs it: takes stateLock, then frameLock for the copy, and
  // calls the presenter after releasing both.
  void renderFrame(float dt);

  // Paint: calls paint(pixels, width, height) under frameLock when the front
  // buffer holds a complete frame; answers whether it did.
  template <typename Paint>
  bool withFrontBuffer(Paint&& paint) {
    std::lock_guard<std::mutex> frame(frameLock_);
    if (frontWidth_ <= 0 || frontHeight_ <= 0 ||
        front_.size() != std::size_t(frontWidth_) * std::size_t(frontHeight_)) {
      return false;
    }
    paint(front_.data(), frontWidth_, frontHeight_);
    return true;
  }

  // ---- input from the window and the host (any one UI thread) ----
  // Each call takes stateLock itself (it is recursive, so a caller that
  // holds it may call too) and marks the frame dirty when the editor
  // changed. Positions are pixels of the window.
  void pointerMove(float x, float y, bool fine);
  void pointerDown(float x, float y, bool doubleClick, bool ctrl);
  void pointerUp();
  void pointerWheel(float x, float y, float notches, bool fine);
  void pointerLeave();
  // The glitch key pressed (not an auto-repeat) or released in the window.
  void glitchKey(bool down);
  // The parameter of the control at a point, -1 for none (the host's
  // context menu).
  std::int32_t paramAt(float x, float y);

  // The host's onKeyDown: true when the key was taken. While a text entry or
  // a dropdown list is open every key with a character (and Back, Return,
  // Enter, Escape) is typed and remembered with nowMs for the duplicate rule;
  // otherwise only G / g, which holds the glitch.
  bool hostKeyDown(char16_t key, std::int16_t keyCode, std::uint32_t nowMs);
  // The host's onKeyUp: G / g releases a held glitch.
  bool hostKeyUp(char16_t key);
  // A character from the window while a text entry or dropdown is open:
  // dropped (false) when the host delivered the same one within 59 ms.
  bool windowChar(int ch, std::uint32_t nowMs);
  // Whether typing goes to the editor rather than to the host.
  bool typing();

  // ---- clock seam ----
  // While held, the frame loop's clock stands still at the held reading and
  // moves only by advanceHeldClock(); frames then happen exactly when a test
  // says, with exactly the steps it chooses.
  void holdClock(double atSeconds) { thread_.holdClock(atSeconds); }
  void advanceHeldClock(double seconds) { thread_.advanceHeldClock(seconds); }
  void releaseClock() { thread_.releaseClock(); }

  // What the render thread did, for tests and the benchmark.
  struct Stats {
    std::uint64_t frames = 0;       // frames rendered
    std::uint64_t fullCopies = 0;   // whole-frame copies
    std::uint64_t boxCopies = 0;    // frames that copied rectangles only
    std::uint64_t pulseFrames = 0;  // of those, frames that also redrew the pulse
    double busySeconds = 0.0;       // time spent inside frames (wall clock)
  };
  Stats stats() const;

  // The five update rectangles in pixels at the current scale: pitch display,
  // stage, and the three pulse areas.
  static constexpr int kUpdateBoxCount = 5;
  void updateBoxes(editor_draw::PixelBox (&boxes)[kUpdateBoxCount]) const;

 private:
  // The frame body. When abandonable, it gives up waiting for stateLock as
  // soon as the core is stopped, so that stop() never waits for a frame that
  // waits for a lock the stopping thread holds.
  void frame(float dt, bool abandonable);
  // Reads the source into the mirror (ids 0..16 except the dragged one,
  // "MIDI Notes" and the MIDI targets);
  // true when something changed.
  bool pullParams();
  void publishWhole(std::vector<editor_draw::PixelBox>& invalid);
  void publishBoxes(const editor_draw::PixelBox* boxes, int count, std::vector<editor_draw::PixelBox>& invalid);

  const ParamSource& source_;
  FramePresenter* presenter_ = nullptr;
  std::function<bool()> dancerOpen_;

  std::mutex frameLock_;
  std::vector<std::uint32_t> front_;
  int frontWidth_ = 0;
  int frontHeight_ = 0;

  FrameThread thread_;
  std::atomic<float> scale_{1.0f};
  bool slowMode_ = false;  // render thread only


  int lastKeyChar_ = 0;
  std::uint32_t lastKeyTick_ = 0;

  std::atomic<std::uint64_t> frames_{0};
  std::atomic<std::uint64_t> fullCopies_{0};
  std::atomic<std::uint64_t> boxCopies_{0};
  std::atomic<std::uint64_t> pulseFrames_{0};
  std::atomic<double> busySeconds_{0.0};
};

}  // namespace sv
