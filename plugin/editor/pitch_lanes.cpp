/*
 * Draws the parts of a pitch display onto a Canvas: a note lane with its optional name, and single
 * steps of the input and corrected traces, each stroked as a clipped capsule.
 */
#include "plugin/editor/pitch_lanes.h"

#include <cstdio>

#include "plugin/shell/params.h"

namespace sv::pitch_lanes {

void noteName(int note, char* out, int outSize) {
  // The octave comes from floorDiv, so negative notes round down. Note 60 gives class 0 and 5 − 1
  // = octave 4. Note −1 gives class 11 and −1 − 1 = octave −2.
  const int noteClass = degreeClass(note, 0);
  std::snprintf(out, size_t(outSize), "%s%d", listEntry(kParamKey, noteClass),
                ScaleTable::floorDiv(note, kSemitonesPerOctave) - 1);
}

void drawNoteLane(Canvas& canvas, const NoteLane& lane, float x0, float x1, float labelX) {
  float alpha = lane.tonic ? kTonicLaneAlpha : kLaneAlpha;
  // A targeted lane overrides the tonic brightness, and the label colour below follows the same
  // precedence.
  if (lane.targeted) alpha = kTargetLaneAlpha;
  canvas.rrect(x0, lane.y - kLaneHeight / 2.0f, x1 - x0, kLaneHeight, 0.0f, white, alpha);
  if (!lane.labelled) return;
  char label[16];
  noteName(lane.note, label, sizeof label);
  RGB colour = lane.tonic ? violet : lavender;
  if (lane.targeted) colour = pink;
  canvas.text(label, labelX, lane.y + kLabelDy, kLabelSize, colour, alignLeft, true, 0.0f, 1.0f);
}

void drawInputStep(Canvas& canvas, float x0, float y0, float x1, float y1, float fade,
                   const editor_draw::PixelBox& clip) {
  editor_draw::strokeCapsule(canvas, x0, y0, x1, y1, kInputThickness, lilac, kInputAlpha * fade, clip);
}

void drawOutputStep(Canvas& canvas, float x0, float y0, float x1, float y1, float ramp, float fade,
                    const editor_draw::PixelBox& clip) {
  const RGB colour = editor_draw::valueRamp(ramp);
  // Only a vertical change below kHeldStepLimit is stroked along the step. A larger jump draws
  // just a connector at x1, so no slanted line joins two notes.
  if (std::fabs(y1 - y0) < kHeldStepLimit) {
    editor_draw::strokeCapsule(canvas, x0, y0, x1, y1, kOutputGlowThickness, hotPink, kOutputGlowAlpha * fade, clip);
    editor_draw::strokeCapsule(canvas, x0, y0, x1, y1, kOutputThickness, colour, fade, clip);
  } else {
    editor_draw::strokeCapsule(canvas, x1, y0, x1, y1, kConnectorThickness, colour, kConnectorAlpha * fade, clip);
  }
}

}  // namespace sv::pitch_lanes
