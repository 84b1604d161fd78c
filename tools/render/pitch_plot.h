#pragma once
// The picture of a take that --plot writes: time runs across, a long take
// folded into rows of kPitchPlotSecondsPerRow each; every row shows the
// scale's note lanes (named, the tonic highlighted) around the notes sung in
// it, the input's pitch trace and the corrected (output) pitch over it, in
// the editor's pitch display colours; unvoiced stretches stay empty. A header
// names the file, key, scale and preset and gives the median and 95th
// percentile distance from the nearest note before and after.
//
// Drawn band by band (the header, then one row at a time) on one canvas the
// size of a band, with a copy of the row background, and streamed into a
// PNG: at 1600 pixels about 2.4 MB of pixels whatever the picture's height. Units are pixels (canvas
// scale 1). Offline code; allocates; any one thread.
#include <cstdint>
#include <string>
#include <vector>

#include "common/render/canvas.h"
#include "tools/render/pitch_report.h"

constexpr int32_t kDefaultPitchPlotWidthPx = 1600;
constexpr int32_t kMinPitchPlotWidthPx = 400;
constexpr int32_t kMaxPitchPlotWidthPx = 8000;
constexpr double kPitchPlotSecondsPerRow = 20.0;

struct PitchPlotData {
  std::string fileName;    // as shown in the header
  ScaleGrid grid;
  std::string presetName;  // empty: no preset
  double durationSeconds = 0.0;
  PitchSummary before;     // input
  PitchSummary after;      // output
  const std::vector<PitchTracePoint>* inputTrace = nullptr;   // time order
  const std::vector<PitchTracePoint>* outputTrace = nullptr;  // time order
};

// A take up to kPitchPlotSecondsPerRow long fills one row (its length
// rounded up to a whole second); a longer one gets rows of
// kPitchPlotSecondsPerRow, the last one partly filled, so every row has the
// same time scale.
struct PitchPlotGeometry {
  int32_t widthPx = kDefaultPitchPlotWidthPx;
  int32_t rows = 1;
  int32_t heightPx = 0;
  double rowSeconds = kPitchPlotSecondsPerRow;
};

PitchPlotGeometry pitchPlotGeometry(const PitchPlotData& data, int32_t widthPx);

// The notes a row from t0 to t1 seconds shows, bottom to top: those voiced in
// either trace, padded by 1.5 semitones, at least the editor's nine
// semitones (around middle C when nothing is voiced) and at most 30; a wider
// spread is centred on the median note, so a stray octave error is clipped
// rather than pushing the sung notes out of the row.
struct PitchPlotNoteRange {
  float low = 0.0f;
  float high = 0.0f;
};
PitchPlotNoteRange pitchPlotRowRange(const PitchPlotData& data, double t0, double t1);

// The header line texts: the file, key, scale and preset, and the figures.
std::string pitchPlotTitle(const PitchPlotData& data);
std::string pitchPlotFigures(const PitchPlotData& data);

// Draws the whole picture into canvas (resized to it). For small pictures
// and tests; writePitchPlot streams instead.
void drawPitchPlot(const PitchPlotData& data, int32_t widthPx, sv::Canvas* canvas);

// Writes the picture as a PNG through a temporary file beside path.
bool writePitchPlot(const PitchPlotData& data, int32_t widthPx, const std::string& path, std::string* error);
