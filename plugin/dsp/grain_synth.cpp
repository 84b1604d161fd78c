/*
 * Overlap-adds windowed grains of the input, each centred on a pitch mark, into a voice's output
 * ring, spaced by the target period; a formant ratio other than 1 resamples each grain. Aligned
 * mode walks synthTime forward to the last mark, takes the nearest mark for each grain, and waits
 * until the input covers it. Low-latency mode reuses the newest already-covered mark, cached in
 * newestFit_, and shortens grains that would reach W. Both modes record a wait and return early
 * until the write counter, marks, frames, settings or ratio change. addGrain writes the samples
 * and keeps stats_.
 */
#include "plugin/dsp/grain_synth.h"

#include <algorithm>
#include <cmath>

namespace sv {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kUnvoicedMarksPerSecond = 140.0;
constexpr double kMinGrainPeriodFraction = 0.55;   // half-length at least 0.55 of the target period
// W is the write counter (samples stored so far), R the output read position
// (W - latency - 1) and P65 the longest period, ceil(sampleRate / 65).
constexpr double kMaxHalfLengthPeriods = 1.5;      // half-length at most 1.5·P65
constexpr double kInputGuardSamples = 2.0;         // grain must end this far before W
constexpr int32_t kMinMarksForSynthesis = 3;
constexpr int32_t kMaxGrainsPerCallLowLatency = 8;
constexpr double kLowLatencyLeadFraction = 0.3;    // how far ahead of the read position a grain may start
constexpr double kLowLatencyMaxLeadSamples = 2.0;
constexpr int64_t kLowLatencyRestartPeriods = 2;
constexpr double kShortenedGuardSamples = 3.0;     // shortened grains end at W - 3
constexpr double kMinHalfLengthSamples = 8.0;

// ⌊x⌋ for |x| < 2^63 without a library call (the grain loop needs one per sample).
inline int64_t floorToInt(double x) {
  // Truncation rounds toward zero, so negative values step down once: -1.5 truncates to -1, which
  // exceeds -1.5, giving -2.
  const auto t = static_cast<int64_t>(x);
  return static_cast<double>(t) > x ? t - 1 : t;
}
}  // namespace

void GrainSynth::configure(const EngineTiming& timing) {
  longestPeriodSamples_ = timing.longestPeriodSamples;
  // At 44100 a half-length is at most 1.5·679 = 1018.5 samples, and unvoiced marks are 315 samples
  // apart.
  maxHalfLength_ = kMaxHalfLengthPeriods * timing.longestPeriodSamples;
  unvoicedPeriodSamples_ = timing.sampleRate / kUnvoicedMarksPerSecond;
  reset();
}

void GrainSynth::synthesise(SynthVoice& voice, const GrainContext& context) {
  if (context.lowLatency) synthesiseNewest(voice, context);
  else synthesiseAligned(voice, context);
}

