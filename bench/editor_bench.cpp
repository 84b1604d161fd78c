// The editor's two kinds of frame at sizes 1.15 (the default) and 2.0, with
// a singer in tune on a playing 120 BPM transport, so that the pitch traces
// are full, the mascot dances happily and the knobs pulse:
//   Editor_fullDraw        draw(true): background copy, header, knobs,
//                          presets, selectors, pitch display, stage, pulse;
//   Editor_animationFrame  what the render thread does when only the voice
//                          moved: update, then the pitch display and the
//                          stage restored from the background and redrawn,
//                          then the level pulse;
//   Editor_part<...>       each of those three drawings alone.
//
// Run: build/native/bench/sovrita-bench --benchmark_filter=Editor
#include <benchmark/benchmark.h>

#include <cmath>
#include <iterator>

#include "plugin/editor/editor.h"

using namespace sv;

namespace {

constexpr float kFrameSeconds = 0.0195f;  // the render thread's frame interval
constexpr float kBpm = 120.0f;
constexpr float kWarmUpSeconds = 5.0f;  // fills the 4.5 s pitch history

// A phrase in C# minor (the editor's default key), one note every 0.4 s,
// sung with a little vibrato.
constexpr float kPhrase[] = {61.0f, 63.0f, 64.0f, 66.0f, 68.0f, 66.0f, 64.0f, 63.0f};
constexpr float kNoteSeconds = 0.4f;
constexpr float kVibratoHz = 5.5f;
constexpr float kVibratoSemitones = 0.08f;
constexpr float kLevel = 0.65f;
constexpr float kTwoPi = 6.2831853f;

struct Singer {
  float timeSec = 0.0f;

  void frame(sv::Editor& editor) {
    timeSec += kFrameSeconds;
    const int noteIndex = static_cast<int>(timeSec / kNoteSeconds) % static_cast<int>(std::size(kPhrase));
    const float note = kPhrase[noteIndex];
    const float beats = timeSec * kBpm / 60.0f;
    const float inNote = note + kVibratoSemitones * std::sin(kTwoPi * kVibratoHz * timeSec);
    editor.update(inNote, note, kLevel, kFrameSeconds, kBpm, beats - std::floor(beats), true);
  }
};

struct SingingEditor {
  sv::Editor editor;  // with the mascot's pictures
  Singer singer;

  explicit SingingEditor(float scale) {
    editor.setCanvasScale(scale);
    editor.sizeFactor = scale;
    editor.setParam(kParamCharacter, 1.0 / 6.0, false);  // every knob enabled
    editor.setParam(kParamHarmony, 0.4, false);
    const int frames = static_cast<int>(kWarmUpSeconds / kFrameSeconds);
    for (int i = 0; i < frames; ++i) singer.frame(editor);
    editor.draw(true);
  }
};

float scaleOf(const benchmark::State& state) { return static_cast<float>(state.range(0)) / 100.0f; }

void Editor_fullDraw(benchmark::State& state) {
  SingingEditor singing(scaleOf(state));
  for (auto _ : state) {
    singing.editor.draw(true);
    benchmark::DoNotOptimize(singing.editor.canvas.pixels.data());
    benchmark::ClobberMemory();
  }
}

void Editor_animationFrame(benchmark::State& state) {
  SingingEditor singing(scaleOf(state));
  sv::Editor& editor = singing.editor;
  for (auto _ : state) {
    singing.singer.frame(editor);
    editor.drawPitchDisplay(true);
    editor.drawStage(true);
    editor.drawPulse();
    benchmark::DoNotOptimize(editor.canvas.pixels.data());
    benchmark::ClobberMemory();
  }
  state.counters["pulse"] = static_cast<double>(editor.analysis.pulse);
  state.counters["mood"] = static_cast<double>(editor.analysis.mood);
}

// The three parts of an animation frame alone (the voice keeps moving).
template <void (*kPart)(sv::Editor&)>
void Editor_part(benchmark::State& state) {
  SingingEditor singing(scaleOf(state));
  for (auto _ : state) {
    singing.singer.frame(singing.editor);
    kPart(singing.editor);
    benchmark::DoNotOptimize(singing.editor.canvas.pixels.data());
    benchmark::ClobberMemory();
  }
}
void pitchDisplay(sv::Editor& editor) { editor.drawPitchDisplay(true); }
void stage(sv::Editor& editor) { editor.drawStage(true); }
void pulse(sv::Editor& editor) { editor.drawPulse(); }

}  // namespace

// Argument: size factor x 100.
BENCHMARK(Editor_fullDraw)->Arg(115)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(Editor_animationFrame)->Arg(115)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Editor_part, pitchDisplay)->Arg(115)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Editor_part, stage)->Arg(115)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(Editor_part, pulse)->Arg(115)->Arg(200)->Unit(benchmark::kMillisecond);
