// Voice engine throughput and memory.
//
// Throughput is reported as realtime_x: seconds of audio processed per second
// of CPU time, for the synthetic sung phrase fed in host-sized blocks of 512
// samples with a playing transport at 120 BPM. The phrase is synthesised once
// per sample rate, outside the timed loops. The Configure benchmarks time
// configure() and report the memory one configured engine holds.
//
// Run: build/native/bench/sovrita-bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plugin/dsp/voice_engine.h"
#include "plugin/dsp/voice_settings.h"
#include "voicegen/voice_phrase.h"

namespace {

constexpr int32_t kBlockSamples = 512;
constexpr double kPhraseSeconds = 8.0;
constexpr double kTempoBpm = 120.0;
constexpr int32_t kKeyC = 0;
constexpr int32_t kScaleMajor = 1;
constexpr double kThroughputRatesHz[] = {44100.0, 48000.0};
constexpr double kMemoryRatesHz[] = {48000.0, 96000.0};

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

void processPhrase(benchmark::State& state, double sampleRateHz, const EngineCase& engineCase) {
  const std::vector<float>& phrase = phraseAt(sampleRateHz);
  VoiceSettings settings = defaultLikeSettings();
  engineCase.adjust(settings);
  VoiceEngine engine;
  engine.configure(sampleRateHz);
  engine.applySettings(settings);
  engine.transport.tempo = kTempoBpm;
  engine.transport.playing = true;
  engine.transport.ppqValid = true;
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

std::string rateLabel(double sampleRateHz) {
  return std::to_string(static_cast<int64_t>(sampleRateHz));
}

}  // namespace

int main(int argc, char** argv) {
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
