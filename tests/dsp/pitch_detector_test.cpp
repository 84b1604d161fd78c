/*
 * Tests EngineTiming's derived sizes and the PitchDetector. The detector tests cover decimation
 * filter taps, when the first frame appears, the voicing floor, pitch accuracy on sines and the
 * lowest reportable pitch. They also cover the octave-jump guard, single-gap bridging,
 * nearest-frame lookup, history length and reset. DetectorRun streams samples through a SampleRing
 * as the engine does and records each new frame. Other tests call acceptFrame directly with
 * hand-made frames spaced 256 samples apart, which is the 64-sample analysis hop times decimation
 * 4 at 44.1 kHz.
 */
#include "plugin/dsp/pitch_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine_test_signals.h"
#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/sample_ring.h"

using namespace sv;

namespace {

using enginetest::sine;

// Runs a detector over a whole signal the way the engine feeds it and returns
// every frame as it was when produced (before later bridging).
struct DetectorRun {
  PitchDetector detector;
  SampleRing ring;
  // Copies taken when each frame appeared; bridging later changes the detector's history but not
  // these.
  std::vector<PitchFrame> produced;
  int64_t w = 0;  // samples fed so far

  explicit DetectorRun(double sampleRate) {
    detector.configure(sampleRate);
    // The ring is sized from the engine timing: 16384 samples at 44.1 kHz.
    ring.configure(EngineTiming::forSampleRate(sampleRate).ringSize);
  }
  void feed(const std::vector<float>& signal) {
    for (float s : signal) {
      // w counts up from zero and is incremented before pushSample, so the detector sees w samples
      // with the newest at index w − 1.
      ring.at(w) = s;
      ++w;
      const int64_t before = detector.framesProduced();
      detector.pushSample(ring, w);
      // A frame was produced only if the count moved; dereferencing copies the frame at that
      // moment.
      if (detector.framesProduced() != before) produced.push_back(*detector.newestFrame());
    }
  }
};

// Inverse of frameWithPitch's conversion: a 679-sample period at 44.1 kHz is about 64.9 Hz, pitch
// ≈ 35.88.
float pitchOfPeriod(double sampleRate, double period) {
  return static_cast<float>(69.0 + 12.0 * std::log2(sampleRate / period / 440.0));
}

// The period is derived at 44.1 kHz regardless of the detector's rate, matching the 44.1 kHz
// detectors these frames are given to.
PitchFrame voicedFrame(int64_t position, float pitch) {
  PitchFrame f;
  f.position = position;
  f.voiced = true;
  f.pitch = pitch;
  f.period = static_cast<float>(44100.0 / enginetest::midiToHz(pitch));
  return f;
}

// A default frame: unvoiced, with zero pitch and period.
PitchFrame unvoicedFrame(int64_t position) {
  PitchFrame f;
  f.position = position;
  return f;
}

struct TimingCase {
  double sampleRate;
  int32_t decimation, window, hop, minLag, maxLag, longestPeriod, oneMs, normalLatency, lowLatency;
  size_t ringSize;
};

TEST(EngineTiming, DerivedSizesPerSampleRate) {
  // In every row lowLatency is three times oneMs. Window × decimation is the analysed input span:
  // 1024 samples at 16 kHz, 2048 at 44.1 and 48 kHz, and 4608 at 96 kHz.
  const TimingCase cases[] = {
      {16000.0, 1, 1024, 128, 16, 246, 247, 16, 805, 48, 16384},
      {44100.0, 4, 512, 64, 11, 169, 679, 44, 2213, 132, 16384},
      {48000.0, 4, 512, 64, 12, 184, 739, 48, 2409, 144, 16384},
      {96000.0, 9, 512, 64, 10, 164, 1477, 96, 4815, 288, 32768},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.sampleRate);
    const EngineTiming t = EngineTiming::forSampleRate(c.sampleRate);
    EXPECT_EQ(t.decimation, c.decimation);
    EXPECT_EQ(t.windowAnalysis, c.window);
    EXPECT_EQ(t.hopAnalysis, c.hop);
    EXPECT_EQ(t.minLagAnalysis, c.minLag);
    EXPECT_EQ(t.maxLagAnalysis, c.maxLag);
    EXPECT_EQ(t.longestPeriodSamples, c.longestPeriod);
    EXPECT_EQ(t.oneMsSamples, c.oneMs);
    EXPECT_EQ(t.normalLatencySamples, c.normalLatency);
    EXPECT_EQ(t.lowLatencySamples, c.lowLatency);
    EXPECT_EQ(t.ringSize, c.ringSize);
  }
}

