#pragma once
// SVProcessor: the plug-in's VST 3 audio processor. A thin adapter between
// the host's processing interfaces and sv::ProcessorCore, which owns the
// parameter values, the voice engine, the transport-derived outputs, the
// latency flag and the state hand-over.
//
// Buses: one main input "Input" and one main output "Output", stereo by
// default; each may be mono or stereo. Samples: 32-bit float only. Event
// buses: "MIDI In" (16 channels: note-on, note-off, and "All Notes Off" /
// "All Sound Off" whether they come as legacy controller events or, as VST 3
// hosts normally send controllers, as points of the hidden parameter the
// controller maps them to) and "MIDI Out" (the corrected note on channel 1,
// placed where its audio leaves the plug-in; sv::VoiceEngine).
//
// Threads: process() on the host's audio thread; it neither locks nor
// allocates (parameter changes are collected into a fixed array of at most
// 19 points, events into fixed arrays of 512 in and 64 out). notify(), setState(), getState() and the latency query may run
// on other threads at the same time; set-up and activation only while
// processing is stopped. No exception leaves an interface method.
//
// Latency: getLatencySamples() reports the core's latency (2213 samples at
// 44.1 kHz, 132 with "Low Latency" on); getTailSamples() the engine's.
#include "plugin/vst3/sdkglue/audio_effect.h"
#include "plugin/shell/processor_core.h"

class SVProcessor : public sdkglue::AudioEffect {
 public:
  SVProcessor();
  ~SVProcessor() override;

  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                   Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
  Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
  Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;

  // The core behind the adapter, read-only (inspection in tests).
  const sv::ProcessorCore& core() const { return core_; }

  OBJ_METHODS(SVProcessor, sdkglue::AudioEffect)

 private:
  sv::ProcessorCore core_;
};
