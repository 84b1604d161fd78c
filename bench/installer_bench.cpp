// One tick of the setup window: inst::UI advancing the mascot and drawing
// the frame (the kept title strip and page restored where the mascot and the
// moving parts were, the mascot panel with its re-rounded corners, the
// percentage, bar and status line), at scales 1.0 and 2.0. The page is
// Installing, the busiest one: the singing mascot, the percentage, the
// glowing progress bar with its shimmer and the status line. The window
// ticks every 30 ms; the goal is a frame of at most 4 ms at 2.0, leaving the
// window thread idle most of the time. Installer_frameAfterChange is the
// tick after the mouse moved onto or off a button, which draws the kept part
// of the frame again as well.
//
// Run: build/native/bench/sovrita-bench --benchmark_filter=Installer
#include <benchmark/benchmark.h>

#include <cmath>

#include "installer/agreement.h"
#include "installer/setup_product.h"
#include "installer/ui/ui.h"
#include "installer/worker_channel.h"

namespace {

constexpr float kTickSec = 0.03f;

// A UI on the Installing page at the benchmark's scale (tenths), warmed up:
// glyphs rasterised, the stage cache built, particles in flight.
void warmInstallingPage(inst::UI& ui, inst::WorkerChannel& channel, benchmark::State& state) {
  ui.setup(static_cast<float>(state.range(0)) / 10.0f);
  ui.splitAgreement(inst::agreementText());
  ui.start(false);
  ui.page = inst::Page::Installing;
  channel.setStatus(inst::kStepCopyPlugin.text, 0.55f, 0);
  for (int i = 0; i < 100; ++i) ui.tick(kTickSec, channel);
}

void Installer_frame(benchmark::State& state) {
  inst::UI ui;
  inst::WorkerChannel channel;
  warmInstallingPage(ui, channel, state);
  for (auto _ : state) {
    ui.tick(kTickSec, channel);
    benchmark::DoNotOptimize(ui.canvas.pixels.data());
  }
}
BENCHMARK(Installer_frame)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// The tick after a change of what is shown (a hover), which draws the kept
// part of the frame again.
void Installer_frameAfterChange(benchmark::State& state) {
  inst::UI ui;
  inst::WorkerChannel channel;
  warmInstallingPage(ui, channel, state);
  for (auto _ : state) {
    ui.hoverId = ui.hoverId == inst::Close ? inst::ActionNone : inst::Close;
    ui.tick(kTickSec, channel);
    benchmark::DoNotOptimize(ui.canvas.pixels.data());
  }
}
BENCHMARK(Installer_frameAfterChange)->Arg(20)->Unit(benchmark::kMillisecond);

}  // namespace