TEST(PitchDetector, DecimationFilterHasUnityDcGainAndLinearPhase) {
  for (double sr : {16000.0, 44100.0, 48000.0}) {
    PitchDetector d;
    d.configure(sr);
    const std::vector<float>& taps = d.filterTaps();
    // 8·D + 1 taps: 33 at 44.1 kHz. Symmetric taps give linear phase, and taps summing to 1 give a
    // DC gain of one.
    ASSERT_EQ(taps.size(), static_cast<size_t>(8 * d.timing().decimation + 1));
    double sum = 0.0;
    for (float t : taps) sum += static_cast<double>(t);
    EXPECT_NEAR(sum, 1.0, 1e-6);
    for (size_t i = 0; i < taps.size(); ++i) EXPECT_FLOAT_EQ(taps[i], taps[taps.size() - 1 - i]);
  }
}

TEST(PitchDetector, NoFrameUntilTheAnalysisWindowIsFull) {
  DetectorRun run(44100.0);
  // N·D = 2048 input samples fill the window; the first analysis then waits for the hop boundary.
  run.feed(sine(220.0, 2047.0 / 44100.0, 44100.0));
  EXPECT_EQ(run.detector.newestFrame(), nullptr);
  EXPECT_EQ(run.detector.frameAt(1000), nullptr);
  run.feed(std::vector<float>(1, 0.0f));
  ASSERT_NE(run.detector.newestFrame(), nullptr);
  // The first frame is stamped 1024 samples back, at the middle of the 2048-sample span it
  // analysed.
  EXPECT_EQ(run.detector.newestFrame()->position, 2048 - 1024);
}

TEST(PitchDetector, QuietOrSilentInputIsUnvoiced) {
  // 0.003 peak is RMS 0.0021, below the voicing floor, though perfectly periodic.
  const std::vector<std::vector<float>> signals = {std::vector<float>(44100, 0.0f), sine(220.0, 1.0, 44100.0, 0.003f)};
  for (const auto& signal : signals) {
    DetectorRun run(44100.0);
    run.feed(signal);
    // One second at a 256-sample hop yields about 164 frames after the first window fills.
    ASSERT_GT(run.produced.size(), 100u);
    for (const PitchFrame& f : run.produced) {
      EXPECT_FALSE(f.voiced);
      EXPECT_EQ(f.pitch, 0.0f);
      EXPECT_EQ(f.period, 0.0f);
    }
  }
}

TEST(PitchDetector, SteadySineGivesItsPitch) {
  struct Case {
    double sampleRate, hz;
  };
  // Each rate's hop and decimation differ, so the sample-rate cases check the timing paths, not
  // just the tone.
  const Case cases[] = {{44100.0, 220.0}, {44100.0, 110.0}, {44100.0, 440.0}, {48000.0, 220.0}, {16000.0, 220.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sampleRate << " Hz rate, " << c.hz << " Hz tone");
    DetectorRun run(c.sampleRate);
    run.feed(sine(c.hz, 1.0, c.sampleRate));
    const float expectedPitch = static_cast<float>(69.0 + 12.0 * std::log2(c.hz / 440.0));
    ASSERT_GT(run.produced.size(), 20u);
    // Checked from the third frame on. At 220 Hz the period tolerance is 0.3 % of 200.45, about
    // 0.6 samples.
    for (size_t k = 2; k < run.produced.size(); ++k) {
      const PitchFrame& f = run.produced[k];
      ASSERT_TRUE(f.voiced) << "frame " << k;
      EXPECT_NEAR(f.pitch, expectedPitch, 0.05f);  // measured within 0.02
      EXPECT_NEAR(f.period, c.sampleRate / c.hz, c.sampleRate / c.hz * 0.003);
    }
  }
}

TEST(PitchDetector, TwoHundredTwentyHertzPeriodAt44k) {
  DetectorRun run(44100.0);
  run.feed(sine(220.0, 0.5, 44100.0));
  const PitchFrame* f = run.detector.newestFrame();
  ASSERT_NE(f, nullptr);
  // 44100 / 220 = 200.45 samples; 220 Hz is A3, MIDI 57.
  EXPECT_NEAR(f->period, 200.45f, 0.3f);
  EXPECT_NEAR(f->pitch, 57.0f, 0.03f);
}

