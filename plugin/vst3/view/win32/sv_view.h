#pragma once
// SVView: the plug-in's editor inside a Windows host. A child window of the
// host's parent window ("SovritaEditorWnd") shows the frames the render
// thread of its sv::ViewCore draws; its window procedure turns mouse, wheel
// and key messages into editor input under the core's stateLock, and the
// editor's hooks reach the controller (parameter edits), the user's preset
// and settings files and the controller's dancer window.
//
// Size: lround(860 x scale) by lround(720 x scale) pixels, scale = the size
// chosen in the editor (from the settings file) x the content scale (the
// screen's DPI, later the host's setContentScaleFactor). The host never
// resizes the view; the view asks the host through resizeView.
//
// Threads: the IPlugView calls, the hooks and the window's messages run on
// the host's UI thread; the render thread only draws and asks for repaints
// (InvalidateRect, with no lock held). Paint takes the front buffer's lock
// alone.
#include <atomic>

#include "plugin/editor/view_core.h"
#include "plugin/vst3/view/view_test_seam.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

// After the drawing headers: windows.h defines a macro RGB that would
// replace the name of sv::RGB.
#include <windows.h>
#undef RGB

class SVController;

// The SDK's interfaces have no virtual destructors by design (objects die
// through release()).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class SVView : public Steinberg::CPluginView,
               public Steinberg::IPlugViewContentScaleSupport,
               public ISVViewTestSeam,
               private sv::FramePresenter {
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

  void startRender();
  void stopRender();
  void applyScale(float scale, bool notifyHost);
  LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  OBJ_METHODS(SVView, Steinberg::CPluginView)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
    DEF_INTERFACE(ISVViewTestSeam)
  END_DEFINE_INTERFACES(Steinberg::CPluginView)
  REFCOUNT_METHODS(Steinberg::CPluginView)

 private:
  // sv::FramePresenter: called by the render thread with no lock held.
  void invalidateAll() override;
  void invalidateBoxes(const sv::PixelBox* boxes, int count) override;

  void installHooks();
  void paint(HWND window);
  LRESULT contextMenu(int x, int y);
  void destroyWindow();

  SVController& controller_;
  sv::ViewCore core_;
  std::atomic<HWND> window_{nullptr};
  bool leaveTracking_ = false;
  float currentScale_ = 1.0f;
  float dpiScale_ = 1.0f;
  float userSize_ = 1.15f;
};

#pragma GCC diagnostic pop
