// ProcessorCore: bus folding and layouts, parameter changes, latency,
// transport and output values, state, empty blocks, real-time safety and the
// cross-thread state hand-over.
#include "tests/support/test_noise.h"
#include "plugin/shell/processor_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/allocation_counter.h"
#include "tests/support/byte_streams.h"

using namespace sv;

namespace {

// Where the state keeps bypass: the first pair of the record after the core.
constexpr size_t kBypassValueOffset = kStateBytes + kStateRecordHeaderBytes + 4;


constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 512;
constexpr double kPi = 3.14159265358979323846;

using Channels = std::vector<std::vector<float>>;

using sv_test::noise;

std::vector<float> sine(double hz, double amplitude, size_t n) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(amplitude * std::sin(2.0 * kPi * hz * static_cast<double>(i) / kRate));
  return out;
}

std::unique_ptr<ProcessorCore> preparedCore(double rate = kRate) {
  auto core = std::make_unique<ProcessorCore>();
  core->setupProcessing(rate, kBlock);
  core->setActive(true);
  return core;
}

// Runs whole signals through the core in host blocks; `changes` go with the first block.
Channels run(ProcessorCore& core, const Channels& inputs, int32_t numOutputs, const std::vector<ParamPoint>& changes,
             const HostTransport* transport = nullptr) {
  const size_t n = inputs.empty() ? 0 : inputs[0].size();
  Channels outputs(static_cast<size_t>(numOutputs), std::vector<float>(n));
  std::vector<const float*> in(inputs.size());
  std::vector<float*> out(outputs.size());
  for (size_t start = 0; start < n; start += kBlock) {
    const int32_t count = static_cast<int32_t>(std::min<size_t>(kBlock, n - start));
    for (size_t c = 0; c < inputs.size(); ++c) in[c] = inputs[c].data() + start;
    for (size_t c = 0; c < outputs.size(); ++c) out[c] = outputs[c].data() + start;
    const bool first = start == 0;
    core.process(first ? changes.data() : nullptr, first ? static_cast<int32_t>(changes.size()) : 0, transport,
                 in.data(), static_cast<int32_t>(in.size()), out.data(), numOutputs, count, nullptr);
  }
  return outputs;
}

std::vector<uint8_t> stateOf(const ProcessorCore& core) {
  sv_test::MemorySink sink;
  core.getState(sink);
  return sink.bytes;
}

std::vector<uint8_t> stateBytes(int32_t version, const std::vector<double>& values) {
  std::vector<uint8_t> bytes(4 + 8 * values.size());
  std::memcpy(bytes.data(), &version, 4);  // the test machines are little-endian, like the format
  for (size_t i = 0; i < values.size(); ++i) std::memcpy(bytes.data() + 4 + 8 * i, &values[i], 8);
  return bytes;
}

bool setStateFrom(ProcessorCore& core, std::vector<uint8_t> bytes) {
  // An empty vector may have no buffer at all, and the memory source copies
  // from data() even for zero bytes; give it one.
  bytes.reserve(bytes.size() + 1);
  sv_test::MemorySource source(std::move(bytes));
  return core.setState(source);
}

// A block of no samples: what a host sends to deliver parameter changes only.
void flushChanges(ProcessorCore& core, const std::vector<ParamPoint>& changes = {}) {
  core.process(changes.data(), static_cast<int32_t>(changes.size()), nullptr, nullptr, 0, nullptr, 0, 0, nullptr);
}

const std::vector<ParamPoint> kDryChanges = {{kParamMix, 0.0}, {kParamOutput, toNormalized(kParamOutput, 0.0)}};

TEST(ProcessorCore, StereoInputIsProcessedAsTheMeanOfItsChannels) {
  auto core = preparedCore();
  const size_t n = 8192;
  const Channels input = {noise(1, n), noise(2, n)};
  // Mix 0 at 0 dB passes the engine's input through, delayed by its latency.
  const Channels output = run(*core, input, 2, kDryChanges);
  const size_t latency = static_cast<size_t>(core->tailSamples());
  ASSERT_EQ(latency, 2213u);
  for (size_t i = 0; i + latency < n; ++i) {
    const float mean = (input[0][i] + input[1][i]) / 2.0f;
    ASSERT_EQ(output[0][i + latency], mean) << i;
    ASSERT_EQ(output[1][i + latency], mean) << i;
  }
}

TEST(ProcessorCore, InputBusWithoutChannelsFeedsSilence) {
  auto core = preparedCore();
  std::vector<float> left(kBlock, 1.0f), right(kBlock, 1.0f);
  float* outputs[] = {left.data(), right.data()};
  const float* noChannels[1] = {nullptr};  // the bus exists but has no channels
  for (int block = 0; block < 8; ++block) {
    core->process(kDryChanges.data(), 2, nullptr, noChannels, 0, outputs, 2, kBlock, nullptr);
    for (int32_t i = 0; i < kBlock; ++i) ASSERT_EQ(left[static_cast<size_t>(i)], 0.0f);
  }
}

