#pragma once
// The window bench (sovrita-windowtest --bench, sovrita-x11test --bench):
// how much of one core the render threads take in the real windows, written
// once over the Desktop interface. It first times the render thread's frame
// alone in this build (no window), then opens the editor like a host at
// sizes 1.15 and 2.0 and measures, over a few seconds each: quiet (a stopped
// host and no voice, so the slow frame rate after 1.5 s), and singing (a
// sung phrase delivered through the output parameters every 10 ms, as a host
// does, transport playing); then the dancer window alone at its default
// size. One line per case: the CPU time of the plug-in's threads (every
// thread of the process but this one) over wall time, the frame work the
// view measures itself, and the frame rate.
//
// Thread: the one that pumps the windows' events.
#include "tools/testhost/scenarios/desktop.h"

namespace scenarios {

// Prints the figures; 0, or 1 when the plug-in or a window refused.
int runWindowBench(Desktop& desk, const char* buildName);

}  // namespace scenarios
