#pragma once
// KeyListener: a KeyFinder fed with the frames a PitchDetector produces.
//
// Call feed() after every block the detector took part in; it hands the
// finder each frame produced since the last call, in order. The newest frame
// is held back one call: the detector may still bridge it when the frame
// after it arrives, and the finder should see the bridged value. Frames that
// fell out of the detector's 64-frame history before a call (blocks longer
// than about 0.37 s) are lost, which only thins the evidence.
//
// Thread: the detector's thread (the audio thread). No allocation, no locks.
#include <cstdint>

#include "plugin/dsp/key_finder.h"
#include "plugin/dsp/pitch_detector.h"

namespace sv {

class KeyListener {
 public:
  // Sets the finder's hop from the detector's timing and clears everything;
  // frames the detector produced before this call are not heard.
  void start(const PitchDetector& detector, float referenceSemitones);
  void feed(const PitchDetector& detector);

  const KeyFinder& finder() const { return finder_; }

 private:
  KeyFinder finder_;
  int64_t framesFed_ = 0;  // detector frame count already handed over (or skipped)
};

}  // namespace sv
