#include "plugin/vst3/sv_controller.h"

#include <cstring>

#include "plugin/vst3/view/editor_view.h"

#include "plugin/shell/host_params.h"
#include "public.sdk/source/vst/vstparameters.h"
#include "plugin/shell/params.h"
#include "plugin/shell/state_stream.h"
#include "plugin/vst3/ibstream_bytes.h"
#include "plugin/vst3/sv_ids.h"
#include "plugin/vst3/sv_param.h"
#include "plugin/vst3/sv_switch_param.h"
#include "pluginterfaces/vst/ivstmessage.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

DEF_CLASS_IID(ISVDancerTestSeam)

using namespace sv;

tresult PLUGIN_API SVController::initialize(FUnknown* context) {
  const tresult result = EditController::initialize(context);
  if (result != kResultOk) return result;
  try {
    for (int32 id = 0; id < kNumParams; ++id) parameters.addParameter(new SVParam(id));
    parameters.addParameter(new SVSwitchParam("Bypass", "Bypass", kParamBypass,
                                              ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass));
    parameters.addParameter(new SVSwitchParam("Latency Report", "LatRep", kParamLatencyReport,
                                              ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden));
    auto* midiNotes = new StringListParameter(STR16("MIDI Notes"), kParamMidiNotes, nullptr,
                                              ParameterInfo::kCanAutomate | ParameterInfo::kIsList, kRootUnitId,
                                              STR16("MIDI"));
    parameters.addParameter(midiNotes);
    for (const char* name : kMidiNotesNames) {
      String128 text{};
      for (size_t i = 0; name[i] != '\0' && i + 1 < 128; ++i) text[i] = static_cast<TChar>(name[i]);
      midiNotes->appendString(text);
    }
    parameters.addParameter(new SVSwitchParam("MIDI Release All", "RelAll", kParamMidiReleaseAll,
                                              ParameterInfo::kIsHidden));
    parameters.addParameter(STR16("MIDI Targets"), nullptr, 0, 0.0,
                            ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden, kParamMidiTargets, kRootUnitId,
                            STR16("MIDITgt"));
    // Not automatable: listening is started by a press, not by a song's automation.
    parameters.addParameter(new SVSwitchParam("Learn", "Learn", kParamLearn, ParameterInfo::kIsHidden));
    parameters.addParameter(new Parameter(STR16("Learn Progress"), kParamLearnProgress, nullptr, 0.0, 0,
                                          ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden));
    parameters.addParameter(new Parameter(STR16("Learn Result"), kParamLearnResult, nullptr, 0.0, 0,
                                          ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden));
  } catch (...) {
    parameters.removeAll();
    return kOutOfMemory;
  }
  for (int32 id = 0; id < kNumParams; ++id) publishValue(static_cast<ParamID>(id));
  dancer_.setSource(this);
  return kResultOk;
}

SVController::~SVController() { dancer_.close(); }

tresult PLUGIN_API SVController::terminate() {
  dancer_.close();
  return EditController::terminate();
}

double SVController::paramValue(std::int32_t id) const {
  if (id == kParamMidiNotes) return sharedMidiNotes_.load(std::memory_order_relaxed);
  if (id == kParamMidiTargets) return sharedMidiTargets_.load(std::memory_order_relaxed);
  if (id < 0 || id >= kNumParams) return 0.0;
  return shared_[static_cast<size_t>(id)].load(std::memory_order_relaxed);
}

void SVController::publishValue(ParamID tag) {
  if (tag == static_cast<ParamID>(kParamMidiNotes))
    sharedMidiNotes_.store(getParamNormalized(tag), std::memory_order_relaxed);
  if (tag == static_cast<ParamID>(kParamMidiTargets))
    sharedMidiTargets_.store(getParamNormalized(tag), std::memory_order_relaxed);
  if (tag >= static_cast<ParamID>(kNumParams)) return;
  shared_[tag].store(getParamNormalized(tag), std::memory_order_relaxed);
}

tresult PLUGIN_API SVController::setComponentState(IBStream* state) {
  if (state == nullptr) return kResultFalse;
  try {
    double values[kStateValueCount];
    for (int32 id = 0; id < kStateValueCount; ++id) values[id] = getParamNormalized(static_cast<ParamID>(id));
    IBStreamSource source(*state);
    StateExtras extras;
    const int32_t count = readState(source, values, &extras);
    if (count < 0) return kResultFalse;
    for (int32 id = 0; id < count; ++id) setParamNormalized(static_cast<ParamID>(id), values[id]);
    // Bypass follows the processor's reading of the same stream, so the
    // host's switch shows what the audio does after a reload.
    double bypass = 0.0;
    if (extras.get(kParamBypass, &bypass) || count == kStateValueCount)
      setParamNormalized(static_cast<ParamID>(kParamBypass), bypass);
    double midiNotes = 0.0;
    if (extras.get(kParamMidiNotes, &midiNotes) || count == kStateValueCount)
      setParamNormalized(static_cast<ParamID>(kParamMidiNotes), midiNotes);
    return kResultOk;
  } catch (...) {
    return kInternalError;
  }
}

tresult PLUGIN_API SVController::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
  // The SDK's container indexes with a throwing bounds check; an index out of
  // range must come back as a result code, not as an exception in the host.
  if (paramIndex < 0 || paramIndex >= getParameterCount()) return kInvalidArgument;
  return EditController::getParameterInfo(paramIndex, info);
}