void GrainSynth::synthesiseAligned(SynthVoice& voice, const GrainContext& context) {
  const PitchMarks::MarkList& marks = context.marks.marks();
  if (marks.size() < static_cast<size_t>(kMinMarksForSynthesis)) return;
  const int64_t w = context.writeCounter;
  const double c = context.formantRatio;
  if (voice.synthTime < 0.0)
    voice.synthTime = static_cast<double>(w + static_cast<int64_t>(longestPeriodSamples_) - context.latencySamples - 1);

  if (isWaiting(voice, context)) return;
  // Places grains until synthTime's whole sample reaches the last mark in the list.
  while (floorToInt(voice.synthTime) < marks.back()) {
    const auto centre = floorToInt(voice.synthTime);
    const int64_t mark = context.marks.nearest(centre);
    const PitchFrame* frame = context.detector.frameAt(mark);
    const bool voiced = frame != nullptr && frame->voiced;
    const double period = voiced ? static_cast<double>(frame->period) : unvoicedPeriodSamples_;
    // This is the input end that a grain on this mark needs before targeting: max(0.55p, p/c)·c
    // past the mark, plus the 2-sample guard. With p = 200 and c = 1 it is mark + 202; with c = 2
    // it is max(110, 100)·2 = 220, so mark + 222.
    const double sourceEnd =
        std::max(kMinGrainPeriodFraction * period, period / c) * c + static_cast<double>(mark) + kInputGuardSamples;
    if (sourceEnd >= static_cast<double>(w)) {
      startWaiting(voice, context, floorToInt(sourceEnd) + 1);  // goes on once W > sourceEnd
      return;
    }
    // The glide advances once per grain placed: a grain that still has to
    // wait leaves the targeting state as it was.
    const float heldPitch = voice.currentPitch;
    const int32_t heldNote = voice.note;
    const float heldDisplay = voice.displayPitch;
    const int32_t heldGrid = voice.noteGrid;
    const int32_t heldNotePitch = voice.notePitch;
    const int32_t heldTargetNote = voice.targetNote;
    // targetPeriod may move the glide and note fields saved above, so they are restored if this
    // grain still has to wait.
    const double target =
        context.targeting.targetPeriod(voice, frame, static_cast<float>(period), context.midiMaskAt(centre));
    // The half-length is the source period over c, raised to 0.55 of the target and capped at
    // 1.5·P65. For example, p = 200, c = 1 and target 150 give 200 and a gain of min(1, 150/200) =
    // 0.75.
    const double halfLength = std::min(std::max(kMinGrainPeriodFraction * target, period / c), maxHalfLength_);
    const double grainEnd = c * halfLength + static_cast<double>(mark) + kInputGuardSamples;
    if (grainEnd >= static_cast<double>(w)) {
      voice.currentPitch = heldPitch;
      voice.note = heldNote;
      voice.displayPitch = heldDisplay;
      voice.noteGrid = heldGrid;
      voice.notePitch = heldNotePitch;
      voice.targetNote = heldTargetNote;
      // Waits on the grain's actual end, which lies past sourceEnd when the target period makes
      // the half-length longer.
      startWaiting(voice, context, floorToInt(grainEnd) + 1);
      return;
    }
    int64_t first = static_cast<int64_t>(std::ceil(-halfLength));
    const auto last = static_cast<int64_t>(std::floor(halfLength));
    const int64_t readPosition = w - context.latencySamples - 1;
    // Output at or before R is never written: with centre R + 50 and half-length 200, first moves
    // from -200 to -49.
    if (centre + first <= readPosition) first = readPosition + 1 - centre;
    addGrain(voice, context, centre, mark, halfLength, first, last, std::min(1.0, target / halfLength));
    voice.recordTargetNote(centre);
    voice.synthTime += target;
  }
}

// True only while W is below untilWrite and synthTime, the last mark, the frame count, the
// settings generation and the formant ratio all match what was recorded; any change ends the wait
// early.
bool GrainSynth::isWaiting(const SynthVoice& voice, const GrainContext& context) {
  const SynthVoice::Wait& wait = voice.wait;
  return context.writeCounter < wait.untilWrite && wait.synthTime == voice.synthTime &&
         wait.lastMark == context.marks.lastMark() && wait.frameStamp == context.detector.framesProduced() &&
         wait.settingsGeneration == context.targeting.generation() && wait.formantRatio == context.formantRatio;
}

void GrainSynth::startWaiting(SynthVoice& voice, const GrainContext& context, int64_t untilWrite) {
  voice.wait.untilWrite = untilWrite;
  voice.wait.lastMark = context.marks.lastMark();
  voice.wait.frameStamp = context.detector.framesProduced();
  voice.wait.settingsGeneration = context.targeting.generation();
  voice.wait.formantRatio = context.formantRatio;
  voice.wait.synthTime = voice.synthTime;
}

