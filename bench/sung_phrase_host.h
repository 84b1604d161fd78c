#pragma once
// SungPhraseHost: the parameter values and meters a playing host hands the
// editor, the dancer window and their benchmarks: the defaults, a 120 BPM
// transport, and from sing(t) a phrase of eight notes 0.4 s each with a
// 5.5 Hz vibrato of 0.08 semitones, the input optionally sung off by
// offsetSemitones. Deterministic; values are atomics, so a render thread may
// read them while the benchmark's thread sings.
#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "plugin/editor/param_source.h"
#include "plugin/shell/params.h"

namespace svbench {

class SungPhraseHost : public sv::ParamSource {
 public:
  static constexpr double kBpm = 120.0;

  SungPhraseHost() {
    for (std::int32_t id = 0; id < sv::kNumParams; ++id) values_[std::size_t(id)] = sv::defaultNormalized(id);
    values_[sv::kParamTempo] = sv::encodeTempoOutput(kBpm);
  }
  double paramValue(std::int32_t id) const override {
    return id >= 0 && id < sv::kNumParams ? values_[std::size_t(id)].load() : 0.0;  // MIDI: off
  }

  // The meters at time t seconds into the phrase.
  void sing(double t, float offsetSemitones = 0.0f) {
    constexpr float kPhrase[] = {61.0f, 63.0f, 64.0f, 66.0f, 68.0f, 66.0f, 64.0f, 63.0f};
    constexpr double kNoteSeconds = 0.4;
    constexpr double kTwoPi = 6.283185307179586;
    const int index = int(t / kNoteSeconds) % int(std::size(kPhrase));
    const double beats = t * kBpm / 60.0;
    values_[sv::kParamPlaying] = 1.0;
    values_[sv::kParamBeat] = beats - std::floor(beats);
    values_[sv::kParamPitchIn] =
        sv::encodePitchOutput(kPhrase[index] + offsetSemitones + 0.08f * float(std::sin(kTwoPi * 5.5 * t)));
    values_[sv::kParamPitchOut] = sv::encodePitchOutput(kPhrase[index]);
    values_[sv::kParamLevel] = 0.6 + 0.05 * std::sin(kTwoPi * 2.0 * t);
  }

 private:
  std::array<std::atomic<double>, sv::kNumParams> values_;
};

}  // namespace svbench
