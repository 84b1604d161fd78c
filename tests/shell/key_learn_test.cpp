// Learning the key in the processor: listening while "Learn" is on, the
// progress and the result it reports, cancelling, and that listening leaves
// the sound alone and allocates nothing.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "plugin/shell/host_params.h"
#include "plugin/shell/processor_core.h"
#include "tests/support/allocation_counter.h"
#include "tools/voicegen/voice_phrase.h"

using namespace sv;

namespace {

constexpr double kRate = 44100.0;
constexpr int32_t kBlock = 512;
constexpr int32_t kFSharp = 6;
constexpr int32_t kMinorScale = 0;

// A fixed seed makes every run synthesise the same take, sung 40 cents off pitch along a random
// minor melody.
std::vector<float> fSharpMinorTake(double seconds) {
  VoicePhraseOptions options;
  options.seed = 106;
  options.lengthSeconds = seconds;
  options.key = kFSharp;
  options.offPitchCents = 40.0f;
  options.melody = VoiceMelody::RandomMinor;
  return synthesiseVoicePhrase(options);
}

// setupProcessing comes before setActive. Each test gets its own core, so no learning state
// carries between tests.
std::unique_ptr<ProcessorCore> preparedCore() {
  auto core = std::make_unique<ProcessorCore>();
  core->setupProcessing(kRate, kBlock);
  core->setActive(true);
  return core;
}

// Plays a mono take through a core block by block, with optional changes
// before block number `changeAtBlock`; returns the outputs of every block and
// the learn outputs after each.
struct Played {
  std::vector<float> left;
  std::vector<double> progress;
  std::vector<double> result;
};

// Sends the mono take block by block and keeps only the left output. Twenty seconds at 44100 Hz is
// 882000 samples: 1722 full blocks of 512 and a last block of 336.
Played play(ProcessorCore& core, const std::vector<float>& take, const std::vector<ParamPoint>& changes,
            size_t changeAtBlock = 0) {
  Played played;
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  size_t block = 0;
  for (size_t at = 0; at < take.size(); at += kBlock, ++block) {
    const auto n = static_cast<int32_t>(std::min<size_t>(kBlock, take.size() - at));
    const float* in[1] = {take.data() + at};
    // The output values are zeroed every block, so the progress and result pushed below come only
    // from this block's process call.
    OutputParamValues values{};
    // Changes are sent once, at block changeAtBlock. With the default 0, Learn is set at the first
    // block and then left alone.
    const bool changeNow = block == changeAtBlock && !changes.empty();
    core.process(changeNow ? changes.data() : nullptr, changeNow ? static_cast<int32_t>(changes.size()) : 0,
                 nullptr, in, 1, outs, 2, n, &values);
    // Only the n samples written this block are kept, because the output buffers are reused.
    played.left.insert(played.left.end(), left.begin(), left.begin() + n);
    played.progress.push_back(values.learnProgress);
    played.result.push_back(values.learnResult);
  }
  return played;
}

}  // namespace

TEST(KeyLearn, ListensUntilItKnowsThenHoldsTheKeyFoundWithoutChangingTheSound) {
  const std::vector<float> take = fSharpMinorTake(20.0);
  auto listening = preparedCore();
  auto plain = preparedCore();
  const Played heard = play(*listening, take, {{kParamLearn, 1.0}});
  // The plain core never receives Learn and serves as the reference output.
  const Played unheard = play(*plain, take, {});

  // Listening reads the pitch detector only: the output is the same, bit for bit.
  ASSERT_EQ(heard.left, unheard.left);

  // doneAt starts at the block count, which means "not found" until progress reaches 1.0.
  size_t doneAt = heard.progress.size();
  for (size_t b = 0; b < heard.progress.size(); ++b) {
    if (heard.progress[b] == 1.0) {
      doneAt = b;
      break;
    }
    // Before it finishes, progress stays at or above the floor, never drops from block to block,
    // and reports no result.
    EXPECT_GE(heard.progress[b], kLearnProgressFloor) << "block " << b;
    EXPECT_EQ(heard.result[b], 0.0) << "block " << b;
    if (b > 0) {
      EXPECT_GE(heard.progress[b], heard.progress[b - 1]) << "block " << b;
    }
  }
  ASSERT_LT(doneAt, heard.progress.size()) << "never found the key";
  // At least 8 s of held notes, so not before 8 s of audio.
  EXPECT_GT(static_cast<double>(doneAt * kBlock) / kRate, 8.0);
  int32_t key = -1;
  int32_t scale = -1;
  ASSERT_TRUE(decodeLearnResult(heard.result[doneAt], &key, &scale));
  EXPECT_EQ(key, kFSharp);
  EXPECT_EQ(scale, kMinorScale);
  // The result stays until "Learn" goes off.
  EXPECT_EQ(heard.progress.back(), 1.0);
  EXPECT_EQ(heard.result.back(), heard.result[doneAt]);
  // Without Learn, progress stays at exactly 0, below the listening floor.
  for (const double p : unheard.progress) ASSERT_EQ(p, 0.0);
}

