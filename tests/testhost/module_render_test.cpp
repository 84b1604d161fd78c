// The built plug-in module, loaded by path and driven through its VST 3
// interfaces, sounds exactly like the engine compiled into the renderer: the
// same file, settings, blocks and transport give the same samples.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tools/render/offline_render.h"
#include "tools/voicegen/voice_phrase.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSampleRate = 44100;
constexpr double kPhraseSeconds = 2.0;

// Removes whatever an earlier run left, so the assertions about files written and missing see only
// this run's output.
fs::path testFolder(const std::string& name) {
  const char* root = std::getenv("SV_TEST_TMP");
  const fs::path base = root != nullptr ? fs::path(root) : fs::temp_directory_path() / "sovrita-tests";
  const fs::path folder = base / "module-render" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// A sung phrase; the second channel, when asked for, is the phrase at 60 %
// with a little noise-free lag, so a stereo input is not two equal sides.
void writePhrase(const fs::path& path, int channels) {
  VoicePhraseOptions options;
  options.sampleRate = kSampleRate;
  options.seed = 7;
  options.lengthSeconds = kPhraseSeconds;
  options.level = 0.5f;
  const std::vector<float> phrase = synthesiseVoicePhrase(options);
  // Lag in frames between the two channels: the second channel is silent for the first 37 frames.
  constexpr size_t kLagSamples = 37;
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = channels;
  // Float WAV keeps the synthesised samples unquantised, and both renders read this same file.
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // ASSERT in a void function only returns from writePhrase; the caller continues.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> interleaved;
  for (size_t i = 0; i < phrase.size(); ++i) {
    interleaved.push_back(phrase[i]);
    // Frame i holds phrase[i] and, in stereo, 0.6 * phrase[i - 37].
    if (channels == 2) interleaved.push_back(i >= kLagSamples ? 0.6f * phrase[i - kLagSamples] : 0.0f);
  }
  const sf_count_t frames = static_cast<sf_count_t>(phrase.size());
  EXPECT_EQ(sf_writef_float(file, interleaved.data(), frames), frames);
  sf_close(file);
}

std::vector<float> readInterleaved(const fs::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // Returns empty on failure, so the size assertions in the caller fail instead of reading
  // garbage.
  if (file == nullptr) return {};
  std::vector<float> samples(static_cast<size_t>(info.frames * info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

RenderOptions parse(std::vector<const char*> args) {
  // parseRenderOptions takes argc/argv as main does, so a program name goes first.
  args.insert(args.begin(), "sovrita-render");
  RenderOptions options;
  std::string error;
  EXPECT_TRUE(parseRenderOptions(static_cast<int>(args.size()), args.data(), &options, &error)) << error;
  return options;
}

TEST(ModuleRender, ModuleOutputIsSampleIdenticalToTheEngine) {
  struct Case {
    const char* name;
    int inputChannels;
    std::vector<const char*> settings;
  };
  // The cases cover mono and stereo input, several characters, harmony, stutter at a tempo, low
  // latency and an odd block size of 300.
  const Case kCases[] = {
      {"defaults", 1, {}},
      {"harmony_and_drive",
       1,
       {"--speed", "25", "--harmony", "70", "--harmony-steps", "2", "--character", "Drive", "--amount", "60"}},
      {"shift_formant_crush_stutter",
       2,
       {"--key", "A", "--scale", "Major", "--shift", "2", "--formant", "3", "--character", "Crush", "--stutter",
        "Repeat", "--stutter-rate", "1/16", "--tempo", "132"}},
      {"low_latency_radio_odd_block",
       2,
       {"--low-latency", "--character", "Radio", "--harmony", "40", "--harmony-steps", "-3", "--block", "300"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = testFolder(c.name);
    const fs::path input = folder / "in.wav";
    writePhrase(input, c.inputChannels);
    const std::string in = input.string();
    const std::string engineOut = (folder / "engine.wav").string();
    const std::string moduleOut = (folder / "module.wav").string();

    std::vector<const char*> engineArgs = {in.c_str(), engineOut.c_str()};
    engineArgs.insert(engineArgs.end(), c.settings.begin(), c.settings.end());
    // The module run copies the engine run's settings, swapping only the output path and adding
    // --module, so any difference comes from the module path.
    std::vector<const char*> moduleArgs = engineArgs;
    moduleArgs[1] = moduleOut.c_str();
    moduleArgs.push_back("--module");
    moduleArgs.push_back(SV_NATIVE_MODULE_BUNDLE);

    RenderResult engineResult, moduleResult;
    std::string error;
    ASSERT_TRUE(renderFile(parse(engineArgs), &engineResult, &error)) << error;
    ASSERT_TRUE(renderFile(parse(moduleArgs), &moduleResult, &error)) << error;
    EXPECT_EQ(moduleResult.latencySamples, engineResult.latencySamples);

    const std::vector<float> engine = readInterleaved(engineOut);
    const std::vector<float> module = readInterleaved(moduleOut);
    // Both inputs give a stereo output: 2 s * 44100 * 2 channels = 176400 interleaved samples.
    ASSERT_EQ(engine.size(), static_cast<size_t>(kPhraseSeconds * kSampleRate) * 2);
    ASSERT_EQ(module.size(), engine.size());
    float peak = 0.0f;
    size_t firstDifference = engine.size();
    for (size_t i = 0; i < engine.size(); ++i) {
      peak = std::max(peak, std::fabs(engine[i]));
      // Exact float comparison. Only the first mismatch is kept, for the message.
      if (firstDifference == engine.size() && engine[i] != module[i]) firstDifference = i;
    }
    // Guards against two silent renders matching trivially.
    EXPECT_GT(peak, 0.05f) << "the render is (nearly) silent, so equality proves little";
    EXPECT_EQ(firstDifference, engine.size()) << "first differing sample (interleaved index) " << firstDifference;
  }
}

TEST(ModuleRender, MissingModuleFailsAndWritesNothing) {
  const fs::path folder = testFolder("missing_module");
  const fs::path input = folder / "in.wav";
  writePhrase(input, 1);
  const std::string in = input.string();
  const std::string out = (folder / "out.wav").string();
  const std::string missing = (folder / "Nothing.vst3").string();
  RenderResult result;
  std::string error;
  // The module path does not exist, so rendering must fail before any output is created.
  EXPECT_FALSE(renderFile(parse({in.c_str(), out.c_str(), "--module", missing.c_str()}), &result, &error));
  EXPECT_NE(error.find("Nothing"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(out));
  // The folder holds exactly one entry, in.wav.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "only the input remains";
}

}  // namespace
