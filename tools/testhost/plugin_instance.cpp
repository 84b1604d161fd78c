/*
 * Drives one processor and controller pair from a loaded module the way a host does. create()
 * builds the host objects and creates and initializes the processor from the class findClass
 * returns for the audio category. It then creates the controller the processor names, gives it the
 * recording handler, connects the two both ways and copies the processor's state into the
 * controller. Any failed step returns false with a message, and destroy() undoes the steps its
 * flags mark as done. process() refills the reserved change and event lists, wraps the caller's
 * channel pointers in at most one input and one output bus, and collects the output parameter
 * points afterwards.
 */
#include "tools/testhost/plugin_instance.h"

#include "pluginterfaces/vst/vstspeaker.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace testhost {

namespace {

// The category string the processor class is looked up by.
constexpr const char* kProcessorCategory = "Audio Module Class";
constexpr double kSecondsPerMinute = 60.0;

// Zero or negative counts give an empty arrangement; for 3 channels the lowest-bit mask is (1 <<
// 3) - 1 = 0b111.
SpeakerArrangement arrangementForChannels(int32_t channels) {
  if (channels == 1) return SpeakerArr::kMono;
  if (channels == 2) return SpeakerArr::kStereo;
  // Any other count: that many speakers from the lowest bits (L, R, C, ...).
  return channels <= 0 ? SpeakerArr::kEmpty : (SpeakerArrangement{1} << channels) - 1;
}

}  // namespace

PluginInstance::PluginInstance() = default;
PluginInstance::~PluginInstance() { destroy(); }

bool PluginInstance::create(Vst3Module& module, std::string* error) {
  // Calling create() again starts over. After a failure part-way through, the flags set so far let
  // destroy() undo exactly the steps that ran.
  destroy();
  const ModuleClassInfo* processorClass = module.findClass(kProcessorCategory);
  if (processorClass == nullptr) {
    *error = std::string("the module offers no \"") + kProcessorCategory + "\"";
    return false;
  }
  // The host objects exist before the plug-in is created, so initialize, setComponentHandler and
  // process always receive live objects.
  hostContext_ = std::make_unique<HostApplication>();
  handler_ = owned(new RecordingComponentHandler());
  inputChanges_ = owned(new HostParameterChanges());
  outputChanges_ = owned(new HostParameterChanges());
  inputEvents_ = owned(new HostEventList());
  outputEvents_ = owned(new HostEventList());

  IComponent* rawComponent = nullptr;
  if (module.factory()->createInstance(processorClass->cid.data(), IComponent::iid,
                                       reinterpret_cast<void**>(&rawComponent)) != kResultOk ||
      rawComponent == nullptr) {
    *error = "the factory did not create the processor";
    return false;
  }
  // owned() adopts the reference createInstance returned instead of adding one.
  component_ = owned(rawComponent);
  // Queries the same object for IAudioProcessor; the pointer stays null when it is not offered.
  processor_ = FUnknownPtr<IAudioProcessor>(component_);
  if (!processor_) {
    *error = "the processor has no audio processor interface";
    return false;
  }
  if (component_->initialize(hostContext_.get()) != kResultOk) {
    *error = "the processor's initialize failed";
    return false;
  }
  // Set only after a successful initialize, so destroy() terminates only what was initialized.
  componentInitialized_ = true;

  TUID controllerCid;
  if (component_->getControllerClassId(controllerCid) != kResultOk) {
    *error = "the processor names no controller class";
    return false;
  }
  IEditController* rawController = nullptr;
  if (module.factory()->createInstance(controllerCid, IEditController::iid, reinterpret_cast<void**>(&rawController)) !=
          kResultOk ||
      rawController == nullptr) {
    *error = "the factory did not create the controller the processor names";
    return false;
  }
  controller_ = owned(rawController);
  if (controller_->initialize(hostContext_.get()) != kResultOk) {
    *error = "the controller's initialize failed";
    return false;
  }
  controllerInitialized_ = true;
  if (controller_->setComponentHandler(handler_) != kResultOk) {
    *error = "the controller refused the component handler";
    return false;
  }

  componentConnection_ = FUnknownPtr<IConnectionPoint>(component_);
  controllerConnection_ = FUnknownPtr<IConnectionPoint>(controller_);
  if (!componentConnection_ || !controllerConnection_) {
    *error = "processor or controller has no connection point";
    return false;
  }
  // connected_ is set only after both connect calls succeed.
  if (componentConnection_->connect(controllerConnection_) != kResultOk ||
      controllerConnection_->connect(componentConnection_) != kResultOk) {
    *error = "connecting processor and controller failed";
    return false;
  }
  connected_ = true;

  // The controller starts from the processor's current state, and a state with no bytes counts as
  // a failure.
  const std::vector<uint8_t> state = processorState();
  if (state.empty()) {
    *error = "the processor's getState wrote nothing";
    return false;
  }
  if (setControllerComponentState(state) != kResultOk) {
    *error = "the controller's setComponentState refused the processor's state";
    return false;
  }
  return true;
}