// The engine's two channels differ once the harmony voice sounds; a reference
// engine fed the same mono signal shows what each output layout must carry.
TEST(ProcessorCore, OutputLayoutsCarryTheEngineChannels) {
  const size_t n = 32768;
  const std::vector<float> voice = sine(220.0, 0.3, n);
  const std::vector<ParamPoint> changes = {{kParamHarmony, 1.0}};

  VoiceEngine reference;
  reference.configure(kRate);
  double params[kNumParams];
  for (int32_t id = 0; id < kNumParams; ++id) params[id] = defaultNormalized(id);
  reference.applySettings(toVoiceSettings(params));
  reference.reset();
  params[kParamHarmony] = 1.0;
  reference.applySettings(toVoiceSettings(params));
  std::vector<float> refL(n), refR(n);
  for (size_t start = 0; start < n; start += kBlock)
    reference.process(voice.data() + start, refL.data() + start, refR.data() + start, kBlock);
  bool channelsDiffer = false;
  for (size_t i = 0; i < n; ++i) channelsDiffer = channelsDiffer || refL[i] != refR[i];
  ASSERT_TRUE(channelsDiffer) << "the fixture needs distinct engine channels";

  struct Layout {
    int32_t outputs;
    std::vector<int> source;  // per output channel: 0 left, 1 right, 2 mean of both
  };
  const Layout layouts[] = {{1, {2}}, {2, {0, 1}}, {3, {0, 1, 0}}, {4, {0, 1, 0, 0}}};
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.outputs);
    auto core = preparedCore();
    const Channels output = run(*core, {voice}, layout.outputs, changes);
    for (size_t c = 0; c < layout.source.size(); ++c) {
      for (size_t i = 0; i < n; ++i) {
        const float expected = layout.source[c] == 0   ? refL[i]
                               : layout.source[c] == 1 ? refR[i]
                                                       : (refL[i] + refR[i]) * 0.5f;
        ASSERT_EQ(output[c][i], expected) << "channel " << c << " sample " << i;
      }
    }
  }
}

TEST(ProcessorCore, OnlyTheLastChangeOfAnIdInABlockApplies) {
  auto core = preparedCore();
  const size_t n = 4096;
  const Channels input = {noise(3, n)};
  const Channels output =
      run(*core, input, 2, {{kParamMix, 0.25}, {kParamOutput, toNormalized(kParamOutput, 0.0)}, {kParamMix, 0.0}});
  EXPECT_EQ(core->params()[kParamMix], 0.0);
  const size_t latency = static_cast<size_t>(core->tailSamples());
  for (size_t i = 0; i + latency < n; ++i) ASSERT_EQ(output[0][i + latency], input[0][i]) << i;
}

TEST(ProcessorCore, ChangesOutsideTheInputIdsAreIgnored) {
  auto core = preparedCore();
  flushChanges(*core, {{kParamLevel, 0.7}, {kParamPlaying, 1.0}, {-1, 0.5}, {kNumParams + 3, 0.5}});
  for (int32_t id = 0; id < kNumParams; ++id) EXPECT_EQ(core->params()[id], defaultNormalized(id)) << id;
}

TEST(ProcessorCore, LatencyFollowsRateAndLowLatencyFlag) {
  struct Case {
    double setupRate;  // 0: no set-up
    bool lowLatency;
    int32_t expected;
  };
  const Case cases[] = {{44100.0, false, 2213}, {44100.0, true, 132}, {48000.0, false, 2409},
                        {48000.0, true, 144},   {0.0, false, 2213},   {0.0, true, 132}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setupRate << " Hz, low latency " << c.lowLatency);
    ProcessorCore core;
    EXPECT_EQ(core.setupProcessing(c.setupRate, kBlock), c.setupRate > 0.0);
    flushChanges(core, {{kParamLowLatency, c.lowLatency ? 1.0 : 0.0}});
    EXPECT_EQ(core.latencySamples(), c.expected);
    if (c.setupRate > 0.0) {
      EXPECT_EQ(core.tailSamples(), c.expected);
    }
  }
}

TEST(ProcessorCore, LowLatencyMessageSwitchesTheReportedLatencyAtOnce) {
  auto core = preparedCore(48000.0);
  core->notifyLowLatency(true);
  EXPECT_EQ(core->latencySamples(), 144);
  EXPECT_EQ(core->tailSamples(), 2409) << "the engine follows at the next block";
  // The next block switches the engine even when the host never sends the
  // parameter itself, so what is processed matches what is reported.
  flushChanges(*core);
  EXPECT_EQ(core->tailSamples(), 144);
  EXPECT_EQ(core->params()[kParamLowLatency], 1.0);
  core->notifyLowLatency(false);
  EXPECT_EQ(core->latencySamples(), 2409);
  // A host change in the same block is newer than the message and wins.
  flushChanges(*core, {{kParamLowLatency, 1.0}});
  EXPECT_EQ(core->tailSamples(), 144);
  EXPECT_EQ(core->latencySamples(), 144);
}

// A host that automates "Low Latency" sends it to the processor only; the
// processor then reports the mode it runs in through an output value that
// hosts pass to the controller.
TEST(ProcessorCore, OutputValuesReportTheLatencyModeBeingProcessed) {
  auto core = preparedCore();
  std::vector<float> in(64, 0.0f), left(64), right(64);
  const float* inputs[] = {in.data()};
  float* outputs[] = {left.data(), right.data()};
  OutputParamValues values{};
  core->process(nullptr, 0, nullptr, inputs, 1, outputs, 2, 64, &values);
  EXPECT_EQ(values.latencyReport, 0.0);
  const ParamPoint on[] = {{kParamLowLatency, 1.0}};
  core->process(on, 1, nullptr, inputs, 1, outputs, 2, 64, &values);
  EXPECT_EQ(values.latencyReport, 1.0);
  EXPECT_EQ(core->latencySamples(), 132);
  EXPECT_EQ(core->tailSamples(), 132);
}

