// One animation frame of the mascot in the editor's stage panel (316 x 290
// units): rig update at 60 frames per second plus drawing the stage, the
// figure and her particles, at scales 1.0 and 2.0. The input is a happy,
// in-tune singer on a playing 120 BPM transport, which keeps beams, bars,
// hearts and sparkles busy (the most expensive state). Each frame starts from
// a copy of the panel's background, as the editor restores its stage area.
//
// Run: build/native/bench/sovrita-bench --benchmark_filter=Mascot
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/mascot/mascot_rig.h"
#include "common/render/canvas.h"
#include "common/render/colour.h"

namespace {

constexpr float kPanelWidthUnits = 316.0f;
constexpr float kPanelHeightUnits = 290.0f;
constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr float kBpm = 120.0f;

sv::RigInput happySinger(float timeSec) {
  const float beats = timeSec * kBpm / 60.0f;
  sv::RigInput in;
  in.mood = sv::moodHappy;
  in.level = 0.7f;
  in.accent = beats - std::floor(beats) < 0.15f;
  in.pitchIn = 64.0f;
  in.pitchOut = 64.0f;
  in.bpm = kBpm;
  in.beat = beats - std::floor(beats);
  in.playing = true;
  return in;
}

void Mascot_frame(benchmark::State& state) {
  const float scale = static_cast<float>(state.range(0)) / 10.0f;
  sv::Canvas canvas;
  canvas.setSize(static_cast<int>(std::lround(kPanelWidthUnits * scale)),
                 static_cast<int>(std::lround(kPanelHeightUnits * scale)), scale);
  canvas.rrect(0.0f, 0.0f, kPanelWidthUnits, kPanelHeightUnits, 0.0f, sv::bgDeep, 1.0f);
  const std::vector<std::uint32_t> background = canvas.pixels;
  sv::MascotRig rig;
  rig.rect = {0.0f, 0.0f, kPanelWidthUnits, kPanelHeightUnits};
  float timeSec = 0.0f;
  // Warm up: the stage cache is built and the particles reach a steady crowd.
  for (int i = 0; i < 240; ++i) {
    timeSec += kFrameSeconds;
    rig.update(kFrameSeconds, happySinger(timeSec));
    rig.draw(canvas);
  }
  for (auto _ : state) {
    timeSec += kFrameSeconds;
    rig.update(kFrameSeconds, happySinger(timeSec));
    std::copy(background.begin(), background.end(), canvas.pixels.begin());
    rig.draw(canvas);
    benchmark::DoNotOptimize(canvas.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["particles"] = static_cast<double>(rig.particles.size());
}

}  // namespace

// Argument: scale x 10.
BENCHMARK(Mascot_frame)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);
