#pragma once
// Host-side SDK objects the test host hands to a plug-in: parameter change
// lists with their value queues (input and output of process()), a component
// handler that records every edit and restart request, and a byte stream for
// states. They behave like a host's: queues keep their points ordered by
// sample offset, a second point at the same offset replaces the first, and a
// full container refuses further queues instead of growing.
//
// Allocation: the change lists reserve their capacity at construction, so
// process() calls into them never allocate. Reference counting follows the
// SDK; queues belong to their container and ignore it.
// Thread: one host thread at a time (the test host is single-threaded).
#include <atomic>
#include <cstdint>
#include <utility>
#include <string>
#include <vector>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

// The SDK's interfaces have no virtual destructors by design (objects die
// through release()); deriving from them trips -Wnon-virtual-dtor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace testhost {

// Reference counting for host objects created with new and held in IPtr.
template <typename Interface>
class RefCounted : public Interface {
 public:
  virtual ~RefCounted() = default;
  Steinberg::uint32 PLUGIN_API addRef() override { return ++refCount_; }
  Steinberg::uint32 PLUGIN_API release() override {
    const Steinberg::uint32 left = --refCount_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  // Answers FUnknown and Interface.
  Steinberg::tresult queryOwnInterface(const Steinberg::TUID queriedIid, void** obj) {
    if (Steinberg::FUnknownPrivate::iidEqual(queriedIid, Steinberg::FUnknown::iid) ||
        Steinberg::FUnknownPrivate::iidEqual(queriedIid, Interface::iid)) {
      addRef();
      *obj = static_cast<Interface*>(this);
      return Steinberg::kResultOk;
    }
    *obj = nullptr;
    return Steinberg::kNoInterface;
  }

 private:
  std::atomic<Steinberg::uint32> refCount_{1};
};

class HostParamValueQueue : public Steinberg::Vst::IParamValueQueue {
 public:
  static constexpr int32_t kMaxPoints = 64;

  void reset(Steinberg::Vst::ParamID id);

  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return count_; }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override;
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override;

  // Owned by its container: counting is a no-op.
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queriedIid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

 private:
  struct Point {
    Steinberg::int32 sampleOffset;
    Steinberg::Vst::ParamValue value;
  };
  Steinberg::Vst::ParamID id_ = 0;
  Steinberg::int32 count_ = 0;
  Point points_[kMaxPoints] = {};
};

class HostParameterChanges : public RefCounted<Steinberg::Vst::IParameterChanges> {
 public:
  static constexpr int32_t kMaxQueues = 64;

  HostParameterChanges();
  void clear() { used_ = 0; }
  // A point for id, in a new or the existing queue of id. False when full.
  bool add(Steinberg::Vst::ParamID id, int32_t sampleOffset, double value);

  Steinberg::int32 PLUGIN_API getParameterCount() override { return used_; }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queriedIid, void** obj) override {
    return queryOwnInterface(queriedIid, obj);
  }

 private:
  std::vector<HostParamValueQueue> queues_;
  Steinberg::int32 used_ = 0;
};

// A host's event list (the "MIDI In" and "MIDI Out" buses of one block),
// with room reserved at construction; a full list refuses further events.
class HostEventList : public RefCounted<Steinberg::Vst::IEventList> {
 public:
  static constexpr int32_t kMaxEvents = 256;

  HostEventList() { events_.reserve(kMaxEvents); }
  void clear() { events_.clear(); }
  const std::vector<Steinberg::Vst::Event>& events() const { return events_; }

  Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events_.size()); }
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queriedIid, void** obj) override {
    return queryOwnInterface(queriedIid, obj);
  }

 private:
  std::vector<Steinberg::Vst::Event> events_;
};

// What the controller (or its editor) asked of the host, in call order.
struct HandlerCall {
  enum class Kind { BeginEdit, PerformEdit, EndEdit, Restart, ContextMenu, MenuPopup };
  Kind kind;
  Steinberg::Vst::ParamID id;        // edits and ContextMenu
  Steinberg::Vst::ParamValue value;  // PerformEdit only
  Steinberg::int32 restartFlags;     // Restart only
  Steinberg::int32 x = 0, y = 0;     // MenuPopup: where the menu opened (view pixels)
};

// Records edits and restart requests, and offers the context menu a host
// shows for a parameter: the menu is empty and its popup returns at once.
class RecordingComponentHandler : public RefCounted<Steinberg::Vst::IComponentHandler>,
                                  public Steinberg::Vst::IComponentHandler3 {
 public:
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                            Steinberg::Vst::ParamValue valueNormalized) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
  Steinberg::Vst::IContextMenu* PLUGIN_API createContextMenu(Steinberg::IPlugView* plugView,
                                                             const Steinberg::Vst::ParamID* paramID) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queriedIid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return RefCounted::addRef(); }
  Steinberg::uint32 PLUGIN_API release() override { return RefCounted::release(); }
  void recordPopup(Steinberg::int32 x, Steinberg::int32 y) {
    calls_.push_back({HandlerCall::Kind::MenuPopup, 0, 0.0, 0, x, y});
  }

  const std::vector<HandlerCall>& calls() const { return calls_; }
  void clear() { calls_.clear(); }
  // The edits of one parameter as "b", "p", "e" in call order.
  std::string editTrace(Steinberg::Vst::ParamID id) const;
  // The last performed value of a parameter; -1 when none was performed.
  double lastPerformed(Steinberg::Vst::ParamID id) const;

 private:
  std::vector<HandlerCall> calls_;
};

// An edit trace with each run of performs collapsed to one: "bpppe" -> "bpe".
std::string collapsedTrace(const std::string& trace);

// A growable in-memory IBStream: writes append at the cursor, reads consume.
class ByteStream : public RefCounted<Steinberg::IBStream> {
 public:
  ByteStream() = default;
  explicit ByteStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  const std::vector<uint8_t>& bytes() const { return bytes_; }

  Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override;
  Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                      Steinberg::int32* numBytesWritten) override;
  Steinberg::tresult PLUGIN_API seek(Steinberg::int64 pos, Steinberg::int32 mode, Steinberg::int64* result) override;
  Steinberg::tresult PLUGIN_API tell(Steinberg::int64* pos) override;
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queriedIid, void** obj) override {
    return queryOwnInterface(queriedIid, obj);
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t cursor_ = 0;
};

}  // namespace testhost

#pragma GCC diagnostic pop