TEST(PitchDetector, TonesBelowTheLagRangeNeverReadBelowTheLongestPeriod) {
  DetectorRun run(44100.0);
  // 40 Hz has a 1102.5-sample period, longer than the 679-sample limit, so any voiced reading must
  // stay within range.
  run.feed(sine(40.0, 1.5, 44100.0));
  const float floorPitch = pitchOfPeriod(44100.0, 679.0);
  for (const PitchFrame& f : run.produced) {
    if (!f.voiced) continue;
    EXPECT_LE(f.period, 679.0f);
    EXPECT_GE(f.pitch, floorPitch - 1e-4f);
  }
}

TEST(PitchDetector, OctaveGuardSuppressesThreeJumpsThenAccepts) {
  struct Case {
    const char* name;
    std::vector<float> raw;
    std::vector<float> stored;
  };
  // Only jumps within one semitone of an octave are guarded: 12.9 counts, while 7 and 14 pass. A
  // suppressed frame stores the held pitch.
  const Case cases[] = {
      {"sustained jump up", {57, 69, 69, 69, 69, 69}, {57, 57, 57, 57, 69, 69}},
      {"sustained jump down", {69, 57, 57, 57, 57}, {69, 69, 69, 69, 57}},
      {"near-octave within one semitone", {57, 69.9f, 69.9f, 69.9f, 69.9f}, {57, 57, 57, 57, 69.9f}},
      {"other intervals pass at once", {57, 64, 50}, {57, 64, 50}},
      // A frame back at the held pitch is no jump and restarts the count, so
      // per-frame alternation stays on the first pitch.
      {"per-frame alternation", {57, 69, 57, 69, 57, 69}, {57, 57, 57, 57, 57, 57}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PitchDetector d;
    d.configure(44100.0);
    // Frame k sits at 256·k, so history index k is the frame at that position.
    for (size_t k = 0; k < c.raw.size(); ++k) d.acceptFrame(voicedFrame(256 * static_cast<int64_t>(k), c.raw[k]));
    ASSERT_EQ(d.history().size(), c.stored.size());
    for (size_t k = 0; k < c.stored.size(); ++k) {
      EXPECT_FLOAT_EQ(d.history()[k].pitch, c.stored[k]) << "frame " << k;
      // A suppressed frame carries the previous frame's period too.
      EXPECT_FLOAT_EQ(d.history()[k].period, static_cast<float>(44100.0 / enginetest::midiToHz(c.stored[k])));
    }
  }
}

TEST(PitchDetector, OctaveGuardCountSurvivesUnvoicedFrames) {
  PitchDetector d;
  d.configure(44100.0);
  // Two suppressed jumps, an unvoiced frame (count kept), then the third and
  // fourth jumps: the fourth is accepted.
  d.acceptFrame(voicedFrame(0, 57));
  d.acceptFrame(voicedFrame(256, 69));
  d.acceptFrame(voicedFrame(512, 69));
  d.acceptFrame(unvoicedFrame(768));
  d.acceptFrame(unvoicedFrame(1024));
  d.acceptFrame(voicedFrame(1280, 57));  // previous frame unvoiced: no comparison
  d.acceptFrame(voicedFrame(1536, 69));  // third jump: suppressed
  d.acceptFrame(voicedFrame(1792, 69));  // fourth: accepted
  // Index 6 is the frame at 1536, index 7 the one at 1792.
  EXPECT_FLOAT_EQ(d.history()[6].pitch, 57.0f);
  EXPECT_FLOAT_EQ(d.history()[7].pitch, 69.0f);
}

// The gap is bridged only when b arrives, by rewriting history[1] in place. Pitch is (57 + 59) / 2
// = 58, period (200 + 180) / 2 = 190, and the frame keeps its own position.
TEST(PitchDetector, SingleUnvoicedGapIsBridgedWithTheMean) {
  PitchDetector d;
  d.configure(44100.0);
  PitchFrame a = voicedFrame(0, 57);
  a.period = 200.0f;
  PitchFrame b = voicedFrame(512, 59);
  b.period = 180.0f;
  d.acceptFrame(a);
  d.acceptFrame(unvoicedFrame(256));
  d.acceptFrame(b);
  const PitchFrame& gap = d.history()[1];
  EXPECT_TRUE(gap.voiced);
  EXPECT_FLOAT_EQ(gap.pitch, 58.0f);
  EXPECT_FLOAT_EQ(gap.period, 190.0f);
  EXPECT_EQ(gap.position, 256);
}

TEST(PitchDetector, LongerGapsAndLeadingGapsStayUnvoiced) {
  struct Case {
    const char* name;
    std::vector<bool> voicing;
  };
  // A trailing gap has no later voiced frame yet, so it is left unvoiced.
  const Case cases[] = {{"two unvoiced", {true, false, false, true}}, {"leading unvoiced", {false, true}},
                        {"trailing unvoiced", {true, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PitchDetector d;
    d.configure(44100.0);
    for (size_t k = 0; k < c.voicing.size(); ++k) {
      const auto pos = 256 * static_cast<int64_t>(k);
      d.acceptFrame(c.voicing[k] ? voicedFrame(pos, 57) : unvoicedFrame(pos));
    }
    for (size_t k = 0; k < c.voicing.size(); ++k) EXPECT_EQ(d.history()[k].voiced, c.voicing[k]) << k;
  }
}

TEST(PitchDetector, FrameAtPicksTheNearestFrameWithTiesToTheEarlier) {
  PitchDetector d;
  d.configure(44100.0);
  EXPECT_EQ(d.frameAt(0), nullptr);
  EXPECT_EQ(d.newestFrame(), nullptr);
  for (int64_t k = 0; k < 3; ++k) d.acceptFrame(voicedFrame(1000 + 256 * k, 50.0f + static_cast<float>(k)));
  struct Case {
    int64_t position;
    int64_t expected;
  };
  // Frames sit at 1000, 1256 and 1512; midpoints 1128 and 1384 go to the earlier frame. Positions
  // outside the range return the first or last frame.
  const Case cases[] = {
      {-50, 1000},  {999, 1000},  {1000, 1000}, {1127, 1000}, {1128, 1000} /* tie */,
      {1129, 1256}, {1384, 1256} /* tie */,      {1385, 1512}, {1512, 1512}, {90000, 1512},
  };
  for (const Case& c : cases) {
    const PitchFrame* f = d.frameAt(c.position);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->position, c.expected) << "position " << c.position;
  }
}

TEST(PitchDetector, HistoryKeepsTheNewest64Frames) {
  PitchDetector d;
  d.configure(44100.0);
  for (int64_t k = 0; k < 100; ++k) d.acceptFrame(unvoicedFrame(256 * k));
  ASSERT_EQ(d.history().size(), 64u);
  // 100 frames with 64 kept: the oldest left is k = 100 − 64 = 36.
  EXPECT_EQ(d.history().front().position, 256 * 36);
  EXPECT_EQ(d.frameAt(0)->position, 256 * 36);
  EXPECT_EQ(d.newestFrame()->position, 256 * 99);
}

TEST(PitchDetector, ResetForgetsEverything) {
  DetectorRun run(44100.0);
  run.feed(sine(220.0, 0.3, 44100.0));
  ASSERT_NE(run.detector.newestFrame(), nullptr);
  run.detector.reset();
  EXPECT_EQ(run.detector.newestFrame(), nullptr);
  EXPECT_EQ(run.detector.framesProduced(), 0);
  // After reset the detector behaves like a fresh one on the same input.
  DetectorRun fresh(44100.0);
  // The ring, the recorded frames and w belong to DetectorRun rather than the detector, so they
  // are cleared by hand to restart at position 0 like the fresh run.
  run.ring.clear();
  run.produced.clear();
  run.w = 0;
  const auto signal = sine(330.0, 0.3, 44100.0);
  run.feed(signal);
  fresh.feed(signal);
  ASSERT_EQ(run.produced.size(), fresh.produced.size());
  for (size_t k = 0; k < run.produced.size(); ++k) {
    EXPECT_EQ(run.produced[k].position, fresh.produced[k].position);
    // Exact float equality: the reset detector must reproduce the fresh one's pitches bit for bit.
    EXPECT_EQ(run.produced[k].pitch, fresh.produced[k].pitch);
  }
}

}  // namespace
