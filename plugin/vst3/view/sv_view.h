#pragma once
// SVView: the plug-in's editor inside a host, one class for every platform.
// Its ViewWindow back end (view/win32: a child window of the host's HWND;
// view/x11: a child X11 window of the host's "X11EmbedWindowID" that follows
// XEmbed) shows the frames the render thread of its sv::ViewCore draws and
// turns the platform's input into the core's input calls; the editor's
// hooks reach the controller (parameter edits), the user's preset and
// settings files and the controller's dancer window.
//
// Size: lround(860 x scale) by lround(720 x scale) pixels, scale = the size
// chosen in the editor (from the settings file) x the content scale (the
// back end's starting one, later the host's setContentScaleFactor). The host
// never resizes the view; the view asks the host through resizeView.
//
// Threads: the IPlugView calls, the hooks and the window's events run on the
// host's UI thread; the render thread only draws and asks the back end for
// repaints, with no lock held.
#include <memory>

#include "plugin/editor/view_core.h"
#include "plugin/vst3/view/view_test_seam.h"
#include "plugin/vst3/view/view_window.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

class SVController;

// The SDK's interfaces have no virtual destructors by design (objects die
// through release()).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class SVView : public Steinberg::CPluginView,
               public Steinberg::IPlugViewContentScaleSupport,
               public ISVViewTestSeam,
               private ViewWindowOwner {
 public:
  explicit SVView(SVController& controller);
  ~SVView() override;

  Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                        Steinberg::int16 modifiers) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) SMTG_OVERRIDE;

  void attachedToParent() SMTG_OVERRIDE;
  void removedFromParent() SMTG_OVERRIDE;

  // ISVViewTestSeam
  void PLUGIN_API holdClock(double atSeconds) SMTG_OVERRIDE;
  void PLUGIN_API advanceClock(double seconds) SMTG_OVERRIDE;
  void PLUGIN_API releaseClock() SMTG_OVERRIDE;
  void PLUGIN_API frameStats(SVViewFrameStats* stats) SMTG_OVERRIDE;

  OBJ_METHODS(SVView, Steinberg::CPluginView)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
    DEF_INTERFACE(ISVViewTestSeam)
  END_DEFINE_INTERFACES(Steinberg::CPluginView)
  REFCOUNT_METHODS(Steinberg::CPluginView)

 private:
  // ViewWindowOwner
  sv::ViewCore& core() override { return core_; }
  void contextMenu(int x, int y) override;
  void windowGone() override;

  void installHooks();
  void applyScale(float scale, bool notifyHost);

  SVController& controller_;
  sv::ViewCore core_;
  std::unique_ptr<ViewWindow> window_;
  float currentScale_ = 1.0f;
  float contentScale_ = 1.0f;
  float userSize_ = 1.15f;
};

#pragma GCC diagnostic pop
