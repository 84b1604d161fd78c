#include "plugin/dsp/pitch_track.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/pitch_detector.h"
#include "plugin/dsp/sample_ring.h"

namespace sv {

namespace {
// A frame can still change while it is one of the two newest (gap bridging
// rewrites the frame before the newest), so it is taken once two more follow.
constexpr size_t kUnsettledFrames = 2;

PitchTrackPoint toPoint(const PitchFrame& frame) { return {frame.position, frame.voiced, frame.pitch}; }
}  // namespace

std::vector<PitchTrackPoint> analysePitchTrack(const float* mono, size_t numSamples, double sampleRate) {
  PitchDetector detector;
  detector.configure(sampleRate);
  SampleRing ring;
  ring.configure(EngineTiming::forSampleRate(sampleRate).ringSize);

  std::vector<PitchTrackPoint> points;
  const EngineTiming& timing = detector.timing();
  points.reserve(numSamples / static_cast<size_t>(timing.hopAnalysis * timing.decimation) + 1);

  int64_t framesSeen = 0;
  int64_t writeCounter = 0;
  for (size_t i = 0; i < numSamples; ++i) {
    const float s = mono[i];
    ring.at(writeCounter) = std::isfinite(s) ? s : 0.0f;
    ++writeCounter;
    detector.pushSample(ring, writeCounter);
    if (detector.framesProduced() == framesSeen) continue;
    framesSeen = detector.framesProduced();
    const PitchDetector::FrameHistory& history = detector.history();
    if (history.size() > kUnsettledFrames) points.push_back(toPoint(history[history.size() - 1 - kUnsettledFrames]));
  }
  const PitchDetector::FrameHistory& history = detector.history();
  for (size_t k = history.size() - std::min(history.size(), kUnsettledFrames); k < history.size(); ++k)
    points.push_back(toPoint(history[k]));
  return points;
}

}  // namespace sv
