#include "tools/render/pitch_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/render/embedded_fonts.h"
#include "plugin/editor/editor_draw_shapes.h"
#include "plugin/editor/pitch_lanes.h"
#include "plugin/shell/params.h"
#include "tools/render/png_stream.h"
#include "tools/render/render_status.h"

using namespace sv;

namespace {

using sv::editor_draw::PixelBox;
namespace lanes = sv::pitch_lanes;

// Header band.
constexpr int32_t kHeaderHeightPx = 64;
constexpr float kTextX = 24.0f;
constexpr float kTitleBaseline = 28.0f;
constexpr float kTitleSize = 14.0f;
constexpr float kFiguresBaseline = 50.0f;
constexpr float kFiguresSize = 10.5f;

// One row band: a side panel with the lanes inside and the time marks below them.
constexpr int32_t kRowHeightPx = 190;
constexpr float kPanelInset = 8.0f;
constexpr float kPanelTop = 4.0f;
constexpr float kPanelBottomGap = 4.0f;
constexpr float kLaneLabelX = 30.0f;
constexpr float kLanesX0 = 72.0f;
constexpr float kLanesRightGap = 24.0f;
constexpr float kLanesTopY = 24.0f;
constexpr float kLanesBottomY = 152.0f;
constexpr float kLaneSlackY = 2.0f;  // lanes this far beyond the range still drawn
constexpr float kTraceClipSlack = 6.0f;
constexpr float kTimeBaseline = 172.0f;
constexpr float kTimeSize = 8.5f;
constexpr double kSecondsPerTimeMark = 5.0;
// Rows shorter than this get a mark every second.
constexpr double kShortRowSeconds = 10.0;

// The notes a row shows: those sung in it, padded, at least the editor's
// nine semitones and at most two and a half octaves (wilder detections are
// clipped rather than squeezing every lane together).
constexpr float kRangePadSemitones = 1.5f;
constexpr float kMinRangeSemitones = 9.0f;
constexpr float kMaxRangeSemitones = 30.0f;
constexpr float kMiddleC = 60.0f;

// Consecutive trace points closer than this are merged into one step: a
// frame is 5 to 6 ms and a row's pixel about 13 ms, and the glow of the
// corrected trace would pile up on overlapping steps.
constexpr float kMinStepPx = 2.0f;

// Lengths this close above a whole number of seconds or rows count as it.
constexpr double kWholeSecondSlack = 1e-6;

constexpr double kPercent = 100.0;
constexpr int kSecondsPerMinute = 60;

bool voiced(const PitchTracePoint& point) { return point.note >= 0.0f; }

float lanesX1(int32_t widthPx) { return float(widthPx) - kLanesRightGap; }

// The points of a trace from t0 to t1 (half open), as indices.
std::pair<size_t, size_t> pointsBetween(const std::vector<PitchTracePoint>* trace, double t0, double t1) {
  if (trace == nullptr) return {0, 0};
  const auto before = [](const PitchTracePoint& p, double t) { return double(p.seconds) < t; };
  const auto first = std::lower_bound(trace->begin(), trace->end(), t0, before);
  const auto last = std::lower_bound(first, trace->end(), t1, before);
  return {size_t(first - trace->begin()), size_t(last - trace->begin())};
}

std::string figuresOf(const char* label, const PitchSummary& summary) {
  char text[160];
  if (summary.voicedFrames == 0) {
    std::snprintf(text, sizeof text, "%s: no voiced frames", label);
  } else {
    std::snprintf(text, sizeof text, "%s: median %.1f cents, p95 %.1f cents (%.0f %% voiced)", label,
                  summary.medianCents, summary.p95Cents,
                  kPercent * double(summary.voicedFrames) / double(std::max<size_t>(summary.frames, 1)));
  }
  return text;
}

std::string timeMark(double seconds) {
  const int whole = int(std::lround(seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%d:%02d", whole / kSecondsPerMinute, whole % kSecondsPerMinute);
  return text;
}

void clearBand(sv::Canvas& canvas, int32_t widthPx, int32_t heightPx) {
  canvas.setSize(widthPx, heightPx, 1.0f);
  const sv::RGB deep = sv::bgDeep;
  const uint32_t word = (uint32_t(std::lround(deep.r * 255.0f)) << 16) | (uint32_t(std::lround(deep.g * 255.0f)) << 8) |
                        uint32_t(std::lround(deep.b * 255.0f));
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), word);
}

void drawHeader(const PitchPlotData& data, sv::Canvas& canvas) {
  canvas.text(pitchPlotTitle(data).c_str(), kTextX, kTitleBaseline, kTitleSize, sv::white, sv::alignLeft, true, 0.0f,
              1.0f);
  // A narrow picture drops the explanation before it cuts off figures.
  std::string figures = pitchPlotFigures(data);
  const float room = float(canvas.width) - 2.0f * kTextX;
  if (canvas.textWidth(figures.c_str(), kFiguresSize, true, 0.0f) > room)
    figures = figuresOf("before", data.before) + "      " + figuresOf("after", data.after);
  canvas.text(figures.c_str(), kTextX, kFiguresBaseline, kFiguresSize, sv::lavender, sv::alignLeft, true, 0.0f, 1.0f);
}

// One trace of a row as steps between kept points; step(x0, note0, x1, note1).
template <class Step>
void walkTrace(const std::vector<PitchTracePoint>* trace, double t0, double t1, float x0, float pxPerSecond,
               Step&& step) {
  const auto [first, last] = pointsBetween(trace, t0, t1);
  bool havePrevious = false;
  float previousX = 0.0f;
  float previousNote = 0.0f;
  for (size_t i = first; i < last; ++i) {
    const PitchTracePoint& p = (*trace)[i];
    if (!voiced(p)) {
      havePrevious = false;  // an unvoiced frame breaks the line
      continue;
    }
    const float x = x0 + float(double(p.seconds) - t0) * pxPerSecond;
    const bool lineEndsHere = i + 1 >= last || !voiced((*trace)[i + 1]);
    if (havePrevious && x - previousX < kMinStepPx && !lineEndsHere) continue;
    if (havePrevious) step(previousX, previousNote, x, p.note);
    havePrevious = true;
    previousX = x;
    previousNote = p.note;
  }
}

void drawRow(const PitchPlotData& data, const PitchPlotGeometry& geometry, int32_t row, sv::Canvas& canvas) {
  const double t0 = double(row) * geometry.rowSeconds;
  const double t1 = t0 + geometry.rowSeconds;
  const float x1 = lanesX1(canvas.width);
  const float pxPerSecond = float(double(x1 - kLanesX0) / geometry.rowSeconds);

  const double markStep = geometry.rowSeconds < kShortRowSeconds ? 1.0 : kSecondsPerTimeMark;
  const int marks = int(std::floor(geometry.rowSeconds / markStep + 1e-9));
  for (int k = 0; k <= marks; ++k) {
    const double mark = double(k) * markStep;
    canvas.text(timeMark(t0 + mark).c_str(), kLanesX0 + float(mark) * pxPerSecond, kTimeBaseline, kTimeSize,
                sv::mauve, sv::alignCentre, true, 0.0f, 1.0f);
  }

  const PitchPlotNoteRange range = pitchPlotRowRange(data, t0, t1);
  const auto yOf = [&](float note) {
    return kLanesBottomY - (note - range.low) / (range.high - range.low) * (kLanesBottomY - kLanesTopY);
  };
  // A row can span far more notes than the editor's nine semitones, so a
  // label just below the tonic's would collide with it: the tonic keeps its
  // name and its neighbour gives way.
  std::vector<lanes::NoteLane> shown;
  lanes::forEachNoteLane(data.grid.key, data.grid.scale, range.low, range.high, kLanesTopY - kLaneSlackY,
                         kLanesBottomY + kLaneSlackY, yOf, [&](const lanes::NoteLane& lane) { shown.push_back(lane); });
  for (lanes::NoteLane& lane : shown) {
    if (lane.tonic || !lane.labelled) continue;
    for (const lanes::NoteLane& other : shown)
      if (other.tonic && std::fabs(other.y - lane.y) < lanes::kLabelMinGap) lane.labelled = false;
  }
  for (const lanes::NoteLane& lane : shown) lanes::drawNoteLane(canvas, lane, kLanesX0, x1, kLaneLabelX);

  const PixelBox clip{int(kLanesX0 - kTraceClipSlack), int(kLanesTopY - kTraceClipSlack),
                      std::min(canvas.width, int(x1 + kTraceClipSlack)),
                      std::min(canvas.height, int(kLanesBottomY + kTraceClipSlack))};
  walkTrace(data.inputTrace, t0, t1, kLanesX0, pxPerSecond, [&](float xa, float na, float xb, float nb) {
    if (std::fabs(nb - na) < lanes::kInputJumpLimit) lanes::drawInputStep(canvas, xa, yOf(na), xb, yOf(nb), 1.0f, clip);
  });
  const auto clampedY = [&](float note) { return std::clamp(yOf(note), kLanesTopY, kLanesBottomY); };
  walkTrace(data.outputTrace, t0, t1, kLanesX0, pxPerSecond, [&](float xa, float na, float xb, float nb) {
    const float ramp = std::clamp((xb - kLanesX0) / (x1 - kLanesX0), 0.0f, 1.0f);
    lanes::drawOutputStep(canvas, xa, clampedY(na), xb, clampedY(nb), ramp, 1.0f, clip);
  });
}

// Draws the bands of one picture on one canvas the size of a band. Every
// row starts from the same background (the deep fill and the side panel),
// drawn once and copied: the panel's large shapes would otherwise cost more
// than everything else in the row.
class BandPainter {
 public:
  BandPainter() { sv::loadFonts(canvas_, sv::fonts::poppinsMedium(), sv::fonts::poppinsBold()); }

