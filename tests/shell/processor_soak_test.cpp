// Soak test of the processor core as a careless or hostile host drives it:
// set-ups at random rates from 8 to 384 kHz, blocks of 0 to 8192 samples,
// random automation of every input parameter and of bypass (values outside
// 0..1 and NaN included), changes for ids that do not exist, transports with
// NaN, infinite, huge and negative positions and tempos, and input with NaN,
// infinities, huge values and denormals. Every block must give finite output
// and finite output values in 0..1, allocate nothing and cost a bounded
// amount of CPU time for its length.
//
// It runs for SV_SOAK_SECONDS of CPU time (3 by default; scripts/soak runs it
// for longer) from the seed SV_SOAK_SEED (fixed by default, so a failure
// repeats; the seed and the session are in the failure message).
#include <gtest/gtest.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "plugin/shell/host_params.h"
#include "plugin/shell/processor_core.h"
#include "tests/support/allocation_counter.h"

using namespace sv;

namespace {

constexpr int32_t kMaxBlock = 8192;
constexpr double kDefaultSeconds = 3.0;
constexpr uint32_t kDefaultSeed = 20261216;
constexpr int kBlocksPerSession = 60;
// Work bound per block: generous (the sanitizer builds run several times
// slower, and a switch of every parameter may land in one block), but far
// below what a runaway loop or an unbounded reset costs.
constexpr double kBoundFixedSeconds = 0.02;
constexpr double kBoundPerSampleSeconds = 50e-6;

double envNumber(const char* name, double fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  return end != text && std::isfinite(value) ? value : fallback;
}

double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

class HostileHost {
 public:
  explicit HostileHost(uint32_t seed) : random_(seed) {}

  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(random_); }
  int32_t integer(int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(random_); }
  bool chance(double p) { return uniform(0.0, 1.0) < p; }

  // Mostly what hosts send, sometimes what they should not.
  double parameterValue() {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double odd[] = {kNaN, kInf, -kInf, -3.0, 1.7, 1e300, -1e-310, 0.5};
    if (chance(0.05)) return odd[integer(0, 7)];
    return chance(0.3) ? static_cast<double>(integer(0, 1)) : uniform(0.0, 1.0);
  }

  double transportNumber(double lo, double hi) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double odd[] = {kNaN, kInf, -kInf, 1e308, -1e308, 0.0, -1.0, 1e-300};
    if (chance(0.1)) return odd[integer(0, 7)];
    return uniform(lo, hi);
  }

  float inputSample(float sine) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float odd[] = {kNaN, kInf, -kInf, 3e38f, -1e30f, 1e-40f, -1e-42f, 0.0f};
    if (chance(0.0005)) return odd[integer(0, 7)];
    return sine;
  }

 private:
  std::mt19937 random_;
};

std::string describe(const ProcessorCore& core, const HostTransport& t, double rate) {
  std::string text = "\n  rate " + std::to_string(rate) + ", bypass " + std::to_string(core.bypassed()) + ", values";
  for (int32_t id = 0; id < kNumInputParams; ++id) text += " " + std::to_string(core.params()[id]);
  text += "\n  transport present " + std::to_string(t.present) + " playing " + std::to_string(t.playing) + " ppq " +
          std::to_string(t.ppq) + (t.positionValid ? " (valid)" : "") + " tempo " + std::to_string(t.tempo) +
          (t.tempoValid ? " (valid)" : "");
  return text;
}