// A click through the core with bypass on comes out exactly the latency
// later, on its own channel; switching back is seamless because the engine
// kept running; the state says bypass is on and nothing else changed.
TEST(ProcessorCore, BypassPassesTheInputDelayedByTheLatencyAndKeepsTheEngineRunning) {
  const size_t n = 20000;
  const std::vector<float> voice = sine(220.0, 0.4, n);
  Channels input = {voice, noise(5u, n)};
  std::vector<ParamPoint> bypassOn = {{kParamBypass, 1.0}, {kParamSpeed, 0.3}};

  for (bool lowLatency : {false, true}) {
    SCOPED_TRACE(lowLatency ? "low latency" : "normal");
    auto bypassed = preparedCore();
    auto running = preparedCore();
    std::vector<ParamPoint> settings = {{kParamSpeed, 0.3}, {kParamLowLatency, lowLatency ? 1.0 : 0.0}};
    run(*running, {std::vector<float>(kBlock, 0.0f)}, 2, settings);
    run(*bypassed, {std::vector<float>(kBlock, 0.0f)}, 2, settings);
    const std::vector<uint8_t> stateBefore = stateOf(*bypassed);
    const Channels out = run(*bypassed, input, 2, {{kParamBypass, 1.0}});
    EXPECT_TRUE(bypassed->bypassed());
    std::vector<uint8_t> expectedState = stateBefore;
    ASSERT_EQ(expectedState.size(), static_cast<size_t>(kStateWrittenBytes));
    const double on = 1.0;
    std::memcpy(expectedState.data() + kBypassValueOffset, &on, 8);
    EXPECT_EQ(stateOf(*bypassed), expectedState) << "only the stored bypass value changes";
    const auto latency = static_cast<size_t>(bypassed->latencySamples());
    // Fully bypassed from 10 ms on: the input itself, delayed, per channel.
    const size_t fade = static_cast<size_t>(0.01 * kRate) + 1;
    for (size_t i = fade; i < n; ++i) {
      const float expectedLeft = i >= latency ? input[0][i - latency] : 0.0f;
      const float expectedRight = i >= latency ? input[1][i - latency] : 0.0f;
      ASSERT_EQ(out[0][i], expectedLeft) << "sample " << i;
      ASSERT_EQ(out[1][i], expectedRight) << "sample " << i;
    }
    // Switching back crossfades for 10 ms, then the output is exactly what a
    // processor that was never bypassed gives.
    run(*running, input, 2, {});
    const Channels after = run(*bypassed, input, 2, {{kParamBypass, 0.0}});
    const Channels reference = run(*running, input, 2, {});
    EXPECT_FALSE(bypassed->bypassed());
    EXPECT_NE(after[0][10], reference[0][10]) << "the switch back fades";
    for (size_t i = fade; i < n; ++i) ASSERT_EQ(after[0][i], reference[0][i]) << "sample " << i;
  }
}

// The state keeps bypass: a processor loaded from it before processing starts
// is bypassed from its first sample, one loaded while audio runs fades over
// the switch's 10 ms, and a complete state from before bypass was kept
// switches it off while a shorter one leaves it alone.
TEST(ProcessorCore, BypassComesBackFromTheState) {
  const size_t n = 8 * kBlock;  // longer than the latency
  const Channels input = {noise(11u, n)};
  auto source = preparedCore();
  // Output at -12 dB, so the processed signal is plainly not the dry one, and
  // low latency, so a fade would reach past the latency into audible samples.
  const std::vector<ParamPoint> quieter = {{kParamOutput, toNormalized(kParamOutput, -12.0)},
                                           {kParamLowLatency, 1.0}};
  std::vector<ParamPoint> bypassedQuieter = quieter;
  bypassedQuieter.push_back({kParamBypass, 1.0});
  run(*source, input, 2, bypassedQuieter);
  const std::vector<uint8_t> saved = stateOf(*source);

  // Loaded before set-up and activation, as a host reopening a project does.
  ProcessorCore loaded;
  ASSERT_TRUE(setStateFrom(loaded, saved));
  EXPECT_EQ(stateOf(loaded), saved) << "getState sees the loaded bypass before any block";
  loaded.setupProcessing(kRate, kBlock);
  loaded.setActive(true);
  EXPECT_TRUE(loaded.bypassed());
  const Channels quiet = run(loaded, input, 2, {});
  const auto latency = static_cast<size_t>(loaded.latencySamples());
  for (size_t i = 0; i < n; ++i)
    ASSERT_EQ(quiet[0][i], i >= latency ? input[0][i - latency] : 0.0f) << "no fade at sample " << i;

  // Loaded while processing: the next block fades from processed to dry.
  auto running = preparedCore();
  run(*running, input, 2, quieter);
  ASSERT_TRUE(setStateFrom(*running, saved));
  const Channels faded = run(*running, input, 2, {});
  EXPECT_TRUE(running->bypassed());
  // The input ran twice in a row, so the dry signal at i is from the first pass before the latency.
  auto dryAt = [&](size_t i) { return i >= latency ? input[0][i - latency] : input[0][i + n - latency]; };
  const size_t fade = static_cast<size_t>(0.01 * kRate) + 1;
  EXPECT_NE(faded[0][5], dryAt(5)) << "the loaded switch crossfades";
  for (size_t i = fade; i < n; ++i) ASSERT_EQ(faded[0][i], dryAt(i)) << "sample " << i;

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool bypassAfter;
  };
  const Case cases[] = {
      {"a complete state without the record", std::vector<uint8_t>(saved.begin(), saved.begin() + kStateBytes),
       false},
      {"version only", std::vector<uint8_t>(saved.begin(), saved.begin() + 4), true},
      {"three values", std::vector<uint8_t>(saved.begin(), saved.begin() + 28), true},
      {"the whole state", saved, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = preparedCore();
    flushChanges(*core, {{kParamBypass, 1.0}});
    ASSERT_TRUE(setStateFrom(*core, c.bytes));
    flushChanges(*core);
    EXPECT_EQ(core->bypassed(), c.bypassAfter);
    EXPECT_EQ(stateOf(*core)[kBypassValueOffset + 7], c.bypassAfter ? 0x3F : 0x00)
        << "the state written next says the same";
  }
}

