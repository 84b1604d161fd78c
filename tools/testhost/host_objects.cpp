/*
 * Implements the host-side VST3 objects the test host hands to a plug-in: fixed-capacity parameter
 * queues and change lists, a capped event list, a component handler that logs every callback, and
 * a growable in-memory byte stream for state. Parameter changes go through add, then
 * addParameterData, then addPoint, which keeps one queue per id and keeps each queue's points
 * sorted by sample offset. The handler's log is read back as per-parameter letter traces.
 * collapsedTrace merges runs of performs so checks can compare the shape of an edit gesture.
 */
#include "tools/testhost/host_objects.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace testhost {

// Reuses a slot for a new id: dropping the count discards any points left from an earlier block.
void HostParamValueQueue::reset(Vst::ParamID id) {
  id_ = id;
  count_ = 0;
}

tresult PLUGIN_API HostParamValueQueue::getPoint(int32 index, int32& sampleOffset, Vst::ParamValue& value) {
  if (index < 0 || index >= count_) return kInvalidArgument;
  sampleOffset = points_[index].sampleOffset;
  value = points_[index].value;
  return kResultOk;
}

// Keeps points sorted by sampleOffset, and a second point at an existing offset replaces that
// value instead of adding one. For example, with offsets {0, 64}, adding 32 gives at = 1, shifts
// 64 to index 2 and reports index 1. When the queue is full, only new offsets are refused;
// replacing still succeeds.
tresult PLUGIN_API HostParamValueQueue::addPoint(int32 sampleOffset, Vst::ParamValue value, int32& index) {
  int32 at = 0;
  while (at < count_ && points_[at].sampleOffset < sampleOffset) ++at;
  if (at < count_ && points_[at].sampleOffset == sampleOffset) {
    points_[at].value = value;
    index = at;
    return kResultOk;
  }
  if (count_ == kMaxPoints) return kResultFalse;
  // Shifts the tail right by one to open slot `at`. This must happen before the assignment, and it
  // stays in bounds because count_ is below kMaxPoints here.
  std::move_backward(points_ + at, points_ + count_, points_ + count_ + 1);
  points_[at] = {sampleOffset, value};
  ++count_;
  index = at;
  return kResultOk;
}

