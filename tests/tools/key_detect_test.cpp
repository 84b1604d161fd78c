// --detect-key and --key auto on generated takes: the key named, the render
// corrected with it, and a clear refusal for a file with nothing sung.
#include "tools/render/key_detect.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "plugin/shell/params.h"
#include "tests/support/test_folder.h"
#include "tools/render/render_job.h"
#include "tools/render/render_status.h"
#include "tools/voicegen/voice_phrase.h"

namespace fs = std::filesystem;
using namespace sv;

namespace {

// The number for minor that the detection result and the render grid report, and that these tests
// compare scale fields against.
constexpr int32_t kMinorScale = 0;

// Copies each mono sample into every channel, so a stereo file holds identical channels; a failed
// ASSERT_NE in this void helper only returns from the helper, so the calling test goes on.
void writeWav(const fs::path& path, const std::vector<float>& mono, int channels, double sampleRate) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<float> interleaved;
  for (float s : mono)
    for (int c = 0; c < channels; ++c) interleaved.push_back(s);
  // The frame count is the mono length, because one frame holds one sample for each channel.
  sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(mono.size()));
  sf_close(file);
}

// 20 s of random phrases in F# minor, sung 40 cents off at worst.
std::vector<float> fSharpMinorTake(double sampleRate) {
  VoicePhraseOptions options;
  options.sampleRate = sampleRate;
  // A fixed seed makes the random phrases the same on every run, so the expected key does not
  // vary.
  options.seed = 106;
  options.lengthSeconds = 20.0;
  // Keys count semitones up from C at 0, so 6 is F#; the detection checks expect 6 back.
  options.key = 6;
  options.offPitchCents = 40.0f;
  options.melody = VoiceMelody::RandomMinor;
  return synthesiseVoicePhrase(options);
}

}  // namespace

TEST(KeyDetect, NamesTheKeyOfASungTakeWithItsRunnerUp) {
  const fs::path folder = sv_test::freshFolder("key-detect", "named");
  // Stereo at 48 kHz: the channels are folded as the processor folds them.
  writeWav(folder / "take.wav", fSharpMinorTake(48000.0), 2, 48000.0);
  KeyDetection detection;
  std::string error;
  // 440.0 is the A4 reference for detection; if the call fails, the assertion prints the reason
  // left in error.
  ASSERT_TRUE(detectFileKey((folder / "take.wav").string(), 440.0, &detection, &error)) << error;
  EXPECT_EQ(detection.result.best.key, 6);
  EXPECT_EQ(detection.result.best.scale, kMinorScale);
  EXPECT_TRUE(detection.result.ready);
  // A valid runner-up is also required, because the summary line names one.
  EXPECT_TRUE(detection.result.runnerUp.valid());
  // The length comes from the file itself: 20 s of phrase at 48 kHz, within 10 ms.
  EXPECT_NEAR(detection.fileSeconds, 20.0, 0.01);
  const std::string line = describeKeyDetection(detection);
  // rfind from position 0 checks that the line starts with the key name and then the confidence.
  EXPECT_EQ(line.rfind("F# Minor (confidence ", 0), 0u) << line;
  EXPECT_NE(line.find(", runner-up "), std::string::npos) << line;
  EXPECT_NE(line.find(" of held notes in 20.0 s)"), std::string::npos) << line;
}

// Silence still returns true: no key is a result, not a read error, and noKeyMessage gives the
// length as 132300 samples at 44.1 kHz, which is 3.0 s.
TEST(KeyDetect, SilenceHasNoKeyAndSaysSo) {
  const fs::path folder = sv_test::freshFolder("key-detect", "silence");
  writeWav(folder / "silence.wav", std::vector<float>(44100 * 3, 0.0f), 1, 44100.0);
  KeyDetection detection;
  std::string error;
  ASSERT_TRUE(detectFileKey((folder / "silence.wav").string(), 440.0, &detection, &error)) << error;
  EXPECT_FALSE(detection.result.best.valid());
  EXPECT_EQ(noKeyMessage("silence.wav", detection),
            "silence.wav: no key found: no held sung notes in 3.0 s (silence, noise or speech?); choose one with "
            "--key and --scale");
}

TEST(KeyDetect, KeyAutoRendersInTheKeyFoundAndSaysWhich) {
  const fs::path folder = sv_test::freshFolder("key-detect", "auto");
  writeWav(folder / "take.wav", fSharpMinorTake(44100.0), 1, 44100.0);
  writeWav(folder / "silence.wav", std::vector<float>(44100 * 2, 0.0f), 1, 44100.0);

  RenderOptions options;
  // Every input parameter starts at its default normalised value, so only keyAuto chooses the key
  // and scale.
  for (int32_t id = 0; id < kNumInputParams; ++id) options.params[static_cast<size_t>(id)] = defaultNormalized(id);
  options.keyAuto = true;
  options.report = true;
  options.inputPath = (folder / "take.wav").string();
  options.outputPath = (folder / "out.wav").string();
  JobRecord record;
  ASSERT_TRUE(runRenderJob(options, &record, RenderCallbacks())) << record.error;
  EXPECT_EQ(record.detectedKey, "F# Minor");
  // The render itself used the key found (the report grid is the render's).
  EXPECT_EQ(record.result.grid.key, 6);
  EXPECT_EQ(record.result.grid.scale, kMinorScale);
  // Corrected onto that scale: the output sits on its notes.
  EXPECT_LT(record.result.outputPitch.medianCents, 10.0);
  EXPECT_GT(record.result.inputPitch.medianCents, 15.0);
  // The start line is built from resolvedOptions and must name the key found, say it was found by
  // ear, and give a confidence.
  const std::string status = describeRenderStart(record.resolvedOptions, record.result.input);
  EXPECT_NE(status.find(" in F# Minor (found by ear: confidence "), std::string::npos) << status;
  EXPECT_TRUE(fs::exists(folder / "out.wav"));

  // The same options, still with keyAuto, are reused on silence: the job must fail with the no-key
  // error and leave no output file.
  options.inputPath = (folder / "silence.wav").string();
  options.outputPath = (folder / "silent-out.wav").string();
  JobRecord silent;
  EXPECT_FALSE(runRenderJob(options, &silent, RenderCallbacks()));
  EXPECT_EQ(silent.status, JobStatus::Failed);
  EXPECT_NE(silent.error.find("no key found"), std::string::npos) << silent.error;
  EXPECT_FALSE(fs::exists(folder / "silent-out.wav"));
}