GrainSynth::NewestFit GrainSynth::findNewestFit(const GrainContext& context) const {
  NewestFit fit;
  fit.lastMark = context.marks.lastMark();
  fit.frameStamp = context.detector.framesProduced();
  fit.formantRatio = context.formantRatio;
  // The maximum means no newer mark is pending.
  fit.untilWrite = std::numeric_limits<int64_t>::max();
  const PitchMarks::MarkList& marks = context.marks.marks();
  const double c = context.formantRatio;
  // Scans from the newest mark back and takes the first whose sourceEnd lies below W. Each newer
  // mark skipped lowers untilWrite to the W at which it would fit. If none fits, fit.mark keeps
  // its initial value.
  for (size_t k = marks.size(); k-- > 0;) {
    const int64_t candidate = marks[k];
    const PitchFrame* frame = context.detector.frameAt(candidate);
    const double p = (frame != nullptr && frame->voiced) ? static_cast<double>(frame->period) : unvoicedPeriodSamples_;
    const double sourceEnd = std::max(kMinGrainPeriodFraction * p, p / c) * c + static_cast<double>(candidate) +
                             kInputGuardSamples;
    if (static_cast<double>(context.writeCounter) > sourceEnd) {
      fit.mark = candidate;
      fit.frame = frame;
      fit.period = p;
      break;
    }
    // This newer mark becomes usable once W passes sourceEnd.
    fit.untilWrite = std::min(fit.untilWrite, static_cast<int64_t>(std::floor(sourceEnd)) + 1);
  }
  return fit;
}

// Makes the same checks as isWaiting, except synthTime and the settings generation, so one fit
// outlives any single voice's position.
bool GrainSynth::NewestFit::validFor(const GrainContext& context) const {
  return context.writeCounter < untilWrite && lastMark == context.marks.lastMark() &&
         frameStamp == context.detector.framesProduced() && formantRatio == context.formantRatio;
}

void GrainSynth::synthesiseNewest(SynthVoice& voice, const GrainContext& context) {
  const int64_t w = context.writeCounter;
  const double c = context.formantRatio;
  const int64_t readPosition = w - context.latencySamples - 1;
  const auto restartBefore =
      static_cast<double>(readPosition - kLowLatencyRestartPeriods * static_cast<int64_t>(longestPeriodSamples_));
  // A voice that is unset, or more than two longest periods behind R (1358 samples at 44100),
  // restarts at W - latency, which is R + 1.
  if (voice.synthTime < 0.0 || voice.synthTime < restartBefore)
    voice.synthTime = static_cast<double>(w - context.latencySamples);

  if (isWaiting(voice, context)) return;
  // The newest mark whose grain the input already covers changes only when
  // more input, a new mark or a new frame arrives: it is searched again only
  // then and shared by every grain and both voices.
  if (!newestFit_.validFor(context)) newestFit_ = findNewestFit(context);
  const int64_t mark = newestFit_.mark;
  // No mark is covered by the input yet.
  if (mark < 0) return;
  const PitchFrame* frame = newestFit_.frame;
  const double period = newestFit_.period;

  // Places at most eight grains per call, even when synthTime lags far behind.
  for (int32_t grain = 0; grain < kMaxGrainsPerCallLowLatency; ++grain) {
    const auto centre = floorToInt(voice.synthTime);

    // The grain's earliest output position: centre minus max(0.3p, p/c).
    const double earliestStart = static_cast<double>(centre) - std::max(kLowLatencyLeadFraction * period, period / c);
    if (earliestStart > static_cast<double>(readPosition) + kLowLatencyMaxLeadSamples) {
      // Ahead of the output: nothing to do before R + 2 reaches earliestStart
      // (checked again one sample early at most) or a newer mark fits.
      const int64_t readyAt = floorToInt(earliestStart) + context.latencySamples - 1;
      startWaiting(voice, context, std::min(readyAt, newestFit_.untilWrite));
      return;
    }

    const double target =
        context.targeting.targetPeriod(voice, frame, static_cast<float>(period), context.midiMaskAt(centre));
    double halfLength = std::min(std::max(kMinGrainPeriodFraction * target, period / c), maxHalfLength_);
    // The grain is shortened to end 3 samples before W: a mark at W - 100 with c = 1 gives 97.
    // Results of 8 or less, and NaN, become 8.
    if (c * halfLength + static_cast<double>(mark) + kInputGuardSamples >= static_cast<double>(w)) {
      halfLength = (static_cast<double>(w) - kShortenedGuardSamples - static_cast<double>(mark)) / c;
      if (!(halfLength > kMinHalfLengthSamples)) halfLength = kMinHalfLengthSamples;
      ++stats_.shortenedGrains;
    }
    int64_t first = static_cast<int64_t>(std::ceil(-halfLength));
    const auto last = static_cast<int64_t>(std::floor(halfLength));
    if (centre + first <= readPosition) first = readPosition + 1 - centre;
    addGrain(voice, context, centre, mark, halfLength, first, last, std::min(1.0, target / halfLength));
    voice.recordTargetNote(centre);
    voice.synthTime += target;
  }
}

