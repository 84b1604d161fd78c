// Voice engine throughput and memory.
//
// Throughput is reported as realtime_x: seconds of audio processed per second
// of CPU time, for the synthetic sung phrase fed in host-sized blocks of 512
// samples with a playing transport at 120 BPM. The phrase is synthesised once
// per sample rate, outside the timed loops. The Configure benchmarks time
// configure() and report the memory one configured engine holds; the
// LatencySwitch benchmarks time one switch of "Low Latency"; the
// LatencySwitchEveryBlock benchmarks charge each switch with what it costs
// the blocks after it too (the rings' deferred cleaning). The EngineMidi cases
// play the phrase's own melody as held MIDI notes with each block and collect
// the reported notes, with "MIDI Notes" Off and Held: the cost of targeting
// from MIDI against the same work without it.
//
// Run: build/native/bench/sovrita-bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plugin/dsp/voice_engine.h"
#include "plugin/dsp/voice_settings.h"
#include "voicegen/voice_phrase.h"

using namespace sv;

namespace {

constexpr int32_t kBlockSamples = 512;
constexpr double kPhraseSeconds = 8.0;
constexpr double kTempoBpm = 120.0;
constexpr int32_t kKeyC = 0;
constexpr int32_t kScaleMajor = 1;
constexpr double kThroughputRatesHz[] = {44100.0, 48000.0};
constexpr double kMemoryRatesHz[] = {48000.0, 96000.0};
constexpr double kSwitchRatesHz[] = {48000.0, 96000.0, 384000.0};
// Each switch needs a stretch of untimed processing first, so the count is fixed.
constexpr int64_t kSwitchIterations = 60;

const std::vector<float>& phraseAt(double sampleRateHz) {
  static std::map<double, std::vector<float>> phrases;
  auto found = phrases.find(sampleRateHz);
  if (found == phrases.end()) {
    VoicePhraseOptions options;
    options.sampleRate = sampleRateHz;
    options.lengthSeconds = kPhraseSeconds;
    found = phrases.emplace(sampleRateHz, synthesiseVoicePhrase(options)).first;
  }
  return found->second;
}

// Hard tune in the phrase's key: the "Default" preset's sound.
VoiceSettings defaultLikeSettings() {
  VoiceSettings settings;
  settings.key = kKeyC;
  settings.scale = kScaleMajor;
  settings.speedMs = 0.0f;
  return settings;
}

struct EngineCase {
  std::string name;
  std::function<void(VoiceSettings&)> adjust;
};

std::vector<EngineCase> engineCases() {
  std::vector<EngineCase> cases = {
      {"MainVoice", [](VoiceSettings&) {}},
      {"MainPlusHarmony", [](VoiceSettings& s) { s.harmony = 0.4f; }},
      {"LowLatency", [](VoiceSettings& s) { s.lowLatency = true; }},
      {"StutterRepeat", [](VoiceSettings& s) { s.stutter = 2; }},
  };
  const char* characterNames[] = {"Drive", "Radio", "Crush", "Glitch", "Downsample", "LoFi"};
  for (int32_t character = 1; character <= 6; ++character) {
    cases.push_back({std::string("Character") + characterNames[character - 1],
                     [character](VoiceSettings& s) {
                       s.character = character;
                       s.characterAmount = 1.0f;
                     }});
  }
  return cases;
}

// Configures the engine for the rate and settings, on a host transport that
// plays at the benches' tempo.
void startPlaying(VoiceEngine& engine, double sampleRateHz, const VoiceSettings& settings) {
  engine.configure(sampleRateHz);
  engine.applySettings(settings);
  engine.transport.tempo = kTempoBpm;
  engine.transport.playing = true;
  engine.transport.ppqValid = true;
}

void processPhrase(benchmark::State& state, double sampleRateHz, const EngineCase& engineCase) {
  const std::vector<float>& phrase = phraseAt(sampleRateHz);
  VoiceSettings settings = defaultLikeSettings();
  engineCase.adjust(settings);
  VoiceEngine engine;
  startPlaying(engine, sampleRateHz, settings);
  std::vector<float> left(kBlockSamples), right(kBlockSamples);
  const double beatsPerSample = kTempoBpm / 60.0 / sampleRateHz;
  const size_t total = phrase.size();

  for (auto _ : state) {
    for (size_t start = 0; start < total; start += kBlockSamples) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlockSamples, total - start));
      engine.process(&phrase[start], left.data(), right.data(), n);
      engine.transport.ppq += beatsPerSample * n;
      benchmark::DoNotOptimize(left.data());
      benchmark::DoNotOptimize(right.data());
    }
    benchmark::ClobberMemory();
  }
  const double audioSeconds = static_cast<double>(total) / sampleRateHz;
  state.counters["realtime_x"] =
      benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// The phrase and its melody as MIDI events per 512-sample block (note-on