// The installed SDK's defaults answer "not implemented"; hosts expect an
// empty controller state to load and save successfully.
tresult PLUGIN_API SVController::setState(IBStream* /*state*/) { return kResultOk; }

tresult PLUGIN_API SVController::getState(IBStream* /*state*/) { return kResultOk; }

tresult PLUGIN_API SVController::setParamNormalized(ParamID tag, ParamValue value) {
  const bool wasOn = isSwitchOn(getParamNormalized(kParamLowLatency));
  const tresult result = EditController::setParamNormalized(tag, value);
  publishValue(tag);
  if (tag == static_cast<ParamID>(kParamLatencyReport)) {
    takeLatencyReport(isSwitchOn(value));
    return result;
  }
  if (tag == static_cast<ParamID>(kParamLearn) || tag == static_cast<ParamID>(kParamLearnProgress) ||
      tag == static_cast<ParamID>(kParamLearnResult)) {
    takeLearnReport();
    return result;
  }
  if (tag != static_cast<ParamID>(kParamLowLatency)) return result;
  const bool isOn = isSwitchOn(getParamNormalized(kParamLowLatency));
  if (isOn != wasOn) announceLowLatency(isOn);
  return result;
}

void SVController::announceLowLatency(bool on) {
  // The message sets the processor's latency flag at once, so the latency the
  // host asks for after the restart request already reflects the switch.
  if (getPeer() != nullptr) {
    if (IPtr<IMessage> message = owned(allocateMessage())) {
      message->setMessageID(kLowLatencyMessageId);
      if (IAttributeList* attributes = message->getAttributes()) attributes->setInt(kLowLatencyAttribute, on ? 1 : 0);
      sendMessage(message);
    }
  }
  requestLatencyRestart(on);
}

void SVController::takeLatencyReport(bool lowLatency) {
  // Reports arrive with every block, also ones processed before the
  // processor saw a switch made here: only a change of the report is news.
  if (lowLatency == reportedLowLatency_) return;
  reportedLowLatency_ = lowLatency;
  requestLatencyRestart(lowLatency);
}

void SVController::requestLatencyRestart(bool lowLatency) {
  if (lowLatency == announcedLowLatency_) return;
  announcedLowLatency_ = lowLatency;
  if (IComponentHandler* handler = getComponentHandler()) handler->restartComponent(kLatencyChanged);
}

void SVController::setLearning(bool on) {
  if (on) learnProgress_.store(0.0f);
  editAsUser(kParamLearn, on ? 1.0 : 0.0);
}

void SVController::editAsUser(ParamID tag, double value) {
  beginEdit(tag);
  setParamNormalized(tag, value);
  performEdit(tag, value);
  endEdit(tag);
}

void SVController::takeLearnReport() {
  const bool listening = isSwitchOn(getParamNormalized(kParamLearn));
  // Until the processor has reported a block in which it listens, the
  // outputs still hold the previous learn's result (a host may not process
  // between two presses): that result is not this learn's.
  if (listening && !learnWasOn_) awaitingListeningReport_ = true;
  learnWasOn_ = listening;
  learnListening_.store(listening);
  // Progress and result come from the processor with every block; while
  // "Learn" is off they are old news (or the echo of a result already taken).
  if (!listening) return;
  const double progress = getParamNormalized(kParamLearnProgress);
  if (progress < 1.0) awaitingListeningReport_ = false;
  learnProgress_.store(awaitingListeningReport_ ? 0.0f : static_cast<float>(progress));
  int32_t key = 0;
  int32_t scale = 0;
  if (awaitingListeningReport_ || progress < 1.0 ||
      !decodeLearnResult(getParamNormalized(kParamLearnResult), &key, &scale))
    return;
  const uint64_t serial = (learnFound_.load() >> 16) + 1;
  learnFound_.store(serial << 16 | static_cast<uint64_t>(key) << 8 | static_cast<uint64_t>(scale));
  // "Learn" first, so the Key and Scale edits below cannot bring us back here.
  editAsUser(kParamLearn, 0.0);
  editAsUser(kParamKey, toNormalized(kParamKey, key));
  editAsUser(kParamScale, toNormalized(kParamScale, scale));
}

LearnStatus SVController::learnStatus() const {
  LearnStatus status;
  status.listening = learnListening_.load();
  status.progress = status.listening ? learnProgress_.load() : 0.0f;
  const uint64_t found = learnFound_.load();
  status.serial = static_cast<std::uint32_t>(found >> 16);
  if (status.serial > 0) {
    status.key = static_cast<std::int32_t>((found >> 8) & 0xFF);
    status.scale = static_cast<std::int32_t>(found & 0xFF);
  }
  return status;
}

IPlugView* PLUGIN_API SVController::createView(FIDString name) {
  if (name == nullptr || std::strcmp(name, ViewType::kEditor) != 0) return nullptr;
  try {
    return createEditorView(*this);
  } catch (...) {
    return nullptr;
  }
}

tresult PLUGIN_API SVController::getMidiControllerAssignment(int32 busIndex, int16 /*channel*/,
                                                             CtrlNumber midiControllerNumber, ParamID& id) {
  if (busIndex != 0) return kResultFalse;
  if (midiControllerNumber != kCtrlAllNotesOff && midiControllerNumber != kCtrlAllSoundsOff) return kResultFalse;
  id = static_cast<ParamID>(kParamMidiReleaseAll);
  return kResultTrue;
}
