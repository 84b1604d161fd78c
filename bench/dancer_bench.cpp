// One frame of the detached dancer window as its render thread draws it
// (sv::DancerScene::render: meters read, the editor object's analysis, the
// backdrop copy, the mascot, the logo and the hairline frame) at the size it
// opens at on a 96 dpi screen, 442 x 406 pixels, with a singer in tune on a
// playing 120 BPM transport and with nobody singing. The window draws about
// fifty frames a second (19.5 ms apart), so the share of a core is the time
// per frame over 19.5 ms.
//
// Run: build/native/bench/sovrita-bench --benchmark_filter=Dancer
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>

#include "plugin/dancer/dancer_scene.h"
#include "plugin/editor/param_source.h"
#include "plugin/shell/params.h"

using namespace sv;

namespace {

constexpr float kFrameSeconds = 0.0195f;
constexpr double kBpm = 120.0;
constexpr float kPhrase[] = {61.0f, 63.0f, 64.0f, 66.0f, 68.0f, 66.0f, 64.0f, 63.0f};
constexpr double kNoteSeconds = 0.4;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kOpeningWidthPx = 442;
constexpr int kOpeningHeightPx = 406;

class Host : public sv::ParamSource {
 public:
  Host() {
    for (std::int32_t id = 0; id < kNumParams; ++id) values_[std::size_t(id)] = defaultNormalized(id);
    values_[kParamTempo] = encodeTempoOutput(kBpm);
  }
  double paramValue(std::int32_t id) const override { return values_[std::size_t(id)]; }
  void sing(double t) {
    const int index = int(t / kNoteSeconds) % int(std::size(kPhrase));
    const double beats = t * kBpm / 60.0;
    values_[kParamPlaying] = 1.0;
    values_[kParamBeat] = beats - std::floor(beats);
    values_[kParamPitchIn] = encodePitchOutput(kPhrase[index] + 0.08f * float(std::sin(kTwoPi * 5.5 * t)));
    values_[kParamPitchOut] = encodePitchOutput(kPhrase[index]);
    values_[kParamLevel] = 0.6 + 0.05 * std::sin(kTwoPi * 2.0 * t);
  }

 private:
  std::array<double, kNumParams> values_{};
};

void Dancer_frame(benchmark::State& state, bool singing) {
  Host host;
  sv::DancerScene scene;
  sv::DancerFrameInput input;
  input.clientWidth = kOpeningWidthPx;
  input.clientHeight = kOpeningHeightPx;
  input.dtSec = kFrameSeconds;
  double t = 0.0;
  // Five seconds first: the mascot settles into her dance (or her idle).
  for (int i = 0; i < 256; ++i, t += double(kFrameSeconds)) {
    if (singing) host.sing(t);
    scene.render(host, input);
  }
  for (auto _ : state) {
    if (singing) host.sing(t);
    t += double(kFrameSeconds);
    scene.render(host, input);
    benchmark::DoNotOptimize(scene.canvas().pixels.data());
  }
}

void Dancer_singingFrame(benchmark::State& state) { Dancer_frame(state, true); }
void Dancer_quietFrame(benchmark::State& state) { Dancer_frame(state, false); }

}  // namespace

BENCHMARK(Dancer_singingFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(Dancer_quietFrame)->Unit(benchmark::kMillisecond);
