#pragma once
// ViewHost: what a host does with a plug-in's editor on Windows. It creates a
// real top-level window at the top-left corner of the screen, asks the
// controller for the view named "editor", sizes the window to the view,
// hands itself to the view as its plug frame and attaches the view as "HWND".
// A resizeView request from the view resizes the window and answers with the
// view's onSize, as hosts do; every request is recorded.
//
// Windows only; the thread that pumps the window's messages uses it.
#include <windows.h>
#undef RGB

#include <vector>

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

namespace wintest {

class ViewHost {
 public:
  ViewHost();
  ~ViewHost();  // detaches and releases the view, destroys the window
  ViewHost(const ViewHost&) = delete;
  ViewHost& operator=(const ViewHost&) = delete;

  // createView("editor"); false when the controller offers none.
  bool createView(Steinberg::Vst::IEditController* controller);
  // Sizes the parent to the view and attaches it; false when refused.
  bool attach();
  void detach();
  // Detaches and releases the view (the host closes its editor).
  void close();

  Steinberg::IPlugView* view() const { return view_; }
  HWND parent() const { return parent_; }
  // The view's child window inside the parent, or null.
  HWND child() const;
  // The view's size as getSize reports it.
  Steinberg::ViewRect viewSize() const;
  const std::vector<Steinberg::ViewRect>& resizeRequests() const { return resizes_; }
  void clearResizeRequests() { resizes_.clear(); }

  // Called by the plug frame.
  Steinberg::tresult resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize);

 private:
  class Frame;

  HWND parent_ = nullptr;
  Steinberg::IPtr<Steinberg::IPlugView> view_;
  Steinberg::IPtr<Frame> frame_;
  bool attached_ = false;
  std::vector<Steinberg::ViewRect> resizes_;
};

}  // namespace wintest