  // Band 0 is the header, band k the row k - 1.
  const sv::Canvas& draw(const PitchPlotData& data, const PitchPlotGeometry& geometry, int32_t band) {
    if (band == 0) {
      clearBand(canvas_, geometry.widthPx, kHeaderHeightPx);
      drawHeader(data, canvas_);
      return canvas_;
    }
    if (rowBackground_.empty()) {
      clearBand(canvas_, geometry.widthPx, kRowHeightPx);
      sv::editor_draw::sidePanel(canvas_, {kPanelInset, kPanelTop, float(geometry.widthPx) - 2.0f * kPanelInset,
                                           float(kRowHeightPx) - kPanelTop - kPanelBottomGap});
      rowBackground_ = canvas_.pixels;
    } else {
      canvas_.setSize(geometry.widthPx, kRowHeightPx, 1.0f);
      canvas_.pixels = rowBackground_;
    }
    drawRow(data, geometry, band - 1, canvas_);
    return canvas_;
  }

 private:
  sv::Canvas canvas_;
  std::vector<uint32_t> rowBackground_;
};

}  // namespace

PitchPlotNoteRange pitchPlotRowRange(const PitchPlotData& data, double t0, double t1) {
  std::vector<float> notes;
  for (const std::vector<PitchTracePoint>* trace : {data.inputTrace, data.outputTrace}) {
    const auto [first, last] = pointsBetween(trace, t0, t1);
    for (size_t i = first; i < last; ++i)
      if (voiced((*trace)[i])) notes.push_back((*trace)[i].note);
  }
  PitchPlotNoteRange range;
  if (notes.empty()) {
    range.low = kMiddleC - kMinRangeSemitones / 2.0f;
    range.high = kMiddleC + kMinRangeSemitones / 2.0f;
    return range;
  }
  const auto [lowest, highest] = std::minmax_element(notes.begin(), notes.end());
  const float wanted = *highest - *lowest + 2.0f * kRangePadSemitones;
  float centre = (*lowest + *highest) / 2.0f;
  if (wanted > kMaxRangeSemitones) {
    // Too wide to show whole: centre on the middle of what was sung, so a
    // stray octave error cannot push the real notes out of the row.
    const auto middle = notes.begin() + std::ptrdiff_t(notes.size() / 2);
    std::nth_element(notes.begin(), middle, notes.end());
    centre = *middle;
  }
  const float span = std::clamp(wanted, kMinRangeSemitones, kMaxRangeSemitones);
  range.low = centre - span / 2.0f;
  range.high = centre + span / 2.0f;
  return range;
}