TEST(KeyLearn, CancelledHalfwayForgetsWhatItHeard) {
  const std::vector<float> take = fSharpMinorTake(20.0);
  auto core = preparedCore();
  // Holds the first size / 3 samples of the take.
  const std::vector<float> firstHalf(take.begin(), take.begin() + static_cast<long>(take.size() / 3));
  const Played before = play(*core, firstHalf, {{kParamLearn, 1.0}});
  ASSERT_GT(before.progress.back(), 0.1);
  ASSERT_LT(before.progress.back(), 1.0);

  // Off: idle at once, no result.
  const std::vector<float> rest(take.begin() + static_cast<long>(take.size() / 3), take.end());
  // The same core carries on with the rest of the take, with Learn switched off at its first
  // block.
  const Played cancelled = play(*core, rest, {{kParamLearn, 0.0}});
  for (size_t b = 0; b < cancelled.progress.size(); ++b) {
    ASSERT_EQ(cancelled.progress[b], 0.0) << "block " << b;
    ASSERT_EQ(cancelled.result[b], 0.0) << "block " << b;
  }

  // On again: starts from nothing, not from what it heard before.
  const Played again = play(*core, firstHalf, {{kParamLearn, 1.0}});
  EXPECT_LT(again.progress.front(), 0.01);
  EXPECT_NEAR(again.progress.back(), before.progress.back(), 0.05);
}

TEST(KeyLearn, SilenceNeverGivesAnAnswer) {
  auto core = preparedCore();
  // Twenty seconds of zeros with Learn on.
  const Played heard = play(*core, std::vector<float>(static_cast<size_t>(kRate * 20.0), 0.0f), {{kParamLearn, 1.0}});
  for (size_t b = 0; b < heard.progress.size(); ++b) {
    // Silence keeps progress exactly at the floor in every block, never below it and never above
    // it.
    ASSERT_EQ(heard.progress[b], kLearnProgressFloor) << "block " << b;
    ASSERT_EQ(heard.result[b], 0.0) << "block " << b;
  }
}

TEST(KeyLearn, ListeningAllocatesNothing) {
  // Only full blocks are sent. Twelve seconds gives 1033 blocks, and the last 304 samples are
  // dropped.
  const std::vector<float> take = fSharpMinorTake(12.0);
  auto core = preparedCore();
  const ParamPoint on{kParamLearn, 1.0};
  std::vector<float> left(kBlock), right(kBlock);
  float* outs[2] = {left.data(), right.data()};
  for (size_t at = 0; at + kBlock <= take.size(); at += kBlock) {
    const float* in[1] = {take.data() + at};
    OutputParamValues values{};
    // Counting covers only the process call, not the test's own buffers.
    alloccount::start();
    // Learn is switched on with the first block only.
    core->process(at == 0 ? &on : nullptr, at == 0 ? 1 : 0, nullptr, in, 1, outs, 2, kBlock, &values);
    const size_t allocated = alloccount::stop();
    ASSERT_EQ(allocated, 0u) << "block " << at / kBlock;
  }
}

TEST(KeyLearn, ResultsEncodeEveryKeyAndScaleAndNothingElse) {
  for (int32_t key = 0; key < 12; ++key) {
    // Every key from 0 to 11 and every scale below kLearnResultScales must survive encoding and
    // decoding.
    for (int32_t scale = 0; scale < kLearnResultScales; ++scale) {
      int32_t k = -1;
      int32_t s = -1;
      ASSERT_TRUE(decodeLearnResult(encodeLearnResult(key, scale), &k, &s));
      EXPECT_EQ(k, key);
      EXPECT_EQ(s, scale);
    }
  }
  int32_t k = -1;
  int32_t s = -1;
  // 0.0 is the "no result" value seen while listening. Values outside 0 to 1 are refused too.
  EXPECT_FALSE(decodeLearnResult(0.0, &k, &s));
  EXPECT_FALSE(decodeLearnResult(-0.5, &k, &s));
  EXPECT_FALSE(decodeLearnResult(1.5, &k, &s));
  // An out-of-range key encodes as the "no result" value.
  EXPECT_EQ(encodeLearnResult(12, 0), 0.0);
  // Failed decodes leave the output key untouched.
  EXPECT_EQ(k, -1);
}
