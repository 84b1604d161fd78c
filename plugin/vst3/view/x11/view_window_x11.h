#pragma once
// The editor view's Linux back end: a child X11 window of the host's window
// (platform type "X11EmbedWindowID") that shows the frames the render thread
// of the view's sv::ViewCore draws; pointer and key events become the core's
// input calls.
//
// The window keeps its own connection to the X server ($DISPLAY), opened in
// open() and closed in close(). Everything that touches it runs on the
// host's UI thread through the host's run loop (Steinberg::Linux::IRunLoop,
// asked from the plug frame): an event handler for the connection's file
// descriptor reads the events, a timer every 16 ms presents what the render
// thread finished (shared-memory put image where the server offers MIT-SHM,
// plain put image in strips otherwise). The render thread only records which
// rectangles changed.
//
// Embedding: the window follows the XEmbed protocol (see xembed.h). It is
// created unmapped, carrying _XEMBED_INFO from its first moment, and mapped
// when the host embeds it (XEMBED_EMBEDDED_NOTIFY or the mapped flag), or by
// itself when a host that ignores XEmbed has not mapped it within a few
// run-loop ticks. The host's focus messages decide whether keys that reach
// the window are the editor's; the focus they give is taken as the X
// keyboard focus where the host's window holds it, so typing works in hosts
// that do not forward keys.
#include <xcb/xcb.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "common/platform/x11/x11_image_output.h"
#include "plugin/vst3/view/view_window.h"
#include "plugin/vst3/view/x11/run_loop_client.h"
#include "plugin/vst3/view/x11/xembed.h"
#include "pluginterfaces/base/smartpointer.h"

class X11ViewWindow final : public ViewWindow {
 public:
  explicit X11ViewWindow(ViewWindowOwner& owner) : owner_(owner) {}
  ~X11ViewWindow() override { close(); }

  const char* platformType() const override { return Steinberg::kPlatformTypeX11EmbedWindowID; }
  float initialContentScale() const override { return 1.0f; }
  void* dancerContext() override { return runLoop_.get(); }
  std::uint32_t tickMs() const override;

  bool open(void* parent, Steinberg::IPlugFrame* frame, int width, int height) override;
  void start() override;
  void close() override;
  void resize(int width, int height) override;

  // sv::FramePresenter: the render thread, no lock held. Only records.
  void invalidateAll() override;
  void invalidateBoxes(const sv::PixelBox* boxes, int count) override;

 private:
  bool openWindow(xcb_window_t parent, int width, int height);
  void loadKeyboardMap();

  // Run-loop side.
  void onEvents();
  void onTick();
  void dispatchEvents();
  void handleEvent(const xcb_generic_event_t* event);
  void handleButton(const xcb_button_press_event_t* event, bool press);
  void handleKey(const xcb_key_press_event_t* event, bool press);
  void handleXEmbed(const xcb_client_message_event_t* event);
  void applyXEmbed(const sv::x11::XEmbedClient::Actions& actions, std::uint32_t time);
  void takeFocusFromHost(std::uint32_t time);
  void releaseGlitchKey();
  void present();

  ViewWindowOwner& owner_;

  // X connection and window: run-loop thread only.
  Steinberg::IPtr<Steinberg::Linux::IRunLoop> runLoop_;
  Steinberg::IPtr<sv::x11::RunLoopClient> client_;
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
  sv::PixelBox pending_[kMaxPendingBoxes]{};
};