PitchPlotGeometry pitchPlotGeometry(const PitchPlotData& data, int32_t widthPx) {
  PitchPlotGeometry geometry;
  geometry.widthPx = std::clamp(widthPx, kMinPitchPlotWidthPx, kMaxPitchPlotWidthPx);
  const double seconds = std::max(data.durationSeconds, 0.0);
  if (seconds <= kPitchPlotSecondsPerRow) {
    geometry.rowSeconds = std::max(1.0, std::ceil(seconds - kWholeSecondSlack));
    geometry.rows = 1;
  } else {
    geometry.rowSeconds = kPitchPlotSecondsPerRow;
    geometry.rows = int32_t(std::ceil(seconds / kPitchPlotSecondsPerRow - kWholeSecondSlack));
  }
  geometry.heightPx = kHeaderHeightPx + geometry.rows * kRowHeightPx;
  return geometry;
}

std::string pitchPlotTitle(const PitchPlotData& data) {
  std::string title = data.fileName + "   " + listEntry(kParamKey, data.grid.key) + " " +
                      listEntry(kParamScale, data.grid.scale);
  if (std::fabs(data.grid.a4Hz - lanes::kConcertPitchHz) > lanes::kDetuneShownAwayHz) {
    char a4[32];
    std::snprintf(a4, sizeof a4, ", A4 = %g Hz", data.grid.a4Hz);
    title += a4;
  }
  title += data.presetName.empty() ? "   no preset" : "   preset \"" + data.presetName + "\"";
  return title + "   " + formatDuration(data.durationSeconds);
}

