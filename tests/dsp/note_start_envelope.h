#pragma once
// Envelope of a note that starts after silence, measured on an output signal:
// RMS in windows of about 5 ms (a whole number of the note's periods, so a
// steady tone reads as a flat line), the steady level late in the note, and how far the
// start (and the note's end) strays from it. Independent of the engine's own
// followers: plain window sums in double precision.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace enginetest {

struct NoteStartEnvelope {
  std::vector<double> levelsDb;  // each window from the note's start, relative to the steady level
  double steadyDb = 0.0;      // RMS level over the steady part of the note, dBFS
  double overshootDb = 0.0;   // highest window above the steady level (from the note's start to past its end)
  double undershootDb = 0.0;  // deepest window below the steady level once the note has begun
  double overshootAtMs = 0.0;  // where the highest window lies, from the note's start
  double settleMs = 0.0;      // from the note's first window until every later window stays within 1 dB
  double peak = 0.0;          // largest magnitude of any output sample
};

// out: the output; noteBegin/noteEnd: where the note lies in the output
// (input positions plus the engine's latency). The steady level is taken over
// the note's second half but its last 100 ms; the start is the first window
// louder than steady − 20 dB (an effect may delay the note by a few ms), and
// the undershoot is looked for from 10 ms after that start (the first windows
// straddle the edge) until the steady part.
inline NoteStartEnvelope measureNoteStart(const std::vector<float>& out, size_t noteBegin, size_t noteEnd,
                                          double sampleRate, double noteHz) {
  const double periods = std::max(1.0, std::round(0.005 * noteHz));
  const auto window = static_cast<size_t>(std::lround(periods * sampleRate / noteHz));
  const auto db = [](double power) { return 10.0 * std::log10(power + 1e-20); };
  const auto windowPower = [&](size_t from) {
    double sum = 0.0;
    for (size_t i = from; i < from + window && i < out.size(); ++i) sum += static_cast<double>(out[i]) * static_cast<double>(out[i]);
    return sum / static_cast<double>(window);
  };
  NoteStartEnvelope r;
  for (float s : out) r.peak = std::max(r.peak, static_cast<double>(std::fabs(s)));

  const size_t steadyBegin = noteBegin + (noteEnd - noteBegin) / 2;
  const size_t steadyEnd = noteEnd - static_cast<size_t>(0.1 * sampleRate);
  double steadyPower = 0.0;
  size_t steadyWindows = 0;
  for (size_t at = steadyBegin; at + window <= steadyEnd; at += window, ++steadyWindows) steadyPower += windowPower(at);
  r.steadyDb = db(steadyPower / static_cast<double>(std::max<size_t>(steadyWindows, 1)));

  size_t start = noteBegin;
  while (start < steadyBegin && db(windowPower(start)) < r.steadyDb - 20.0) start += window;
  const size_t tailEnd = std::min(out.size() - window, noteEnd + static_cast<size_t>(0.2 * sampleRate));
  double highest = -1e9, lowest = 1e9;
  size_t lastOutside = start;
  for (size_t at = start; at < tailEnd; at += window) {
    const double level = db(windowPower(at)) - r.steadyDb;
    r.levelsDb.push_back(level);
    if (level > highest) {
      highest = level;
      r.overshootAtMs = 1000.0 * static_cast<double>(at - start) / sampleRate;
    }
    if (at >= start + 2 * window && at < steadyBegin) lowest = std::min(lowest, level);
    if (at < steadyEnd && std::fabs(level) > 1.0) lastOutside = at + window;
  }
  r.overshootDb = highest;
  r.undershootDb = std::max(0.0, -lowest);
  r.settleMs = 1000.0 * static_cast<double>(lastOutside - start) / sampleRate;
  return r;
}

}  // namespace enginetest
