#pragma once
// Drives an SVProcessor like a host: initialise, set up, activate, and run
// blocks through ProcessData over buffers owned by the harness. All buffers
// and change lists are sized up front, so running a block allocates nothing
// on the test's side.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "host_fakes.h"
#include "plugin/vst3/sv_processor.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace sv_test {

constexpr double kTestRate = 44100.0;
constexpr Steinberg::int32 kTestMaxBlock = 512;

class ProcessorHarness {
 public:
  explicit ProcessorHarness(int inputChannels = 2, int outputChannels = 2, double sampleRate = kTestRate,
                            Steinberg::int32 maxBlock = kTestMaxBlock)
      : host(std::make_unique<Steinberg::Vst::HostApplication>()),
        processor(Steinberg::owned(new SVProcessor())),
        input(static_cast<size_t>(inputChannels), std::vector<float>(static_cast<size_t>(maxBlock))),
        output(static_cast<size_t>(outputChannels), std::vector<float>(static_cast<size_t>(maxBlock))) {
    processor->initialize(host.get());
    Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, maxBlock, sampleRate};
    setupResult = processor->setupProcessing(setup);
    processor->setActive(true);
    processor->setProcessing(true);
    for (auto& c : input) inputPointers.push_back(c.data());
    for (auto& c : output) outputPointers.push_back(c.data());
    inputBus.numChannels = inputChannels;
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = outputChannels;
    outputBus.channelBuffers32 = outputPointers.data();
  }
  ~ProcessorHarness() {
    processor->setProcessing(false);
    processor->setActive(false);
    processor->terminate();
  }

  // Fills the input with a quiet deterministic signal (a 220 Hz sine).
  void fillInput(Steinberg::int32 numSamples) {
    for (auto& channel : input)
      for (Steinberg::int32 i = 0; i < numSamples; ++i)
        channel[static_cast<size_t>(i)] =
            0.25f * static_cast<float>(std::sin(6.283185307179586 * 220.0 * (sampleClock + i) / kTestRate));
    sampleClock += numSamples;
  }

  // One block with both buses; context may be null (no process context).
  Steinberg::tresult run(Steinberg::int32 numSamples, Steinberg::Vst::ProcessContext* context = nullptr) {
    Steinberg::Vst::ProcessData data;
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inChanges;
    data.outputParameterChanges = &outChanges;
    data.processContext = context;
    data.inputEvents = &inEvents;
    data.outputEvents = &outEvents;
    outputBus.silenceFlags = ~static_cast<Steinberg::uint64>(0);
    return processor->process(data);
  }

  // The SDK's host application is not reference counted: owned here.
  std::unique_ptr<Steinberg::Vst::HostApplication> host;
  Steinberg::IPtr<SVProcessor> processor;
  Steinberg::tresult setupResult = Steinberg::kResultFalse;
  std::vector<std::vector<float>> input;
  std::vector<std::vector<float>> output;
  std::vector<float*> inputPointers;
  std::vector<float*> outputPointers;
  Steinberg::Vst::AudioBusBuffers inputBus;
  Steinberg::Vst::AudioBusBuffers outputBus;
  ParamChanges inChanges;
  ParamChanges outChanges;
  EventList inEvents;
  EventList outEvents;
  int64_t sampleClock = 0;
};

}  // namespace sv_test
