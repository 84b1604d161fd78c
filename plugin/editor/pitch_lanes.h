#pragma once
// The look of a pitch display, shared by the editor's scrolling display and
// the offline renderer's picture of a whole take: the note lanes (a faint
// line per scale note, the tonic brighter, named where there is room and the
// tonic always; while MIDI notes drive the correction, a brighter line per
// targeted note with a pink name instead), the input trace in lilac and the corrected
// trace in the violet-to-pink ramp over a pink glow, with a thin connector
// where the corrected note changes.
//
// Units: layout units of the canvas (it multiplies by its scale); notes are
// MIDI note numbers with fractions. Every text uses the bold font.
// Thread: the caller's drawing thread. Allocation: none.
#include <cmath>

#include "common/render/canvas.h"
#include "plugin/dsp/scale_table.h"
#include "plugin/editor/editor_draw_shapes.h"

namespace sv::pitch_lanes {

inline constexpr int kSemitonesPerOctave = 12;

// Lanes.
inline constexpr float kLaneHeight = 1.0f;
inline constexpr float kLaneAlpha = 0.08f;
inline constexpr float kTonicLaneAlpha = 0.2f;
inline constexpr float kLabelDy = 3.5f;      // baseline below the lane
inline constexpr float kLabelSize = 9.0f;
inline constexpr float kLabelMinGap = 12.0f;  // units between labels, except for the tonic
inline constexpr float kTargetLaneAlpha = 0.2f;  // a note MIDI targets: as bright as a tonic

// A4 references further than this from concert pitch are shown beside the lanes.
inline constexpr double kConcertPitchHz = 440.0;
inline constexpr double kDetuneShownAwayHz = 0.05;

// Traces.
inline constexpr float kInputJumpLimit = 3.0f;  // semitones; larger input jumps leave a gap
inline constexpr float kInputThickness = 1.8f;
inline constexpr float kInputAlpha = 0.75f;
inline constexpr float kHeldStepLimit = 0.8f;  // units; smaller corrected steps are a held note
inline constexpr float kOutputGlowThickness = 10.0f;
inline constexpr float kOutputGlowAlpha = 0.05f;
inline constexpr float kOutputThickness = 3.0f;
inline constexpr float kConnectorThickness = 1.6f;
inline constexpr float kConnectorAlpha = 0.5f;

struct NoteLane {
  int note = 0;
  float y = 0.0f;
  bool tonic = false;
  bool targeted = false;  // a note MIDI targets (drawn brighter, named in pink)
  bool labelled = false;
};

// Which notes get a lane: the pitch classes of a 12-bit mask (bit k = pitch
// class k above C), any octave.
struct LaneSet {
  unsigned classes = 0;
  int tonic = -1;         // pitch class of the tonic, -1 for none
  bool targeted = false;  // the classes are the notes MIDI targets

  // The degrees of a scale (key 0 = C, scale row), the key's note the tonic.
  static LaneSet ofScale(int key, int scale);
  // The pitch classes MIDI notes target; no tonic.
  static LaneSet ofMidiTargets(unsigned mask);
};

// Pitch class of a note relative to the key, 0..11.
inline int degreeClass(int note, int key) {
  return ((note - key) % kSemitonesPerOctave + kSemitonesPerOctave) % kSemitonesPerOctave;
}

// Calls lane(NoteLane) for every note of the set from floor(lowNote) - 1 up
// to ceil(highNote) + 1 whose y = yOf(note) lies within minY..maxY, lowest
// note first. A lane is labelled when it is the tonic, the first lane, or at
// least kLabelMinGap from the last label. lowNote and highNote must be
// finite and within a few octaves of MIDI's range.
template <class YOf, class Lane>
void forEachNoteLane(const LaneSet& set, float lowNote, float highNote, float minY, float maxY, YOf&& yOf,
                     Lane&& lane);
// The same for the notes of a scale (key 0 = C, scale row).
template <class YOf, class Lane>
void forEachNoteLane(int key, int scale, float lowNote, float highNote, float minY, float maxY, YOf&& yOf,
                     Lane&& lane) {
  forEachNoteLane(LaneSet::ofScale(key, scale), lowNote, highNote, minY, maxY, yOf, lane);
}

// The lane line from x0 to x1 and, when labelled, its name ("C#4") at labelX.
void drawNoteLane(Canvas& canvas, const NoteLane& lane, float x0, float x1, float labelX);

// "%s%d": the key name of the note's pitch class and its octave (60 = C4).
void noteName(int note, char* out, int outSize);

// One step of the input trace from (x0, y0) to (x1, y1); fade scales its alpha.
void drawInputStep(Canvas& canvas, float x0, float y0, float x1, float y1, float fade,
                   const editor_draw::PixelBox& clip);

// One step of the corrected trace: a held note (|y1 - y0| < kHeldStepLimit)
// as glow and ramp-coloured stroke, a note change as a thin vertical
// connector at x1. ramp (0..1) picks the colour along the violet-to-pink ramp.
void drawOutputStep(Canvas& canvas, float x0, float y0, float x1, float y1, float ramp, float fade,
                    const editor_draw::PixelBox& clip);

// ---- implementation ----

inline LaneSet LaneSet::ofScale(int key, int scale) {
  const ScaleRow& row = ScaleTable::row(scale);
  LaneSet set;
  for (int pitchClass = 0; pitchClass < kSemitonesPerOctave; ++pitchClass) {
    if (row.contains(degreeClass(pitchClass, key))) set.classes |= 1u << pitchClass;
  }
  set.tonic = degreeClass(key, 0);
  return set;
}

inline LaneSet LaneSet::ofMidiTargets(unsigned mask) {
  LaneSet set;
  set.classes = mask & ((1u << kSemitonesPerOctave) - 1u);
  set.targeted = true;
  return set;
}

template <class YOf, class Lane>
void forEachNoteLane(const LaneSet& set, float lowNote, float highNote, float minY, float maxY, YOf&& yOf,
                     Lane&& lane) {
  bool labelDrawn = false;
  float lastLabelY = 0.0f;
  for (int n = int(std::floor(lowNote)) - 1; n <= int(std::ceil(highNote)) + 1; ++n) {
    const int pitchClass = degreeClass(n, 0);
    if ((set.classes & (1u << pitchClass)) == 0) continue;
    const float y = yOf(float(n));
    if (y < minY || y > maxY) continue;
    NoteLane current;
    current.note = n;
    current.y = y;
    current.tonic = pitchClass == set.tonic;
    current.targeted = set.targeted;
    current.labelled = current.tonic || !labelDrawn || std::fabs(y - lastLabelY) >= kLabelMinGap;
    if (current.labelled) {
      labelDrawn = true;
      lastLabelY = y;
    }
    lane(current);
  }
}

}  // namespace sv::pitch_lanes
