// Grain synthesis checked against references on whole renders: a formant
// shift moves the spectral envelope by its ratio and keeps the voice's level,
// and in low-latency mode no grain ever lands on output already played.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine_test_signals.h"
#include "plugin/dsp/voice_engine.h"
#include "voicegen/voice_phrase.h"

using namespace sv;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kChromatic = 9;

VoiceSettings plainSettings() {
  VoiceSettings s;
  s.key = 0;
  s.scale = kChromatic;
  s.speedMs = 0.0f;
  s.mix = 1.0f;
  s.consonants = 1.0f;
  s.harmony = 0.0f;
  s.character = 0;
  return s;
}

// A vowel-like tone: harmonics of f0 under one formant (a Gaussian bump in
// amplitude centred on formantHz), plus a weak fundamental.
std::vector<float> vowel(double f0, double formantHz, double seconds, double sampleRate) {
  std::vector<float> out(static_cast<size_t>(seconds * sampleRate));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    double s = 0.0;
    for (int k = 1; k * f0 < 0.45 * sampleRate && k * f0 < 6000.0; ++k) {
      const double f = k * f0;
      const double amplitude = std::exp(-std::pow((f - formantHz) / 450.0, 2.0)) + (k == 1 ? 0.2 : 0.0);
      s += amplitude * std::sin(2.0 * kPi * f * t);
    }
    out[i] = static_cast<float>(0.12 * s);
  }
  return out;
}

struct Envelope {
  double rmsDb;
  double formantHz;  // power centroid of the harmonics above the fundamental
  double noiseDb;    // power between the harmonics relative to the whole
};

// Level and formant peak of x[start, start + length) whose fundamental is f0.
Envelope envelopeOf(const std::vector<float>& x, size_t start, size_t length, double f0, double sampleRate) {
  double energy = 0.0;
  for (size_t i = start; i < start + length; ++i) energy += static_cast<double>(x[i]) * static_cast<double>(x[i]);
  std::vector<double> amplitude;  // per harmonic k = 1, 2, ...
  for (int k = 1; k * f0 < 6000.0; ++k) {
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < length; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(length));
      const double phase = 2.0 * kPi * k * f0 * static_cast<double>(i) / sampleRate;
      re += w * static_cast<double>(x[start + i]) * std::cos(phase);
      im -= w * static_cast<double>(x[start + i]) * std::sin(phase);
    }
    amplitude.push_back(std::hypot(re, im));
  }
  // Power centroid of the harmonics above the fundamental: the formant's
  // place. (Single harmonic peaks are no use: a shifted envelope is sampled
  // at the unchanged harmonics and ripples between them.)
  double weighted = 0.0, power = 0.0;
  double harmonicPower = 0.0;  // a sine of amplitude A gives |X| = A·length/4 through the Hann window
  for (const double a : amplitude) harmonicPower += 0.5 * std::pow(4.0 * a / static_cast<double>(length), 2.0);
  const double meanPower = energy / static_cast<double>(length);
  for (size_t k = 1; k < amplitude.size(); ++k) {
    weighted += static_cast<double>(k + 1) * f0 * amplitude[k] * amplitude[k];
    power += amplitude[k] * amplitude[k];
  }
  return {10.0 * std::log10(meanPower), weighted / power,
          10.0 * std::log10(std::max(meanPower - harmonicPower, 1e-12 * meanPower) / meanPower)};
}