TEST(ProcessorCore, ExactlySilentOutputChannelsAreFlagged) {
  auto core = preparedCore();
  std::vector<float> zeros(kBlock, 0.0f), loud = sine(440.0, 0.5, kBlock), left(kBlock), right(kBlock), third(kBlock);
  float* outputs[] = {left.data(), right.data(), third.data()};
  // Silence in, from a fresh engine: silence out, every channel flagged.
  const float* silent[] = {zeros.data()};
  core->process(nullptr, 0, nullptr, silent, 1, outputs, 3, kBlock, nullptr);
  EXPECT_EQ(core->outputSilenceFlags(), 0b111u);
  // Dry, sounding input: nothing flagged.
  const float* sounding[] = {loud.data()};
  core->process(kDryChanges.data(), static_cast<int32_t>(kDryChanges.size()), nullptr, sounding, 1, outputs, 3,
                kBlock, nullptr);
  for (int i = 0; i < 8; ++i) core->process(nullptr, 0, nullptr, sounding, 1, outputs, 3, kBlock, nullptr);
  EXPECT_EQ(core->outputSilenceFlags(), 0u);
  // A null channel is not written and not flagged.
  float* withGap[] = {left.data(), nullptr};
  core->process(nullptr, 0, nullptr, sounding, 1, withGap, 2, kBlock, nullptr);
  EXPECT_EQ(core->outputSilenceFlags(), 0u);
}

// Bypassed, the output is the input the latency later, so a single click
// placed in the input lands on any output sample wanted: a block whose only
// sound is one sample, wherever it is, is not silent, and the next one is.
TEST(ProcessorCore, ABlockWithOneSoundingSampleIsNeverFlaggedSilent) {
  for (int32_t at : {0, kBlock / 2, kBlock - 1}) {
    SCOPED_TRACE(at);
    auto core = preparedCore();
    const auto latency = static_cast<size_t>(core->latencySamples());
    const size_t blocks = latency / kBlock + 3;
    std::vector<float> input(blocks * kBlock, 0.0f), left(kBlock), right(kBlock);
    const size_t clickBlock = blocks - 2;
    input[clickBlock * kBlock + static_cast<size_t>(at) - latency] = 0.25f;
    float* outputs[] = {left.data(), right.data()};
    const std::vector<ParamPoint> bypassOn = {{kParamBypass, 1.0}};
    for (size_t b = 0; b < blocks; ++b) {
      const float* in[] = {input.data() + b * kBlock};
      core->process(b == 0 ? bypassOn.data() : nullptr, b == 0 ? 1 : 0, nullptr, in, 1, outputs, 2, kBlock, nullptr);
      if (b == clickBlock) {
        ASSERT_EQ(left[static_cast<size_t>(at)], 0.25f);
        EXPECT_EQ(core->outputSilenceFlags(), 0u) << "the click's block";
      } else if (b == clickBlock + 1) {
        EXPECT_EQ(core->outputSilenceFlags(), 0b11u) << "the block after it";
      }
    }
  }
}

