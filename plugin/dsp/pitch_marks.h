#pragma once
// PitchMarks: analysis marks on the input, one per pitch period while voiced
// (placed by a correlation search around the expected period) and every
// 1/140 s while unvoiced. Grain synthesis cuts its grains around these marks.
//
// Units: positions in input samples (absolute, same count as the engine's
// write counter). Holds the newest 256 marks in increasing order. Thread:
// audio thread. configure() allocates the correlation scratch; place() and
// reset() never allocate.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/dsp/bounded_deque.h"
#include "plugin/dsp/engine_timing.h"
#include "plugin/dsp/pitch_detector.h"
#include "plugin/dsp/sample_ring.h"

namespace sv {

class PitchMarks {
 public:
  static constexpr size_t kMaxMarks = 256;
  using MarkList = BoundedDeque<int64_t, kMaxMarks>;

  void configure(const EngineTiming& timing);
  void reset();

  // Places every mark the input up to writeCounter allows.
  void place(const SampleRing& input, int64_t writeCounter, const PitchDetector& detector);

  // The mark nearest to position; on a tie the earlier mark. Requires a mark
  // at or after position (the synthesis only asks for such positions).
  int64_t nearest(int64_t position) const;

  const MarkList& marks() const { return marks_; }
  int64_t lastMark() const { return lastMark_; }
  size_t memoryBytes() const { return (scratch_.capacity() + lagScores_.capacity()) * sizeof(double); }

 private:
  // Where the waveform under lastMark recurs one period later, in fractional
  // input samples: the best correlation lag refined by a parabola through its
  // neighbours, added to lastExact_.
  double correlatedMark(const SampleRing& input, float periodSamples) const;

  EngineTiming timing_;
  int64_t unvoicedSpacingSamples_ = 315;
  // place() returns at once while the write counter < waitUntil_ and the detector has produced
  // no new frame since (the frame under lastMark, and so the wait, is unchanged).
  int64_t waitUntil_ = 0;
  int64_t waitFrameStamp_ = -1;
  MarkList marks_;
  int64_t lastMark_ = -1;
  // The newest mark before rounding to a whole sample. Marks follow the
  // waveform by adding the measured (fractional) period to this, not to the
  // rounded mark: adding whole-sample lags would make the marks slide through
  // the waveform by the period's rounding every period, and the grains copy
  // that slide into the output as a pitch error of up to several cents.
  double lastExact_ = -1.0;
  mutable std::vector<double> scratch_;    // contiguous copy of the correlated span
  mutable std::vector<double> lagScores_;  // correlation per searched lag
};

}  // namespace sv
