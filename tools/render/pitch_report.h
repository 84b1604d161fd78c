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
#include <string>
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

// Runs the engine's detector over a mono signal and summarises it.
PitchSummary summarisePitch(const float* mono, size_t numSamples, double sampleRate, const ScaleGrid& grid);

// The report table: one header naming the grid, then one row per labelled
// summary, columns aligned.
std::string formatPitchReport(const ScaleGrid& grid, const std::vector<std::string>& labels,
                              const std::vector<PitchSummary>& summaries);