// The switch to bypass blends for the whole 10 ms: halfway the output is
// half processed, half dry, and only from 10 ms on is it the dry input.
TEST(ProcessorCore, BypassCrossfadeBlendsForTheWholeTenMilliseconds) {
  const size_t n = 4 * kBlock;
  const Channels input = {noise(7u, n)};
  // Low latency, so the dry signal sounds during the fade; -12 dB output, so
  // the processed signal plainly differs from it.
  const std::vector<ParamPoint> settings = {{kParamLowLatency, 1.0}, {kParamOutput, toNormalized(kParamOutput, -12.0)}};
  auto reference = preparedCore();
  auto switched = preparedCore();
  run(*reference, input, 2, settings);
  run(*switched, input, 2, settings);
  const Channels processed = run(*reference, input, 2, {});
  const Channels out = run(*switched, input, 2, {{kParamBypass, 1.0}});
  const auto latency = static_cast<size_t>(switched->latencySamples());
  auto dryAt = [&](size_t i) { return i >= latency ? input[0][i - latency] : input[0][i + n - latency]; };
  const size_t fadeSamples = static_cast<size_t>(0.01 * kRate);  // 441
  struct Point {
    size_t sample;
    double mix;  // share of the dry signal
  };
  for (const Point& p : {Point{fadeSamples / 2, 0.5}, Point{fadeSamples - 10, 0.98}}) {
    const double wet = static_cast<double>(processed[0][p.sample]);
    const double dry = static_cast<double>(dryAt(p.sample));
    EXPECT_NEAR(static_cast<double>(out[0][p.sample]), wet * (1.0 - p.mix) + dry * p.mix,
                0.01 * std::fabs(wet - dry) + 1e-6)
        << "sample " << p.sample;
    EXPECT_NE(out[0][p.sample], dryAt(p.sample)) << "still fading at sample " << p.sample;
  }
  for (size_t i = fadeSamples + 1; i < n; ++i) ASSERT_EQ(out[0][i], dryAt(i)) << "sample " << i;
}

// Hosts have sent NaN and infinite positions and tempos; they count as
// absent, so the grid and the beat output stay numbers and recover.
TEST(ProcessorCore, NonFiniteTransportValuesCountAsAbsent) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double ppq, tempo;
  };
  const Case cases[] = {{"NaN position", kNaN, 120.0},   {"infinite position", -kInf, 120.0},
                        {"NaN tempo", 2.25, kNaN},       {"infinite tempo", 2.25, kInf},
                        {"huge tempo", 2.25, 1e308},     {"huge position", 1e300, 120.0},
                        {"both NaN", kNaN, kNaN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = preparedCore();
    std::vector<float> in(441, 0.25f), left(441), right(441);
    const float* inputs[] = {in.data()};
    float* outputs[] = {left.data(), right.data()};
    OutputParamValues values{};
    HostTransport hostile{true, true, true, true, c.ppq, c.tempo};
    for (int block = 0; block < 3; ++block) core->process(nullptr, 0, &hostile, inputs, 1, outputs, 2, 441, &values);
    for (double v : values.values) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
    }
    EXPECT_TRUE(std::isfinite(core->engine().transport.ppq));
    EXPECT_TRUE(std::isfinite(core->engine().transport.tempo));
    for (float v : left) EXPECT_TRUE(std::isfinite(v));
    // A sane transport afterwards is reported as it is.
    HostTransport sane{true, true, true, true, 3.3, 150.0};
    core->process(nullptr, 0, &sane, inputs, 1, outputs, 2, 441, &values);
    EXPECT_NEAR(values.values[kParamBeat - kNumInputParams], 0.325, 1e-12);
  }
}

