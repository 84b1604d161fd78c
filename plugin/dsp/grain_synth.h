#pragma once
// GrainSynth: pitch-synchronous overlap-add resynthesis of one voice.
//
// For every output period the voice places a Hann-windowed grain cut around an
// analysis mark, read at formantRatio times the original speed (which moves
// the formants, not the pitch) and spaced by the target period that
// NoteTargeting returns. Normally the grain comes from the mark nearest in
// time, leaving the latency window for the output; in low-latency mode from
// the newest mark whose grain the input already covers, shortened where it
// would need input that has not arrived. A grain that must still wait for
// input leaves the voice's retune glide untouched, so the glide advances
// exactly once per grain placed.
//
// Units: input samples. Thread: audio thread. Never allocates. Per call the
// work is bounded: at most a few grains of at most 3·P65 + 1 samples each,
// P65 being the longest period the detector reports (ceil(sampleRate / 65)).
//
// Comments here write W for the write counter (samples stored so far) and B
// for a grain's half-length in input samples.
#include <cstdint>
#include <limits>

#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/midi_targets.h"
#include "plugin/dsp/note_targeting.h"
#include "plugin/dsp/pitch_detector.h"
#include "plugin/dsp/pitch_marks.h"
#include "plugin/dsp/sample_ring.h"
#include "plugin/dsp/synth_voice.h"

namespace sv {

// Everything one synthesis call reads from the engine.
struct GrainContext {
  const SampleRing& input;
  int64_t writeCounter;   // W: samples stored so far; the newest sits at W - 1
  int32_t latencySamples; // the output is read this many samples behind W
  bool lowLatency;
  double formantRatio;    // 2^(formantSemitones / 12)
  const PitchDetector& detector;
  const PitchMarks& marks;
  const NoteTargeting& targeting;
  // MIDI targets, looked up at each grain's centre; null: key and scale only.
  const MidiTargets* midi = nullptr;

  uint16_t midiMaskAt(int64_t position) const { return midi != nullptr ? midi->targetMaskAt(position) : 0; }
};

class GrainSynth {
 public:
  // How far grains reached, kept so that tests can check the input bounds
  // (updated once per grain, not per sample).
  struct ReadStats {
    int64_t furthestReadPastWrite = std::numeric_limits<int64_t>::min();  // max(highest index read - W)
    double shortestHalfLength = std::numeric_limits<double>::infinity();   // smallest B, input samples
    int64_t grains = 0;
    int64_t shortenedGrains = 0;  // low-latency grains cut short for lack of input
  };

  void configure(const EngineTiming& timing);
  void reset() {
    stats_ = ReadStats{};
    newestFit_ = NewestFit{};
  }

  void synthesise(SynthVoice& voice, const GrainContext& context);

  const ReadStats& readStats() const { return stats_; }

 private:
  // Low-latency source mark: the newest mark whose grain fits the input,
  // valid while W < untilWrite and the marks, frames and formant ratio are
  // those it was found with.
  struct NewestFit {
    int64_t mark = -1;  // -1: no mark fits
    const PitchFrame* frame = nullptr;
    double period = 0.0;
    int64_t untilWrite = 0;  // 0: nothing cached
    int64_t lastMark = -1;
    int64_t frameStamp = -1;
    double formantRatio = 0.0;
    bool validFor(const GrainContext& context) const;
  };
  NewestFit findNewestFit(const GrainContext& context) const;
  static bool isWaiting(const SynthVoice& voice, const GrainContext& context);
  // Nothing changes for this voice before W reaches untilWrite unless the
  // marks, frames, formant ratio or its synthTime change.
  static void startWaiting(SynthVoice& voice, const GrainContext& context, int64_t untilWrite);

  void synthesiseAligned(SynthVoice& voice, const GrainContext& context);
  void synthesiseNewest(SynthVoice& voice, const GrainContext& context);
  // Adds the grain centred at output position centre, read around mark, for
  // i in firstIndex..lastIndex.
  void addGrain(SynthVoice& voice, const GrainContext& context, int64_t centre, int64_t mark, double halfLength,
                int64_t firstIndex, int64_t lastIndex, double gain);

  double longestPeriodSamples_ = 679.0;
  double maxHalfLength_ = 1018.5;
  double unvoicedPeriodSamples_ = 315.0;
  ReadStats stats_;
  NewestFit newestFit_;
};

}  // namespace sv