// where each sung note starts, note-off where it ends).
struct MidiPhrase {
  std::vector<float> samples;
  std::vector<std::vector<NoteEvent>> blockEvents;
};

const MidiPhrase& midiPhraseAt(double sampleRateHz) {
  static std::map<double, MidiPhrase> phrases;
  auto found = phrases.find(sampleRateHz);
  if (found != phrases.end()) return found->second;
  VoicePhraseOptions options;
  options.sampleRate = sampleRateHz;
  options.lengthSeconds = kPhraseSeconds;
  const VoicePhrase voice = renderVoicePhrase(options);
  MidiPhrase phrase;
  phrase.samples = voice.samples;
  phrase.blockEvents.resize((phrase.samples.size() + kBlockSamples - 1) / kBlockSamples);
  for (const VoiceNote& note : voice.notes) {
    for (const bool on : {true, false}) {
      const auto sample = static_cast<size_t>((on ? note.startSeconds : note.endSeconds) * sampleRateHz);
      if (sample / kBlockSamples >= phrase.blockEvents.size()) continue;
      NoteEvent event;
      event.kind = on ? NoteEvent::kNoteOn : NoteEvent::kNoteOff;
      event.note = static_cast<uint8_t>(note.midiNote);
      event.velocity = 100;
      event.sampleOffset = static_cast<int32_t>(sample % kBlockSamples);
      phrase.blockEvents[sample / kBlockSamples].push_back(event);
    }
  }
  for (std::vector<NoteEvent>& events : phrase.blockEvents)
    std::stable_sort(events.begin(), events.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.sampleOffset < b.sampleOffset; });
  return phrases.emplace(sampleRateHz, std::move(phrase)).first->second;
}

void processPhraseWithMidi(benchmark::State& state, double sampleRateHz, int32_t midiMode) {
  const MidiPhrase& phrase = midiPhraseAt(sampleRateHz);
  VoiceSettings settings = defaultLikeSettings();
  settings.midiNotes = midiMode;
  VoiceEngine engine;
  startPlaying(engine, sampleRateHz, settings);
  std::vector<float> left(kBlockSamples), right(kBlockSamples);
  constexpr int32_t kOutRoom = 64;
  NoteEvent reported[kOutRoom];
  const double beatsPerSample = kTempoBpm / 60.0 / sampleRateHz;
  const size_t total = phrase.samples.size();
  for (auto _ : state) {
    for (size_t start = 0, block = 0; start < total; start += kBlockSamples, ++block) {
      const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlockSamples, total - start));
      NoteEventIo io;
      io.in = phrase.blockEvents[block].data();
      io.inCount = static_cast<int32_t>(phrase.blockEvents[block].size());
      io.out = reported;
      io.outCapacity = kOutRoom;
      engine.process(&phrase.samples[start], left.data(), right.data(), n, &io);
      engine.transport.ppq += beatsPerSample * n;
      benchmark::DoNotOptimize(left.data());
      benchmark::DoNotOptimize(reported);
    }
    benchmark::ClobberMemory();
  }
  const double audioSeconds = static_cast<double>(total) / sampleRateHz;
  state.counters["realtime_x"] =
      benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void configureEngine(benchmark::State& state, double sampleRateHz) {
  VoiceEngine engine;
  for (auto _ : state) {
    engine.configure(sampleRateHz);
    engine.applySettings(defaultLikeSettings());
    benchmark::ClobberMemory();
  }
  state.counters["memory_bytes"] = static_cast<double>(engine.memoryBytes());
  state.counters["memory_MiB"] = static_cast<double>(engine.memoryBytes()) / (1024.0 * 1024.0);
}

// The cost of switching "Low Latency", which hosts deliver inside process():
// the time of applySettings() alone, measured by hand around the switch after
// a stretch of sung input has filled the voice rings (untimed). Also reported
// as a share of a 64-sample block at that rate.
void switchLatencyMode(benchmark::State& state, double sampleRateHz) {
  // A steady sung-like tone (the phrase generator stops at 192 kHz).
  std::vector<float> phrase(static_cast<size_t>(sampleRateHz));
  constexpr double kToneHz = 220.0;
  constexpr double kTwoPi = 6.283185307179586;
  for (size_t i = 0; i < phrase.size(); ++i) {
    double sum = 0.0;
    for (int harmonic = 1; harmonic <= 5; ++harmonic)
      sum += std::sin(kTwoPi * kToneHz * harmonic * static_cast<double>(i) / sampleRateHz) / harmonic;
    phrase[i] = static_cast<float>(0.2 * sum);
  }
  VoiceSettings settings = defaultLikeSettings();
  settings.harmony = 0.4f;
  settings.stutter = 2;
  VoiceEngine engine;
  engine.configure(sampleRateHz);
  engine.applySettings(settings);
  std::vector<float> left(kBlockSamples), right(kBlockSamples);
  const auto warmSamples = static_cast<size_t>(0.25 * sampleRateHz);
  size_t position = 0;
  double totalSeconds = 0.0;
  for (auto _ : state) {
    for (size_t done = 0; done < warmSamples; done += kBlockSamples) {
      if (position + kBlockSamples > phrase.size()) position = 0;
      engine.process(&phrase[position], left.data(), right.data(), kBlockSamples);
      position += kBlockSamples;
    }
    settings.lowLatency = !settings.lowLatency;
    const auto start = std::chrono::steady_clock::now();
    engine.applySettings(settings);
    const auto stop = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(stop - start).count();
    totalSeconds += seconds;
    state.SetIterationTime(seconds);
  }
  constexpr double kSmallBlockSamples = 64.0;
  const double meanSeconds = totalSeconds / static_cast<double>(state.iterations());
  state.counters["share_of_64_block_pct"] = 100.0 * meanSeconds / (kSmallBlockSamples / sampleRateHz);
}

