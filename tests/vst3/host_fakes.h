#pragma once
// Small host-side doubles for driving the plug-in classes in-process:
// parameter change lists with fixed capacity (so they never allocate while a
// block is processed), a component handler and a connection peer that record
// what the controller sends, and helpers for streams and process data.
// Objects live on the stack of a test; their reference counts are nominal.
#include <cstdint>
#include <string>
#include <vector>

#include "base/source/fobject.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/common/memorystream.h"

namespace sv_test {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Reference counting for objects whose lifetime the test controls.
#define SV_TEST_STACK_FUNKNOWN                                                              \
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override { \
    *obj = nullptr;                                                                          \
    return Steinberg::kNoInterface;                                                          \
  }                                                                                          \
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }                               \
  Steinberg::uint32 PLUGIN_API release() override { return 1; }

class ParamQueue : public Steinberg::Vst::IParamValueQueue {
 public:
  static constexpr int kCapacity = 16;

  explicit ParamQueue(Steinberg::Vst::ParamID id = 0) : id_(id) { points_.reserve(kCapacity); }
  void reset(Steinberg::Vst::ParamID id) {
    id_ = id;
    points_.clear();
  }

  Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
  Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points_.size()); }
  Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                         Steinberg::Vst::ParamValue& value) override {
    if (index < 0 || index >= getPointCount()) return Steinberg::kResultFalse;
    sampleOffset = points_[static_cast<size_t>(index)].offset;
    value = points_[static_cast<size_t>(index)].value;
    return Steinberg::kResultTrue;
  }
  Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                         Steinberg::int32& index) override {
    if (points_.size() >= kCapacity) return Steinberg::kResultFalse;
    index = getPointCount();
    points_.push_back({sampleOffset, value});
    return Steinberg::kResultTrue;
  }
  SV_TEST_STACK_FUNKNOWN

 private:
  struct Point {
    Steinberg::int32 offset;
    Steinberg::Vst::ParamValue value;
  };
  Steinberg::Vst::ParamID id_;
  std::vector<Point> points_;
};

class ParamChanges : public Steinberg::Vst::IParameterChanges {
 public:
  static constexpr int kCapacity = 48;

  ParamChanges() : queues_(kCapacity) {}
  void clear() { used_ = 0; }
  // Appends a point for id (a new queue unless one for id exists).
  void add(Steinberg::Vst::ParamID id, double value, Steinberg::int32 offset = 0) {
    Steinberg::int32 index = 0;
    if (Steinberg::Vst::IParamValueQueue* queue = addParameterData(id, index)) queue->addPoint(offset, value, index);
  }
  // Appends a separate queue even when one for id exists (a misbehaving host).
  void addDuplicateQueue(Steinberg::Vst::ParamID id, double value) {
    if (used_ >= kCapacity) return;
    queues_[static_cast<size_t>(used_)].reset(id);
    Steinberg::int32 index = 0;
    queues_[static_cast<size_t>(used_++)].addPoint(0, value, index);
  }
  ParamQueue* find(Steinberg::Vst::ParamID id) {
    for (int i = 0; i < used_; ++i)
      if (queues_[static_cast<size_t>(i)].getParameterId() == id) return &queues_[static_cast<size_t>(i)];
    return nullptr;
  }

  Steinberg::int32 PLUGIN_API getParameterCount() override { return used_; }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override {
    if (index < 0 || index >= used_) return nullptr;
    return &queues_[static_cast<size_t>(index)];
  }
  Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                Steinberg::int32& index) override {
    for (int i = 0; i < used_; ++i) {
      if (queues_[static_cast<size_t>(i)].getParameterId() == id) {
        index = i;
        return &queues_[static_cast<size_t>(i)];
      }
    }
    if (used_ >= kCapacity) return nullptr;
    index = used_;
    queues_[static_cast<size_t>(used_)].reset(id);
    return &queues_[static_cast<size_t>(used_++)];
  }
  SV_TEST_STACK_FUNKNOWN

 private:
  std::vector<ParamQueue> queues_;
  int used_ = 0;
};

// A host's event list of fixed room (reserved up front, so adding and
// reading allocate nothing).
class EventList : public Steinberg::Vst::IEventList {
 public:
  static constexpr int kCapacity = 256;

  EventList() { events_.reserve(kCapacity); }
  void clear() { events_.clear(); }
  const std::vector<Steinberg::Vst::Event>& events() const { return events_; }

  Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events_.size()); }
  Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override {
    if (index < 0 || index >= getEventCount()) return Steinberg::kInvalidArgument;
    e = events_[static_cast<size_t>(index)];
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override {
    if (events_.size() >= kCapacity) return Steinberg::kResultFalse;
    events_.push_back(e);
    return Steinberg::kResultOk;
  }
  SV_TEST_STACK_FUNKNOWN

 private:
  std::vector<Steinberg::Vst::Event> events_;
};

class RecordingComponentHandler : public Steinberg::Vst::IComponentHandler {
 public:
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override {
    restartFlags.push_back(flags);
    return Steinberg::kResultOk;
  }
  SV_TEST_STACK_FUNKNOWN

  std::vector<Steinberg::int32> restartFlags;
};

// A connection peer that records every message it is sent: its id and its
// integer attribute "on" (-1 when absent).
class RecordingPeer : public Steinberg::Vst::IConnectionPoint {
 public:
  struct Received {
    std::string id;
    int64_t on;
  };
  Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint*) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint*) override {
    return Steinberg::kResultOk;
  }
  Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override {
    Steinberg::int64 on = -1;
    if (Steinberg::Vst::IAttributeList* attributes = message->getAttributes()) attributes->getInt("on", on);
    received.push_back({message->getMessageID() != nullptr ? message->getMessageID() : "", on});
    return Steinberg::kResultOk;
  }
  SV_TEST_STACK_FUNKNOWN

  std::vector<Received> received;
};

#undef SV_TEST_STACK_FUNKNOWN
#pragma GCC diagnostic pop

// Bytes written into a memory stream so far.
inline std::vector<uint8_t> streamBytes(const Steinberg::MemoryStream& stream) {
  const auto* data = reinterpret_cast<const uint8_t*>(stream.getData());
  return std::vector<uint8_t>(data, data + stream.getSize());
}

// A readable stream over a copy of bytes, positioned at the start.
inline Steinberg::IPtr<Steinberg::MemoryStream> streamOf(const std::vector<uint8_t>& bytes) {
  auto stream = Steinberg::owned(new Steinberg::MemoryStream());
  Steinberg::int32 written = 0;
  if (!bytes.empty())
    stream->write(const_cast<uint8_t*>(bytes.data()), static_cast<Steinberg::int32>(bytes.size()), &written);
  stream->seek(0, Steinberg::IBStream::kIBSeekSet, nullptr);
  return stream;
}

}  // namespace sv_test
