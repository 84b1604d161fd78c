// The status lines of sovrita-render: the key and scale always visible (and
// marked when they are the plug-in's defaults), the preset and only the
// settings that differ from it, and the speed of the render.
#include "tools/render/render_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds options the way the command line would, putting the program name and the two file paths
// in front so each case lists only its flags. A parse failure is reported together with the
// parser's error, and the options are returned anyway.
RenderOptions parsed(std::vector<const char*> args) {
  args.insert(args.begin(), {"sovrita-render", "in.wav", "out.wav"});
  RenderOptions options;
  std::string error;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
  // return void.
  EXPECT_TRUE(parseRenderOptions(static_cast<int>(args.size()), args.data(), &options, &error)) << error;
  return options;
}

TEST(RenderStatus, StartLineShowsKeyScalePresetAndChangedSettings) {
  AudioFileInfo mono48k;
  mono48k.sampleRate = 48000.0;
  mono48k.channels = 1;
  // 384000 frames at 48000 Hz is the 8.0 s that the expected lines show.
  mono48k.frames = 384000;
  AudioFileInfo stereoLong;
  stereoLong.sampleRate = 96000.0;
  stereoLong.channels = 2;
  // 605 s of frames at 96000 Hz, which is shown clock-style as 10:05.0.
  stereoLong.frames = 96000LL * 605;
  struct Case {
    std::vector<const char*> args;
    AudioFileInfo input;
    const char* line;
  };
  // The note after the key and scale depends on which of --key and --scale was given. With
  // neither, both are marked as the default. With one, the line names the flag for the other. With
  // both, there is no note. Preset names typed as "soft-duet" or "natural fix" come out as their
  // display names.
  const Case cases[] = {
      {{}, mono48k,
       "rendering in.wav (48000 Hz, mono, 8.0 s) in C# Minor (the default; choose with --key and --scale), "
       "default settings"},
      {{"--key", "A"}, mono48k,
       "rendering in.wav (48000 Hz, mono, 8.0 s) in A Minor (default scale; choose with --scale), default settings"},
      {{"--scale", "major"}, mono48k,
       "rendering in.wav (48000 Hz, mono, 8.0 s) in C# Major (default key; choose with --key), default settings"},
      {{"--key", "Bb", "--scale", "harmonic minor", "--speed", "25", "--low-latency"}, stereoLong,
       "rendering in.wav (96000 Hz, stereo, 10:05.0) in A# Harm. Minor, Speed 25 ms, Low Latency on"},
      // Values equal to the preset's are not repeated; a preset never sets the key.
      {{"--preset", "soft-duet", "--key", "C", "--scale", "Major", "--speed", "25", "--gain", "-3"}, mono48k,
       "rendering in.wav (48000 Hz, mono, 8.0 s) in C Major, preset \"Soft Duet\" with Output -3.0 dB"},
      {{"--preset", "Trap Stutter", "--key", "F", "--scale", "Minor", "--tempo", "140", "--no-align"}, mono48k,
       "rendering in.wav (48000 Hz, mono, 8.0 s) in F Minor, preset \"Trap Stutter\", 140 BPM, delay kept"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describeRenderStart(parsed(c.args), c.input), c.line);
  }
}

TEST(RenderStatus, EndLineShowsOutputDurationTimeAndSpeed) {
  RenderResult result;
  result.input.sampleRate = 44100.0;
  // 90 s of output frames shows as 1:30.0, and 90 s rendered in 4.5 s gives 20.0x real time.
  result.outputFrames = 44100 * 90;
  EXPECT_EQ(describeRenderEnd(parsed({}), result, 4.5), "wrote out.wav (1:30.0, 32-bit float WAV) in 4.50 s, 20.0x real time");
  RenderOptions flac = parsed({});
  flac.outputPath = "take.flac";
  flac.outputFormat = OutputFormat::Flac;
  // With zero elapsed time the line stops after the time and shows no speed figure.
  EXPECT_EQ(describeRenderEnd(flac, result, 0.0), "wrote take.flac (1:30.0, 24-bit FLAC) in 0.00 s");
}

TEST(RenderStatus, DurationsReadLikeAClock) {
  // Rounding to tenths decides the format: 59.96 rounds to 60.0 and so moves to the 1:00.0 form,
  // and 65.25 shows as 1:05.3.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0 s"},      {0.04, "0.0 s"},         {8.0, "8.0 s"},           {59.94, "59.9 s"},
      {59.96, "1:00.0"},   {65.25, "1:05.3"},       {605.0, "10:05.0"},       {3600.0, "1:00:00.0"},
      {3661.5, "1:01:01.5"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(formatDuration(seconds), text) << seconds;
}

}  // namespace

namespace {

TEST(RenderStatus, BatchLinesCountFilesAndEstimateTheTimeLeft) {
  // Built by hand instead of with parsed(), which would add in.wav and out.wav; here the only
  // positional argument is takes.
  std::vector<const char*> args = {"sovrita-render", "--key", "A", "--preset", "natural fix", "--out-dir", "tuned",
                                   "takes"};
  RenderOptions options;
  std::string error;
  ASSERT_TRUE(parseRenderOptions(static_cast<int>(args.size()), args.data(), &options, &error)) << error;
  EXPECT_EQ(describeBatchStart(options, 16, 2),
            "rendering 16 files into tuned with 2 jobs in A Minor (default scale; choose with --scale), preset "
            "\"Natural Fix\"");
  // With counts of one, the words are singular ("file", "job"), and only that prefix is compared.
  EXPECT_EQ(describeBatchStart(options, 1, 1).substr(0, 39), "rendering 1 file into tuned with 1 job ");

  struct Case {
    size_t done;
    size_t files;
    double fraction;
    double elapsed;
    const char* line;
  };
  // The time left is elapsed time scaled by the undone fraction: 25 % done after 10 s means 40 s
  // in all, so 30 s are left. No estimate is shown near 0 % or at 100 %.
  const Case cases[] = {
      {0, 16, 0.0, 0.2, "[0/16 files]   0 %"},             // nothing to go on yet
      {0, 16, 0.005, 1.0, "[0/16 files]   0 %"},           // too early: set-up dominates
      {3, 16, 0.25, 10.0, "[3/16 files]  25 %, 30.0 s left"},
      {15, 16, 0.9, 90.0, "[15/16 files]  90 %, 10.0 s left"},
      {16, 16, 1.0, 100.0, "[16/16 files] 100 %"},
  };
  for (const Case& c : cases) EXPECT_EQ(describeBatchProgress(c.done, c.files, c.fraction, c.elapsed), c.line);

  // The failed count appears only when it is nonzero, and the true flag in the next call adds
  // "interrupted" in its place.
  EXPECT_EQ(describeBatchEnd(options, 15, 1, 16, false, 65.3), "rendered 15 of 16 files into tuned in 1:05.3, 1 failed");
  EXPECT_EQ(describeBatchEnd(options, 2, 0, 16, true, 4.0), "rendered 2 of 16 files into tuned in 4.0 s, interrupted");
}

}  // namespace