// A host automating "Low Latency" on every 512-sample block: the time of
// each switch's applySettings() when the previous reset's deferred cleaning
// has had only one block to run (LatencySwitch gives it a quarter second).
// A reset that finds the rings' spares still dirty finishes their cleaning at
// once, so this is where that price shows. What the blocks themselves clean
// is bounded at a few slots per sample.
void switchEveryBlock(benchmark::State& state, double sampleRateHz) {
  std::vector<float> tone(static_cast<size_t>(sampleRateHz / 4));
  constexpr double kToneHz = 220.0;
  constexpr double kTwoPi = 6.283185307179586;
  for (size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<float>(0.2 * std::sin(kTwoPi * kToneHz * static_cast<double>(i) / sampleRateHz));
  VoiceSettings settings = defaultLikeSettings();
  VoiceEngine engine;
  engine.configure(sampleRateHz);
  engine.applySettings(settings);
  std::vector<float> left(kBlockSamples), right(kBlockSamples);
  size_t position = 0;
  auto processBlock = [&] {
    if (position + kBlockSamples > tone.size()) position = 0;
    engine.process(&tone[position], left.data(), right.data(), kBlockSamples);
    position += kBlockSamples;
  };
  for (size_t done = 0; done < tone.size(); done += kBlockSamples) processBlock();
  double totalSeconds = 0.0;
  for (auto _ : state) {
    settings.lowLatency = !settings.lowLatency;
    const auto start = std::chrono::steady_clock::now();
    engine.applySettings(settings);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    totalSeconds += seconds;
    state.SetIterationTime(seconds);
    processBlock();
  }
  constexpr double kSmallBlockSamples = 64.0;
  const double meanSeconds = totalSeconds / static_cast<double>(state.iterations());
  state.counters["share_of_64_block_pct"] = 100.0 * meanSeconds / (kSmallBlockSamples / sampleRateHz);
}

std::string rateLabel(double sampleRateHz) {
  return std::to_string(static_cast<int64_t>(sampleRateHz));
}

}  // namespace

int main(int argc, char** argv) {
  for (double rate : kThroughputRatesHz) {
    for (const auto& [name, mode] : {std::pair<const char*, int32_t>{"Off", MidiTargets::kOff},
                                     std::pair<const char*, int32_t>{"Held", MidiTargets::kHeld}}) {
      const int32_t midiMode = mode;
      benchmark::RegisterBenchmark((std::string("EngineMidi/") + name + "/" + rateLabel(rate)).c_str(),
                                   [rate, midiMode](benchmark::State& state) {
                                     processPhraseWithMidi(state, rate, midiMode);
                                   })
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (const EngineCase& engineCase : engineCases()) {
    for (double rate : kThroughputRatesHz) {
      benchmark::RegisterBenchmark(("Engine/" + engineCase.name + "/" + rateLabel(rate)).c_str(),
                                   [engineCase, rate](benchmark::State& state) {
                                     processPhrase(state, rate, engineCase);
                                   })
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (double rate : kMemoryRatesHz) {
    benchmark::RegisterBenchmark(("Configure/" + rateLabel(rate)).c_str(),
                                 [rate](benchmark::State& state) { configureEngine(state, rate); })
        ->Unit(benchmark::kMicrosecond);
  }
  for (double rate : kSwitchRatesHz) {
    benchmark::RegisterBenchmark(("LatencySwitch/" + rateLabel(rate)).c_str(),
                                 [rate](benchmark::State& state) { switchLatencyMode(state, rate); })
        ->UseManualTime()
        ->Iterations(kSwitchIterations)
        ->Unit(benchmark::kMicrosecond);
  }
  for (double rate : kSwitchRatesHz) {
    benchmark::RegisterBenchmark(("LatencySwitchEveryBlock/" + rateLabel(rate)).c_str(),
                                 [rate](benchmark::State& state) { switchEveryBlock(state, rate); })
        ->UseManualTime()
        ->Iterations(200)
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
