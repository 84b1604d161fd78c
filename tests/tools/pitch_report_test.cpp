// Report maths of sovrita-render --report: distance from the scale, ranks,
// and the summary of a detected pitch track.
#include "tools/render/pitch_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "plugin/dsp/pitch_track.h"
#include "tools/voicegen/voice_phrase.h"

using namespace sv;

namespace {

// Key numbers count semitones up from C, as C 0, D 2 and A 9 show.
constexpr int32_t kKeyC = 0;
constexpr int32_t kKeyD = 2;
constexpr int32_t kKeyA = 9;
constexpr int32_t kMinor = 0;
constexpr int32_t kMajor = 1;
constexpr int32_t kMinorPentatonic = 6;
constexpr int32_t kChromatic = 9;

TEST(PitchReport, CentsFromTheNearestNoteOfTheGrid) {
  struct Case {
    const char* name;
    ScaleGrid grid;
    double pitch;
    double cents;
  };
  const Case cases[] = {
      {"E plus 40 cents in C major", {kKeyC, kMajor, 440.0}, 64.4, 40.0},
      {"halfway between F and the missing F#", {kKeyC, kMajor, 440.0}, 65.5, 50.0},
      {"F# in C major is a semitone from F and G", {kKeyC, kMajor, 440.0}, 66.0, 100.0},
      {"nearest note in the next octave", {kKeyC, kMajor, 440.0}, 71.9, 10.0},
      {"nearest note in the octave below", {kKeyC, kMajor, 440.0}, 59.8, 20.0},
      {"C# belongs to D major", {kKeyD, kMajor, 440.0}, 61.0, 0.0},
      {"C lies between B and C# in D major", {kKeyD, kMajor, 440.0}, 60.0, 100.0},
      {"A# against A minor pentatonic", {kKeyA, kMinorPentatonic, 440.0}, 70.0, 100.0},
      {"B against A minor pentatonic", {kKeyA, kMinorPentatonic, 440.0}, 71.0, 100.0},
      {"A minor, G# between G and A", {kKeyA, kMinor, 440.0}, 68.0, 100.0},
      {"chromatic", {kKeyC, kChromatic, 440.0}, 60.7, 30.0},
      // With A4 = 432 Hz the grid moves down by 12*log2(432/440) = -31.77 cents.
      {"432 Hz A is on the 432 grid", {kKeyA, kMajor, 432.0}, 69.0 + 12.0 * std::log2(432.0 / 440.0), 0.0},
      {"440 Hz A is sharp of the 432 grid", {kKeyA, kMajor, 432.0}, 69.0, -1200.0 * std::log2(432.0 / 440.0)},
      {"below MIDI note 0", {kKeyC, kMajor, 440.0}, -0.3, 30.0},
  };
  // The 1e-9 tolerance means the distance must be exact up to rounding, including the 432 Hz shift
  // of about 31.77 cents.
  for (const Case& c : cases) {
    EXPECT_NEAR(centsFromNearestNote(c.pitch, c.grid), c.cents, 1e-9) << c.name;
  }
}

// The expected values follow linear interpolation at rank p times (n - 1) in sorted order: for 1,
// 2, 3, 4 and p 0.5 the rank is 1.5, halfway between 2 and 3, which gives 2.5.
TEST(PitchReport, PercentilesInterpolateBetweenRanks) {
  struct Case {
    std::vector<double> values;
    double p;
    double expected;
  };
  std::vector<double> hundred;
  // Sorted, the value at rank k is k + 1, so p 0.5 falls at rank 49.5 and gives 50.5.
  for (int i = 100; i >= 1; --i) hundred.push_back(i);  // unsorted on purpose
  const Case cases[] = {
      {{7.0}, 0.5, 7.0},
      {{7.0}, 0.95, 7.0},
      {{3.0, 1.0, 2.0}, 0.5, 2.0},
      {{4.0, 1.0, 3.0, 2.0}, 0.5, 2.5},
      {hundred, 0.5, 50.5},
      {hundred, 0.95, 95.05},  // rank 0.95 * 99 = 94.05 between 95 and 96
      {hundred, 0.0, 1.0},
      {hundred, 1.0, 100.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(percentile(c.values, c.p), c.expected, 1e-9) << "p " << c.p << " of " << c.values.size();
  }
}

// Makes n samples of a sine at hz with the given peak amplitude, starting at phase zero.
std::vector<float> tone(double hz, double amplitude, size_t n, double rate) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<float>(amplitude * std::sin(2.0 * 3.14159265358979323846 * hz * static_cast<double>(i) / rate));
  return out;
}

TEST(PitchReport, SummaryOfASteadyDetunedTone) {
  const double rate = 44100.0;
  // A3 (220 Hz) sung 30 cents sharp, judged against C major.
  const std::vector<float> sharpA = tone(220.0 * std::pow(2.0, 30.0 / 1200.0), 0.3, 44100, rate);
  // This is one second at 44.1 kHz; A is in C major at 440 Hz, so the whole distance is the 30
  // cents of detune.
  const PitchSummary summary = summarisePitch(sharpA.data(), sharpA.size(), rate, {kKeyC, kMajor, 440.0});
  ASSERT_GT(summary.frames, 100u);
  // More than nine tenths of the frames must be voiced; the integer division rounds this threshold
  // down.
  EXPECT_GT(summary.voicedFrames, summary.frames * 9 / 10);
  EXPECT_NEAR(summary.medianCents, 30.0, 2.0);
  // p95 gets twice the median's tolerance, because the upper tail of the distances spreads
  // further.
  EXPECT_NEAR(summary.p95Cents, 30.0, 4.0);

  const std::vector<float> silence(44100, 0.0f);
  const PitchSummary quiet = summarisePitch(silence.data(), silence.size(), rate, {kKeyC, kMajor, 440.0});
  EXPECT_GT(quiet.frames, 100u);
  // Silence still counts analysis frames, but none of them is voiced.
  EXPECT_EQ(quiet.voicedFrames, 0u);
}

// The streaming statistics must say what the whole-signal analysis says,
// whatever the piece sizes: same frames, same voiced frames, percentiles
// within the histogram's resolution.
TEST(PitchReport, StreamingStatisticsMatchTheWholeSignalAnalysis) {
  struct Case {
    const char* name;
    double rate;
    ScaleGrid grid;
    size_t piece;
  };
  // The piece sizes cover a usual block, an odd size that splits frames unevenly, single samples,
  // and 1 << 30, which is far beyond the signal, so one push holds all of it.
  const Case cases[] = {
      {"44.1 kHz, C major, blocks of 512", 44100.0, {kKeyC, kMajor, 440.0}, 512},
      {"48 kHz, A minor pentatonic at 432 Hz, odd pieces", 48000.0, {kKeyA, kMinorPentatonic, 432.0}, 77},
      {"96 kHz, D minor, one sample at a time", 96000.0, {kKeyD, kMinor, 440.0}, 1},
      {"22.05 kHz, chromatic, one piece", 22050.0, {kKeyC, kChromatic, 440.0}, 1u << 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoicePhraseOptions phrase;
    phrase.sampleRate = c.rate;
    phrase.lengthSeconds = 3.0;
    phrase.seed = 7;
    const std::vector<float> voice = synthesiseVoicePhrase(phrase);
    const PitchSummary whole = summarisePitch(voice.data(), voice.size(), c.rate, c.grid);
    // If the phrase were not mostly voiced, the percentile comparisons would show little.
    ASSERT_GT(whole.voicedFrames, whole.frames / 2) << "the phrase must be mostly sung";

    PitchStatistics streaming(c.rate, c.grid);
    streaming.keepTrace();
    // The last piece is clipped to the samples that are left, so each sample is pushed exactly
    // once and nothing is read past the end.
    for (size_t start = 0; start < voice.size(); start += c.piece)
      streaming.push(voice.data() + start, std::min(c.piece, voice.size() - start));
    const PitchSummary pieces = streaming.finish();
    EXPECT_EQ(pieces.frames, whole.frames);
    EXPECT_EQ(pieces.voicedFrames, whole.voicedFrames);
    // Frame counts must match exactly, but percentiles only within kPitchStatisticsCentsTolerance.
    EXPECT_NEAR(pieces.medianCents, whole.medianCents, kPitchStatisticsCentsTolerance);
    EXPECT_NEAR(pieces.p95Cents, whole.p95Cents, kPitchStatisticsCentsTolerance);

    // The kept trace (for --plot) is the whole-signal analysis, frame by
    // frame, settled values only.
    const std::vector<PitchTrackPoint> track = analysePitchTrack(voice.data(), voice.size(), c.rate);
    const std::vector<PitchTracePoint> kept = streaming.takeTrace();
    ASSERT_EQ(kept.size(), track.size());
    size_t mismatched = 0;
    for (size_t k = 0; k < kept.size(); ++k) {
      // Unvoiced frames are expected as kUnvoicedNote, and the sample position goes to seconds
      // through the same double-then-float conversion, so exact float equality is required.
      const float note = track[k].voiced ? track[k].pitch : kUnvoicedNote;
      const float seconds = static_cast<float>(static_cast<double>(track[k].position) / c.rate);
      if (kept[k].note != note || kept[k].seconds != seconds) ++mismatched;
    }
    EXPECT_EQ(mismatched, 0u);
  }

  // A signal with no voiced frame and one shorter than an analysis frame.
  const std::vector<float> silence(20000, 0.0f);
  // 20000 zero samples give frames with none voiced, and 10 samples are shorter than one analysis
  // frame; in both cases the streaming and whole-signal paths must agree on the frame count.
  for (size_t n : {silence.size(), size_t{10}}) {
    const PitchSummary whole = summarisePitch(silence.data(), n, 44100.0, {kKeyC, kMajor, 440.0});
    PitchStatistics streaming(44100.0, {kKeyC, kMajor, 440.0});
    streaming.push(silence.data(), n);
    const PitchSummary pieces = streaming.finish();
    EXPECT_EQ(pieces.frames, whole.frames) << n;
    EXPECT_EQ(pieces.voicedFrames, 0u) << n;
  }
}

// The voiced share is voicedFrames over frames, so 150 of 200 prints as 75.0 %, and the median
// 1.26 prints as 1.3. A file with frames but none voiced shows 0.0 % and dashes, and a default
// summary shows dashes throughout.
TEST(PitchReport, TableNamesTheGridAndAlignsItsColumns) {
  PitchSummary tuned;
  tuned.frames = 200;
  tuned.voicedFrames = 150;
  tuned.medianCents = 1.26;
  tuned.p95Cents = 12.0;
  PitchSummary unvoiced;
  unvoiced.frames = 10;
  const PitchSummary empty;
  const std::string table = formatPitchReport({kKeyD, kMinorPentatonic, 432.0}, {"input", "output take 2", "short"},
                                              {tuned, unvoiced, empty});
  EXPECT_EQ(table,
            "Pitch against D Minor Pent., A4 = 432 Hz (cents from the nearest scale note)\n"
            "file             voiced    median       p95\n"
            "input            75.0 %       1.3      12.0\n"
            "output take 2     0.0 %         -         -\n"
            "short                 -         -         -\n");
}

}  // namespace
