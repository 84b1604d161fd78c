#pragma once
// ViewWindow: what the editor view needs from one platform, and nothing
// more: a native child window inside the host's window that shows the
// frames of the view's sv::ViewCore and turns the platform's input into the
// core's input calls. Size, content scale, the host's resize, host keys and
// the duplicate rule, the context menu, the test seam and all locking are the
// view's (sv_view.h), written once; a back end (view/win32, view/x11) keeps
// only window creation, events and presentation.
//
// Threads: every call but the FramePresenter ones comes from the host's UI
// thread; invalidateAll/invalidateBoxes come from the render thread with no
// lock held and must not wait for the UI thread.
#include <cstdint>
#include <memory>

#include "plugin/editor/view_core.h"
#include "pluginterfaces/gui/iplugview.h"

// What a back end calls back into its view for.
class ViewWindowOwner {
 public:
  virtual ~ViewWindowOwner() = default;
  virtual sv::ViewCore& core() = 0;
  // A right click at a window position: the host's context menu for the
  // control there, if any.
  virtual void contextMenu(int x, int y) = 0;
  // The host destroyed its window (and ours with it) without removing the
  // view first: drawing for it must stop.
  virtual void windowGone() = 0;
};

class ViewWindow : public sv::FramePresenter {
 public:
  // The platform type of IPlugView::attached this back end embeds in.
  virtual const char* platformType() const = 0;
  // The content scale before the host names one (the screen's on Windows).
  virtual float initialContentScale() const = 0;
  // What the dancer window needs from the platform when she pops out.
  virtual void* dancerContext() = 0;
  // The platform's input clock in milliseconds (for the duplicate rule).
  virtual std::uint32_t tickMs() const = 0;

  // Creates the child window inside parent, width x height pixels, not yet
  // taking events; false (nothing left behind) when that cannot be done.
  virtual bool open(void* parent, Steinberg::IPlugFrame* frame, int width, int height) = 0;
  // The host accepted the view: events start flowing.
  virtual void start() = 0;
  // Stops events and destroys the window; harmless when none is open.
  virtual void close() = 0;
  // The view's new size in pixels.
  virtual void resize(int width, int height) = 0;
};

// The back end of this build's platform.
std::unique_ptr<ViewWindow> makeViewWindow(ViewWindowOwner& owner);
