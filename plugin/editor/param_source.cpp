#include "plugin/editor/param_source.h"

#include "plugin/shell/params.h"

namespace sv {

namespace {

constexpr double kNoPitchBelow = 0.01;
constexpr double kPitchOffset = 0.02;
constexpr double kPitchSpan = 0.98;
constexpr double kPitchNotes = 84.0;
constexpr double kLowestNote = 24.0;
constexpr double kSlowestBpm = 20.0;
constexpr double kBpmSpan = 380.0;
constexpr double kPlayingAbove = 0.5;

float notePitch(double v) {
  if (v < kNoPitchBelow) return -1.0f;
  return float((v - kPitchOffset) / kPitchSpan * kPitchNotes + kLowestNote);
}

}  // namespace

Meters readMeters(const ParamSource& source) {
  Meters m;
  m.playing = source.paramValue(kParamPlaying) > kPlayingAbove;
  m.beat = float(source.paramValue(kParamBeat));
  m.bpm = float(kSlowestBpm + kBpmSpan * source.paramValue(kParamTempo));
  m.level = float(source.paramValue(kParamLevel));
  m.outNote = notePitch(source.paramValue(kParamPitchOut));
  m.inNote = notePitch(source.paramValue(kParamPitchIn));
  return m;
}

}  // namespace sv
