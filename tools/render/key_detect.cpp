/*
 * Reads the file in blocks and averages each frame's channels to one mono sample, which goes into
 * a sample ring. The pitch detector is then pushed on for every sample. The key listener is fed
 * from the detector every kFeedSamples samples and once more at the end. The remaining functions
 * turn a KeyDetection into text, or into options with Key and Scale set.
 */
#include "tools/render/key_detect.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/key_listener.h"
#include "plugin/dsp/pitch_detector.h"
#include "plugin/dsp/sample_ring.h"
#include "plugin/shell/params.h"
#include "tools/render/audio_file.h"

using namespace sv;

namespace {

constexpr int64_t kReadFrames = 4096;
// Fewer frames than the detector's history per feed, so no frame is lost.
constexpr int64_t kFeedSamples = 1024;
constexpr double kStandardA4Hz = 440.0;

std::string formatted(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

}  // namespace

bool detectFileKey(const std::string& path, double a4Hz, KeyDetection* detection, std::string* error,
                   const std::function<bool()>& cancelled) {
  AudioReader reader;
  if (!reader.open(path, error)) return false;
  const AudioFileInfo& info = reader.info();
  // The ring's size comes from the engine timing for the file's own sample rate.
  const EngineTiming timing = EngineTiming::forSampleRate(info.sampleRate);
  PitchDetector detector;
  detector.configure(info.sampleRate);
  SampleRing ring;
  ring.configure(timing.ringSize);
  KeyListener listener;
  // The reference offset is 12·log2(a4Hz/440) semitones. For 432 Hz this is 12·log2(0.9818) ≈
  // −0.32. Exactly 440 gives 0 without calling log2.
  const float reference = a4Hz != kStandardA4Hz ? static_cast<float>(12.0 * std::log2(a4Hz / kStandardA4Hz)) : 0.0f;
  listener.start(detector, reference);

  const auto channels = static_cast<size_t>(info.channels);
  std::vector<float> interleaved(static_cast<size_t>(kReadFrames) * channels);
  int64_t written = 0;
  int64_t sinceFeed = 0;
  for (;;) {
    // Cancellation is checked once per read, that is, every 4096 frames at most.
    if (cancelled && cancelled()) {
      *error = path + ": key detection interrupted";
      return false;
    }
    const int64_t got = reader.read(interleaved.data(), kReadFrames);
    // A read that returns no frames ends the listening, and the result comes from whatever was
    // heard up to then.
    if (got <= 0) break;
    for (int64_t i = 0; i < got; ++i) {
      float sum = 0.0f;
      for (size_t c = 0; c < channels; ++c) sum += interleaved[static_cast<size_t>(i) * channels + c];
      // The ring is addressed by the running sample count. After each sample the detector is told
      // how many samples exist so far.
      ring.at(written) = sum / static_cast<float>(channels);
      ++written;
      detector.pushSample(ring, written);
      if (++sinceFeed == kFeedSamples) {
        listener.feed(detector);
        sinceFeed = 0;
      }
    }
  }
  // This feeds the last partial stretch, fewer than 1024 samples since the previous feed.
  listener.feed(detector);
  detection->result = listener.finder().result();
  // The length comes from the mono samples written: 882000 samples at 44100 Hz give 20.0 s.
  detection->fileSeconds = static_cast<double>(written) / info.sampleRate;
  return true;
}

std::string keyGuessText(const KeyGuess& guess) {
  if (!guess.valid()) return "none";
  return std::string(listEntry(kParamKey, guess.key)) + " " + listEntry(kParamScale, guess.scale);
}

std::string keyDetectionDetail(const KeyDetection& detection) {
  const KeyResult& r = detection.result;
  std::string detail = "confidence " + formatted("%.2f", static_cast<double>(r.confidence));
  if (r.runnerUp.valid()) detail += ", runner-up " + keyGuessText(r.runnerUp);
  detail += ", " + formatted("%.1f s", static_cast<double>(r.evidenceSeconds)) + " of held notes in " +
            formatted("%.1f s", detection.fileSeconds);
  // When the result is not ready, the warning goes at the end of the detail.
  if (!r.ready) detail += "; little to go by, check by ear";
  return detail;
}

std::string describeKeyDetection(const KeyDetection& detection) {
  return keyGuessText(detection.result.best) + " (" + keyDetectionDetail(detection) + ")";
}

std::string noKeyMessage(const std::string& path, const KeyDetection& detection) {
  return path + ": no key found: no held sung notes in " + formatted("%.1f s", detection.fileSeconds) +
         " (silence, noise or speech?); choose one with --key and --scale";
}

// best is copied in without a validity check. Both parameters are marked as given, and the detail
// text is kept in detectedKey.
RenderOptions withDetectedKey(const RenderOptions& options, const KeyDetection& detection) {
  RenderOptions resolved = options;
  const KeyGuess& best = detection.result.best;
  resolved.params[kParamKey] = toNormalized(kParamKey, best.key);
  resolved.params[kParamScale] = toNormalized(kParamScale, best.scale);
  resolved.givenParams[kParamKey] = true;
  resolved.givenParams[kParamScale] = true;
  resolved.detectedKey = keyDetectionDetail(detection);
  return resolved;
}
