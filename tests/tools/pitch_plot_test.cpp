// The --plot picture: its pixels for a short hand-made phrase against a
// reviewed picture, the streamed PNG against the picture drawn whole, and
// how takes of different lengths fold into rows.
#include "tools/render/pitch_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/render/image_layers.h"
#include "tests/support/test_folder.h"
#include "tools/render/png_stream.h"

namespace fs = std::filesystem;

namespace {

fs::path testFolder(const std::string& name) { return sv_test::freshFolder("plot", name); }

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
};

Picture readPng(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sv::Image image;
  Picture picture;
  if (!sv::decodePng(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), image)) return picture;
  picture.width = image.w;
  picture.height = image.h;
  for (size_t i = 0; i + 3 < image.rgba.size(); i += 4)
    picture.pixels.push_back((uint32_t(image.rgba[i]) << 16) | (uint32_t(image.rgba[i + 1]) << 8) |
                             uint32_t(image.rgba[i + 2]));
  return picture;
}

constexpr double kFrameSeconds = 0.005;
constexpr double kVibratoHz = 5.5;
constexpr double kTwoPi = 6.283185307179586;

// A phrase in D major as a singer and the corrector would leave it: notes
// sung a little off with vibrato, a scoop, a breath, an octave leap (which
// breaks the input line) and a note outside the scale that the corrected
// trace pulls to its neighbour.
struct Phrase {
  std::vector<PitchTracePoint> input;
  std::vector<PitchTracePoint> output;
};

Phrase handMadePhrase(double seconds) {
  struct Note {
    double start, end;
    float sung;       // MIDI note with the singer's detune
    float corrected;  // the scale note the output holds
  };
  const Note notes[] = {
      {0.20, 0.90, 62.25f, 62.0f},  {0.95, 1.60, 63.80f, 64.0f}, {1.60, 2.30, 66.15f, 66.0f},
      {2.60, 3.20, 68.45f, 69.0f},  {3.20, 3.70, 80.90f, 81.0f}, {3.70, 4.40, 68.90f, 69.0f},
      {4.70, 5.60, 67.30f, 67.0f},
  };
  Phrase phrase;
  for (double t = 0.0; t < seconds; t += kFrameSeconds) {
    PitchTracePoint in{float(t), kUnvoicedNote};
    PitchTracePoint out{float(t), kUnvoicedNote};
    for (const Note& note : notes) {
      if (t < note.start || t >= note.end) continue;
      const double into = t - note.start;
      const double scoop = into < 0.08 ? -0.6 * (1.0 - into / 0.08) : 0.0;
      in.note = float(double(note.sung) + scoop + 0.25 * std::sin(kTwoPi * kVibratoHz * into));
      out.note = float(double(note.corrected) + 0.02 * std::sin(kTwoPi * kVibratoHz * into));
    }
    phrase.input.push_back(in);
    phrase.output.push_back(out);
  }
  return phrase;
}

PitchPlotData plotData(const Phrase& phrase, double seconds) {
  PitchPlotData data;
  data.fileName = "phrase.wav";
  data.grid.key = 2;    // D
  data.grid.scale = 1;  // Major
  data.presetName = "Natural Fix";
  data.durationSeconds = seconds;
  data.before = {1200, 900, 27.5, 48.2};
  data.after = {1200, 900, 1.2, 6.4};
  data.inputTrace = &phrase.input;
  data.outputTrace = &phrase.output;
  return data;
}

constexpr int32_t kGoldenWidthPx = 800;
constexpr double kGoldenSeconds = 6.0;

TEST(PitchPlot, PhraseMatchesTheReviewedPicture) {
  const Phrase phrase = handMadePhrase(kGoldenSeconds);
  sv::Canvas canvas;
  drawPitchPlot(plotData(phrase, kGoldenSeconds), kGoldenWidthPx, &canvas);

  const fs::path golden = fs::path(SV_TESTS_SOURCE_DIR) / "tools" / "data" / "pitch-plot-phrase.png";
  const Picture expected = readPng(golden);
  // On a difference the picture drawn now is left beside the test's files
  // for review (and, once approved, as the new reference).
  const fs::path drawn = testFolder("golden") / "pitch-plot-phrase.png";
  std::string error;
  ASSERT_TRUE(writePitchPlot(plotData(phrase, kGoldenSeconds), kGoldenWidthPx, drawn.string(), &error)) << error;
  ASSERT_EQ(expected.width, canvas.width) << "reference " << golden << ", drawn " << drawn;
  ASSERT_EQ(expected.height, canvas.height) << "reference " << golden << ", drawn " << drawn;
  size_t differing = 0;
  for (size_t i = 0; i < canvas.pixels.size(); ++i) differing += canvas.pixels[i] != expected.pixels[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u) << "pixels differ from " << golden << "; drawn now: " << drawn;
}

// The PNG is written band by band through zlib; decoded, it must be exactly
// the picture drawn whole, also when it is tall enough for many IDAT chunks.
TEST(PitchPlot, StreamedPngHoldsThePictureDrawnWhole) {
  constexpr int32_t kWideWidthPx = 4000;
  const double seconds = 300.0;
  const Phrase phrase = handMadePhrase(seconds);
  const PitchPlotData data = plotData(phrase, seconds);
  sv::Canvas canvas;
  drawPitchPlot(data, kWideWidthPx, &canvas);
  const fs::path path = testFolder("stream") / "long.png";
  std::string error;
  ASSERT_TRUE(writePitchPlot(data, kWideWidthPx, path.string(), &error)) << error;
  const Picture written = readPng(path);
  ASSERT_EQ(written.width, canvas.width);
  ASSERT_EQ(written.height, canvas.height);
  EXPECT_TRUE(written.pixels == canvas.pixels);
  EXPECT_GT(fs::file_size(path), 64u * 1024u) << "the case should span several IDAT chunks";
}