TEST(ProcessorSoak, HostileHostsGetFiniteOutputWithoutAllocationOrRunawayWork) {
  const double budgetSeconds = envNumber("SV_SOAK_SECONDS", kDefaultSeconds);
  const auto seed = static_cast<uint32_t>(envNumber("SV_SOAK_SEED", kDefaultSeed));
  HostileHost host(seed);

  std::vector<std::vector<float>> in(2, std::vector<float>(kMaxBlock)), out(3, std::vector<float>(kMaxBlock));
  const double start = threadCpuSeconds();
  int64_t blocks = 0;
  for (int session = 0; threadCpuSeconds() - start < budgetSeconds; ++session) {
    SCOPED_TRACE("seed " + std::to_string(seed) + ", session " + std::to_string(session));
    const double rate = host.chance(0.3) ? host.uniform(8000.0, 384000.0)
                                         : std::vector<double>{8000, 22050, 44100, 48000, 96000, 192000,
                                                               384000}[static_cast<size_t>(host.integer(0, 6))];
    auto core = std::make_unique<ProcessorCore>();
    ASSERT_TRUE(core->setupProcessing(rate, kMaxBlock));
    core->setActive(true);
    double phase = 0.0;
    const double step = 2.0 * 3.14159265358979 * host.uniform(80.0, 900.0) / rate;

    for (int b = 0; b < kBlocksPerSession; ++b, ++blocks) {
      const int32_t n = host.chance(0.1) ? 0 : host.integer(1, host.chance(0.5) ? 256 : kMaxBlock);
      const int32_t inChannels = host.integer(0, 2);
      const int32_t outChannels = host.integer(1, 3);
      for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < n; ++i)
          in[static_cast<size_t>(c)][static_cast<size_t>(i)] =
              host.inputSample(0.5f * static_cast<float>(std::sin(phase + step * i)));
      phase = std::fmod(phase + step * n, 2.0 * 3.14159265358979);

      ParamPoint changes[kNumInputParams + 4];
      int32_t numChanges = 0;
      const int32_t wanted = host.chance(0.5) ? host.integer(0, kNumInputParams + 3) : 0;
      for (int32_t k = 0; k < wanted; ++k) {
        // Inputs, bypass, and ids no host should send.
        const int32_t id = host.chance(0.85)   ? host.integer(0, kNumInputParams - 1)
                           : host.chance(0.6) ? kParamBypass
                                              : host.integer(-5, 400);
        changes[numChanges++] = {id, host.parameterValue()};
      }
      if (host.chance(0.02)) core->notifyLowLatency(host.chance(0.5));

      HostTransport transport;
      transport.present = host.chance(0.8);
      transport.playing = host.chance(0.6);
      transport.positionValid = host.chance(0.7);
      transport.tempoValid = host.chance(0.7);
      transport.ppq = host.transportNumber(-8.0, 5000.0);
      transport.tempo = host.transportNumber(10.0, 400.0);

      const float* inputs[2] = {in[0].data(), host.chance(0.05) ? nullptr : in[1].data()};
      float* outputs[3] = {out[0].data(), out[1].data(), out[2].data()};
      OutputParamValues values{};
      const bool noInputBus = host.chance(0.03);

      const double before = threadCpuSeconds();
      alloccount::start();
      const bool ran = core->process(changes, numChanges, host.chance(0.1) ? nullptr : &transport,
                                     noInputBus ? nullptr : inputs, inChannels, outputs, outChannels, n, &values);
      const size_t allocations = alloccount::stop();
      const double spent = threadCpuSeconds() - before;

      ASSERT_EQ(allocations, 0u) << "block " << b << " of " << n << " samples";
      ASSERT_LT(spent, kBoundFixedSeconds + kBoundPerSampleSeconds * n)
          << "block " << b << " of " << n << " samples at " << rate << " Hz";
      for (int32_t c = 0; c < outChannels; ++c)
        for (int32_t i = 0; i < n; ++i)
          ASSERT_TRUE(std::isfinite(out[static_cast<size_t>(c)][static_cast<size_t>(i)]))
              << "block " << b << ", channel " << c << ", sample " << i << describe(*core, transport, rate);
      if (ran) {
        for (double v : values.values) ASSERT_TRUE(v >= 0.0 && v <= 1.0) << "output value " << v;
        ASSERT_TRUE(values.latencyReport == 0.0 || values.latencyReport == 1.0);
      }
      const int32_t latency = core->latencySamples();
      ASSERT_TRUE(latency == VoiceEngine::latencyFor(rate, false) || latency == VoiceEngine::latencyFor(rate, true));
    }
  }
  RecordProperty("blocks", static_cast<int>(blocks));
}

}  // namespace