// Deactivates, disconnects, detaches the handler and terminates the controller, then terminates
// the processor, all before releasing the references and the host context they may still use.
void PluginInstance::destroy() {
  if (active_) setActive(false);
  if (connected_) {
    componentConnection_->disconnect(controllerConnection_);
    controllerConnection_->disconnect(componentConnection_);
    connected_ = false;
  }
  componentConnection_ = nullptr;
  controllerConnection_ = nullptr;
  if (controllerInitialized_) {
    controller_->setComponentHandler(nullptr);
    controller_->terminate();
    controllerInitialized_ = false;
  }
  if (componentInitialized_) {
    component_->terminate();
    componentInitialized_ = false;
  }
  controller_ = nullptr;
  processor_ = nullptr;
  component_ = nullptr;
  handler_ = nullptr;
  inputChanges_ = nullptr;
  outputChanges_ = nullptr;
  hostContext_.reset();
}

// One bus each way, each with the arrangement for its channel count.
tresult PluginInstance::setBusChannels(int32_t inputChannels, int32_t outputChannels) {
  SpeakerArrangement input = arrangementForChannels(inputChannels);
  SpeakerArrangement output = arrangementForChannels(outputChannels);
  return processor_->setBusArrangements(&input, 1, &output, 1);
}

// Sample rate and sample size are kept only when the processor accepts them. process() uses both
// for ProcessData and the transport context.
tresult PluginInstance::setupProcessing(double sampleRate, int32_t maxBlockSamples, int32_t sampleSize) {
  ProcessSetup setup{};
  setup.processMode = kRealtime;
  setup.symbolicSampleSize = sampleSize;
  setup.maxSamplesPerBlock = maxBlockSamples;
  setup.sampleRate = sampleRate;
  const tresult result = processor_->setupProcessing(setup);
  if (result == kResultOk) {
    sampleRate_ = sampleRate;
    sampleSize_ = sampleSize;
  }
  return result;
}

// active_ is set once setActive(true) succeeds, even if setProcessing then fails, so destroy()
// still deactivates.
tresult PluginInstance::setActive(bool active) {
  if (active) {
    const tresult result = component_->setActive(true);
    if (result != kResultOk) return result;
    active_ = true;
    // Hosts may ignore kNotImplemented from setProcessing; the plug-in still runs.
    const tresult processing = processor_->setProcessing(true);
    return processing == kNotImplemented ? kResultOk : processing;
  }
  // Deactivation ignores setProcessing's result and returns that of setActive(false).
  processor_->setProcessing(false);
  active_ = false;
  return component_->setActive(false);
}

