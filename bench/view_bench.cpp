// One frame of the editor's render thread (sv::ViewCore::renderFrame) as it
// runs in the plug-in's window: parameters and meters read from the
// controller, the per-frame analysis, the drawing and the copy into the
// front buffer, with no window to paint (the paint runs on the host's UI
// thread). A singer in tune on a playing 120 BPM transport, and the quiet
// editor. The share of a core at the frame rate is the time per frame
// divided by the interval: 19.5 ms while singing, 39 ms when quiet.
//
// Run: build/native/bench/sovrita-bench --benchmark_filter=View
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cmath>

#include "bench/sung_phrase_host.h"
#include "plugin/editor/view_core.h"
#include "plugin/shell/params.h"

using namespace sv;

namespace {

constexpr float kFrameSeconds = 0.0195f;

float scaleOf(const benchmark::State& state) { return float(state.range(0)) / 100.0f; }

void View_frame(benchmark::State& state, bool singing) {
  svbench::SungPhraseHost host;
  sv::ViewCore core(host);
  core.setScale(scaleOf(state));
  core.editor.sizeFactor = scaleOf(state);
  core.copyAllParams();
  double t = 0.0;
  // Five seconds of frames first: a full pitch history, or a quiet editor in its slow mode.
  for (int i = 0; i < 256; ++i, t += double(kFrameSeconds)) {
    if (singing) host.sing(t);
    core.renderFrame(kFrameSeconds);
  }
  for (auto _ : state) {
    if (singing) host.sing(t);
    t += double(kFrameSeconds);
    core.renderFrame(kFrameSeconds);
  }
  const sv::ViewCore::Stats stats = core.stats();
  state.counters["pulseFrames"] = double(stats.pulseFrames) / double(stats.frames);
}

void View_singingFrame(benchmark::State& state) { View_frame(state, true); }
void View_quietFrame(benchmark::State& state) { View_frame(state, false); }

}  // namespace

// Argument: size factor x 100.
BENCHMARK(View_singingFrame)->Arg(115)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(View_quietFrame)->Arg(115)->Arg(200)->Unit(benchmark::kMillisecond);
