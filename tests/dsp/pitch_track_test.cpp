/*
 * Checks analysePitchTrack against the streaming detector. A steady sine must give one voiced
 * point per 256-sample hop, at position 1024 + 256·k. Silence must give only unvoiced points, and
 * input too short for a first frame must give none. A frame the detector first produced unvoiced
 * between two voiced neighbours must come back voiced with their mean pitch. The last test replays
 * the signal sample by sample through a PitchDetector and SampleRing, records each frame as first
 * produced, then compares the offline track with that list index by index.
 */
#include "plugin/dsp/pitch_track.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine_test_signals.h"
#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/pitch_detector.h"
#include "plugin/dsp/sample_ring.h"

using namespace sv;

namespace {

TEST(PitchTrack, SineGivesOneVoicedPointPerHop) {
  const double sr = 44100.0;
  const std::vector<float> signal = enginetest::sine(220.0, 1.0, sr);
  const std::vector<PitchTrackPoint> track = analysePitchTrack(signal.data(), signal.size(), sr);
  // First frame once 2048 samples are in, then one every 256 (more than the 64 the engine keeps).
  ASSERT_EQ(track.size(), (signal.size() - 2048) / 256 + 1);
  for (size_t k = 0; k < track.size(); ++k) {
    EXPECT_EQ(track[k].position, 1024 + 256 * static_cast<int64_t>(k));
    EXPECT_TRUE(track[k].voiced);
    // 220 Hz is A3, MIDI note 57, so pitch is read in MIDI note numbers.
    EXPECT_NEAR(track[k].pitch, 57.0f, 0.05f);
  }
}

TEST(PitchTrack, SilenceAndShortInput) {
  const std::vector<float> silence(20000, 0.0f);
  for (const PitchTrackPoint& p : analysePitchTrack(silence.data(), silence.size(), 48000.0)) EXPECT_FALSE(p.voiced);
  // 1000 samples are short of the 2048 a first frame needs, so no point at all is produced.
  EXPECT_TRUE(analysePitchTrack(silence.data(), 1000, 44100.0).empty());
  EXPECT_TRUE(analysePitchTrack(nullptr, 0, 44100.0).empty());
}

// Frames the detector produced unvoiced and later bridged are reported as
// they finally stand, voiced with the mean pitch of their neighbours.
TEST(PitchTrack, ReportsBridgedFramesAsBridged) {
  const double sr = 44100.0;
  // A 348-sample silence at this place leaves exactly one unvoiced frame.
  std::vector<float> s = enginetest::sine(220.0, 1.0, sr);
  for (size_t i = 20064; i < 20064 + 348; ++i) s[i] = 0.0f;
  PitchDetector detector;
  detector.configure(sr);
  SampleRing ring;
  ring.configure(EngineTiming::forSampleRate(sr).ringSize);
  std::vector<PitchFrame> produced;
  // The ring slot for sample i is written before pushSample is told that i + 1 samples exist. A
  // frame counts as new only when framesProduced changes, and it is copied at that moment, in the
  // state it was first produced.
  for (size_t i = 0; i < s.size(); ++i) {
    ring.at(static_cast<int64_t>(i)) = s[i];
    const int64_t before = detector.framesProduced();
    detector.pushSample(ring, static_cast<int64_t>(i) + 1);
    if (detector.framesProduced() != before) produced.push_back(*detector.newestFrame());
  }
  size_t lone = 0;
  // The scan leaves lone at the last such frame. Index 0 can never qualify, so 0 means none was
  // found.
  for (size_t k = 1; k + 1 < produced.size(); ++k) {
    if (!produced[k].voiced && produced[k - 1].voiced && produced[k + 1].voiced) lone = k;
  }
  ASSERT_NE(lone, 0u) << "fixture no longer yields a lone unvoiced frame";

  const auto track = analysePitchTrack(s.data(), s.size(), sr);
  ASSERT_EQ(track.size(), produced.size());
  EXPECT_EQ(track[lone].position, produced[lone].position);
  EXPECT_TRUE(track[lone].voiced);
  // Exact float comparison: the reported pitch must be this very mean of the two neighbours as
  // they were first produced.
  EXPECT_FLOAT_EQ(track[lone].pitch, (produced[lone - 1].pitch + produced[lone + 1].pitch) / 2.0f);
  for (size_t k = 0; k < track.size(); ++k) {
    if (k == lone) continue;
    EXPECT_EQ(track[k].voiced, produced[k].voiced) << k;
  }
}

}  // namespace
