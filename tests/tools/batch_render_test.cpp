// Batches: how inputs and folders become outputs, and that a damaged file,
// an existing output or a stop in the middle never leaves a partial file
// and never stops the other files.
#include "tools/render/batch_render.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/test_folder.h"
#include "tools/voicegen/voice_phrase.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own cleared folder under the "batch" area.
fs::path testFolder(const std::string& name) { return sv_test::freshFolder("batch", name); }

// A low rate keeps the rendered phrases small.
constexpr int kRate = 16000;

void writePhrase(const fs::path& path, double seconds, uint32_t seed) {
  VoicePhraseOptions phrase;
  phrase.sampleRate = kRate;
  phrase.lengthSeconds = seconds;
  phrase.seed = seed;
  const std::vector<float> samples = synthesiseVoicePhrase(phrase);
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 1;
  // The extension chooses the format: .flac writes 24-bit FLAC, anything else float WAV.
  info.format = (path.extension() == ".flac" ? SF_FORMAT_FLAC | SF_FORMAT_PCM_24 : SF_FORMAT_WAV | SF_FORMAT_FLOAT);
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

// Writes files whose content is not audio. Planning goes by names only, so "x" is enough for those
// tests.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::set<std::string> listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

RenderOptions batchOptions(std::vector<std::string> args) {
  std::vector<const char*> argv = {"sovrita-render"};
  // The argv pointers point into args, which lives until parseRenderOptions returns.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  RenderOptions options;
  std::string error;
  EXPECT_TRUE(parseRenderOptions(static_cast<int>(argv.size()), argv.data(), &options, &error)) << error;
  return options;
}

std::vector<std::string> refusals(const std::vector<BatchItem>& items) {
  std::vector<std::string> found;
  // An empty refusal means the item may be rendered.
  for (const BatchItem& item : items) found.push_back(item.refusal);
  return found;
}

TEST(BatchPlan, FoldersAreWalkedForAudioFilesInNameOrder) {
  const fs::path root = testFolder("walk");
  const fs::path in = root / "session";
  fs::create_directories(in / "verse");
  fs::create_directories(in / ".hidden");
  fs::create_directories(in / "tuned");  // the output folder inside the input folder
  // Per the expected lists, notes.txt, the dot-named entries and the files under the output folder
  // tuned are left out.
  for (const char* name : {"b.wav", "A.FLAC", "c.aif", "notes.txt", ".partial.wav", "verse/d.aiff",
                           ".hidden/e.wav", "tuned/old.wav"})
    writeText(in / name, "x");
  const RenderOptions options =
      batchOptions({"--out-dir", (in / "tuned").string(), "--suffix", "-t", in.string(), (root / "loose.wav").string()});
  std::vector<BatchItem> items;
  std::string error;
  ASSERT_TRUE(planBatch(options, &items, &error)) << error;
  std::vector<std::string> inputs, outputs;
  for (const BatchItem& item : items) {
    inputs.push_back(fs::path(item.inputPath).lexically_relative(root).string());
    outputs.push_back(fs::path(item.outputPath).lexically_relative(in / "tuned").string());
  }
  EXPECT_EQ(inputs, (std::vector<std::string>{"session/A.FLAC", "session/b.wav", "session/c.aif",
                                              "session/verse/d.aiff", "loose.wav"}));
  // The suffix goes before the extension, the extension keeps its case, and verse/d.aiff lands at
  // the top of the output folder.
  EXPECT_EQ(outputs, (std::vector<std::string>{"A-t.FLAC", "b-t.wav", "c-t.aif", "d-t.aiff", "loose-t.wav"}));
  // A missing file is that file's failure, not the batch's.
  EXPECT_EQ(refusals(items), std::vector<std::string>(5));
}

TEST(BatchPlan, ExistingOutputsAndSharedNamesAreRefusedPerFile) {
  const fs::path root = testFolder("refusals");
  fs::create_directories(root / "in" / "two");
  fs::create_directories(root / "out");
  fs::create_directories(root / "plots");
  for (const char* name : {"one.wav", "two/one.wav", "fresh.wav", "drawn.wav"}) writeText(root / "in" / name, "x");
  writeText(root / "out" / "one.wav", "earlier");
  writeText(root / "plots" / "drawn.png", "earlier");

  std::vector<BatchItem> items;
  std::string error;
  const std::vector<std::string> args = {"--out-dir", (root / "out").string(), "--plot", (root / "plots").string(),
                                         (root / "in").string()};
  ASSERT_TRUE(planBatch(batchOptions(args), &items, &error)) << error;
  ASSERT_EQ(items.size(), 4u);
  const std::string out = (root / "out").string();
  // Items come in the order drawn, fresh, one, two/one. drawn's plot and one's output already
  // exist, and two/one.wav would write the same one.wav as in/one.wav.
  EXPECT_EQ(refusals(items), (std::vector<std::string>{
                                 (root / "plots" / "drawn.png").string() + ": exists (--force overwrites it)", "",
                                 out + "/one.wav: exists (--force overwrites it)",
                                 out + "/one.wav: also the output of " + (root / "in" / "one.wav").string() +
                                     " (use --suffix or two runs)"}));

  std::vector<std::string> forced = args;
  forced.push_back("--force");
  // --force lifts only the "exists" refusals. A collision between two inputs remains.
  ASSERT_TRUE(planBatch(batchOptions(forced), &items, &error)) << error;
  EXPECT_EQ(refusals(items)[0], "");
  EXPECT_EQ(refusals(items)[2], "");
  EXPECT_NE(refusals(items)[3], "");  // two inputs still cannot share one output
}

TEST(BatchPlan, TheBatchItselfFailsOnlyForItsFolders) {
  const fs::path root = testFolder("folders");
  fs::create_directories(root / "empty");
  writeText(root / "file", "x");
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::string r = root.string();
  // Only the folder arguments and an input with no audio files fail the plan as a whole. The
  // missing a.wav is no error here.
  const Case cases[] = {
      {{"--out-dir", r + "/missing", r + "/a.wav"}, "--out-dir " + r + "/missing: no such folder (create it first)"},
      {{"--out-dir", r + "/file", r + "/a.wav"}, "--out-dir " + r + "/file: is not a folder"},
      {{"--out-dir", r, "--plot", r + "/nowhere", r + "/a.wav"},
       "--plot " + r + "/nowhere: no such folder (create it first)"},
      {{"--out-dir", r, r + "/empty"}, "no audio files (.wav, .aif, .aiff, .flac) in the inputs"},
  };
  for (const Case& c : cases) {
    std::vector<BatchItem> items;
    std::string error;
    EXPECT_FALSE(planBatch(batchOptions(c.args), &items, &error));
    EXPECT_EQ(error, c.error);
  }
}

// The summary table's line of one input file.
std::string lineOf(const std::string& summary, const fs::path& input) {
  // The leading newline anchors the match at a line start, and the trailing space stops a path
  // from matching a longer path that starts with it. A line with no following newline runs to the
  // end.
  const size_t start = summary.find("\n" + input.string() + " ");
  if (start == std::string::npos) return std::string();
  return summary.substr(start + 1, summary.find('\n', start + 1) - start - 1);
}

struct BatchRun {
  std::vector<JobRecord> records;
  std::vector<std::string> finishedOrder;
};

BatchRun run(const RenderOptions& options, int32_t workers, const std::function<bool()>& cancelled = nullptr) {
  std::vector<BatchItem> items;
  std::string error;
  BatchRun result;
  EXPECT_TRUE(planBatch(options, &items, &error)) << error;
  BatchCallbacks callbacks;
  // Records inputs in the order they finish, which with several workers may differ from the input
  // order of records.
  callbacks.finished = [&](const JobRecord& record) { result.finishedOrder.push_back(record.inputPath); };
  callbacks.cancelled = cancelled;
  result.records = runBatch(options, items, workers, callbacks);
  return result;
}

TEST(BatchRender, ADamagedFileFailsAloneAndLeavesNothing) {
  const fs::path root = testFolder("damaged");
  fs::create_directories(root / "in");
  fs::create_directories(root / "out");
  writePhrase(root / "in" / "a.wav", 1.5, 1);
  // A 20-byte RIFF/WAVE header whose "fmt " chunk stops before its size, which the render cannot
  // read.
  writeText(root / "in" / "b.wav", std::string("RIFF\x24\0\0\0WAVEfmt junk", 20));
  writePhrase(root / "in" / "c.flac", 1.0, 2);
  writePhrase(root / "in" / "d.wav", 1.2, 3);

  // Run with one worker and with three, so the damaged file stays isolated under concurrency.
  // Records keep input order, so b.wav is index 1 either way.
  for (int32_t workers : {1, 3}) {
    SCOPED_TRACE(workers);
    // The output folder is emptied so the second pass's listing reflects only that pass.
    fs::remove_all(root / "out");
    fs::create_directories(root / "out");
    const BatchRun batch =
        run(batchOptions({"--key", "C", "--scale", "major", "--out-dir", (root / "out").string(), (root / "in").string()}),
            workers);
    ASSERT_EQ(batch.records.size(), 4u);
    EXPECT_EQ(batch.finishedOrder.size(), 4u);
    for (size_t i : {0u, 2u, 3u}) {
      SCOPED_TRACE(i);
      EXPECT_EQ(batch.records[i].status, JobStatus::Ok) << batch.records[i].error;
      // A voiced-frame count above zero shows the input pitch was analysed, not just copied.
      EXPECT_GT(batch.records[i].result.inputPitch.voicedFrames, 0u);  // measured for the summary
    }
    EXPECT_EQ(batch.records[1].status, JobStatus::Failed);
    EXPECT_NE(batch.records[1].error.find("b.wav: cannot read"), std::string::npos) << batch.records[1].error;
    // Nothing, not even a partial file, is written for b.wav.
    EXPECT_EQ(listing(root / "out"), (std::set<std::string>{"a.wav", "c.flac", "d.wav"}));

    const std::string summary = formatBatchSummary(batch.records);
    EXPECT_NE(lineOf(summary, root / "in" / "b.wav").find("  failed: " + (root / "in" / "b.wav").string() +
                                                         ": cannot read"),
              std::string::npos)
        << summary;
    // a.wav was written as 1.5 s, and the summary reports that length.
    EXPECT_NE(lineOf(summary, root / "in" / "a.wav").find(" 1.5 s "), std::string::npos) << summary;
  }
}

TEST(BatchRender, AStopFinishesNothingMoreAndLeavesNoPartialFile) {
  const fs::path root = testFolder("stop");
  fs::create_directories(root / "in");
  fs::create_directories(root / "out");
  for (int i = 0; i < 5; ++i) writePhrase(root / "in" / ("v" + std::to_string(i) + ".wav"), 2.0, uint32_t(i + 1));

  // The stop comes while the second file renders: a worker asks between
  // blocks, so counting the questions finds the middle of a file.
  std::atomic<int> asked{0};
  // Each 2 s file at 16000 Hz in 64-frame blocks is 500 blocks. fetch_add returns the old value,
  // so the 702nd question is the first answered true, about 200 blocks into v1 with one worker.
  const BatchRun batch = run(batchOptions({"--out-dir", (root / "out").string(), "--block", "64",
                                           (root / "in").string()}),
                             1, [&] { return asked.fetch_add(1) > 700; });
  ASSERT_EQ(batch.records.size(), 5u);
  EXPECT_EQ(batch.records[0].status, JobStatus::Ok);
  // The file in progress is reported as interrupted, not failed.
  EXPECT_EQ(batch.records[1].status, JobStatus::Interrupted);
  // Files after the stop are never begun.
  for (size_t i = 2; i < 5; ++i) EXPECT_EQ(batch.records[i].status, JobStatus::NotStarted);
  // Only the finished v0.wav exists: the interrupted v1 left no file behind.
  EXPECT_EQ(listing(root / "out"), (std::set<std::string>{"v0.wav"}));
  const std::string summary = formatBatchSummary(batch.records);
  EXPECT_NE(lineOf(summary, root / "in" / "v1.wav").find("  interrupted; nothing written"), std::string::npos)
      << summary;
  EXPECT_NE(lineOf(summary, root / "in" / "v4.wav").find("  not started"), std::string::npos) << summary;
}

}  // namespace
