/*
 * Measures how far a signal's voiced pitch sits from the nearest note of a scale grid, as a median
 * and 95th percentile in cents. summarisePitch analyses a whole signal at once and takes exact
 * percentiles with percentile(). PitchStatistics takes the signal in pieces and feeds the engine's
 * detector one sample at a time. It settles each frame once it can no longer change and bins the
 * frame's cents into a fixed histogram, which finish() reads back. Both paths judge every voiced
 * frame through centsFromNearestNote, and formatPitchReport lays the summaries out as a text
 * table.
 */
#include "tools/render/pitch_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/pitch_detector.h"
#include "plugin/dsp/pitch_track.h"
#include "plugin/dsp/sample_ring.h"
#include "plugin/dsp/scale_table.h"
#include "plugin/shell/params.h"

using namespace sv;

namespace {

constexpr double kSemitonesPerOctave = 12.0;
constexpr double kCentsPerSemitone = 100.0;
constexpr double kReferenceA4Hz = 440.0;
constexpr double kMedian = 0.5;
constexpr double kUpperPercentile = 0.95;

// Histogram of the streaming statistics: 0.01-cent bins up to 1200 cents (no
// scale leaves a gap that wide; anything beyond lands in the last bin, whose
// values are then read back as the largest value seen).
constexpr double kCentsPerBin = 2.0 * kPitchStatisticsCentsTolerance;
constexpr double kHistogramTopCents = 1200.0;
// With 0.01-cent bins, a frame 12.345 cents off lands in bin 1234; the extra bin past the top
// holds everything from 1200 cents up.
constexpr size_t kHistogramBins = static_cast<size_t>(kHistogramTopCents / kCentsPerBin) + 1;

// A frame can still change while it is one of the two newest (gap bridging
// rewrites the frame before the newest), so it is counted once two more
// follow, as analysePitchTrack does.
constexpr size_t kUnsettledFrames = 2;

std::string formatPercent(const PitchSummary& summary) {
  if (summary.frames == 0) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f %%",
                100.0 * static_cast<double>(summary.voicedFrames) / static_cast<double>(summary.frames));
  return buffer;
}

std::string formatCents(const PitchSummary& summary, double cents) {
  if (summary.voicedFrames == 0) return "-";
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", cents);
  return buffer;
}

std::string padLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string padRight(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

}  // namespace

double centsFromNearestNote(double midiPitch, const ScaleGrid& grid) {
  // The engine judges pitch against a grid moved by the A4 reference.
  const double referenceOffset = kSemitonesPerOctave * std::log2(grid.a4Hz / kReferenceA4Hz);
  const double pitch = midiPitch - referenceOffset;
  const ScaleRow& row = ScaleTable::row(grid.scale);
  // Floor rather than truncation puts pitches below the key in the octave beneath it: key 2 and
  // pitch 1.0 give octave −1, not 0.
  const int32_t octave = static_cast<int32_t>(std::floor((pitch - grid.key) / kSemitonesPerOctave));
  double nearest = std::numeric_limits<double>::infinity();
  // The octave below and above cover notes nearer across an octave boundary.
  for (int32_t degree = (octave - 1) * row.degrees; degree < (octave + 2) * row.degrees; ++degree) {
    const double distance = std::fabs(pitch - ScaleTable::degreePitch(row, grid.key, degree));
    nearest = std::min(nearest, distance);
  }
  return nearest * kCentsPerSemitone;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  // The rank runs from 0 to n−1. With {1, 2, 3, 4}, p = 0.5 gives rank 1.5 and a result of 2.5,
  // and p = 0.95 gives rank 2.85 and 3 + 0.85·1 = 3.85.
  const double rank = std::clamp(p, 0.0, 1.0) * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(std::floor(rank));
  // At p = 1 the rank is the last index, and clamping above keeps the read inside the vector, with
  // weight 0.
  const size_t above = std::min(below + 1, values.size() - 1);
  const double weight = rank - static_cast<double>(below);
  return values[below] + (values[above] - values[below]) * weight;
}

PitchSummary summarisePitch(const float* mono, size_t numSamples, double sampleRate, const ScaleGrid& grid) {
  const std::vector<PitchTrackPoint> track = analysePitchTrack(mono, numSamples, sampleRate);
  PitchSummary summary;
  // Every analysis frame counts toward the total, voiced or not, so the voiced share is
  // voicedFrames over frames.
  summary.frames = track.size();
  std::vector<double> cents;
  for (const PitchTrackPoint& point : track)
    if (point.voiced) cents.push_back(centsFromNearestNote(static_cast<double>(point.pitch), grid));
  summary.voicedFrames = cents.size();
  if (!cents.empty()) {
    summary.medianCents = percentile(cents, kMedian);
    summary.p95Cents = percentile(cents, kUpperPercentile);
  }
  return summary;
}

struct PitchStatistics::Tracker {
  PitchDetector detector;
  SampleRing ring;
  // writeCounter is the absolute index of the next sample in the ring. framesSeen is the
  // detector's frame count when last checked, so each new frame is noticed once.
  int64_t writeCounter = 0;
  int64_t framesSeen = 0;
};

// The extremes start at +∞ and −∞, so the first counted frame sets both.
PitchStatistics::PitchStatistics(double sampleRate, const ScaleGrid& grid)
    : grid_(grid),
      tracker_(std::make_unique<Tracker>()),
      histogram_(kHistogramBins, 0),
      lowestCents_(std::numeric_limits<double>::infinity()),
      highestCents_(-std::numeric_limits<double>::infinity()),
      sampleRate_(sampleRate) {
  tracker_->detector.configure(sampleRate);
  tracker_->ring.configure(EngineTiming::forSampleRate(sampleRate).ringSize);
}