TEST(GrainReference, FormantShiftMovesTheEnvelopeAndKeepsTheLevel) {
  struct Case {
    double sampleRate;
    bool lowLatency;
    float formantSemitones;
  };
  const Case cases[] = {{44100.0, false, 4.0f},  {44100.0, false, -4.0f}, {48000.0, true, 3.0f},
                        {96000.0, false, -6.0f}, {44100.0, true, -3.0f}};
  constexpr double kF0 = 130.8128;  // C3, already on the grid: the pitch stays put
  constexpr double kFormantHz = 1300.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, low latency " << c.lowLatency << ", formant "
                                    << c.formantSemitones);
    const std::vector<float> input = vowel(kF0, kFormantHz, 2.0, c.sampleRate);
    auto render = [&](float formant) {
      VoiceSettings s = plainSettings();
      s.lowLatency = c.lowLatency;
      s.formantSemitones = formant;
      VoiceEngine engine;
      engine.configure(c.sampleRate);
      engine.applySettings(s);
      std::vector<float> left(input.size()), right(input.size());
      engine.process(input.data(), left.data(), right.data(), static_cast<int32_t>(input.size()));
      return left;
    };
    const auto start = static_cast<size_t>(1.0 * c.sampleRate);
    const auto length = static_cast<size_t>(0.5 * c.sampleRate);
    const Envelope plain = envelopeOf(render(0.0f), start, length, kF0, c.sampleRate);
    const Envelope shifted = envelopeOf(render(c.formantSemitones), start, length, kF0, c.sampleRate);
    const double ratio = std::pow(2.0, static_cast<double>(c.formantSemitones) / 12.0);
    std::printf("[ measured ] %6.0f Hz LL %d formant %+5.1f: level %+.2f dB, formant %.0f -> %.0f Hz (ratio %.3f, expected %.3f), noise %.1f -> %.1f dB\n",
                c.sampleRate, c.lowLatency ? 1 : 0, static_cast<double>(c.formantSemitones),
                shifted.rmsDb - plain.rmsDb, plain.formantHz, shifted.formantHz, shifted.formantHz / plain.formantHz, ratio,
                plain.noiseDb, shifted.noiseDb);
    // Measured: levels within 0.05 dB; ratios within 1 % except with low
    // latency and a lowered formant (grains cut short for lack of input), 4.6 %.
    EXPECT_NEAR(shifted.rmsDb, plain.rmsDb, 1.5);
    EXPECT_NEAR(plain.formantHz, kFormantHz, 0.05 * kFormantHz);
    EXPECT_NEAR(shifted.formantHz / plain.formantHz, ratio, 0.06 * ratio);
  }
}

// Everything a grain adds at or before the read position would be heard one
// ring length later as a fragment of an old grain: the engine zeroes each
// slot as it plays it, so every slot already played must still hold zero.
TEST(GrainReference, LowLatencyGrainsNeverTouchPlayedOutput) {
  struct Case {
    double sampleRate;
    uint32_t seed;
    float formantSemitones;
    float harmony;
    float speedMs;
  };
  const Case cases[] = {{44100.0, 2u, 0.0f, 0.0f, 0.0f},
                        {48000.0, 9u, -5.0f, 1.0f, 40.0f},
                        {96000.0, 4u, 7.0f, 1.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz, seed " << c.seed);
    VoicePhraseOptions options;
    options.sampleRate = c.sampleRate;
    options.seed = c.seed;
    options.lengthSeconds = 5.0;
    const std::vector<float> input = synthesiseVoicePhrase(options);
    VoiceSettings s = plainSettings();
    s.lowLatency = true;
    s.formantSemitones = c.formantSemitones;
    s.harmony = c.harmony;
    s.speedMs = c.speedMs;
    VoiceEngine engine;
    engine.configure(c.sampleRate);
    engine.applySettings(s);
    const int64_t span = 4 * engine.timing().longestPeriodSamples;  // further back than any grain reaches
    std::vector<float> left(64), right(64);
    int64_t written = 0;
    int64_t touched = 0;
    float worst = 0.0f;
    int32_t blockIndex = 0;
    for (size_t pos = 0; pos < input.size(); ++blockIndex) {
      const auto n = static_cast<int32_t>(std::min<size_t>(1 + (blockIndex * 37) % 64, input.size() - pos));
      engine.process(input.data() + pos, left.data(), right.data(), n);
      pos += static_cast<size_t>(n);
      written += n;
      const int64_t played = written - engine.latencySamples() - 1;  // the newest slot read out
      for (const SynthVoice* voice : {&engine.mainVoice(), &engine.harmonyVoice()}) {
        for (int64_t p = std::max<int64_t>(0, played - span); p <= played; ++p) {
          const float v = voice->out.at(p);
          if (v != 0.0f) {
            ++touched;
            worst = std::max(worst, std::fabs(v));
          }
        }
      }
    }
    EXPECT_EQ(touched, 0) << "largest value left in played output " << worst;
  }
}

}  // namespace
