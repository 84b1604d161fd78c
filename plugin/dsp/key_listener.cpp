/*
 * Feeds the frames a pitch detector produces into a key finder. start() sets the finder's hop time
 * from the detector's timing and marks every frame produced so far as already fed. feed() then
 * copies each newer frame still held in the detector's history, oldest first, and always holds
 * back the newest one.
 */
#include "plugin/dsp/key_listener.h"

#include <algorithm>

namespace sv {

void KeyListener::start(const PitchDetector& detector, float referenceSemitones) {
  const EngineTiming& timing = detector.timing();
  const double hopSeconds =
      static_cast<double>(timing.hopAnalysis) * timing.decimation / timing.sampleRate;
  finder_.configure(hopSeconds, referenceSemitones);
  finder_.reset();
  framesFed_ = detector.framesProduced();
}

void KeyListener::feed(const PitchDetector& detector) {
  const int64_t produced = detector.framesProduced();
  if (produced < framesFed_) framesFed_ = produced;  // the detector was reset
  const PitchDetector::FrameHistory& history = detector.history();
  const auto held = static_cast<int64_t>(history.size());
  // Frame number k (counting from 0) sits at history index held - (produced - k).
  const int64_t lastToFeed = produced - 2;
  const int64_t oldestKept = produced - held;
  // Frames that have already left the history begin before oldestKept and are skipped; they are
  // never fed.
  for (int64_t k = std::max(framesFed_, oldestKept); k <= lastToFeed; ++k) {
    const PitchFrame& frame = history[static_cast<size_t>(held - (produced - k))];
    KeyFrame keyFrame;
    keyFrame.voiced = frame.voiced;
    keyFrame.pitch = frame.pitch;
    keyFrame.level = frame.level;
    finder_.pushFrame(keyFrame);
  }
  // The max keeps framesFed_ from moving back when no new frame is ready yet, which happens when
  // produced - 2 < framesFed_.
  framesFed_ = std::max(framesFed_, lastToFeed + 1);
}

}  // namespace sv
