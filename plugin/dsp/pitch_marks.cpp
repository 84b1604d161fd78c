#include "plugin/dsp/pitch_marks.h"

#include <algorithm>
#include <cmath>

#include "plugin/dsp/lag_sums.h"

namespace sv {

namespace {
constexpr double kUnvoicedMarksPerSecond = 140.0;
constexpr double kSearchRadiusFraction = 0.2;  // of the period, either side of the expected mark
constexpr double kHalfWidthFraction = 0.5;     // correlated span either side of the last mark
constexpr int64_t kFirstMarkPeriods = 2;        // first mark this many longest periods back
}  // namespace

void PitchMarks::configure(const EngineTiming& timing) {
  timing_ = timing;
  unvoicedSpacingSamples_ = std::lround(timing.sampleRate / kUnvoicedMarksPerSecond);
  // Span needed: 2·halfWidth + expected + radius + 1 ≤ 2.2·P65 + 2, P65 being
  // the longest period (longestPeriodSamples); keep headroom.
  scratch_.assign(static_cast<size_t>(3 * timing.longestPeriodSamples + 64), 0.0);
  // Lags searched: 2·radius + 1 ≤ 0.4·P65 + 1.
  lagScores_.assign(static_cast<size_t>(timing.longestPeriodSamples / 2 + 2 + lagsums::kMaxLagBlock), 0.0);
  reset();
}

void PitchMarks::reset() {
  marks_.clear();
  lastMark_ = -1;
  lastExact_ = -1.0;
  waitUntil_ = 0;
  waitFrameStamp_ = -1;
}

void PitchMarks::place(const SampleRing& input, int64_t writeCounter, const PitchDetector& detector) {
  // Nothing can be placed before writeCounter reaches waitUntil_ unless a
  // new frame changed what lies under lastMark.
  if (writeCounter < waitUntil_ && detector.framesProduced() == waitFrameStamp_) return;
  waitFrameStamp_ = detector.framesProduced();
  for (;;) {
    int64_t mark = 0;
    double exact = 0.0;
    if (lastMark_ < 0) {
      const int64_t back = kFirstMarkPeriods * timing_.longestPeriodSamples;
      waitUntil_ = back;
      if (writeCounter < back) return;
      mark = writeCounter - back;
      exact = static_cast<double>(mark);
    } else {
      const PitchFrame* frame = detector.frameAt(lastMark_);
      if (frame != nullptr && frame->voiced) {
        const float period = frame->period;
        const int64_t expected = lastMark_ + std::lround(period);
        const auto radius = static_cast<int64_t>(kSearchRadiusFraction * static_cast<double>(period));
        const auto halfWidth = static_cast<int64_t>(kHalfWidthFraction * static_cast<double>(period));
        waitUntil_ = expected + radius + halfWidth + 1;
        if (!(expected + radius + halfWidth < writeCounter)) return;
        const double candidateExact = correlatedMark(input, period);
        const int64_t candidate = std::llround(candidateExact);
        if (candidate > lastMark_ + timing_.oneMsSamples / 2) {
          mark = candidate;
          exact = candidateExact;
        } else {
          mark = expected;
          exact = static_cast<double>(mark);
        }
      } else {
        mark = lastMark_ + unvoicedSpacingSamples_;
        exact = static_cast<double>(mark);
        waitUntil_ = mark + 1;
        if (!(mark < writeCounter)) return;
      }
    }
    marks_.pushBack(mark);
    lastMark_ = mark;
    lastExact_ = exact;
  }
}

double PitchMarks::correlatedMark(const SampleRing& input, float periodSamples) const {
  const int64_t rounded = std::lround(periodSamples);
  const auto radius = static_cast<int64_t>(kSearchRadiusFraction * static_cast<double>(periodSamples));
  const auto halfWidth = static_cast<int64_t>(kHalfWidthFraction * static_cast<double>(periodSamples));
  const int64_t lowLag = rounded - radius;
  const int64_t highLag = rounded + radius;

  // x[lastMark - halfWidth .. lastMark + halfWidth + highLag] copied contiguously.
  const int64_t spanStart = lastMark_ - halfWidth;
  const int64_t spanLength = 2 * halfWidth + highLag + 1;
  double* span = scratch_.data();
  for (int64_t j = 0; j < spanLength; ++j) span[j] = input.at(spanStart + j);

  // Σ x[j]·x[j+k] over every second j, halfWidth + 1 terms; the first lag
  // reaching the maximum wins.
  const auto terms = static_cast<int32_t>(halfWidth + 1);
  double* scores = lagScores_.data();
  for (int64_t lag0 = lowLag, lags = 0; lag0 <= highLag; lag0 += lags) {
    lags = lagsums::blockFor(static_cast<int32_t>(highLag - lag0 + 1));
    lagsums::everySecondProducts(span, terms, static_cast<int32_t>(lag0), static_cast<int32_t>(lags),
                                 scores + (lag0 - lowLag));
  }
  int64_t best = 0;
  for (int64_t q = 1; q <= highLag - lowLag; ++q)
    if (scores[q] > scores[best]) best = q;

  // The peak between whole lags: a parabola through the best lag and its
  // neighbours (only when both exist and the best is a true maximum).
  double offset = 0.0;
  if (best > 0 && best < highLag - lowLag) {
    const double before = scores[best - 1];
    const double at = scores[best];
    const double after = scores[best + 1];
    const double denominator = before - 2.0 * at + after;
    if (denominator < 0.0) offset = std::clamp(0.5 * (before - after) / denominator, -0.5, 0.5);
  }
  return lastExact_ + static_cast<double>(lowLag + best) + offset;
}

int64_t PitchMarks::nearest(int64_t position) const {
  // First mark at or after position, by binary search over the ordered list.
  size_t lo = 0;
  size_t hi = marks_.size() - 1;
  if (marks_[0] >= position) return marks_[0];
  if (marks_[hi] < position) return marks_[hi];
  while (hi - lo > 1) {  // marks_[lo] < position <= marks_[hi]
    const size_t mid = (lo + hi) / 2;
    if (marks_[mid] < position) lo = mid;
    else hi = mid;
  }
  const int64_t after = marks_[hi];
  const int64_t before = marks_[lo];
  return (after - position < position - before) ? after : before;
}

}  // namespace sv