PitchStatistics::~PitchStatistics() = default;

void PitchStatistics::count(double cents) {
  // Negative input clamps to bin 0 and anything past the top goes to the last bin. The true
  // extremes are kept apart so finish() can bound the bin centres by them.
  const size_t bin = std::min(static_cast<size_t>(std::max(cents, 0.0) / kCentsPerBin), kHistogramBins - 1);
  ++histogram_[bin];
  lowestCents_ = std::min(lowestCents_, cents);
  highestCents_ = std::max(highestCents_, cents);
  ++voicedFrames_;
}

void PitchStatistics::settle(int64_t position, bool voiced, float pitch) {
  ++frames_;
  if (voiced) count(centsFromNearestNote(static_cast<double>(pitch), grid_));
  // A trace point's time is the frame position over the sample rate: position 48000 at 48 kHz
  // gives 1.0 s. Unvoiced frames store kUnvoicedNote instead of a pitch.
  if (keepTrace_)
    trace_.push_back({static_cast<float>(static_cast<double>(position) / sampleRate_), voiced ? pitch : kUnvoicedNote});
}

void PitchStatistics::push(const float* mono, size_t numSamples) {
  Tracker& t = *tracker_;
  for (size_t i = 0; i < numSamples; ++i) {
    const float s = mono[i];
    // Non-finite samples enter the ring as silence, so a NaN or infinity never reaches the
    // detector.
    t.ring.at(t.writeCounter) = std::isfinite(s) ? s : 0.0f;
    ++t.writeCounter;
    t.detector.pushSample(t.ring, t.writeCounter);
    if (t.detector.framesProduced() == t.framesSeen) continue;
    t.framesSeen = t.detector.framesProduced();
    const PitchDetector::FrameHistory& history = t.detector.history();
    // Until the history holds more than kUnsettledFrames frames, no frame is old enough to settle.
    // After that, each new frame settles the one kUnsettledFrames places behind the newest.
    if (history.size() <= kUnsettledFrames) continue;
    const PitchFrame& settled = history[history.size() - 1 - kUnsettledFrames];
    settle(settled.position, settled.voiced, settled.pitch);
  }
}

PitchSummary PitchStatistics::finish() {
  const PitchDetector::FrameHistory& history = tracker_->detector.history();
  // The newest kUnsettledFrames frames, or all of them in a shorter history, were never settled by
  // push() and are counted here.
  for (size_t k = history.size() - std::min(history.size(), kUnsettledFrames); k < history.size(); ++k) {
    settle(history[k].position, history[k].voiced, history[k].pitch);
  }
  PitchSummary summary;
  summary.frames = frames_;
  summary.voicedFrames = voicedFrames_;
  if (voicedFrames_ == 0) return summary;

  // The value of rank k (0-based, ascending): the centre of its bin, kept
  // within the smallest and largest value seen.
  const auto valueOfRank = [&](size_t rank) {
    size_t seen = 0;
    for (size_t bin = 0; bin < kHistogramBins; ++bin) {
      seen += histogram_[bin];
      // Walking the cumulative counts until they pass the rank finds the rank's bin. With 3 frames
      // in bin 5 and none below, ranks 0 to 2 read 0.055 cents, clamped to the seen range, so a
      // single voiced frame reads back exactly.
      if (seen > rank) {
        const double centre = (static_cast<double>(bin) + 0.5) * kCentsPerBin;
        return bin + 1 == kHistogramBins ? highestCents_ : std::clamp(centre, lowestCents_, highestCents_);
      }
    }
    return highestCents_;
  };
  // Ranks interpolated as percentile() does on the whole list.
  const auto percentileOf = [&](double p) {
    // voicedFrames_ is at least 1 here, so the rank is never negative.
    const double rank = p * static_cast<double>(voicedFrames_ - 1);
    const size_t below = static_cast<size_t>(std::floor(rank));
    const size_t above = std::min(below + 1, voicedFrames_ - 1);
    const double weight = rank - static_cast<double>(below);
    const double low = valueOfRank(below);
    return low + (valueOfRank(above) - low) * weight;
  };
  summary.medianCents = percentileOf(kMedian);
  summary.p95Cents = percentileOf(kUpperPercentile);
  return summary;
}

std::string formatPitchReport(const ScaleGrid& grid, const std::vector<std::string>& labels,
                              const std::vector<PitchSummary>& summaries) {
  char header[160];
  std::snprintf(header, sizeof header, "Pitch against %s %s, A4 = %g Hz (cents from the nearest scale note)\n",
                listEntry(kParamKey, grid.key), listEntry(kParamScale, grid.scale), grid.a4Hz);
  // The label column is at least as wide as its "file" heading and grows to fit the longest label.
  size_t labelWidth = 4;
  for (const std::string& label : labels) labelWidth = std::max(labelWidth, label.size());
  constexpr size_t kColumnWidth = 10;

  std::string table = header;
  table += padRight("file", labelWidth) + padLeft("voiced", kColumnWidth) + padLeft("median", kColumnWidth) +
           padLeft("p95", kColumnWidth) + "\n";
  // Rows stop at the shorter of the two lists.
  for (size_t i = 0; i < labels.size() && i < summaries.size(); ++i) {
    const PitchSummary& summary = summaries[i];
    table += padRight(labels[i], labelWidth) + padLeft(formatPercent(summary), kColumnWidth) +
             padLeft(formatCents(summary, summary.medianCents), kColumnWidth) +
             padLeft(formatCents(summary, summary.p95Cents), kColumnWidth) + "\n";
  }
  return table;
}