tresult PluginInstance::process(const ProcessBlock& block) {
  inputChanges_->clear();
  // The results of add() and addEvent() are not checked, so points or events that do not fit the
  // reserved lists are left out.
  for (const ParamChange& change : block.changes) inputChanges_->add(change.id, change.sampleOffset, change.value);
  outputChanges_->clear();
  inputEvents_->clear();
  // Each event is copied, because addEvent takes a non-const reference.
  for (Event event : block.events) inputEvents_->addEvent(event);
  outputEvents_->clear();

  // The SDK's bus buffers are not const; the plug-in only reads the input ones.
  inputPointers_.clear();
  // The pointer arrays are rebuilt on each call. A null channel array still gives a bus with its
  // channel count but null buffers.
  if (block.inputs != nullptr)
    for (int32_t c = 0; c < block.numInputChannels; ++c) inputPointers_.push_back(const_cast<float*>(block.inputs[c]));
  outputPointers_.clear();
  if (block.outputs != nullptr)
    for (int32_t c = 0; c < block.numOutputChannels; ++c) outputPointers_.push_back(block.outputs[c]);
  AudioBusBuffers input{};
  input.numChannels = block.numInputChannels;
  input.channelBuffers32 = block.inputs == nullptr ? nullptr : inputPointers_.data();
  AudioBusBuffers output{};
  // Set, so that a plug-in that never writes the flags is seen doing so.
  output.silenceFlags = ~uint64{0};
  output.numChannels = block.numOutputChannels;
  output.channelBuffers32 = block.outputs == nullptr ? nullptr : outputPointers_.data();

  // Without a transport the plug-in gets no process context at all.
  ProcessContext context{};
  if (block.transport != nullptr) {
    const HostTransport& transport = *block.transport;
    context.sampleRate = sampleRate_;
    context.state = 0;
    if (transport.playing) context.state |= ProcessContext::kPlaying;
    if (transport.positionValid) context.state |= ProcessContext::kProjectTimeMusicValid;
    if (transport.tempoValid) context.state |= ProcessContext::kTempoValid;
    context.projectTimeMusic = transport.ppq;
    context.tempo = transport.tempo;
    // Example: ppq 2 at 120 BPM and 48000 Hz gives 2 * 60 / 120 * 48000 = 48000 samples.
    context.projectTimeSamples =
        static_cast<TSamples>(transport.ppq * kSecondsPerMinute / transport.tempo * sampleRate_);
  }

  ProcessData data{};
  data.processMode = block.processMode;
  data.symbolicSampleSize = sampleSize_;
  data.numSamples = block.numSamples;
  data.numInputs = block.hasInputBus ? 1 : 0;
  data.numOutputs = block.hasOutputBus ? 1 : 0;
  data.inputs = block.hasInputBus ? &input : nullptr;
  data.outputs = block.hasOutputBus ? &output : nullptr;
  data.inputParameterChanges = inputChanges_;
  // Without collectOutputParams the plug-in gets no output list. The list was cleared above, so
  // lastOutputs_ then ends up empty.
  data.outputParameterChanges = block.collectOutputParams ? outputChanges_.get() : nullptr;
  data.processContext = block.transport != nullptr ? &context : nullptr;
  data.inputEvents = inputEvents_;
  data.outputEvents = outputEvents_;
  const tresult result = processor_->process(data);

  // Flattens every output queue into id, offset and value points; a point getPoint refuses is
  // skipped.
  lastOutputs_.clear();
  for (int32 q = 0; q < outputChanges_->getParameterCount(); ++q) {
    IParamValueQueue* queue = outputChanges_->getParameterData(q);
    for (int32 p = 0; p < queue->getPointCount(); ++p) {
      OutputPoint point{static_cast<int32_t>(queue->getParameterId()), 0, 0.0};
      if (queue->getPoint(p, point.sampleOffset, point.value) == kResultOk) lastOutputs_.push_back(point);
    }
  }
  // Read back after process; the flags stay all ones when the plug-in never writes them.
  lastSilenceFlags_ = output.silenceFlags;
  // Passes each output point to the controller in order, as a host passes output parameters on.
  if (block.forwardOutputsToController)
    for (const OutputPoint& point : lastOutputs_)
      controller_->setParamNormalized(static_cast<ParamID>(point.id), point.value);
  return result;
}

// Scans every point, so the last point for id wins; *value is left untouched when none match.
bool PluginInstance::lastOutput(int32_t id, double* value) const {
  bool found = false;
  for (const OutputPoint& point : lastOutputs_) {
    if (point.id != id) continue;
    *value = point.value;
    found = true;
  }
  return found;
}

// Uses a fresh stream on each call and returns no bytes when getState fails, which create() treats
// as an error.
std::vector<uint8_t> PluginInstance::processorState() const {
  IPtr<ByteStream> stream = owned(new ByteStream());
  if (component_->getState(stream) != kResultOk) return {};
  return stream->bytes();
}

tresult PluginInstance::setProcessorState(const std::vector<uint8_t>& bytes) {
  // The stream holds a copy of bytes with its cursor at the start, so the plug-in reads from the
  // first byte.
  IPtr<ByteStream> stream = owned(new ByteStream(bytes));
  return component_->setState(stream);
}

tresult PluginInstance::setControllerComponentState(const std::vector<uint8_t>& bytes) {
  IPtr<ByteStream> stream = owned(new ByteStream(bytes));
  return controller_->setComponentState(stream);
}

}  // namespace testhost
