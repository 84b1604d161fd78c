// sovrita-key-table: how well the key finder names the key of sung phrases.
//
// For every major and natural-minor key (24 cases) a voice-generated phrase
// of random melodies in that key (seeded per case) runs through the voice
// engine in 512-sample blocks while a KeyListener hears the pitch detector.
// Printed per case: the answer after the whole phrase, its runner-up and
// confidence, whether the answer is exact, relative or dominant, the
// held-note seconds at which the answer first became right and stayed right,
// the seconds at which the finder declared it had enough evidence, and the
// answer at that moment: what the plug-in's Learn sets ("listening" when the
// take ended first: the plug-in would go on listening to the next take).
// Variants: sample rate (44.1, 48, 96 kHz) and added noise (--noise-db,
// white noise at that level relative to full scale, as a lo-fi character
// leaves it). The last line gives the CPU time of listening as a share of
// the engine's own.
//
// Usage: sovrita-key-table [--rate HZ] [--noise-db DB] [--seconds S]
//                          [--seed-base N] [--markdown] [--profiles]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/dsp/key_listener.h"
#include "plugin/dsp/voice_engine.h"
#include "voicegen/voice_phrase.h"
#include "voicegen/voice_random.h"

namespace {

constexpr const char* kKeyNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
constexpr const char* kScaleNames[10] = {"Minor",           "Major",       "Harm. Minor", "Phrygian",
                                         "Dorian",          "Phryg. Dominant", "Minor Pent.", "Major Pent.",
                                         "Blues",           "Chromatic"};
constexpr int32_t kMinor = 0;
constexpr int32_t kMajor = 1;
constexpr int32_t kBlockSamples = 512;

struct Options {
  double sampleRate = 44100.0;
  double noiseDb = -200.0;  // below this nothing is added
  double seconds = 20.0;
  uint32_t seedBase = 100;
  bool markdown = false;
  bool printProfiles = false;  // the sung pitch-class shares of each case, from its tonic up
};

std::string keyText(const sv::KeyGuess& g) {
  if (!g.valid()) return "-";
  return std::string(kKeyNames[g.key]) + " " + kScaleNames[g.scale];
}

// How an answer relates to the truth: exact, relative (same notes, other
// tonic), dominant (the key a fifth up, same mode), or wrong.
const char* verdict(const sv::KeyGuess& g, int32_t key, int32_t scale) {
  if (!g.valid()) return "none";
  if (g.key == key && g.scale == scale) return "exact";
  const int32_t relativeKey = scale == kMajor ? (key + 9) % 12 : (key + 3) % 12;
  const int32_t relativeScale = scale == kMajor ? kMinor : kMajor;
  if (g.key == relativeKey && g.scale == relativeScale) return "relative";
  if (g.key == (key + 7) % 12 && g.scale == scale) return "dominant";
  return "WRONG";
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--rate" && hasValue) options.sampleRate = std::atof(argv[++i]);
    else if (arg == "--noise-db" && hasValue) options.noiseDb = std::atof(argv[++i]);
    else if (arg == "--seconds" && hasValue) options.seconds = std::atof(argv[++i]);
    else if (arg == "--seed-base" && hasValue) options.seedBase = static_cast<uint32_t>(std::atoi(argv[++i]));
    else if (arg == "--markdown") options.markdown = true;
    else if (arg == "--profiles") options.printProfiles = true;
    else {
      std::fprintf(stderr, "sovrita-key-table: unknown option %s\n", arg.c_str());
      return 2;
    }
  }