// Counts the grain and its half-length even when clipping leaves no index to write. writtenEnd
// becomes one past the last output index written, and furthestReadPastWrite records how far the
// grain's highest input read reaches relative to W.
void GrainSynth::addGrain(SynthVoice& voice, const GrainContext& context, int64_t centre, int64_t mark,
                          double halfLength, int64_t firstIndex, int64_t lastIndex, double gain) {
  const double c = context.formantRatio;
  ++stats_.grains;
  stats_.shortestHalfLength = std::min(stats_.shortestHalfLength, halfLength);
  if (firstIndex > lastIndex) return;
  voice.writtenEnd = std::max(voice.writtenEnd, centre + lastIndex + 1);
  stats_.furthestReadPastWrite =
      std::max(stats_.furthestReadPastWrite,
               mark + static_cast<int64_t>(std::floor(static_cast<double>(lastIndex) * c)) + 1 - context.writeCounter);

  // Window phase π·i/B (i the grain index, B the half-length) advanced by
  // rotation instead of one cosine per sample.
  const double step = kPi / halfLength;
  const double startAngle = step * static_cast<double>(firstIndex);
  double cosine = std::cos(startAngle);
  double sine = std::sin(startAngle);
  const double cosStep = std::cos(step);
  const double sinStep = std::sin(step);
  // Each weight is 0.5·gain·(1 + cos(πi/B)): the full gain at the centre and 0 at ±B; for example,
  // B = 200 and i = 100 give 0.5·gain.
  const double halfGain = 0.5 * gain;

  const SampleRing& input = context.input;
  SampleRing& out = voice.out;
  // At c = 1 each index maps to exactly one input sample, so no interpolation is needed.
  if (c == 1.0) {
    for (int64_t i = firstIndex; i <= lastIndex; ++i) {
      const auto weight = static_cast<float>(halfGain + halfGain * cosine);
      out.at(centre + i) += input.at(mark + i) * weight;
      const double nextCosine = cosine * cosStep - sine * sinStep;
      sine = sine * cosStep + cosine * sinStep;
      cosine = nextCosine;
    }
    return;
  }
  for (int64_t i = firstIndex; i <= lastIndex; ++i) {
    // With c = 1.5 and i = 3, offset 4.5 blends input mark + 4 and mark + 5 half and half; with i
    // = -3 the offset is -4.5, so whole is -5 and fraction is 0.5.
    const double offset = static_cast<double>(i) * c;
    const int64_t whole = floorToInt(offset);
    const int64_t index = mark + whole;
    const auto fraction = static_cast<float>(offset - static_cast<double>(whole));
    const float a = input.at(index);
    const float sample = a + (input.at(index + 1) - a) * fraction;
    const auto weight = static_cast<float>(halfGain + halfGain * cosine);
    out.at(centre + i) += sample * weight;
    const double nextCosine = cosine * cosStep - sine * sinStep;
    sine = sine * cosStep + cosine * sinStep;
    cosine = nextCosine;
  }
}

}  // namespace sv
