#pragma once
// SVView: the plug-in's editor inside a Linux host. A child X11 window of the
// host's window (platform type "X11EmbedWindowID") shows the frames the
// render thread of its sv::ViewCore draws; pointer and key events become
// editor input under the core's stateLock, and the editor's hooks reach the
// controller, the user's files and the dancer window as on Windows.
//
// The view keeps its own connection to the X server ($DISPLAY), opened in
// attached() and closed in removed(). Everything that touches it runs on the
// host's UI thread through the host's run loop (Steinberg::Linux::IRunLoop,
// asked from the plug frame): an event handler for the connection's file
// descriptor reads the events, a timer every 16 ms presents what the render
// thread finished (shared-memory put image where the server offers MIT-SHM,
// plain put image in strips otherwise). The render thread only draws and
// records which rectangles changed.
//
// Embedding: the window follows the XEmbed protocol (see xembed.h). It is
// created unmapped, carrying _XEMBED_INFO from its first moment, and mapped
// when the host embeds it (XEMBED_EMBEDDED_NOTIFY or the mapped flag), or by
// itself when a host that ignores XEmbed has not mapped it within a few
// run-loop ticks. The host's focus messages decide whether keys that reach
// the window are the editor's; the focus they give is taken as the X
// keyboard focus where the host's window holds it, so typing works in hosts
// that do not forward keys.
//
// Size: lround(860 x scale) by lround(720 x scale) pixels, scale = the size
// chosen in the editor (settings file) x the host's content scale. The view
// asks the host through resizeView; the host never resizes it.
#include <xcb/xcb.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "plugin/editor/view_core.h"
#include "plugin/vst3/view/view_test_seam.h"
#include "common/platform/x11/x11_image_output.h"
#include "plugin/vst3/view/x11/xembed.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"

class SVController;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

class SVView : public Steinberg::CPluginView,
               public Steinberg::IPlugViewContentScaleSupport,
               public Steinberg::Linux::IEventHandler,
               public Steinberg::Linux::ITimerHandler,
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

  // Steinberg::Linux::IEventHandler / ITimerHandler (the host's UI thread)
  void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor fd) SMTG_OVERRIDE;
  void PLUGIN_API onTimer() SMTG_OVERRIDE;

  // ISVViewTestSeam
  void PLUGIN_API holdClock(double atSeconds) SMTG_OVERRIDE;
  void PLUGIN_API advanceClock(double seconds) SMTG_OVERRIDE;
  void PLUGIN_API releaseClock() SMTG_OVERRIDE;
  void PLUGIN_API frameStats(SVViewFrameStats* stats) SMTG_OVERRIDE;

  OBJ_METHODS(SVView, Steinberg::CPluginView)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::IPlugViewContentScaleSupport)
    DEF_INTERFACE(Steinberg::Linux::IEventHandler)
    DEF_INTERFACE(Steinberg::Linux::ITimerHandler)
    DEF_INTERFACE(ISVViewTestSeam)
  END_DEFINE_INTERFACES(Steinberg::CPluginView)
  REFCOUNT_METHODS(Steinberg::CPluginView)

 private:
  // sv::FramePresenter: the render thread, no lock held. Only records.
  void invalidateAll() override;
  void invalidateBoxes(const sv::editor_draw::PixelBox* boxes, int count) override;

  void installHooks();
  void applyScale(float scale, bool notifyHost);
  bool openWindow(xcb_window_t parent);
  void closeWindow();
  void loadKeyboardMap();

  // Run-loop side.
  void dispatchEvents();
  void handleEvent(const xcb_generic_event_t* event);
  void handleButton(const xcb_button_press_event_t* event, bool press);
  void handleKey(const xcb_key_press_event_t* event, bool press);
  void handleXEmbed(const xcb_client_message_event_t* event);
  void applyXEmbed(const sv::x11::XEmbedClient::Actions& actions, std::uint32_t time);
  void takeFocusFromHost(std::uint32_t time);
  void releaseGlitchKey();
  void contextMenu(int x, int y);
  void present();

  SVController& controller_;
  sv::ViewCore core_;
  float currentScale_ = 1.0f;
  float contentScale_ = 1.0f;
  float userSize_ = 1.15f;

  // X connection and window: run-loop thread only.
  Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop_;
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  xcb_window_t parent_ = 0;  // the window we are a child of (hosts may reparent us)
  xcb_window_t root_ = 0;
  sv::x11::XEmbedAtoms xembedAtoms_;
  sv::x11::XEmbedClient xembed_;
  sv::x11::ImageOutput output_;
  std::vector<std::uint32_t> keysyms_;
  int keysymsPerKeycode_ = 0;
  int minKeycode_ = 0;
  bool buttonDown_ = false;
  bool pointerOutside_ = false;
  bool glitchKeyDown_ = false;
  std::uint32_t lastClickTime_ = 0;
  int lastClickX_ = -1000, lastClickY_ = -1000;
  bool lastClickWasDouble_ = false;

  // What changed since the last presentation: render thread -> run loop.
  static constexpr int kMaxPendingBoxes = 16;
  std::mutex pendingLock_;
  bool pendingAll_ = false;
  int pendingCount_ = 0;
  sv::editor_draw::PixelBox pending_[kMaxPendingBoxes]{};
};

#pragma GCC diagnostic pop
