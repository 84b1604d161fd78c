#include "plugin/vst3/sv_processor.h"

#include <new>

#include "plugin/shell/params.h"
#include "plugin/vst3/ibstream_bytes.h"
#include "plugin/vst3/sv_ids.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

using namespace sv;

namespace {

constexpr int32 kMinBusChannels = 1;
constexpr int32 kMaxBusChannels = 2;

bool supportedChannelCount(SpeakerArrangement arrangement) {
  const int32 channels = SpeakerArr::getChannelCount(arrangement);
  return channels >= kMinBusChannels && channels <= kMaxBusChannels;
}

// The parameters a host block can change: the inputs, the bypass switch and
// the key-learning switch.
constexpr int32 kMaxChanges = kNumInputParams + 2;

bool isProcessedParam(ParamID id) {
  return id < static_cast<ParamID>(kNumInputParams) || id == static_cast<ParamID>(kParamBypass) ||
         id == static_cast<ParamID>(kParamLearn);
}

void addOutputPoint(IParameterChanges& changes, int32_t id, double value) {
  int32 queueIndex = 0;
  if (IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(id), queueIndex)) {
    int32 pointIndex = 0;
    queue->addPoint(0, value, pointIndex);
  }
}

// Takes the last point of every changed input parameter (and bypass); a
// repeated id overwrites its earlier entry. At most kMaxChanges entries.
int32 collectParamChanges(IParameterChanges* changes, ParamPoint (&points)[kMaxChanges]) {
  if (changes == nullptr) return 0;
  int32 count = 0;
  const int32 queues = changes->getParameterCount();
  for (int32 q = 0; q < queues; ++q) {
    IParamValueQueue* queue = changes->getParameterData(q);
    if (queue == nullptr) continue;
    const ParamID id = queue->getParameterId();
    if (!isProcessedParam(id)) continue;
    const int32 pointCount = queue->getPointCount();
    if (pointCount <= 0) continue;
    int32 sampleOffset = 0;
    ParamValue value = 0.0;
    if (queue->getPoint(pointCount - 1, sampleOffset, value) != kResultTrue) continue;
    const ParamPoint point{static_cast<int32_t>(id), value};
    int32 slot = 0;
    while (slot < count && points[slot].id != point.id) ++slot;
    points[slot] = point;
    if (slot == count) ++count;
  }
  return count;
}

HostTransport transportOf(const ProcessContext& context) {
  HostTransport transport;
  transport.present = true;
  transport.playing = (context.state & ProcessContext::kPlaying) != 0;
  transport.positionValid = (context.state & ProcessContext::kProjectTimeMusicValid) != 0;
  transport.tempoValid = (context.state & ProcessContext::kTempoValid) != 0;
  transport.ppq = context.projectTimeMusic;
  transport.tempo = context.tempo;
  return transport;
}

void publishOutputParams(IParameterChanges& changes, const OutputParamValues& values) {
  for (int32 i = 0; i < OutputParamValues::kCount; ++i) {
    int32 queueIndex = 0;
    IParamValueQueue* queue = changes.addParameterData(static_cast<ParamID>(kParamPitchIn + i), queueIndex);
    if (queue == nullptr) continue;
    int32 pointIndex = 0;
    queue->addPoint(0, values.values[i], pointIndex);
  }
  addOutputPoint(changes, kParamLatencyReport, values.latencyReport);
  addOutputPoint(changes, kParamLearnProgress, values.learnProgress);
  addOutputPoint(changes, kParamLearnResult, values.learnResult);
}

}  // namespace

SVProcessor::SVProcessor() { setControllerClass(kSVControllerUID); }

SVProcessor::~SVProcessor() = default;

