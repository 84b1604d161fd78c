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
#include <cstdint>

#include "plugin/shell/params.h"

namespace sv {

constexpr int32_t kParamBypass = kNumParams;
constexpr int32_t kParamLatencyReport = kNumParams + 1;
constexpr int32_t kNumHostParams = kNumParams + 2;

}  // namespace sv
