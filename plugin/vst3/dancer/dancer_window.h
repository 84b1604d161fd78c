#pragma once
// DancerWindow: the mascot in a borderless, resizable top-level window of her
// own, owned by the edit controller so that she keeps dancing while the
// editor is closed and reopened. The window has its own render thread, its
// own sv::VoiceAnalysis (the per-frame analysis and the rig) and its own canvas;
// it shares nothing with the editor view except the controller's parameter
// values, read through a ParamSource.
//
// This header is portable; the window itself is platform code
// (dancer/win32 on Windows, dancer/x11 on Linux; elsewhere an
// inert stand-in whose open() does nothing).
//
// Thread: open(), close(), useRunLoop() and the window's messages run on the
// host's UI thread; isOpen() may be read from any thread (the editor's render thread
// mirrors it). close() stops and joins the render thread before the window
// is destroyed. Allocation: open() allocates (analysis, canvas, thread).
#include <cstdint>
#include <memory>

namespace sv {

class ParamSource;

class DancerWindow {
 public:
  DancerWindow();
  ~DancerWindow();  // closes the window; destroys the analysis and its rig
  DancerWindow(const DancerWindow&) = delete;
  DancerWindow& operator=(const DancerWindow&) = delete;

  // The parameter values the window shows (the owning controller); set once
  // the controller is initialised, before any open().
  void setSource(const sv::ParamSource* source);

  // Opens the window, or restores and raises it when it is open already.
  // platformContext is what the platform window needs from the host: the
  // plug-in module's instance handle (HINSTANCE) on Windows, the host's run
  // loop (Steinberg::Linux::IRunLoop*, kept referenced while the window is
  // open) on Linux. Reopening reuses the analysis and so the rig's
  // state.
  void open(void* platformContext);
  // Linux: an editor view was attached with this run loop; an open window
  // moves its event handler and timer there, as the loop that opened it may
  // end with the editor that lent it. Elsewhere nothing.
  void useRunLoop(void* platformContext);
  // Stops and joins the render thread, destroys the window and unregisters
  // its class. Safe when closed, also while the window is minimised.
  void close();
  bool isOpen() const;

  // The render thread's frame clock, for the project's own window tests:
  // held, her frames happen only when advanced, with exactly the steps
  // given. Holding before open() holds her first frame too. frames() counts
  // the frames drawn since construction. Any thread.
  void holdClock(double atSeconds);
  void advanceClock(double seconds);
  void releaseClock();
  std::uint64_t frames() const;

  // Platform state (window handle, thread, front buffer, scene, canvas).
  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace sv