TEST(PitchPlot, TakesFoldIntoRowsOfTwentySeconds) {
  struct Case {
    double seconds;
    int32_t widthAsked;
    int32_t rows;
    double rowSeconds;
    int32_t width;
  };
  const Case cases[] = {
      {0.0, 1600, 1, 1.0, 1600},    {0.4, 1600, 1, 1.0, 1600},     {8.0, 1600, 1, 8.0, 1600},
      {8.2, 1600, 1, 9.0, 1600},    {20.0, 1600, 1, 20.0, 1600},   {20.5, 1600, 2, 20.0, 1600},
      {600.0, 1600, 30, 20.0, 1600}, {600.1, 1600, 31, 20.0, 1600}, {8.0, 100, 1, 8.0, 400},
      {8.0, 99999, 1, 8.0, 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    PitchPlotData data;
    data.durationSeconds = c.seconds;
    const PitchPlotGeometry geometry = pitchPlotGeometry(data, c.widthAsked);
    EXPECT_EQ(geometry.rows, c.rows);
    EXPECT_DOUBLE_EQ(geometry.rowSeconds, c.rowSeconds);
    EXPECT_EQ(geometry.widthPx, c.width);
  }
  PitchPlotData one, two;
  one.durationSeconds = 10.0;
  two.durationSeconds = 30.0;
  const int32_t rowHeight = pitchPlotGeometry(two, 1600).heightPx - pitchPlotGeometry(one, 1600).heightPx;
  EXPECT_GT(rowHeight, 100);
}

// Each row spans the notes sung in it; a stray detection far away is clipped
// instead of pushing the sung notes out of the row.
TEST(PitchPlot, RowsSpanTheNotesSungInThem) {
  struct Case {
    const char* name;
    std::vector<float> notes;  // one frame each, in the row from 0 to 1 s
    float low;
    float high;
  };
  const Case cases[] = {
      {"nothing voiced: around middle C", {kUnvoicedNote, kUnvoicedNote}, 55.5f, 64.5f},
      {"a narrow phrase gets nine semitones", {60.0f, 62.0f}, 56.5f, 65.5f},
      {"a wide phrase is padded", {55.0f, 70.0f}, 53.5f, 71.5f},
      {"an outlier is clipped", {60.0f, 61.0f, 62.0f, 61.0f, 60.5f, 100.0f}, 46.0f, 76.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PitchTracePoint> trace;
    for (size_t i = 0; i < c.notes.size(); ++i) trace.push_back({float(i) * 0.1f, c.notes[i]});
    PitchPlotData data;
    data.durationSeconds = 1.0;
    data.inputTrace = &trace;
    const PitchPlotNoteRange range = pitchPlotRowRange(data, 0.0, 1.0);
    EXPECT_FLOAT_EQ(range.low, c.low);
    EXPECT_FLOAT_EQ(range.high, c.high);
    // Points outside the row do not count.
    EXPECT_FLOAT_EQ(pitchPlotRowRange(data, 1.0, 2.0).low, 55.5f);
  }
}

TEST(PitchPlot, HeaderNamesFileKeyScalePresetAndFigures) {
  const Phrase phrase = handMadePhrase(1.0);
  PitchPlotData data = plotData(phrase, 65.3);
  EXPECT_EQ(pitchPlotTitle(data), "phrase.wav   D Major   preset \"Natural Fix\"   1:05.3");
  data.presetName.clear();
  data.grid.a4Hz = 432.0;
  EXPECT_EQ(pitchPlotTitle(data), "phrase.wav   D Major, A4 = 432 Hz   no preset   1:05.3");
  EXPECT_EQ(pitchPlotFigures(data),
            "before: median 27.5 cents, p95 48.2 cents (75 % voiced)      after: median 1.2 cents, p95 6.4 cents "
            "(75 % voiced)      (distance from the nearest scale note)");
  data.before = {};
  EXPECT_EQ(pitchPlotFigures(data).rfind("before: no voiced frames", 0), 0u);
}

TEST(PngStreamWriter, RefusesAPictureThatDoesNotAddUpAndLeavesNoFile) {
  const fs::path folder = testFolder("png-refusals");
  const std::vector<uint32_t> row(8, 0x00FF00FFu);
  std::string error;
  {
    PngStreamWriter png;
    ASSERT_TRUE(png.open((folder / "short.png").string(), 8, 3, &error)) << error;
    ASSERT_TRUE(png.writeRows(row.data(), 1, &error)) << error;
    EXPECT_FALSE(png.finish(&error));
    EXPECT_NE(error.find("1 of 3 rows"), std::string::npos) << error;
  }
  {
    PngStreamWriter png;
    ASSERT_TRUE(png.open((folder / "long.png").string(), 8, 1, &error)) << error;
    ASSERT_TRUE(png.writeRows(row.data(), 1, &error)) << error;
    EXPECT_FALSE(png.writeRows(row.data(), 1, &error));
  }
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
