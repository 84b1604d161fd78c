#pragma once
// How well a signal sits on the notes of a scale, measured with the engine's
// own pitch detector: the share of voiced analysis frames and the median and
// 95th percentile of each voiced frame's distance from the nearest note of
// the scale, in cents (absolute, 0..600 for chromatic neighbours).
//
// The note grid is the engine's: key (0 = C), scale row, and the A4
// reference in hertz that "Detune" sets. Offline code; allocates.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct ScaleGrid {
  int32_t key = 0;
  int32_t scale = 0;
  double a4Hz = 440.0;
};

// Absolute distance in cents of a pitch (MIDI note number with fractions,
// referred to 440 Hz) from the nearest note of the grid.
double centsFromNearestNote(double midiPitch, const ScaleGrid& grid);

// Percentile p (0..1) with linear interpolation between the two nearest
// ranks (rank p·(n−1) of the sorted values). values must not be empty.
double percentile(std::vector<double> values, double p);

struct PitchSummary {
  size_t frames = 0;        // analysis frames produced
  size_t voicedFrames = 0;
  double medianCents = 0.0;  // meaningful only when voicedFrames > 0
  double p95Cents = 0.0;
};

// Runs the engine's detector over a whole mono signal held in memory and
// summarises it with exact percentiles.
PitchSummary summarisePitch(const float* mono, size_t numSamples, double sampleRate, const ScaleGrid& grid);

// The same summary for a signal of any length handed over in pieces of any
// size, in fixed memory (the detector's own state and a histogram of cents,
// about 0.5 MB whatever the length). It sees the same analysis frames as
// summarisePitch, so frame and voiced counts are equal; the median and 95th
// percentile are read from the histogram's 0.01-cent bins and lie within
// kPitchStatisticsCentsTolerance of the exact values.
constexpr double kPitchStatisticsCentsTolerance = 0.005;

// One analysis frame of a kept pitch trace: the centre of its window in
// seconds from the start of the signal and its pitch as a MIDI note with
// fractions, kUnvoicedNote when the frame is unvoiced.
constexpr float kUnvoicedNote = -1.0f;
struct PitchTracePoint {
  float seconds = 0.0f;
  float note = kUnvoicedNote;
};

class PitchStatistics {
 public:
  PitchStatistics(double sampleRate, const ScaleGrid& grid);
  ~PitchStatistics();
  PitchStatistics(const PitchStatistics&) = delete;
  PitchStatistics& operator=(const PitchStatistics&) = delete;

  // Also keep one PitchTracePoint per analysis frame (one per 5 to 6 ms of
  // signal, 8 bytes each: about 0.8 MB for ten minutes). Call before push.
  void keepTrace() { keepTrace_ = true; }
  // Hands the kept trace over (after finish()), leaving this one empty.
  std::vector<PitchTracePoint> takeTrace() { return std::move(trace_); }

  void push(const float* mono, size_t numSamples);
  // Takes the frames still open at the end of the signal; call once, after
  // the last push.
  PitchSummary finish();

 private:
  struct Tracker;  // the engine's detector and the ring it reads
  void count(double cents);
  void settle(int64_t position, bool voiced, float pitch);

  ScaleGrid grid_;
  std::unique_ptr<Tracker> tracker_;
  std::vector<uint32_t> histogram_;  // voiced frames per 0.01-cent bin, the last bin open-ended
  double lowestCents_;
  double highestCents_;
  size_t frames_ = 0;
  size_t voicedFrames_ = 0;
  double sampleRate_;
  bool keepTrace_ = false;
  std::vector<PitchTracePoint> trace_;
};

// The report table: one header naming the grid, then one row per labelled
// summary, columns aligned.
std::string formatPitchReport(const ScaleGrid& grid, const std::vector<std::string>& labels,
                              const std::vector<PitchSummary>& summaries);
