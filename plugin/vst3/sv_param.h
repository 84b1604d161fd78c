#pragma once
// SVParam: one host-facing parameter object. Title, units, steps, flags and
// the default come from the parameter table; texts, parsing and the
// normalised/plain mapping are the table's functions, so the host, the
// editor and the state stream all agree.
//
// Threads: the controller's (host UI) thread. toString/fromString use small
// stack buffers only.
#include "public.sdk/source/vst/vstparameters.h"

class SVParam : public Steinberg::Vst::Parameter {
 public:
  // id: 0..22 (params.h).
  explicit SVParam(Steinberg::int32 id);

  Steinberg::int32 id() const { return id_; }

  void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const SMTG_OVERRIDE;
  bool fromString(const Steinberg::Vst::TChar* string,
                  Steinberg::Vst::ParamValue& normalized) const SMTG_OVERRIDE;
  Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue normalized) const SMTG_OVERRIDE;
  Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plainValue) const SMTG_OVERRIDE;

  OBJ_METHODS(SVParam, Steinberg::Vst::Parameter)

 private:
  Steinberg::int32 id_;
};
