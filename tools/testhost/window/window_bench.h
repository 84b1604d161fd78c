#pragma once
// sovrita-windowtest --bench: how much of one core the render threads take
// in the real windows. Opens the editor like a host at sizes 1.15 and 2.0
// and measures, over a few seconds each: quiet (and the slow frame rate
// after 1.5 s of quiet), and singing (a sung phrase replayed through the
// output parameters as the host delivers them, transport playing); then the
// dancer window alone at its default size. Prints one line per case: the
// CPU time of the plug-in's threads (all threads but this one) over wall
// time, the frame work the view measures itself, and the frame rate.
#include <filesystem>
#include <string>

namespace wintest {

int runBench(const std::string& modulePath, const std::filesystem::path& appData);

}  // namespace wintest