tresult PLUGIN_API SVProcessor::initialize(FUnknown* context) {
  const tresult result = AudioEffect::initialize(context);
  if (result != kResultOk) return result;
  try {
    addAudioInput(STR16("Input"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Output"), SpeakerArr::kStereo);
  } catch (...) {
    return kOutOfMemory;
  }
  return kResultOk;
}

tresult PLUGIN_API SVProcessor::notify(IMessage* message) {
  if (message == nullptr) return kInvalidArgument;
  const char* messageId = message->getMessageID();
  if (messageId != nullptr && FIDStringsEqual(messageId, kLowLatencyMessageId)) {
    IAttributeList* attributes = message->getAttributes();
    int64 on = 0;
    if (attributes != nullptr && attributes->getInt(kLowLatencyAttribute, on) == kResultOk) {
      core_.notifyLowLatency(on != 0);
      return kResultOk;
    }
  }
  try {
    return AudioEffect::notify(message);
  } catch (...) {
    return kInternalError;
  }
}

tresult PLUGIN_API SVProcessor::setActive(TBool state) {
  core_.setActive(state != 0);
  return AudioEffect::setActive(state);
}

tresult PLUGIN_API SVProcessor::setState(IBStream* state) {
  if (state == nullptr) return kResultFalse;
  try {
    IBStreamSource source(*state);
    return core_.setState(source) ? kResultOk : kResultFalse;
  } catch (...) {
    return kInternalError;
  }
}

tresult PLUGIN_API SVProcessor::getState(IBStream* state) {
  if (state == nullptr) return kResultFalse;
  try {
    IBStreamSink sink(*state);
    core_.getState(sink);
    return kResultOk;
  } catch (...) {
    return kInternalError;
  }
}

tresult PLUGIN_API SVProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
  if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr) return kResultFalse;
  if (!supportedChannelCount(inputs[0]) || !supportedChannelCount(outputs[0])) return kResultFalse;
  return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
}

tresult PLUGIN_API SVProcessor::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API SVProcessor::getLatencySamples() { return static_cast<uint32>(core_.latencySamples()); }

tresult PLUGIN_API SVProcessor::setupProcessing(ProcessSetup& setup) {
  try {
    if (!core_.setupProcessing(setup.sampleRate, setup.maxSamplesPerBlock)) return kInvalidArgument;
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  } catch (...) {
    return kInternalError;
  }
  return AudioEffect::setupProcessing(setup);
}

tresult PLUGIN_API SVProcessor::process(ProcessData& data) {
  try {
    ParamPoint changes[kMaxChanges];
    const int32 numChanges = collectParamChanges(data.inputParameterChanges, changes);

    HostTransport transport;
    const HostTransport* transportPtr = nullptr;
    if (data.processContext != nullptr) {
      transport = transportOf(*data.processContext);
      transportPtr = &transport;
    }

    // Only 32-bit buffers are read or written; anything else counts as no bus.
    const bool sample32 = data.symbolicSampleSize == kSample32;
    const bool hasInput = sample32 && data.numInputs > 0 && data.inputs != nullptr;
    const bool hasOutput = sample32 && data.numOutputs > 0 && data.outputs != nullptr;
    const float* const* inputs = hasInput ? data.inputs[0].channelBuffers32 : nullptr;
    float* const* outputs = hasOutput ? data.outputs[0].channelBuffers32 : nullptr;
    const int32 numInputChannels = hasInput ? data.inputs[0].numChannels : 0;
    const int32 numOutputChannels = hasOutput ? data.outputs[0].numChannels : 0;

    OutputParamValues outputValues;
    const bool audioRan = core_.process(changes, numChanges, transportPtr, inputs, numInputChannels, outputs,
                                        numOutputChannels, data.numSamples, &outputValues);
    // Exactly silent channels are flagged so hosts can skip work downstream.
    if (hasOutput && data.numSamples > 0) data.outputs[0].silenceFlags = core_.outputSilenceFlags();
    if (audioRan && data.outputParameterChanges != nullptr)
      publishOutputParams(*data.outputParameterChanges, outputValues);
    return kResultOk;
  } catch (...) {
    // Only reachable when a host exceeds its announced block size and the
    // work buffers cannot grow.
    return kInternalError;
  }
}

uint32 PLUGIN_API SVProcessor::getTailSamples() { return static_cast<uint32>(core_.tailSamples()); }
