/*
 * Supplies the default behaviour of a VST 3 processor component. Buses are created here and stored
 * in the Component's lists, which own them. Index-checked getters give every later lookup a
 * nullptr for a missing bus. The arrangement and set-up calls check the host's input before
 * storing anything. The setup the host passes becomes processSetup, which currentSetup returns.
 */
#include "plugin/vst3/sdkglue/audio_effect.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace sdkglue {

namespace {

// These values stay in place until the host calls setupProcessing.
constexpr SampleRate kDefaultSampleRate = 44100.0;
constexpr int32 kDefaultMaxBlockSamples = 1024;

// The index is bounds-checked first. FCast yields nullptr when the stored bus is not an AudioBus.
AudioBus* audioBusAt(BusList& list, int32 index) {
  if (index < 0 || index >= static_cast<int32>(list.size())) return nullptr;
  return FCast<AudioBus>(list.at(static_cast<size_t>(index)).get());
}

}  // namespace

AudioEffect::AudioEffect() {
  processSetup.processMode = kRealtime;
  processSetup.symbolicSampleSize = kSample32;
  processSetup.maxSamplesPerBlock = kDefaultMaxBlockSamples;
  processSetup.sampleRate = kDefaultSampleRate;
}

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                     int32 flags) {
  // IPtr with false takes over the new object's initial reference instead of adding one, so the
  // list holds the only reference. The returned pointer is borrowed.
  auto* bus = new AudioBus(name, busType, flags, arrangement);
  audioInputs.push_back(IPtr<Bus>(bus, false));
  return bus;
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                      int32 flags) {
  auto* bus = new AudioBus(name, busType, flags, arrangement);
  audioOutputs.push_back(IPtr<Bus>(bus, false));
  return bus;
}

EventBus* AudioEffect::addEventInput(const TChar* name, int32 channelCount, BusType busType, int32 flags) {
  auto* bus = new EventBus(name, busType, flags, channelCount);
  eventInputs.push_back(IPtr<Bus>(bus, false));
  return bus;
}

EventBus* AudioEffect::addEventOutput(const TChar* name, int32 channelCount, BusType busType, int32 flags) {
  auto* bus = new EventBus(name, busType, flags, channelCount);
  eventOutputs.push_back(IPtr<Bus>(bus, false));
  return bus;
}

AudioBus* AudioEffect::getAudioInput(int32 index) { return audioBusAt(audioInputs, index); }

AudioBus* AudioEffect::getAudioOutput(int32 index) { return audioBusAt(audioOutputs, index); }

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts) {
  // Every check comes before any bus is changed, so a refused call leaves all arrangements as they
  // were. Example: with two outputs, a host offering three gets kResultFalse.
  if (numIns < 0 || numOuts < 0) return kInvalidArgument;
  if (numIns > static_cast<int32>(audioInputs.size()) || numOuts > static_cast<int32>(audioOutputs.size()))
    return kResultFalse;
  if ((numIns > 0 && inputs == nullptr) || (numOuts > 0 && outputs == nullptr)) return kInvalidArgument;
  for (int32 i = 0; i < numIns; ++i) getAudioInput(i)->setArrangement(inputs[i]);
  for (int32 i = 0; i < numOuts; ++i) getAudioOutput(i)->setArrangement(outputs[i]);
  return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement) {
  // Any direction other than kInput is looked up among the outputs.
  AudioBus* bus = dir == kInput ? getAudioInput(index) : getAudioOutput(index);
  if (bus == nullptr) return kInvalidArgument;
  arrangement = bus->getArrangement();
  return kResultTrue;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize) {
  return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API AudioEffect::getLatencySamples() { return 0; }

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup) {
  // Only 32-bit samples are accepted. A 64-bit set-up is refused, and the previous processSetup is
  // kept.
  if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
  processSetup = setup;
  return kResultOk;
}

tresult PLUGIN_API AudioEffect::setProcessing(TBool /*state*/) { return kResultOk; }

// Stays unimplemented until a plug-in overrides it.
tresult PLUGIN_API AudioEffect::process(ProcessData& /*data*/) { return kNotImplemented; }

uint32 PLUGIN_API AudioEffect::getTailSamples() { return kNoTail; }

uint32 PLUGIN_API AudioEffect::getProcessContextRequirements() { return processContextRequirements; }

}  // namespace sdkglue
