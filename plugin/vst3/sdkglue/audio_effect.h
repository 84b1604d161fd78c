#pragma once
// AudioEffect: the base of a VST 3 audio processor component. It joins the
// SDK's Component (buses, controller class id, connection point) with the
// audio-processor interface and the process-context-requirements interface,
// and gives every processor operation a plain default that a plug-in
// overrides where it has something to say.
//
// Defaults: bus arrangements are taken as offered when the host names no more
// buses than exist; only 32-bit samples; latency 0; no tail; setupProcessing
// stores the set-up; no process-context fields requested.
//
// Threads: as the host calls the interfaces (set-up and buses on a non-audio
// thread while processing is stopped). Buses allocate when added, so add them
// in initialize(), never in process().
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vstcomponent.h"

namespace sdkglue {

// SDK interfaces are COM-style: objects die through release(), never through
// a delete of an interface pointer, so their destructors are not virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class AudioEffect : public Steinberg::Vst::Component,
                    public Steinberg::Vst::IAudioProcessor,
                    public Steinberg::Vst::IProcessContextRequirements {
 public:
  AudioEffect();

  // Adds a bus at the end of the list; returns it (owned by the component).
  Steinberg::Vst::AudioBus* addAudioInput(const Steinberg::Vst::TChar* name,
                                          Steinberg::Vst::SpeakerArrangement arrangement,
                                          Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                          Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  Steinberg::Vst::AudioBus* addAudioOutput(const Steinberg::Vst::TChar* name,
                                           Steinberg::Vst::SpeakerArrangement arrangement,
                                           Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                           Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  // Event buses (MIDI) of channelCount channels, added at the end of the list.
  Steinberg::Vst::EventBus* addEventInput(const Steinberg::Vst::TChar* name, Steinberg::int32 channelCount,
                                          Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                          Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  Steinberg::Vst::EventBus* addEventOutput(const Steinberg::Vst::TChar* name, Steinberg::int32 channelCount,
                                           Steinberg::Vst::BusType busType = Steinberg::Vst::kMain,
                                           Steinberg::int32 flags = Steinberg::Vst::BusInfo::kDefaultActive);
  // nullptr when there is no bus at index.
  Steinberg::Vst::AudioBus* getAudioInput(Steinberg::int32 index);
  Steinberg::Vst::AudioBus* getAudioOutput(Steinberg::int32 index);

  // The last set-up the host passed (or the defaults: 44.1 kHz, 1024 samples).
  const Steinberg::Vst::ProcessSetup& currentSetup() const { return processSetup; }

  //---IAudioProcessor
  Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                   Steinberg::int32 numIns,
                                                   Steinberg::Vst::SpeakerArrangement* outputs,
                                                   Steinberg::int32 numOuts) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                  Steinberg::Vst::SpeakerArrangement& arrangement) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;
  Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
  Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;

  //---IProcessContextRequirements
  Steinberg::uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE;

  OBJ_METHODS(AudioEffect, Steinberg::Vst::Component)
  DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Vst::IAudioProcessor)
    DEF_INTERFACE(Steinberg::Vst::IProcessContextRequirements)
  END_DEFINE_INTERFACES(Steinberg::Vst::Component)
  REFCOUNT_METHODS(Steinberg::Vst::Component)

 protected:
  Steinberg::Vst::ProcessSetup processSetup;
  // IProcessContextRequirements flags; 0 asks for nothing in particular.
  Steinberg::uint32 processContextRequirements = 0;
};
#pragma GCC diagnostic pop

}  // namespace sdkglue
