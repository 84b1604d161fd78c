/*
 * Builds one frame's Meters by reading six output parameters from the source in a fixed order, and
 * decoding tempo and the two pitches into beats per minute and MIDI notes.
 */
#include "plugin/editor/param_source.h"

#include "plugin/shell/params.h"

namespace sv {

Meters readMeters(const ParamSource& source) {
  Meters m;
  m.playing = isSwitchOn(source.paramValue(kParamPlaying));
  m.beat = float(source.paramValue(kParamBeat));
  m.bpm = float(decodeTempoOutput(source.paramValue(kParamTempo)));
  m.level = float(source.paramValue(kParamLevel));
  m.outNote = float(decodePitchOutput(source.paramValue(kParamPitchOut)));
  m.inNote = float(decodePitchOutput(source.paramValue(kParamPitchIn)));
  return m;
}

}  // namespace sv
