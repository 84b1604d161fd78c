#pragma once
// SVController: the plug-in's VST 3 edit controller. It owns the 23
// parameter objects (SVParam, ids 0..22 in id order), mirrors the
// processor's state stream when the host hands it over, and turns a change
// of "Low Latency" across 0.5 into the "lowlat" message to the processor
// followed by a latency-changed restart request to the host.
//
// The controller keeps nothing of its own in the host's controller state:
// getState/setState succeed and store or read nothing. The editor view is
// not part of this build: createView() offers no view.
//
// Threads: the host's UI thread. Parameter creation in initialize()
// allocates; no exception leaves an interface method.
#include "public.sdk/source/vst/vsteditcontroller.h"

class SVController : public Steinberg::Vst::EditController {
 public:
  SVController() = default;
  ~SVController() override = default;

  Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 paramIndex,
                                                 Steinberg::Vst::ParameterInfo& info) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID tag,
                                                   Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;
  Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;

  OBJ_METHODS(SVController, Steinberg::Vst::EditController)

 private:
  void announceLowLatency(bool on);
};
