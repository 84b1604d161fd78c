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
//   kParamLearn (26): hidden, not automatable; the editor's "Learn" control.
//     Going on starts listening for the key (the processor gathers the sung
//     notes), going off cancels or ends it. Never in the state or presets.
//   kParamLearnProgress (27), kParamLearnResult (28): read-only and hidden;
//     the processor writes them with every block. Progress is 0 while not
//     listening, kLearnProgressFloor..1 while listening and exactly 1 once
//     enough was heard; the result is 0 until then, then the key and scale
//     found (encodeLearnResult). The controller turns a finished result into
//     Key and Scale edits.
// (Id 25 belongs to the "MIDI Notes" switch.)
#include <cmath>
#include <cstdint>

#include "plugin/shell/params.h"

namespace sv {

constexpr int32_t kParamBypass = kNumParams;
constexpr int32_t kParamLatencyReport = kNumParams + 1;
constexpr int32_t kNumHostParams = kNumParams + 2;
constexpr int32_t kParamLearn = kNumParams + 3;
constexpr int32_t kParamLearnProgress = kNumParams + 4;
constexpr int32_t kParamLearnResult = kNumParams + 5;
constexpr int32_t kNumLearnParams = 3;  // the controller offers them after kNumHostParams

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
