#pragma once
// Parameters that exist only for the host, beyond the 23 of the parameter
// table: they are not in the editor's mirror and not in presets.
//
//   kParamBypass (23): the host's bypass switch (automatable). The state
//     keeps it after the 17 input values (state_stream.h), so a project
//     or undo step restores it. While on, the output is the input delayed by
//     the current latency, crossfaded over about 10 ms; the engine keeps
//     running.
//   kParamLatencyReport (24): read-only and hidden; the processor writes 1
//     while it processes with low latency, else 0, with every block. Hosts
//     hand it to the controller, which asks the host to re-query the latency
//     whenever it changes, also when "Low Latency" was automated on the
//     processor alone.
//   kParamMidiNotes (25): "MIDI Notes", an automatable list "Off", "Latch",
//     "Held" (what MIDI notes do to the targeting, MidiTargets). The state
//     keeps it; presets do not. A state without it loads with MIDI off.
//   kParamMidiReleaseAll (1000): hidden, not automatable. Hosts turn MIDI
//     controllers into parameter changes through the controller's MIDI
//     mapping; controllers 120 ("All Sound Off") and 123 ("All Notes Off") of
//     every channel map here, and every point of it, whatever its value,
//     releases every held note at its sample offset. Its id lies far from
//     the ids above so that new host parameters never meet it.
//   kParamMidiTargets (1001): read-only and hidden; the processor writes with
//     every block the pitch classes MIDI notes make the targets after the
//     block's last event (encodeMidiTargets; 0 while key and scale apply),
//     so that an editor can show them and whether MIDI drives the correction.
//   kParamLearn (26): hidden, not automatable; the editor's "Learn" control.
//     Going on starts listening for the key (the processor gathers the sung
//     notes), going off cancels or ends it. Never in the state or presets.
//   kParamLearnProgress (27), kParamLearnResult (28): read-only and hidden;
//     the processor writes them with every block. Progress is 0 while not
//     listening, kLearnProgressFloor..1 while listening and exactly 1 once
//     enough was heard; the result is 0 until then, then the key and scale
//     found (encodeLearnResult). The controller turns a finished result into
//     Key and Scale edits.
#include <cmath>
#include <cstdint>

#include "plugin/shell/params.h"

namespace sv {

constexpr int32_t kParamBypass = kNumParams;
constexpr int32_t kParamLatencyReport = kNumParams + 1;
constexpr int32_t kParamMidiNotes = kNumParams + 2;
constexpr int32_t kNumHostParams = kNumParams + 3;
constexpr int32_t kParamMidiReleaseAll = 1000;
constexpr int32_t kParamMidiTargets = 1001;

// A 12-bit pitch-class mask (bit k = pitch class k, C = 0) as a normalised
// value and back; every mask survives the round trip exactly.
constexpr double kMidiTargetsFullMask = 4095.0;
inline double encodeMidiTargets(uint16_t mask) { return static_cast<double>(mask & 0xFFF) / kMidiTargetsFullMask; }
inline uint16_t decodeMidiTargets(double normalized) {
  if (!(normalized > 0.0)) return 0;
  if (normalized >= 1.0) return 0xFFF;
  return static_cast<uint16_t>(std::lround(normalized * kMidiTargetsFullMask));
}

// "MIDI Notes" entries, index = the mode MidiTargets takes.
constexpr const char* kMidiNotesNames[] = {"Off", "Latch", "Held"};
constexpr int32_t kMidiNotesStepCount = 2;

// The mode a normalised "MIDI Notes" value selects (nearest entry; NaN is Off).
inline int32_t midiNotesMode(double normalized) {
  if (!(normalized > 0.0)) return 0;
  if (normalized >= 1.0) return kMidiNotesStepCount;
  return static_cast<int32_t>(normalized * kMidiNotesStepCount + 0.5);
}

constexpr int32_t kParamLearn = kNumParams + 3;
constexpr int32_t kParamLearnProgress = kNumParams + 4;
constexpr int32_t kParamLearnResult = kNumParams + 5;
constexpr int32_t kNumLearnParams = 3;  // the controller offers them after kNumHostParams
static_assert(kParamLearn == kNumHostParams, "the learn parameters follow the host's");

// Listening has begun: progress is never 0 while the processor listens.
constexpr double kLearnProgressFloor = 0.001;

// One value for a key (0..11) and a "Scale" index (0..9): entry
// 1 + 10·key + scale of kLearnResultEntries, 0 meaning none.
constexpr int32_t kLearnResultScales = 10;
constexpr int32_t kLearnResultEntries = 12 * kLearnResultScales;
inline double encodeLearnResult(int32_t key, int32_t scale) {
  if (key < 0 || key > 11 || scale < 0 || scale >= kLearnResultScales) return 0.0;
  return static_cast<double>(1 + key * kLearnResultScales + scale) / kLearnResultEntries;
}
// False (key and scale untouched) for 0 or anything that is no entry.
inline bool decodeLearnResult(double value, int32_t* key, int32_t* scale) {
  if (!(value > 0.0) || value > 1.0) return false;
  const auto entry = static_cast<int32_t>(std::lround(value * kLearnResultEntries)) - 1;
  if (entry < 0 || entry >= kLearnResultEntries) return false;
  *key = entry / kLearnResultScales;
  *scale = entry % kLearnResultScales;
  return true;
}

}  // namespace sv
