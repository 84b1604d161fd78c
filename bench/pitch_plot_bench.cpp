// The renderer's --plot picture of a ten-minute take: drawing every band and
// streaming it into a PNG, from traces shaped like a sung take (a pitch
// point per 5.33 ms analysis frame at 48 kHz, notes with vibrato and breaths
// between them). Reports the time per picture; the memory of a whole render
// with and without --plot is measured by bench/render_batch_bench.sh.
//
// Run: build/native/bench/sovrita-bench --benchmark_filter=PitchPlot
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/render/pitch_plot.h"

namespace {

constexpr double kTakeSeconds = 600.0;
constexpr double kFrameSeconds = 256.0 / 48000.0;
constexpr double kNoteSeconds = 0.6;
constexpr double kNoteEverySeconds = 0.8;
constexpr double kVibratoHz = 5.5;
constexpr double kTwoPi = 6.283185307179586;
constexpr int kMelody[] = {60, 62, 64, 65, 67, 69, 71, 72, 71, 67, 64, 62};

struct Take {
  std::vector<PitchTracePoint> input;
  std::vector<PitchTracePoint> output;
};

Take sungTake() {
  Take take;
  size_t note = 0;
  for (double t = 0.0; t < kTakeSeconds; t += kFrameSeconds) {
    const double into = std::fmod(t, kNoteEverySeconds);
    note = size_t(t / kNoteEverySeconds) % std::size(kMelody);
    PitchTracePoint in{float(t), kUnvoicedNote};
    PitchTracePoint out{float(t), kUnvoicedNote};
    if (into < kNoteSeconds) {
      const double target = double(kMelody[note]);
      in.note = float(target + 0.3 * std::sin(kTwoPi * kVibratoHz * into) + 0.2);
      out.note = float(target + 0.02 * std::sin(kTwoPi * kVibratoHz * into));
    }
    take.input.push_back(in);
    take.output.push_back(out);
  }
  return take;
}

void PitchPlot_tenMinutes(benchmark::State& state) {
  const Take take = sungTake();
  PitchPlotData data;
  data.fileName = "take.wav";
  data.grid.key = 0;
  data.grid.scale = 1;
  data.durationSeconds = kTakeSeconds;
  data.before = {take.input.size(), take.input.size() * 3 / 4, 25.0, 48.0};
  data.after = {take.output.size(), take.output.size() * 3 / 4, 1.0, 5.0};
  data.inputTrace = &take.input;
  data.outputTrace = &take.output;
  const std::string path = (std::filesystem::temp_directory_path() / "sovrita-bench-plot.png").string();
  std::string error;
  for (auto _ : state) {
    if (!writePitchPlot(data, kDefaultPitchPlotWidthPx, path, &error)) state.SkipWithError(error.c_str());
  }
  const PitchPlotGeometry geometry = pitchPlotGeometry(data, kDefaultPitchPlotWidthPx);
  state.counters["rows"] = geometry.rows;
  state.counters["height_px"] = geometry.heightPx;
  state.counters["trace_points"] = double(take.input.size() + take.output.size());
  std::error_code ignored;
  state.counters["png_bytes"] = double(std::filesystem::file_size(path, ignored));
  std::filesystem::remove(path, ignored);
}

}  // namespace

BENCHMARK(PitchPlot_tenMinutes)->Unit(benchmark::kMillisecond);
