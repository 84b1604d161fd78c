/*
 * Hosts the plug-in's editor: SVView owns a platform window and a ViewCore bound to the
 * controller, and holds one reference on the controller. Its pixel scale is the user's size factor
 * times the host's content scale. Attaching to a host parent opens the platform window;
 * attachedToParent then starts the window and the core's render thread, and removedFromParent
 * stops that thread before closing the window. Scale and parameter copies take the core's state
 * lock, and a test seam exposes a held clock and frame counters.
 */
#include "plugin/vst3/view/sv_view.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "plugin/presets/settings_file.h"
#include "plugin/vst3/editor_hooks.h"
#include "plugin/vst3/sv_controller.h"
#include "plugin/vst3/view/editor_view.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"

using namespace Steinberg;

using namespace sv;

DEF_CLASS_IID(ISVViewTestSeam)

namespace {

constexpr float kMinContentScale = 0.75f;
constexpr float kMaxContentScale = 4.0f;
// A content scale that moves the pixel scale by less than this changes nothing.
constexpr float kScaleTolerance = 0.01f;

}  // namespace

Steinberg::IPlugView* createEditorView(SVController& controller) { return new SVView(controller); }

// Order matters: the window must exist before its content scale is read, the scale is set before
// the first rect is taken from the pixel size, and parameters are copied so the first frame shows
// current values.
SVView::SVView(SVController& controller) : controller_(controller), core_(controller) {
  controller_.addRef();
  window_ = makeViewWindow(*this);
  contentScale_ = window_->initialContentScale();
  userSize_ = loadEditorSize();
  currentScale_ = userSize_ * contentScale_;
  core_.setScale(currentScale_);
  rect = ViewRect(0, 0, core_.pixelWidth(), core_.pixelHeight());
  core_.editor.sizeFactor = userSize_;
  core_.setPresenter(window_.get());
  installHooks();
  core_.editor.loadUserPresets();
  core_.copyAllParams();
  core_.editor.dancerOut = controller_.dancer().isOpen();
}

// Detaching here covers a host that never called removed, and the release balances the
// constructor's addRef.
SVView::~SVView() {
  removedFromParent();
  controller_.release();
}

void SVView::installHooks() {
  connectEditorToController(core_, controller_, [this]() -> void* { return window_->dancerContext(); });
  // A size picked in the editor is saved, then applied with notifyHost set so the host resizes its
  // frame to match.
  core_.editor.onSizeChange = [this](float size) {
    userSize_ = size;
    saveEditorSize(size);
    applyScale(contentScale_ * userSize_, true);
  };
}

tresult PLUGIN_API SVView::isPlatformTypeSupported(FIDString type) {
  return type != nullptr && std::strcmp(type, window_->platformType()) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SVView::attached(void* parent, FIDString type) {
  // Only a real parent of this platform, and only once until removed.
  if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  // A second attach while attached is refused.
  if (isAttached()) return kResultFalse;
  {
    std::lock_guard<std::recursive_mutex> state(core_.stateLock);
    core_.copyAllParams();
  }
  // A failed open still calls close, undoing any partial set-up before the host hears of failure.
  if (!window_->open(parent, plugFrame, core_.pixelWidth(), core_.pixelHeight())) {
    window_->close();
    return kResultFalse;
  }
  return CPluginView::attached(parent, type);
}

void SVView::attachedToParent() {
  window_->start();
  // An open dancer window moves to this editor's run loop (Linux), as the one
  // that opened her may end with the editor that lent it.
  controller_.dancer().useRunLoop(window_->dancerContext());
  // Forces the first frame after attaching to repaint everything.
  core_.fullRedraw.store(true);
  core_.start();
}

void SVView::removedFromParent() {
  // The render thread first: it may be asking the window for a repaint.
  core_.stop();
  window_->close();
}

void SVView::windowGone() { core_.stop(); }

// The lock covers only the scale change; the host resize and window resize run outside it.
void SVView::applyScale(float scale, bool notifyHost) {
  {
    std::lock_guard<std::recursive_mutex> state(core_.stateLock);
    currentScale_ = scale;
    core_.setScale(scale);
  }
  ViewRect size(0, 0, core_.pixelWidth(), core_.pixelHeight());
  if (notifyHost && plugFrame != nullptr) plugFrame->resizeView(this, &size);
  rect = size;
  window_->resize(size.getWidth(), size.getHeight());
}

tresult PLUGIN_API SVView::setContentScaleFactor(ScaleFactor factor) {
  // The negated test also rejects NaN, which fails both comparisons.
  if (!(factor >= kMinContentScale && factor <= kMaxContentScale)) return kResultFalse;
  contentScale_ = factor;
  // Example: with user size 1.0 and current scale 1.5, a factor of 1.505 differs by 0.005, so
  // nothing is resized, though the new factor is still stored.
  if (std::fabs(factor * userSize_ - currentScale_) >= kScaleTolerance) applyScale(factor * userSize_, true);
  return kResultOk;
}

tresult PLUGIN_API SVView::onKeyDown(char16 key, int16 keyCode, int16 /*modifiers*/) {
  // kResultFalse tells the host the key was not used, so it may handle the key itself.
  return core_.hostKeyDown(char16_t(key), keyCode, window_->tickMs()) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API SVView::onKeyUp(char16 key, int16 /*keyCode*/, int16 /*modifiers*/) {
  return core_.hostKeyUp(char16_t(key)) ? kResultOk : kResultFalse;
}

void SVView::contextMenu(int x, int y) {
  // A negative id means no parameter lies under the point, so no menu opens.
  const std::int32_t id = core_.paramAt(float(x), float(y));
  if (id < 0) return;
  Vst::IComponentHandler* handler = controller_.getComponentHandler();
  if (handler == nullptr) return;
  Vst::IComponentHandler3* handler3 = nullptr;
  // A successful query adds a reference on handler3, released at the end.
  if (handler->queryInterface(Vst::IComponentHandler3::iid, reinterpret_cast<void**>(&handler3)) != kResultOk ||
      handler3 == nullptr) {
    return;
  }
  const Vst::ParamID paramId = Vst::ParamID(id);
  // No lock is held here: the menu may be modal, and the render thread keeps
  // drawing while it is open.
  Vst::IContextMenu* menu = handler3->createContextMenu(this, &paramId);
  // The menu is released after popup; a host that cannot create one simply shows nothing.
  if (menu != nullptr) {
    menu->popup(UCoord(x), UCoord(y));
    menu->release();
  }
  handler3->release();
}

void PLUGIN_API SVView::holdClock(double atSeconds) { core_.holdClock(atSeconds); }

void PLUGIN_API SVView::advanceClock(double seconds) { core_.advanceHeldClock(seconds); }

void PLUGIN_API SVView::releaseClock() { core_.releaseClock(); }

// Copies one snapshot of the core's counters; a null pointer is ignored.
void PLUGIN_API SVView::frameStats(SVViewFrameStats* stats) {
  if (stats == nullptr) return;
  const sv::ViewCore::Stats s = core_.stats();
  stats->frames = s.frames;
  stats->fullCopies = s.fullCopies;
  stats->boxCopies = s.boxCopies;
  stats->pulseFrames = s.pulseFrames;
  stats->busySeconds = s.busySeconds;
}
