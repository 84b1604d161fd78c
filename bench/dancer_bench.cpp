// One frame of the detached dancer window as its render thread draws it
// (sv::DancerScene::render: meters read, the per-frame analysis, the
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

#include "bench/sung_phrase_host.h"
#include "plugin/dancer/dancer_scene.h"
#include "plugin/editor/param_source.h"
#include "plugin/shell/params.h"

using namespace sv;

namespace {

constexpr float kFrameSeconds = 0.0195f;
constexpr int kOpeningWidthPx = 442;
constexpr int kOpeningHeightPx = 406;

void Dancer_frame(benchmark::State& state, bool singing) {
  svbench::SungPhraseHost host;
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
