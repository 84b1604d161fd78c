#pragma once
// What a Linux host's run loop calls (Steinberg::Linux::IEventHandler and
// ITimerHandler), as a small reference-counted object of its own: a window
// registers it with the host's IRunLoop and may close while the host still
// holds a reference, so detach() cuts the link to the window first.
//
// Thread: the host's UI thread (the run loop). No allocation after creation.
#include <atomic>
#include <functional>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/gui/iplugview.h"

namespace sv::x11 {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class RunLoopClient final : public Steinberg::Linux::IEventHandler, public Steinberg::Linux::ITimerHandler {
 public:
  // onEvents runs when the connection's descriptor is readable, onTick on
  // every timer tick; neither after detach().
  RunLoopClient(std::function<void()> onEvents, std::function<void()> onTick)
      : onEvents_(std::move(onEvents)), onTick_(std::move(onTick)) {}
  void detach() {
    onEvents_ = nullptr;
    onTick_ = nullptr;
  }

  void PLUGIN_API onFDIsSet(Steinberg::Linux::FileDescriptor /*fd*/) override {
    if (onEvents_) onEvents_();
  }
  void PLUGIN_API onTimer() override {
    if (onTick_) onTick_();
  }
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override {
    using namespace Steinberg;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid)) {
      *obj = static_cast<Linux::IEventHandler*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, Linux::ITimerHandler::iid)) {
      *obj = static_cast<Linux::ITimerHandler*>(this);
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    addRef();
    return kResultOk;
  }
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refs_; }
  Steinberg::uint32 PLUGIN_API release() override {
    const Steinberg::uint32 left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  ~RunLoopClient() = default;
  std::function<void()> onEvents_;
  std::function<void()> onTick_;
  std::atomic<Steinberg::uint32> refs_{1};
};
#pragma GCC diagnostic pop

}  // namespace sv::x11