tresult PLUGIN_API HostParamValueQueue::queryInterface(const TUID queriedIid, void** obj) {
  if (FUnknownPrivate::iidEqual(queriedIid, FUnknown::iid) ||
      FUnknownPrivate::iidEqual(queriedIid, Vst::IParamValueQueue::iid)) {
    *obj = static_cast<Vst::IParamValueQueue*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

// Builds all kMaxQueues queues up front, and used_ counts the in-use prefix. The vector never
// resizes, so queue pointers handed to the plug-in stay valid.
HostParameterChanges::HostParameterChanges() : queues_(kMaxQueues) {}

tresult PLUGIN_API HostEventList::getEvent(int32 index, Vst::Event& e) {
  if (index < 0 || index >= getEventCount()) return kInvalidArgument;
  e = events_[static_cast<size_t>(index)];
  return kResultOk;
}

tresult PLUGIN_API HostEventList::addEvent(Vst::Event& e) {
  // The list holds at most kMaxEvents events, and any further event is refused with kResultFalse.
  if (static_cast<int32_t>(events_.size()) >= kMaxEvents) return kResultFalse;
  events_.push_back(e);
  return kResultOk;
}

// Returns false when the queue table is full or the queue rejects the point.
bool HostParameterChanges::add(Vst::ParamID id, int32_t sampleOffset, double value) {
  int32 index = 0;
  Vst::IParamValueQueue* queue = addParameterData(id, index);
  int32 pointIndex = 0;
  return queue != nullptr && queue->addPoint(sampleOffset, value, pointIndex) == kResultOk;
}

Vst::IParamValueQueue* PLUGIN_API HostParameterChanges::getParameterData(int32 index) {
  if (index < 0 || index >= used_) return nullptr;
  return &queues_[static_cast<size_t>(index)];
}

// The linear search makes repeated ids share one queue. A new id takes the next free slot.
Vst::IParamValueQueue* PLUGIN_API HostParameterChanges::addParameterData(const Vst::ParamID& id, int32& index) {
  for (int32 i = 0; i < used_; ++i) {
    if (queues_[static_cast<size_t>(i)].getParameterId() == id) {
      index = i;
      return &queues_[static_cast<size_t>(i)];
    }
  }
  if (used_ == kMaxQueues) return nullptr;
  index = used_++;
  HostParamValueQueue& queue = queues_[static_cast<size_t>(index)];
  queue.reset(id);
  return &queue;
}

// Each handler callback appends a HandlerCall in arrival order and reports success, so the plug-in
// never sees a refusal.
tresult PLUGIN_API RecordingComponentHandler::beginEdit(Vst::ParamID id) {
  calls_.push_back({HandlerCall::Kind::BeginEdit, id, 0.0, 0});
  return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue valueNormalized) {
  calls_.push_back({HandlerCall::Kind::PerformEdit, id, valueNormalized, 0});
  return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::endEdit(Vst::ParamID id) {
  calls_.push_back({HandlerCall::Kind::EndEdit, id, 0.0, 0});
  return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::restartComponent(int32 flags) {
  calls_.push_back({HandlerCall::Kind::Restart, 0, 0.0, flags});
  return kResultOk;
}

namespace {

// An empty host menu; its popup returns at once, as if dismissed.
class EmptyContextMenu : public RefCounted<Vst::IContextMenu> {
 public:
  explicit EmptyContextMenu(IPtr<RecordingComponentHandler> handler) : handler_(std::move(handler)) {}
  int32 PLUGIN_API getItemCount() override { return 0; }
  tresult PLUGIN_API getItem(int32, Item&, Vst::IContextMenuTarget**) override { return kResultFalse; }
  tresult PLUGIN_API addItem(const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
  tresult PLUGIN_API removeItem(const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
  // Records the coordinates on the handler and returns at once without showing anything.
  tresult PLUGIN_API popup(UCoord x, UCoord y) override {
    handler_->recordPopup(x, y);
    return kResultOk;
  }
  tresult PLUGIN_API queryInterface(const TUID queriedIid, void** obj) override {
    return queryOwnInterface(queriedIid, obj);
  }

 private:
  IPtr<RecordingComponentHandler> handler_;
};

}  // namespace

// A null paramID is logged as id 0. The menu holds its own reference to this handler.
Vst::IContextMenu* PLUGIN_API RecordingComponentHandler::createContextMenu(IPlugView* /*plugView*/,
                                                                          const Vst::ParamID* paramID) {
  calls_.push_back({HandlerCall::Kind::ContextMenu, paramID != nullptr ? *paramID : 0, 0.0, 0});
  return new EmptyContextMenu(IPtr<RecordingComponentHandler>(this));
}

tresult PLUGIN_API RecordingComponentHandler::queryInterface(const TUID queriedIid, void** obj) {
  // Answers IComponentHandler3 directly, adding a reference; every other id goes to
  // queryOwnInterface.
  if (FUnknownPrivate::iidEqual(queriedIid, Vst::IComponentHandler3::iid)) {
    addRef();
    *obj = static_cast<Vst::IComponentHandler3*>(this);
    return kResultOk;
  }
  return queryOwnInterface(queriedIid, obj);
}

// Reads are clamped to the bytes left, so a read at or past the end copies nothing yet still
// returns kResultOk. For example, with 10 bytes and the cursor at 8, asking for 5 copies 2 and
// leaves the cursor at 10.
tresult PLUGIN_API ByteStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytes < 0 || (numBytes > 0 && buffer == nullptr)) return kInvalidArgument;
  const size_t available = cursor_ < bytes_.size() ? bytes_.size() - cursor_ : 0;
  const size_t count = std::min(available, static_cast<size_t>(numBytes));
  if (count > 0) std::memcpy(buffer, bytes_.data() + cursor_, count);
  cursor_ += count;
  if (numBytesRead != nullptr) *numBytesRead = static_cast<int32>(count);
  return kResultOk;
}

tresult PLUGIN_API ByteStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytes < 0 || (numBytes > 0 && buffer == nullptr)) return kInvalidArgument;
  const size_t count = static_cast<size_t>(numBytes);
  // Writing past the end grows the buffer, and resize zero-fills any gap left by seeking beyond
  // the end.
  if (bytes_.size() < cursor_ + count) bytes_.resize(cursor_ + count);
  if (count > 0) std::memcpy(bytes_.data() + cursor_, buffer, count);
  cursor_ += count;
  if (numBytesWritten != nullptr) *numBytesWritten = numBytes;
  return kResultOk;
}

// The cursor may go past the end, but a negative target is refused and leaves the cursor
// unchanged.
tresult PLUGIN_API ByteStream::seek(int64 pos, int32 mode, int64* result) {
  int64 base = 0;
  switch (mode) {
    case kIBSeekSet:
      base = 0;
      break;
    case kIBSeekCur:
      base = static_cast<int64>(cursor_);
      break;
    case kIBSeekEnd:
      base = static_cast<int64>(bytes_.size());
      break;
    default:
      return kInvalidArgument;
  }
  const int64 target = base + pos;
  if (target < 0) return kInvalidArgument;
  cursor_ = static_cast<size_t>(target);
  if (result != nullptr) *result = target;
  return kResultOk;
}

tresult PLUGIN_API ByteStream::tell(int64* pos) {
  if (pos == nullptr) return kInvalidArgument;
  *pos = static_cast<int64>(cursor_);
  return kResultOk;
}

// Builds one letter per begin, perform or end call for this id, in call order, and ignores
// restarts and menus. For example, begin, perform, perform, end gives "bppe".
std::string RecordingComponentHandler::editTrace(Steinberg::Vst::ParamID id) const {
  std::string trace;
  for (const HandlerCall& c : calls_) {
    if (c.id != id) continue;
    if (c.kind == HandlerCall::Kind::BeginEdit) trace += 'b';
    if (c.kind == HandlerCall::Kind::PerformEdit) trace += 'p';
    if (c.kind == HandlerCall::Kind::EndEdit) trace += 'e';
  }
  return trace;
}

// Returns -1.0 when no performEdit was seen for the id, a value outside the normalized range 0 to
// 1.
double RecordingComponentHandler::lastPerformed(Steinberg::Vst::ParamID id) const {
  double value = -1.0;
  for (const HandlerCall& c : calls_)
    if (c.kind == HandlerCall::Kind::PerformEdit && c.id == id) value = c.value;
  return value;
}

// Drops each 'p' that follows another 'p', so "bppe" becomes "bpe" while "bpbp" stays as it is.
std::string collapsedTrace(const std::string& trace) {
  std::string out;
  for (char c : trace)
    if (out.empty() || !(c == 'p' && out.back() == 'p')) out += c;
  return out;
}

}  // namespace testhost
