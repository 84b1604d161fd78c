#pragma once
// analysePitchTrack: offline pitch analysis of a whole mono signal with the
// engine's own PitchDetector (same configuration as inside the engine), for
// tools and reports. Returns every frame in production order, with the values
// the frames finally hold (octave guard and gap bridging applied).
// Allocates; not for the audio thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sv {

struct PitchTrackPoint {
  int64_t position;  // input samples, centre of the analysed window
  bool voiced;
  float pitch;       // MIDI semitones, 0 when unvoiced
};

std::vector<PitchTrackPoint> analysePitchTrack(const float* mono, size_t numSamples, double sampleRate);

}  // namespace sv
