#pragma once
// SVSwitchParam: a host-only on/off parameter (bypass, the latency report;
// see host_params.h). Texts are "On" and "Off"; typing "on", "off", "1" or
// "0" (any letter case, surrounding spaces ignored) sets it, anything else is
// refused. Threads: the controller's (host UI) thread.
#include "public.sdk/source/vst/vstparameters.h"

class SVSwitchParam : public Steinberg::Vst::Parameter {
 public:
  // title and shortTitle: ASCII.
  SVSwitchParam(const char* title, const char* shortTitle, Steinberg::Vst::ParamID id, Steinberg::int32 flags);

  void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const SMTG_OVERRIDE;
  bool fromString(const Steinberg::Vst::TChar* string,
                  Steinberg::Vst::ParamValue& normalized) const SMTG_OVERRIDE;

  OBJ_METHODS(SVSwitchParam, Steinberg::Vst::Parameter)
};