  int exact = 0;
  int nearMiss = 0;
  int wrong = 0;
  int learnExact = 0;
  int learnNearMiss = 0;
  int learnWrong = 0;
  int learnUndecided = 0;  // the take ended before the finder had enough: Learn is still listening
  double engineCpu = 0.0;
  double listenCpu = 0.0;
  int64_t timedBlocks = 0;
  if (options.markdown) {
    std::printf("| Case | Whole phrase | Runner-up | Confidence | Verdict | Right from (s) | Ready at (s) | Learn sets | Verdict |\n");
    std::printf("|---|---|---|---:|---|---:|---:|---|---|\n");
  }
  for (int32_t scale : {kMajor, kMinor}) {
    for (int32_t key = 0; key < 12; ++key) {
      VoicePhraseOptions phraseOptions;
      phraseOptions.sampleRate = options.sampleRate;
      phraseOptions.seed = options.seedBase + static_cast<uint32_t>(scale * 12 + key);
      phraseOptions.lengthSeconds = options.seconds;
      phraseOptions.key = key;
      phraseOptions.offPitchCents = 40.0f;
      phraseOptions.melody = scale == kMajor ? VoiceMelody::RandomMajor : VoiceMelody::RandomMinor;
      std::vector<float> samples = synthesiseVoicePhrase(phraseOptions);
      if (options.noiseDb > -200.0) {
        voicegen::VoiceRandom noise(phraseOptions.seed);
        // Uniform noise of variance 1/3 scaled to the RMS level asked for.
        const double gain = std::pow(10.0, options.noiseDb / 20.0) * std::sqrt(3.0);
        for (float& s : samples) s += static_cast<float>(gain * noise.bipolar());
      }

      sv::VoiceEngine engine;
      engine.configure(options.sampleRate);
      sv::VoiceSettings settings;
      settings.key = key;
      settings.scale = scale;
      engine.applySettings(settings);
      sv::KeyListener listener;
      listener.start(engine.detector(), 0.0f);
      std::vector<float> left(kBlockSamples), right(kBlockSamples);
      double rightFrom = -1.0;
      double readyAt = -1.0;
      sv::KeyGuess atReady;  // what the plug-in's Learn would set
      for (size_t at = 0; at < samples.size(); at += kBlockSamples) {
        const auto n = static_cast<int32_t>(std::min<size_t>(kBlockSamples, samples.size() - at));
        const double t0 = cpuSeconds();
        engine.process(samples.data() + at, left.data(), right.data(), n);
        const double t1 = cpuSeconds();
        listener.feed(engine.detector());
        const double t2 = cpuSeconds();
        engineCpu += t1 - t0;
        listenCpu += t2 - t1;
        ++timedBlocks;
        const sv::KeyResult r = listener.finder().result();
        const bool right_ = r.best.key == key && r.best.scale == scale;
        if (right_ && rightFrom < 0.0) rightFrom = r.evidenceSeconds;
        if (!right_) rightFrom = -1.0;
        if (r.ready && readyAt < 0.0) {
          readyAt = r.evidenceSeconds;
          atReady = r.best;
        }
      }
      const sv::KeyResult r = listener.finder().result();
      if (options.printProfiles) {
        const auto& p = listener.finder().profile();
        double total = 0.0;
        for (double w : p) total += w;
        for (int pc = 0; pc < 12; ++pc) std::printf("%s:%.2f ", kKeyNames[(pc + key) % 12], p[static_cast<size_t>((pc + key) % 12)] / total);
        std::printf("\n");
      }
      const char* v = verdict(r.best, key, scale);
      if (std::strcmp(v, "exact") == 0) ++exact;
      else if (std::strcmp(v, "relative") == 0 || std::strcmp(v, "dominant") == 0) ++nearMiss;
      else ++wrong;
      const char* learnVerdict = readyAt < 0.0 ? "listening" : verdict(atReady, key, scale);
      if (readyAt < 0.0) ++learnUndecided;
      else if (std::strcmp(learnVerdict, "exact") == 0) ++learnExact;
      else if (std::strcmp(learnVerdict, "relative") == 0 || std::strcmp(learnVerdict, "dominant") == 0) ++learnNearMiss;
      else ++learnWrong;
      char readyText[16];
      if (readyAt >= 0.0) std::snprintf(readyText, sizeof readyText, "%.1f", readyAt);
      else std::snprintf(readyText, sizeof readyText, "-");
      char rightText[16];
      if (rightFrom >= 0.0) std::snprintf(rightText, sizeof rightText, "%.1f", rightFrom);
      else std::snprintf(rightText, sizeof rightText, "never");
      const std::string caseName = std::string(kKeyNames[key]) + " " + kScaleNames[scale];
      if (options.markdown) {
        std::printf("| %s | %s | %s | %.2f | %s | %s | %s | %s | %s |\n", caseName.c_str(), keyText(r.best).c_str(),
                    keyText(r.runnerUp).c_str(), static_cast<double>(r.confidence), v, rightText, readyText,
                    keyText(atReady).c_str(), learnVerdict);
      } else {
        std::printf("%-10s -> %-20s runner-up %-20s conf %.2f  %-8s right from %5s s  ready at %5s s (%s, %s)  heard %5.1f s\n",
                    caseName.c_str(), keyText(r.best).c_str(), keyText(r.runnerUp).c_str(),
                    static_cast<double>(r.confidence), v, rightText, readyText, keyText(atReady).c_str(), learnVerdict,
                    static_cast<double>(r.evidenceSeconds));
      }
    }
  }
  // What reading the clock itself costs, taken off both shares.
  double overhead = 0.0;
  {
    constexpr int kProbes = 100000;
    const double start = cpuSeconds();
    for (int i = 0; i < kProbes; ++i) cpuSeconds();
    overhead = (cpuSeconds() - start) / kProbes;
  }
  engineCpu -= overhead * static_cast<double>(timedBlocks);
  listenCpu -= overhead * static_cast<double>(timedBlocks);
  const std::string noise =
      options.noiseDb > -200.0 ? std::to_string(static_cast<int>(options.noiseDb)) + " dB" : std::string("none");
  std::printf("\n%.0f Hz, noise %s: whole phrase exact %d/24, relative or dominant %d, other %d; "
              "Learn sets exact %d/24, relative or dominant %d, other %d, still listening at the end %d; "
              "listening CPU %.2f %% of the engine's\n",
              options.sampleRate, noise.c_str(), exact, nearMiss, wrong, learnExact, learnNearMiss, learnWrong, learnUndecided,
              100.0 * listenCpu / engineCpu);
  return 0;
}
