#pragma once
// PluginInstance: one processor and its edit controller, created from a
// loaded module and wired the way a host wires them:
//   create(): processor from the factory's "Audio Module Class", controller
//   from the class id the processor names; both initialised with a host
//   context (the SDK's HostApplication, which also hands out the host's
//   message and attribute objects); their connection points joined directly;
//   a recording component handler set on the controller; the processor's
//   state handed to the controller.
//   Then: bus arrangements, processing set-up, activation and process() blocks
//   with host-side parameter changes, output parameter changes and a process
//   context (tempo, musical position, playing flags).
// The destructor deactivates, disconnects and terminates both.
//
// Audio: 32-bit float, one input and one output bus. Host code (allocates
// outside the plug-in's calls); single-threaded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "tools/testhost/host_objects.h"
#include "tools/testhost/vst3_module.h"

namespace Steinberg::Vst {
class HostApplication;
}

namespace testhost {

// Host transport for one block; becomes the block's process context.
struct HostTransport {
  bool playing = false;
  bool positionValid = false;
  bool tempoValid = false;
  double ppq = 0.0;      // musical position at the block start, quarter notes
  double tempo = 120.0;  // beats per minute
};

struct ParamChange {
  int32_t id;
  int32_t sampleOffset;
  double value;  // normalised
};

struct OutputPoint {
  int32_t id;
  int32_t sampleOffset;
  double value;
};

// One process() call. A null channel array with a channel count of 0 still
// passes the bus; hasInputBus/hasOutputBus false pass no bus at all.
struct ProcessBlock {
  int32_t numSamples = 0;
  const float* const* inputs = nullptr;
  int32_t numInputChannels = 0;
  bool hasInputBus = true;
  float* const* outputs = nullptr;
  int32_t numOutputChannels = 0;
  bool hasOutputBus = true;
  std::vector<ParamChange> changes;
  const HostTransport* transport = nullptr;  // null: no process context
  bool collectOutputParams = true;
  // Hand the last value of every output parameter to the controller after
  // the block, as hosts do (on their UI thread, here at once).
  bool forwardOutputsToController = false;
  // Events for the "MIDI In" bus, in time order.
  std::vector<Steinberg::Vst::Event> events;
  int32_t processMode = Steinberg::Vst::kRealtime;
};

class PluginInstance {
 public:
  PluginInstance();
  ~PluginInstance();
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;

  // Everything up to and including the state hand-over to the controller.
  bool create(Vst3Module& module, std::string* error);
  void destroy();

  Steinberg::Vst::IComponent* component() const { return component_; }
  Steinberg::Vst::IAudioProcessor* processor() const { return processor_; }
  Steinberg::Vst::IEditController* controller() const { return controller_; }
  RecordingComponentHandler& handler() const { return *handler_; }

  // One input and one output bus of the given channel counts (1 = mono,
  // 2 = stereo, more = that many discrete speakers).
  Steinberg::tresult setBusChannels(int32_t inputChannels, int32_t outputChannels);
  Steinberg::tresult setupProcessing(double sampleRate, int32_t maxBlockSamples,
                                     int32_t sampleSize = Steinberg::Vst::kSample32);
  // Component activation plus processing start (or the reverse).
  Steinberg::tresult setActive(bool active);

  // Output parameter points of the last call are in lastOutputs().
  Steinberg::tresult process(const ProcessBlock& block);
  const std::vector<OutputPoint>& lastOutputs() const { return lastOutputs_; }
  // What the plug-in put on its "MIDI Out" bus in the last call.
  const std::vector<Steinberg::Vst::Event>& lastEvents() const { return outputEvents_->events(); }
  // The value of the last output point for id in the last call; false when none.
  bool lastOutput(int32_t id, double* value) const;
  // The output bus's silence flags as the last call left them.
  uint64_t lastSilenceFlags() const { return lastSilenceFlags_; }

  // The processor's state stream; an empty vector when getState failed.
  std::vector<uint8_t> processorState() const;
  Steinberg::tresult setProcessorState(const std::vector<uint8_t>& bytes);
  Steinberg::tresult setControllerComponentState(const std::vector<uint8_t>& bytes);

  double sampleRate() const { return sampleRate_; }

 private:
  // The SDK's host context ignores reference counting: its owner deletes it.
  std::unique_ptr<Steinberg::Vst::HostApplication> hostContext_;
  Steinberg::IPtr<Steinberg::Vst::IComponent> component_;
  Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processor_;
  Steinberg::IPtr<Steinberg::Vst::IEditController> controller_;
  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection_;
  Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> controllerConnection_;
  Steinberg::IPtr<RecordingComponentHandler> handler_;
  Steinberg::IPtr<HostParameterChanges> inputChanges_;
  Steinberg::IPtr<HostParameterChanges> outputChanges_;
  Steinberg::IPtr<HostEventList> inputEvents_;
  Steinberg::IPtr<HostEventList> outputEvents_;
  bool componentInitialized_ = false;
  bool controllerInitialized_ = false;
  bool connected_ = false;
  bool active_ = false;
  double sampleRate_ = 44100.0;
  int32_t sampleSize_ = Steinberg::Vst::kSample32;
  std::vector<OutputPoint> lastOutputs_;
  uint64_t lastSilenceFlags_ = 0;
  std::vector<float*> inputPointers_;
  std::vector<float*> outputPointers_;
};

}  // namespace testhost