std::string pitchPlotFigures(const PitchPlotData& data) {
  return figuresOf("before", data.before) + "      " + figuresOf("after", data.after) +
         "      (distance from the nearest scale note)";
}

void drawPitchPlot(const PitchPlotData& data, int32_t widthPx, sv::Canvas* canvas) {
  const PitchPlotGeometry geometry = pitchPlotGeometry(data, widthPx);
  canvas->setSize(geometry.widthPx, geometry.heightPx, 1.0f);
  BandPainter painter;
  size_t offset = 0;
  for (int32_t b = 0; b <= geometry.rows; ++b) {
    const sv::Canvas& band = painter.draw(data, geometry, b);
    std::copy(band.pixels.begin(), band.pixels.end(), canvas->pixels.begin() + std::ptrdiff_t(offset));
    offset += band.pixels.size();
  }
}

bool writePitchPlot(const PitchPlotData& data, int32_t widthPx, const std::string& path, std::string* error) {
  const PitchPlotGeometry geometry = pitchPlotGeometry(data, widthPx);
  PngStreamWriter png;
  if (!png.open(path, geometry.widthPx, geometry.heightPx, error)) return false;
  BandPainter painter;
  for (int32_t b = 0; b <= geometry.rows; ++b) {
    const sv::Canvas& band = painter.draw(data, geometry, b);
    if (!png.writeRows(band.pixels.data(), band.height, error)) return false;
  }
  return png.finish(error);
}
