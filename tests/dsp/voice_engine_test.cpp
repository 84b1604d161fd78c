#include "plugin/dsp/voice_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/allocation_counter.h"
#include "engine_test_signals.h"

using namespace sv;

namespace {

using enginetest::harmonicTone;
using enginetest::measurePeriod;
using enginetest::midiToHz;
using enginetest::noise;
using enginetest::sine;

constexpr double kSampleRate = 44100.0;
constexpr int32_t kMajor = 1;

struct Stereo {
  std::vector<float> left, right;
};

// Renders in blocks of changing size so that block boundaries fall everywhere.
Stereo render(VoiceEngine& engine, const std::vector<float>& input) {
  static const int32_t kBlockSizes[] = {256, 1, 113, 512, 64, 7, 1024};
  Stereo out;
  out.left.resize(input.size());
  out.right.resize(input.size());
  size_t pos = 0;
  for (size_t b = 0; pos < input.size(); ++b) {
    const auto n = static_cast<int32_t>(
        std::min<size_t>(static_cast<size_t>(kBlockSizes[b % std::size(kBlockSizes)]), input.size() - pos));
    engine.process(input.data() + pos, out.left.data() + pos, out.right.data() + pos, n);
    pos += static_cast<size_t>(n);
  }
  return out;
}

// C major, instant retune, fully wet, no effects.
VoiceSettings cMajorSettings() {
  VoiceSettings s;
  s.key = 0;
  s.scale = kMajor;
  s.speedMs = 0.0f;
  s.mix = 1.0f;
  s.consonants = 1.0f;
  s.harmony = 0.0f;
  s.character = 0;
  s.stutter = 0;
  s.glitchHold = false;
  return s;
}

void configure(VoiceEngine& engine, const VoiceSettings& settings, double sampleRate = kSampleRate) {
  engine.configure(sampleRate);
  engine.applySettings(settings);
}

std::vector<float> concat(std::vector<float> a, const std::vector<float>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(VoiceEngine, LatencyPerRateAndMode) {
  struct Case {
    double sampleRate;
    bool lowLatency;
    int32_t expected;
  };
  const Case cases[] = {{44100.0, false, 2213}, {44100.0, true, 132}, {48000.0, false, 2409}, {48000.0, true, 144}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << (c.lowLatency ? " low" : " normal"));
    EXPECT_EQ(VoiceEngine::latencyFor(c.sampleRate, c.lowLatency), c.expected);
    VoiceEngine engine;
    VoiceSettings s;
    s.lowLatency = c.lowLatency;
    configure(engine, s, c.sampleRate);
    EXPECT_EQ(engine.latencySamples(), c.expected);
  }
  VoiceEngine unconfigured;
  EXPECT_FALSE(unconfigured.isConfigured());
  EXPECT_EQ(unconfigured.latencySamples(), 2213);
}

TEST(VoiceEngine, UnconfiguredEngineOutputsSilence) {
  VoiceEngine engine;
  const std::vector<float> input(64, 0.5f);
  std::vector<float> l(64, 7.0f), r(64, 7.0f);
  engine.process(input.data(), l.data(), r.data(), 64);
  EXPECT_EQ(l, std::vector<float>(64, 0.0f));
  EXPECT_EQ(r, std::vector<float>(64, 0.0f));
}

TEST(VoiceEngine, TogglingLowLatencySwitchesLatencyAndResets) {
  VoiceEngine engine;
  VoiceSettings s = cMajorSettings();
  configure(engine, s);
  render(engine, harmonicTone(220.0, 0.5, kSampleRate));
  ASSERT_NE(engine.detector().newestFrame(), nullptr);
  s.lowLatency = true;
  engine.applySettings(s);
  EXPECT_EQ(engine.latencySamples(), 132);
  EXPECT_EQ(engine.detector().newestFrame(), nullptr);
  EXPECT_EQ(engine.marks().lastMark(), -1);
  // Applying the same mode again does not reset.
  render(engine, harmonicTone(220.0, 0.3, kSampleRate));
  engine.applySettings(s);
  EXPECT_NE(engine.detector().newestFrame(), nullptr);
}

TEST(VoiceEngine, MixZeroIsTheDryInputDelayedByTheLatency) {
  const std::vector<float> input = concat(harmonicTone(196.0, 0.6, kSampleRate), noise(20000, 0.3f));
  for (bool lowLatency : {false, true}) {
    SCOPED_TRACE(lowLatency ? "low latency" : "normal");
    VoiceSettings s = cMajorSettings();
    s.mix = 0.0f;
    s.outputDb = 0.0f;
    s.lowLatency = lowLatency;
    s.formantSemitones = 5.0f;  // make the wet path differ from the dry one
    s.harmony = 1.0f;
    s.shiftSteps = 3;
    VoiceEngine engine;
    configure(engine, s);
    const Stereo out = render(engine, input);
    const auto latency = static_cast<size_t>(engine.latencySamples());
    size_t mismatches = 0;
    for (size_t i = 0; i < input.size(); ++i) {
      const float expected = i >= latency ? input[i - latency] : 0.0f;
      if (out.left[i] != expected || out.right[i] != expected) ++mismatches;
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST(VoiceEngine, OutputGainScalesTheDryPath) {
  VoiceSettings s = cMajorSettings();
  s.mix = 0.0f;
  s.outputDb = -6.0f;
  VoiceEngine engine;
  configure(engine, s);
  const std::vector<float> input = noise(8000, 0.5f);
  const Stereo out = render(engine, input);
  const float gain = std::pow(10.0f, -6.0f / 20.0f);
  for (size_t i = 2213; i < input.size(); i += 97) EXPECT_FLOAT_EQ(out.left[i], input[i - 2213] * gain);
}

// A tone 30 cents sharp of A3 comes out on A3 (period 200.45 samples), measured
// on the output by autocorrelation, not by the engine's detector.
TEST(VoiceEngine, DetunedToneIsCorrectedToTheScaleNote) {
  struct Case {
    const char* name;
    bool harmonic;
    bool lowLatency;
    float formantSemitones;
  };
  const Case cases[] = {
      {"sine", false, false, 0.0f},
      {"harmonic tone", true, false, 0.0f},
      {"harmonic tone, low latency", true, true, 0.0f},
      {"harmonic tone, formant +5", true, false, 5.0f},
      {"harmonic tone, formant -7", true, false, -7.0f},
  };
  const double inputHz = midiToHz(57.3);
  const double targetPeriod = kSampleRate / midiToHz(57.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceSettings s = cMajorSettings();
    s.lowLatency = c.lowLatency;
    s.formantSemitones = c.formantSemitones;
    VoiceEngine engine;
    configure(engine, s);
    const std::vector<float> input =
        c.harmonic ? harmonicTone(inputHz, 1.4, kSampleRate) : sine(inputHz, 1.4, kSampleRate);
    const Stereo out = render(engine, input);
    const double outputPeriod = measurePeriod(out.left, 30000, 16000, 150, 260);
    const double inputPeriod = measurePeriod(input, 30000, 16000, 150, 260);
    EXPECT_NEAR(inputPeriod, kSampleRate / inputHz, 0.1);
    EXPECT_NEAR(outputPeriod, targetPeriod, 0.5) << "input period " << inputPeriod;
    EXPECT_EQ(engine.meters().pitchOut, 57.0f);
    EXPECT_NEAR(engine.meters().pitchIn, 57.3f, 0.05f);
    EXPECT_EQ(out.left, out.right);
  }
}

// Harmony is the same corrected voice a number of scale degrees away, 0.8 in
// the left channel and 13 ms later in the right; the main voice is unchanged.
TEST(VoiceEngine, HarmonyVoiceIsPannedAndDelayed) {
  const std::vector<float> input = harmonicTone(midiToHz(57.0), 1.2, kSampleRate);
  VoiceSettings s = cMajorSettings();
  s.harmonySteps = 2;  // A + two degrees of C major = C
  VoiceEngine without;
  configure(without, s);
  const Stereo dry = render(without, input);
  EXPECT_EQ(dry.left, dry.right);

  s.harmony = 1.0f;
  VoiceEngine with;
  configure(with, s);
  const Stereo wet = render(with, input);

  const auto delay = static_cast<size_t>(with.timing().harmonyDelaySamples);
  ASSERT_EQ(delay, 573u);
  std::vector<float> harmonyLeft(input.size()), harmonyRight(input.size());
  for (size_t i = 0; i < input.size(); ++i) {
    harmonyLeft[i] = (wet.left[i] - dry.left[i]) / 0.8f;
    harmonyRight[i] = (wet.right[i] - dry.right[i]) / 0.8f;
  }
  double energy = 0.0;
  float worst = 0.0f;
  for (size_t i = delay; i < input.size(); ++i) {
    const auto h = static_cast<double>(harmonyLeft[i - delay]);
    energy += h * h;
    worst = std::max(worst, std::fabs(harmonyRight[i] - harmonyLeft[i - delay]));
  }
  EXPECT_GT(energy / static_cast<double>(input.size()), 1e-3);
  EXPECT_LT(worst, 1e-5f);
  EXPECT_NEAR(measurePeriod(harmonyLeft, 30000, 16000, 140, 220), kSampleRate / midiToHz(60.0), 0.5);
}

// The retune glide advances once per grain placed. With a large downward
// shift a grain may have to wait for input after its target was computed; the
// wait must not advance the glide again.
TEST(VoiceEngine, GlideAdvancesOncePerGrainEvenWhenGrainsWait) {
  VoiceSettings s = cMajorSettings();
  s.shiftSteps = -7;  // one octave down: grains twice the analysis period
  s.speedMs = 100.0f;
  VoiceEngine engine;
  configure(engine, s);
  // A3 then C4 without a break: the main voice glides from A2 (45) to C3 (48).
  std::vector<float> input(static_cast<size_t>(1.2 * kSampleRate));
  double phase = 0.0;
  for (size_t i = 0; i < input.size(); ++i) {
    phase += 2.0 * enginetest::kPi * midiToHz(i < input.size() / 2 ? 57.0 : 60.0) / kSampleRate;
    input[i] = 0.3f * static_cast<float>(std::sin(phase) + 0.5 * std::sin(2.0 * phase));
  }
  constexpr int32_t kBlock = 64;
  std::vector<float> pitchOut;
  std::vector<float> l(kBlock), r(kBlock);
  for (size_t pos = 0; pos + kBlock <= input.size(); pos += kBlock) {
    engine.process(input.data() + pos, l.data(), r.data(), kBlock);
    pitchOut.push_back(engine.meters().pitchOut);
  }
  size_t start = 0;
  while (start < pitchOut.size() && !(pitchOut[start] > 45.05f)) ++start;
  ASSERT_LT(start + 20, pitchOut.size()) << "glide never started";
  ASSERT_GT(start, pitchOut.size() / 3);
  // 20 ms into the glide (time constant 100 ms per analysis period, grains two
  // periods apart) the pitch has covered roughly a tenth of the way.
  const size_t twentyMs = static_cast<size_t>(0.02 * kSampleRate / kBlock);
  EXPECT_GT(pitchOut[start + twentyMs], 45.1f);
  EXPECT_LT(pitchOut[start + twentyMs], 45.8f);
  EXPECT_GT(pitchOut.back(), 47.5f);
}

TEST(VoiceEngine, ConsonantsLevelControlsUnvoicedInput) {
  const std::vector<float> input = noise(30000, 0.2f);
  for (float consonants : {0.0f, 1.0f}) {
    SCOPED_TRACE(consonants);
    VoiceSettings s = cMajorSettings();
    s.consonants = consonants;
    VoiceEngine engine;
    configure(engine, s);
    const Stereo out = render(engine, input);
    for (size_t k = 0; k < engine.detector().history().size(); ++k)
      ASSERT_FALSE(engine.detector().history()[k].voiced) << "noise must read as unvoiced";
    size_t mismatches = 0;
    for (size_t i = 2213; i < input.size(); ++i)
      if (out.left[i] != consonants * input[i - 2213] || out.right[i] != out.left[i]) ++mismatches;
    EXPECT_EQ(mismatches, 0u);
  }
}

TEST(VoiceEngine, NonFiniteInputNeverReachesTheOutput) {
  std::vector<float> input = harmonicTone(220.0, 1.0, kSampleRate);
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (size_t i = 3000; i < input.size(); i += 1777) input[i] = bad[i % 3];
  for (size_t i = 20000; i < 20300; ++i) input[i] = bad[i % 3];

  struct Case {
    const char* name;
    float mix;
    int32_t character;
    int32_t stutter;
  };
  const Case cases[] = {{"dry", 0.0f, 0, 0}, {"wet", 1.0f, 0, 0}, {"lo-fi and gate", 1.0f, 6, 1},
                        {"glitch", 0.7f, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceSettings s = cMajorSettings();
    s.mix = c.mix;
    s.character = c.character;
    s.characterAmount = 0.8f;
    s.stutter = c.stutter;
    s.harmony = 0.8f;
    s.formantSemitones = 4.0f;
    VoiceEngine engine;
    configure(engine, s);
    const Stereo out = render(engine, input);
    for (size_t i = 0; i < input.size(); ++i) {
      ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << "sample " << i;
      if (c.mix == 0.0f && i >= 2213 && !std::isfinite(input[i - 2213])) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
      }
    }
    EXPECT_TRUE(std::isfinite(engine.meters().level));
  }
}

TEST(VoiceEngine, RecoversFromAnAbsurdlyLoudBurst) {
  // A blown-up upstream plug-in sends 1e30 for a moment. Afterwards the level
  // matching must track again instead of freezing on infinite powers (frozen,
  // it would stay at its starting value of 1). The exact gain depends on
  // where the grains fall, which the burst shifts, so both engines only have
  // to land clearly away from unity, in the same region.
  VoiceSettings s = cMajorSettings();
  s.formantSemitones = -6.0f;  // the corrected voice then needs a clearly non-unity match gain
  std::vector<float> burst = sine(220.0, 0.05, kSampleRate, 1.0f);
  for (float& x : burst) x *= 1e30f;
  const std::vector<float> quiet(burst.size(), 0.0f);
  const std::vector<float> toneChunk = harmonicTone(220.0, 0.1, kSampleRate);
  constexpr int kChunks = 40;
  constexpr int kAveragedChunks = 10;

  auto averageGainAfter = [&](const std::vector<float>& opening, float* peakAtEnd) {
    VoiceEngine engine;
    configure(engine, s);
    render(engine, opening);
    double gainSum = 0.0;
    for (int chunk = 0; chunk < kChunks; ++chunk) {
      const Stereo out = render(engine, toneChunk);
      if (chunk >= kChunks - kAveragedChunks) gainSum += static_cast<double>(engine.levelMatchGain());
      *peakAtEnd = *std::max_element(out.left.begin(), out.left.end());
    }
    return gainSum / kAveragedChunks;
  };
  float peakFresh = 0.0f;
  float peakBlasted = 0.0f;
  const double fresh = averageGainAfter(quiet, &peakFresh);
  const double blasted = averageGainAfter(burst, &peakBlasted);

  ASSERT_GT(fresh, 1.3) << "the comparison only means something away from unity";
  EXPECT_GT(blasted, 1.3);
  EXPECT_LT(blasted, 2.0 * fresh);
  EXPECT_GT(peakBlasted, 0.5f * peakFresh);
  EXPECT_LT(peakBlasted, 2.0f * peakFresh);
}

TEST(VoiceEngine, EmptyBlockChangesNothing) {
  const std::vector<float> input = harmonicTone(220.0, 0.5, kSampleRate);
  const std::vector<float> more = harmonicTone(233.0, 0.2, kSampleRate);
  VoiceSettings s = cMajorSettings();
  s.harmony = 0.5f;
  s.stutter = 1;
  VoiceEngine a, b;
  configure(a, s);
  configure(b, s);
  render(a, input);
  render(b, input);
  const EngineMeters before = a.meters();
  a.process(nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(a.meters().level, before.level);
  EXPECT_EQ(a.meters().pitchIn, before.pitchIn);
  EXPECT_EQ(a.meters().pitchOut, before.pitchOut);
  EXPECT_EQ(a.beatClock(), b.beatClock());
  const Stereo outA = render(a, more);
  const Stereo outB = render(b, more);
  EXPECT_EQ(outA.left, outB.left);
  EXPECT_EQ(outA.right, outB.right);
}

TEST(VoiceEngine, LevelMeterReadsTheBlockInputLevel) {
  struct Case {
    const char* name;
    std::vector<float> block;
    float expected;
  };
  std::vector<float> square(512);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 50) % 2 == 0 ? 1.0f : -1.0f;
  const Case cases[] = {
      {"digital silence", std::vector<float>(512, 0.0f), 0.0f},
      {"full-scale square", square, 1.0f},
      {"-20 dB constant", std::vector<float>(512, 0.1f), 40.0f / 60.0f},
      {"-70 dB constant", std::vector<float>(512, std::pow(10.0f, -3.5f)), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceEngine engine;
    configure(engine, cMajorSettings());
    std::vector<float> l(c.block.size()), r(c.block.size());
    engine.process(c.block.data(), l.data(), r.data(), static_cast<int32_t>(c.block.size()));
    EXPECT_NEAR(engine.meters().level, c.expected, 1e-5f);
  }
}

TEST(VoiceEngine, PitchMetersFollowTheNewestFrame) {
  VoiceEngine engine;
  configure(engine, cMajorSettings());
  EXPECT_EQ(engine.meters().pitchIn, -1.0f);
  render(engine, harmonicTone(midiToHz(64.4), 0.5, kSampleRate));
  EXPECT_NEAR(engine.meters().pitchIn, 64.4f, 0.05f);
  EXPECT_EQ(engine.meters().pitchOut, 64.0f);
  render(engine, std::vector<float>(6000, 0.0f));
  EXPECT_EQ(engine.meters().pitchIn, -1.0f);
  EXPECT_EQ(engine.meters().pitchOut, -1.0f);
}

// Grains never touch input that has not arrived: the highest sample read is at
// most W - 2 (newest is W - 1), and shortened low-latency grains keep at least
// ±8 samples.
TEST(VoiceEngine, GrainsStayInsideTheInputAlreadyReceived) {
  // Vibrato over an octave with noise bursts between the notes.
  std::vector<float> input;
  for (int note = 0; note < 4; ++note) {
    const double base = 48.0 + 4.0 * note;
    std::vector<float> tone(22050);
    double phase = 0.0;
    for (size_t i = 0; i < tone.size(); ++i) {
      const double midi = base + 1.5 * std::sin(2.0 * enginetest::kPi * 5.5 * static_cast<double>(i) / kSampleRate);
      phase += 2.0 * enginetest::kPi * midiToHz(midi) / kSampleRate;
      tone[i] = 0.4f * static_cast<float>(std::sin(phase) + 0.4 * std::sin(2.0 * phase));
    }
    input = concat(concat(input, tone), noise(3000, 0.1f, 77u + static_cast<uint32_t>(note)));
  }
  struct Case {
    bool lowLatency;
    float formantSemitones;
    int32_t shiftSteps;
    bool shortens;  // grains longer than the input allows (octave down, or formant up)
  };
  const Case cases[] = {
      {true, 0.0f, 0, false},   {true, 0.0f, -7, true},   {true, 12.0f, -7, true}, {true, -12.0f, -7, false},
      {true, 7.0f, 14, false},  {false, 0.0f, 0, false},  {false, 0.0f, -7, false}, {false, 12.0f, -7, false},
      {false, -12.0f, -7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.lowLatency ? "low latency" : "normal") << ", formant " << c.formantSemitones
                                    << ", shift " << c.shiftSteps);
    VoiceSettings s = cMajorSettings();
    s.lowLatency = c.lowLatency;
    s.formantSemitones = c.formantSemitones;
    s.shiftSteps = c.shiftSteps;
    s.harmony = 1.0f;
    VoiceEngine engine;
    configure(engine, s);
    render(engine, input);
    const GrainSynth::ReadStats& stats = engine.grainSynth().readStats();
    EXPECT_GT(stats.grains, 300);
    EXPECT_LE(stats.furthestReadPastWrite, -2);
    EXPECT_GE(stats.shortestHalfLength, 8.0);
    if (c.shortens) {
      EXPECT_GT(stats.shortenedGrains, 10);
    } else {
      EXPECT_EQ(stats.shortenedGrains, 0);
    }
  }
}

TEST(VoiceEngine, MarksFollowThePeriodWhileVoicedAndTheFixedSpacingOtherwise) {
  VoiceEngine engine;
  configure(engine, cMajorSettings());
  render(engine, sine(220.0, 0.5, kSampleRate));
  const PitchMarks::MarkList& voiced = engine.marks().marks();
  ASSERT_GT(voiced.size(), 50u);
  // Skip the first marks (placed before the detector had frames).
  for (size_t k = voiced.size() - 40; k < voiced.size(); ++k) {
    const int64_t spacing = voiced[k] - voiced[k - 1];
    EXPECT_GE(spacing, 199);
    EXPECT_LE(spacing, 202);
  }
  render(engine, std::vector<float>(40000, 0.0f));
  const PitchMarks::MarkList& unvoiced = engine.marks().marks();
  for (size_t k = unvoiced.size() - 20; k < unvoiced.size(); ++k) EXPECT_EQ(unvoiced[k] - unvoiced[k - 1], 315);
}

// reset() and a "Low Latency" switch (which resets inside process) must leave
// the engine exactly as a fresh one, even though they no longer zero every
// buffer: each case runs the units whose rings a stale sample could leak from.
TEST(VoiceEngine, ResetAndLatencySwitchEqualAFreshEngine) {
  struct Case {
    const char* what;
    int32_t character;
    int32_t stutter;
    bool glitchHold;
    double sampleRate;
  };
  const Case kCases[] = {
      {"Lo-Fi, gate", 6, 1, false, kSampleRate},
      {"Glitch, repeat", 4, 2, false, kSampleRate},
      {"Radio, glitch hold", 2, 0, true, kSampleRate},
      {"Downsample, repeat", 5, 2, false, kSampleRate},
      {"Glitch, repeat, 384 kHz", 4, 2, false, 384000.0},
  };
  for (const Case& c : kCases) {
    VoiceSettings s = cMajorSettings();
    s.harmony = 0.7f;
    s.formantSemitones = 3.0f;
    s.speedMs = 40.0f;
    s.character = c.character;
    s.characterAmount = 1.0f;
    s.stutter = c.stutter;
    s.stutterRate = 2;
    s.glitchHold = c.glitchHold;
    const double rate = c.sampleRate;
    // Longer than the glitch ring, so that every slot holds a stale sample.
    const std::vector<float> warmUp = concat(harmonicTone(180.0, 1.4, rate), noise(5000, 0.2f));
    const std::vector<float> probe = concat(harmonicTone(250.0, 0.6, rate), noise(4000, 0.2f, 9u));
    // 0: reset(); 1: one switch; 2: two switches 64 samples apart, the
    // second before the spare rings of the first are clean again.
    for (bool lowLatency : {false, true}) {
      for (int switches : {0, 1, 2}) {
        SCOPED_TRACE(std::string(c.what) + (lowLatency ? ", low latency" : ", normal") + ", " +
                     std::to_string(switches) + " switches");
        VoiceEngine used, fresh;
        s.lowLatency = switches == 1 ? !lowLatency : lowLatency;
        configure(used, s, rate);
        render(used, warmUp);
        if (switches == 0) used.reset();
        if (switches == 2) {
          s.lowLatency = !lowLatency;
          used.applySettings(s);
          std::vector<float> l(64), r(64);
          used.process(warmUp.data(), l.data(), r.data(), 64);
        }
        s.lowLatency = lowLatency;
        used.applySettings(s);
        configure(fresh, s, rate);
        const Stereo a = render(used, probe);
        const Stereo b = render(fresh, probe);
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
        EXPECT_EQ(used.meters().pitchOut, fresh.meters().pitchOut);
        EXPECT_EQ(used.beatClock(), fresh.beatClock());
      }
    }
  }
}

// What a reset costs at once, counted in ring slots zeroed inside
// applySettings(): a reset hands the rings' dirty slots to the following
// blocks, so a few blocks later the spares are clean and the next reset
// zeroes nothing at once; and a host switching "Low Latency" on every block
// pays only for what one block wrote, never for a whole ring.
TEST(VoiceEngine, ResetsSoonAfterEachOtherStayCheap) {
  constexpr double kRate = 384000.0;
  constexpr int32_t kBlock = 512;
  auto zeroedSoFar = [](const VoiceEngine& engine) {
    return engine.inputRing().slotsZeroed() + engine.mainVoice().out.slotsZeroed() +
           engine.harmonyVoice().out.slotsZeroed();
  };
  auto sparesClean = [](const VoiceEngine& engine) {
    return engine.inputRing().spareIsClean() && engine.mainVoice().out.spareIsClean() &&
           engine.harmonyVoice().out.spareIsClean();
  };
  VoiceSettings s = cMajorSettings();
  s.harmony = 0.7f;
  VoiceEngine engine;
  configure(engine, s, kRate);
  const std::vector<float> tone = harmonicTone(220.0, 1.0, kRate);
  std::vector<float> left(kBlock), right(kBlock);
  size_t position = 0;
  auto processBlock = [&] {
    if (position + kBlock > tone.size()) position = 0;
    engine.process(tone.data() + position, left.data(), right.data(), kBlock);
    position += kBlock;
  };
  for (size_t done = 0; done < tone.size(); done += kBlock) processBlock();

  // The first switch after a second of singing: the whole input ring is dirty.
  s.lowLatency = true;
  engine.applySettings(s);
  const auto ringSize = static_cast<int64_t>(engine.inputRing().size());
  const int64_t blocksToClean = ringSize / (4 * kBlock) + 1;  // four slots per sample
  for (int64_t b = 0; b < blocksToClean; ++b) processBlock();
  EXPECT_TRUE(sparesClean(engine)) << "after " << blocksToClean << " blocks";
  int64_t before = zeroedSoFar(engine);
  s.lowLatency = false;
  engine.applySettings(s);
  EXPECT_EQ(zeroedSoFar(engine) - before, 0) << "a reset with clean spares zeroes nothing at once";

  // Switching on every block. The first switch of the run leaves what was
  // sung since the previous one (a quarter of a ring here) and the second
  // finishes that at once; from then on each switch finds at most what a
  // block or two wrote (a whole ring, 131,072 slots here, would be a stall
  // inside the block).
  int64_t worst = 0;
  for (int i = 0; i < 66; ++i) {
    processBlock();
    s.lowLatency = !s.lowLatency;
    before = zeroedSoFar(engine);
    engine.applySettings(s);
    if (i >= 2) worst = std::max(worst, zeroedSoFar(engine) - before);
  }
  EXPECT_LE(worst, 2 * kBlock);
}

// The stutter grid follows the host position shifted by the latency while the
// transport plays, and the engine's own beat clock otherwise.
TEST(VoiceEngine, StutterGridFollowsHostPositionOrBeatClock) {
  const std::vector<float> input(40000, 0.5f);
  VoiceSettings s = cMajorSettings();
  s.mix = 0.0f;
  s.stutter = 1;      // gate
  s.stutterRate = 0;  // one beat; open for the first 55 %
  struct Case {
    bool playing;
    int64_t expectedEdge;  // sample where the gate closes within the first beat
  };
  const int64_t openSamples = static_cast<int64_t>(0.55 * 22050.0);
  const Case cases[] = {{true, 2213 + openSamples}, {false, openSamples}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.playing ? "host grid" : "beat clock");
    VoiceEngine engine;
    configure(engine, s);
    engine.transport.tempo = 120.0;
    engine.transport.ppq = 0.0;
    engine.transport.ppqValid = c.playing;
    engine.transport.playing = c.playing;
    std::vector<float> l(input.size()), r(input.size());
    engine.process(input.data(), l.data(), r.data(), static_cast<int32_t>(input.size()));
    // Half-way down the 2.5 ms gate smoothing lies within ~3 ms of the edge.
    int64_t edge = -1;
    for (int64_t i = 2213 + 2000; i < static_cast<int64_t>(input.size()); ++i) {
      if (l[static_cast<size_t>(i)] < 0.25f) {
        edge = i;
        break;
      }
    }
    EXPECT_NEAR(static_cast<double>(edge), static_cast<double>(c.expectedEdge), 130.0);
    EXPECT_NEAR(engine.beatClock(), 40000.0 / 22050.0, 1e-9);
  }
}

TEST(VoiceEngine, ProcessDoesNotAllocate) {
  VoiceEngine engine;
  VoiceSettings s = cMajorSettings();
  configure(engine, s);
  const std::vector<float> input = concat(harmonicTone(200.0, 0.3, kSampleRate), noise(4000, 0.2f));
  std::vector<float> l(input.size()), r(input.size());

  VoiceSettings variants[6] = {s, s, s, s, s, s};
  variants[1].harmony = 1.0f;
  variants[1].formantSemitones = -5.0f;
  variants[2].lowLatency = true;
  variants[2].character = 4;
  variants[3].lowLatency = true;
  variants[3].harmony = 0.0f;
  variants[3].stutter = 2;
  variants[3].character = 6;
  variants[4].glitchHold = true;
  variants[4].character = 2;
  variants[4].speedMs = 120.0f;
  variants[5].lowLatency = false;
  variants[5].harmony = 0.6f;
  variants[5].stutter = 1;
  variants[5].character = 5;

  alloccount::ScopedAllocationCount counter;
  for (int round = 0; round < 2; ++round) {
    for (size_t v = 0; v < std::size(variants); ++v) {
      engine.applySettings(variants[v]);
      engine.transport.playing = (v % 2) == 0;
      engine.transport.ppqValid = v != 3;
      engine.transport.ppq = 3.25 * static_cast<double>(v);
      engine.transport.tempo = 80.0 + 20.0 * static_cast<double>(v);
      engine.process(input.data(), l.data(), r.data(), static_cast<int32_t>(input.size()));
      engine.process(input.data(), l.data(), r.data(), 0);
    }
    engine.reset();
  }
  EXPECT_EQ(counter.count(), 0u);
}

// 64-bit FNV-1a over the bit patterns of both channels: equal only when
// every output sample is bit for bit the same.
uint64_t outputFingerprint(const Stereo& out) {
  uint64_t hash = 1469598103934665603ull;
  for (const std::vector<float>* channel : {&out.left, &out.right}) {
    for (float x : *channel) {
      uint32_t bits = 0;
      std::memcpy(&bits, &x, sizeof bits);
      for (int byte = 0; byte < 4; ++byte) {
        hash ^= (bits >> (8 * byte)) & 0xffu;
        hash *= 1099511628211ull;
      }
    }
  }
  return hash;
}

// Pins the exact output of the whole engine with the consonant formant shift
// at work (unvoiced noise between voiced tones, the shift switched on and off
// mid-stream so that the shifter fades in and out), so that reorganising the
// signal path cannot change a single sample unnoticed. The fingerprints were
// taken from the engine as it rendered before the shifter became a class of
// its own; a deliberate change of the sound must update them.
TEST(VoiceEngine, FormantShiftedOutputMatchesItsFingerprint) {
  struct Case {
    const char* what;
    double sampleRate;
    bool lowLatency;
    float formantSemitones;
    uint64_t fingerprint;
  };
  const Case kCases[] = {
      {"44.1 kHz, +4", 44100.0, false, 4.0f, 0xb4acefe85b2952ebull},
      {"44.1 kHz, low latency, -7", 44100.0, true, -7.0f, 0x35b040af16cadd13ull},
      {"48 kHz, -2.5", 48000.0, false, -2.5f, 0x47ebe8903d5de263ull},
      {"96 kHz, low latency, +12", 96000.0, true, 12.0f, 0xdb8538fe9df28c5bull},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<float> first =
        concat(concat(noise(6000, 0.2f), harmonicTone(190.0, 0.25, c.sampleRate)), noise(9000, 0.25f, 7u));
    const std::vector<float> second = concat(noise(5000, 0.15f, 3u), harmonicTone(260.0, 0.2, c.sampleRate));
    VoiceSettings s = cMajorSettings();
    s.lowLatency = c.lowLatency;
    s.formantSemitones = c.formantSemitones;
    s.speedMs = 30.0f;
    VoiceEngine engine;
    configure(engine, s, c.sampleRate);
    Stereo out = render(engine, first);
    s.formantSemitones = 0.0f;  // the shifter fades out ...
    engine.applySettings(s);
    const Stereo off = render(engine, second);
    s.formantSemitones = c.formantSemitones;  // ... and in again from where it stopped
    engine.applySettings(s);
    const Stereo on = render(engine, first);
    for (const Stereo* part : {&off, &on}) {
      out.left.insert(out.left.end(), part->left.begin(), part->left.end());
      out.right.insert(out.right.end(), part->right.begin(), part->right.end());
    }
    EXPECT_EQ(outputFingerprint(out), c.fingerprint) << std::hex << "0x" << outputFingerprint(out);
  }
}

TEST(VoiceEngine, HoldsItsBuffersAfterConfigure) {
  VoiceEngine engine;
  engine.configure(48000.0);
  // Three 16384-sample rings at least; the effect buffers come on top.
  EXPECT_GE(engine.memoryBytes(), 3u * 16384u * sizeof(float));
}

}  // namespace