TEST(ProcessorCore, TransportCasesReachEngineAndOutputs) {
  struct Case {
    const char* name;
    bool present, tempoValid, positionValid;
    double tempo;
    // expectations
    double engineTempo, enginePpq;
    bool ppqValid, enginePlaying;
    double tempoOut, beatOut, playingOut;
  };
  // One block of 441 samples at 44.1 kHz lasts 0.01 s: at 150 BPM that is 0.025 beats.
  const double ppq = 3.3;
  const Case cases[] = {
      {"tempo and position", true, true, true, 150.0, 150.0, ppq, true, true, 130.0 / 380.0, 0.325, 1.0},
      {"tempo only", true, true, false, 150.0, 120.0, 0.0, false, true, 130.0 / 380.0, 0.0, 0.0},
      {"position only", true, false, true, 150.0, 120.0, ppq, true, true, 100.0 / 380.0, 0.3, 1.0},
      {"neither", true, false, false, 150.0, 120.0, 0.0, false, true, 100.0 / 380.0, 0.0, 0.0},
      {"no process context", false, true, true, 150.0, 120.0, 0.0, false, false, 100.0 / 380.0, 0.0, 0.0},
      {"tempo of 1 BPM or less", true, true, true, 0.5, 120.0, ppq, true, true, 0.0, 0.3 + 441.0 / kRate * 0.5 / 60.0,
       1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = preparedCore();
    HostTransport transport;
    transport.present = c.present;
    transport.playing = true;
    transport.tempoValid = c.tempoValid;
    transport.positionValid = c.positionValid;
    transport.ppq = ppq;
    transport.tempo = c.tempo;
    std::vector<float> in(441, 0.0f), left(441), right(441);
    const float* inputs[] = {in.data()};
    float* outputs[] = {left.data(), right.data()};
    OutputParamValues values{};
    core->process(nullptr, 0, &transport, inputs, 1, outputs, 2, 441, &values);

    const EngineTransport& engine = core->engine().transport;
    EXPECT_EQ(engine.tempo, c.engineTempo);
    EXPECT_EQ(engine.ppq, c.enginePpq);
    EXPECT_EQ(engine.ppqValid, c.ppqValid);
    EXPECT_EQ(engine.playing, c.enginePlaying);
    EXPECT_NEAR(values.values[kParamTempo - kNumInputParams], c.tempoOut, 1e-12);
    EXPECT_NEAR(values.values[kParamBeat - kNumInputParams], c.beatOut, 1e-12);
    EXPECT_EQ(values.values[kParamPlaying - kNumInputParams], c.playingOut);
  }
}

TEST(ProcessorCore, TempoWithoutPositionKeepsTheLastGridTempo) {
  auto core = preparedCore();
  std::vector<float> in(64, 0.0f), left(64), right(64);
  const float* inputs[] = {in.data()};
  float* outputs[] = {left.data(), right.data()};
  OutputParamValues values{};
  HostTransport withPosition{true, true, true, true, 0.0, 90.0};
  core->process(nullptr, 0, &withPosition, inputs, 1, outputs, 2, 64, &values);
  HostTransport tempoOnly{true, true, false, true, 0.0, 170.0};
  core->process(nullptr, 0, &tempoOnly, inputs, 1, outputs, 2, 64, &values);
  EXPECT_EQ(core->engine().transport.tempo, 90.0);
  EXPECT_NEAR(values.values[kParamTempo - kNumInputParams], 150.0 / 380.0, 1e-12);
}

TEST(ProcessorCore, OutputValuesCarryPitchAndLevelMeters) {
  auto core = preparedCore();
  const size_t n = 22050;
  const std::vector<float> voice = sine(220.0, 0.5, n);
  std::vector<float> left(kBlock), right(kBlock);
  float* outputs[] = {left.data(), right.data()};
  OutputParamValues values{};
  for (size_t start = 0; start + kBlock <= n; start += kBlock) {
    const float* inputs[] = {voice.data() + start};
    core->process(nullptr, 0, nullptr, inputs, 1, outputs, 2, kBlock, &values);
  }
  // 220 Hz is MIDI 57: 0.02 + 0.98 * (57 - 24) / 84.
  EXPECT_NEAR(values.values[kParamPitchIn - kNumInputParams], 0.02 + 0.98 * 33.0 / 84.0, 0.002);
  EXPECT_NEAR(values.values[kParamPitchOut - kNumInputParams], encodePitchOutput(core->engine().meters().pitchOut),
              1e-12);
  EXPECT_GT(values.values[kParamPitchOut - kNumInputParams], 0.0);
  // A sine of amplitude 0.5 has an RMS of -9.03 dBFS: (60 - 9.03) / 60.
  EXPECT_NEAR(values.values[kParamLevel - kNumInputParams], 0.8495, 0.005);
}

TEST(ProcessorCore, StateRoundTripRestoresAllInputValuesBitForBit) {
  auto source = preparedCore();
  std::vector<ParamPoint> changes;
  for (int32_t id = 0; id < kNumInputParams; ++id) changes.push_back({id, std::nextafter((id + 1) / 19.0, 1.0)});
  flushChanges(*source, changes);
  const std::vector<uint8_t> saved = stateOf(*source);
  ASSERT_EQ(saved.size(), static_cast<size_t>(kStateWrittenBytes));

  auto restored = preparedCore();
  ASSERT_TRUE(setStateFrom(*restored, saved));
  EXPECT_EQ(stateOf(*restored), saved) << "getState sees a published state before the audio thread takes it";
  flushChanges(*restored);
  for (int32_t id = 0; id < kNumInputParams; ++id) {
    const double expected = changes[static_cast<size_t>(id)].value;
    EXPECT_EQ(std::memcmp(&restored->params()[id], &expected, sizeof expected), 0) << id;
  }
  EXPECT_EQ(stateOf(*restored), saved);
}

TEST(ProcessorCore, ShortStatesChangeOnlyWhatTheyHold) {
  std::vector<double> earlier(kNumInputParams);
  for (int32_t id = 0; id < kNumInputParams; ++id) earlier[static_cast<size_t>(id)] = 0.1 + 0.05 * id;
  const std::vector<double> incoming = {0.9, 0.8, 0.7};

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool accepted;
    size_t valuesTaken;
  };
  const std::vector<uint8_t> full = stateBytes(kStateVersion, incoming);
  const Case cases[] = {
      {"empty", {}, false, 0},
      {"half a version", {8, 0}, false, 0},
      {"version only", stateBytes(kStateVersion, {}), true, 0},
      {"three values", full, true, 3},
      {"three values and a torn fourth", [&] {
         auto b = full;
         b.insert(b.end(), {1, 2, 3});
         return b;
       }(),
       true, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = preparedCore();
    ASSERT_TRUE(setStateFrom(*core, stateBytes(kStateVersion, earlier)));
    EXPECT_EQ(setStateFrom(*core, c.bytes), c.accepted);
    flushChanges(*core);
    for (size_t id = 0; id < static_cast<size_t>(kNumInputParams); ++id)
      EXPECT_EQ(core->params()[id], id < c.valuesTaken ? incoming[id] : earlier[id]) << id;
  }
}

TEST(ProcessorCore, StateSetsTheLatencyFlagAtOnceAndTheEngineAtTheNextBlock) {
  auto core = preparedCore();
  std::vector<double> values(kNumInputParams);
  for (int32_t id = 0; id < kNumInputParams; ++id) values[static_cast<size_t>(id)] = defaultNormalized(id);
  values[kParamLowLatency] = 1.0;
  ASSERT_TRUE(setStateFrom(*core, stateBytes(kStateVersion, values)));
  EXPECT_EQ(core->latencySamples(), 132);
  EXPECT_EQ(core->tailSamples(), 2213);
  flushChanges(*core);
  EXPECT_EQ(core->tailSamples(), 132);
}

TEST(ProcessorCore, BlocksWithoutSamplesOrBusesStillTakeTheChanges) {
  struct Case {
    const char* name;
    bool inputBus, outputBus;
    int32_t samples;
    bool silenced;  // the output bus gets silence (and its flag) instead of being left alone
  };
  const Case cases[] = {{"no samples", true, true, 0, false},
                        {"no input bus", false, true, 64, true},
                        {"no output bus", true, false, 64, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = preparedCore();
    std::vector<float> in(64, 0.5f);
    std::vector<float> out(64, 7.0f);
    const float* inputs[] = {in.data()};
    float* outputs[] = {out.data()};
    OutputParamValues values{};
    values.values[0] = -5.0;
    const ParamPoint changes[] = {{kParamMix, 0.3}, {kParamLowLatency, 1.0}};
    core->process(changes, 2, nullptr, c.inputBus ? inputs : nullptr, 1, c.outputBus ? outputs : nullptr, 1,
                  c.samples, &values);
    EXPECT_EQ(core->params()[kParamMix], 0.3);
    EXPECT_EQ(core->tailSamples(), 132);
    EXPECT_TRUE(core->lowLatencyFlag.load());
    if (c.silenced) {
      EXPECT_EQ(out, std::vector<float>(64, 0.0f));
      EXPECT_EQ(core->outputSilenceFlags(), 1u);
    } else {
      EXPECT_EQ(out[0], 7.0f) << "output left alone";
      EXPECT_EQ(core->outputSilenceFlags(), 0u);
    }
    EXPECT_EQ(values.values[0], -5.0) << "no output values for an empty block";
  }
}

TEST(ProcessorCore, ProcessingWithoutSetupGivesSilence) {
  ProcessorCore core;
  std::vector<float> in(64, 0.5f), out(64, 7.0f);
  const float* inputs[] = {in.data()};
  float* outputs[] = {out.data()};
  core.process(nullptr, 0, nullptr, inputs, 1, outputs, 1, 64, nullptr);
  for (float x : out) ASSERT_EQ(x, 0.0f);
}

TEST(ProcessorCore, BlocksLargerThanAnnouncedAreProcessedWhole) {
  ProcessorCore core;
  core.setupProcessing(kRate, 64);
  core.setActive(true);
  const size_t n = 6000;
  const Channels input = {noise(8, n), noise(9, n)};
  Channels output(2, std::vector<float>(n));
  const float* inputs[] = {input[0].data(), input[1].data()};
  float* outputs[] = {output[0].data(), output[1].data()};
  core.process(kDryChanges.data(), 2, nullptr, inputs, 2, outputs, 2, static_cast<int32_t>(n), nullptr);
  const size_t latency = static_cast<size_t>(core.tailSamples());
  for (size_t i = 0; i + latency < n; ++i) ASSERT_EQ(output[1][i + latency], (input[0][i] + input[1][i]) / 2.0f) << i;
}

TEST(ProcessorCore, ProcessDoesNotAllocate) {
  auto core = preparedCore();
  const std::vector<float> voice = sine(196.0, 0.4, kBlock);
  const std::vector<float> second = noise(4, kBlock);
  std::vector<float> o0(kBlock), o1(kBlock), o2(kBlock);
  const float* inputs[] = {voice.data(), second.data()};
  float* outputs[] = {o0.data(), o1.data(), o2.data()};
  OutputParamValues values{};
  const HostTransport transports[] = {{true, true, true, true, 0.0, 128.0},
                                      {true, true, false, true, 0.0, 140.0},
                                      {true, false, true, false, 2.0, 120.0},
                                      {true, false, false, false, 0.0, 120.0}};

  alloccount::start();
  for (int block = 0; block < 200; ++block) {
    const double toggle = (block / 10) % 2;
    const ParamPoint changes[] = {{kParamLowLatency, (block / 25) % 2 ? 1.0 : 0.0},
                                  {kParamHarmony, toggle},
                                  {kParamCharacter, ((block / 7) % 7) / 6.0},
                                  {kParamStutter, ((block / 13) % 3) / 2.0},
                                  {kParamGlitchHold, toggle},
                                  {kParamFormant, 0.3 + 0.4 * toggle}};
    const HostTransport* transport = block % 5 == 4 ? nullptr : &transports[block % 4];
    core->process(block % 3 == 0 ? changes : nullptr, 6, transport, inputs, 1 + block % 2, outputs, 1 + block % 3,
                  kBlock, &values);
  }
  const int64_t allocations = static_cast<int64_t>(alloccount::stop());
  EXPECT_EQ(allocations, 0);
}

// One thread publishes states whose 17 values are all equal and reads them
// back with getState() while another runs process(): every record either
// side sees must be one of the published ones, never a mix of two.
TEST(ProcessorCore, StatePublishedDuringProcessingIsNeverTorn) {
  auto core = preparedCore();
  constexpr int kStates = 60000;
  auto recordValue = [](int k) { return static_cast<double>(k % 101) / 100.0; };
  std::vector<std::vector<uint8_t>> states;
  for (int k = 0; k < kStates; ++k)
    states.push_back(stateBytes(kStateVersion, std::vector<double>(kNumInputParams, recordValue(k))));
  // Start from a uniform record too: the defaults differ from id to id.
  ASSERT_TRUE(setStateFrom(*core, stateBytes(kStateVersion, std::vector<double>(kNumInputParams, 0.5))));
  flushChanges(*core);

  // Both threads start together, so their work overlaps.
  std::atomic<int> ready{0};
  auto startTogether = [&ready] {
    ready.fetch_add(1);
    while (ready.load() < 2) {
    }
  };
  std::atomic<bool> writerDone{false};
  int tornStates = 0;
  std::thread writer([&] {
    startTogether();
    for (const auto& bytes : states) {
      setStateFrom(*core, bytes);
      const std::vector<uint8_t> saved = stateOf(*core);
      for (int i = 1; i < kNumInputParams; ++i)
        if (std::memcmp(saved.data() + 4, saved.data() + 4 + 8 * i, 8) != 0) ++tornStates;
    }
    writerDone.store(true);
  });

  std::vector<float> in(64, 0.0f), left(64), right(64);
  const float* inputs[] = {in.data()};
  float* outputs[] = {left.data(), right.data()};
  int tornBlocks = 0;
  auto uniform = [&] {
    const double* p = core->params();
    for (int i = 1; i < kNumInputParams; ++i)
      if (std::memcmp(&p[0], &p[i], sizeof(double)) != 0) return false;
    return true;
  };
  // Mostly blocks without samples, so the audio side polls often enough to
  // meet writes in progress; every eighth block runs the engine as well.
  startTogether();
  for (int block = 0; !writerDone.load(); ++block) {
    core->process(nullptr, 0, nullptr, inputs, 1, outputs, 2, block % 8 == 0 ? 64 : 0, nullptr);
    if (!uniform()) ++tornBlocks;
  }
  writer.join();
  core->process(nullptr, 0, nullptr, inputs, 1, outputs, 2, 64, nullptr);

  EXPECT_EQ(tornBlocks, 0);
  EXPECT_EQ(tornStates, 0);
  EXPECT_EQ(core->params()[0], recordValue(kStates - 1)) << "the last published state is applied";
  EXPECT_EQ(core->tailSamples(), core->latencySamples());
}

}  // namespace

namespace {

// The record a state from before "MIDI Notes" was kept ends with: bypass only.
std::vector<uint8_t> bypassOnlyRecord(double bypass) {
  std::vector<uint8_t> bytes = {'P', 'r', 'm', '1', 12, 0, 0, 0, 23, 0, 0, 0};
  uint8_t value[8];
  std::memcpy(value, &bypass, 8);
  bytes.insert(bytes.end(), value, value + 8);
  return bytes;
}

}  // namespace

// "MIDI Notes" survives a reload; states written before it was kept (the
// 140-byte core, or the core with a bypass-only record: 160 bytes) load with
// MIDI off, and a state with it is read by a reader that knows only bypass
// (the record reader skips ids it does not keep, tested with StateStream).
TEST(ProcessorCore, MidiNotesComesBackFromTheStateAndOldStatesLoadWithMidiOff) {
  const double kHeld = 1.0;
  auto source = preparedCore();
  flushChanges(*source, {{kParamMidiNotes, kHeld}});
  EXPECT_EQ(source->midiNotes(), kHeld);
  const std::vector<uint8_t> saved = stateOf(*source);
  ASSERT_EQ(saved.size(), static_cast<size_t>(kStateWrittenBytes));

  std::vector<uint8_t> core140 = stateBytes(8, std::vector<double>(17, 0.25));
  std::vector<uint8_t> state160 = core140;
  const std::vector<uint8_t> record = bypassOnlyRecord(1.0);
  state160.insert(state160.end(), record.begin(), record.end());
  ASSERT_EQ(state160.size(), 160u);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    double midiNotesAfter;
    bool bypassAfter;
  };
  const Case cases[] = {
      {"the state written with MIDI held", saved, kHeld, false},
      {"140 bytes", core140, 0.0, false},
      {"160 bytes, bypass only", state160, 0.0, true},
      {"version only keeps what was", std::vector<uint8_t>(saved.begin(), saved.begin() + 4), 0.5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto core = preparedCore();
    flushChanges(*core, {{kParamMidiNotes, 0.5}});
    ASSERT_TRUE(setStateFrom(*core, c.bytes));
    flushChanges(*core);
    EXPECT_EQ(core->midiNotes(), c.midiNotesAfter);
    EXPECT_EQ(core->bypassed(), c.bypassAfter);
    EXPECT_EQ(core->engine().midiTargets().mode(), midiNotesMode(c.midiNotesAfter)) << "the engine follows";
    // The next state written says the same.
    const std::vector<uint8_t> again = stateOf(*core);
    double stored = -1.0;
    std::memcpy(&stored, again.data() + kBypassValueOffset + 8 + 4, 8);
    EXPECT_EQ(stored, c.midiNotesAfter);
  }
}

// Every pitch-class mask survives the trip through a normalised value.
TEST(ProcessorCore, MidiTargetsEncodeEveryMaskExactly) {
  for (uint32_t mask = 0; mask < 4096; ++mask)
    ASSERT_EQ(decodeMidiTargets(encodeMidiTargets(static_cast<uint16_t>(mask))), mask);
  EXPECT_EQ(decodeMidiTargets(std::nan("")), 0u);
  EXPECT_EQ(decodeMidiTargets(7.0), 0xFFFu);
}
