#pragma once
// The sovrita-testhost command line: sovrita-testhost [--only NAME]... MODULE
// Loads MODULE (a .vst3 bundle folder or the library inside it), runs the
// named module checks (all of them, or those given with --only), prints one
// line per check ("PASS name" or "FAIL name: what was wrong") and a closing
// line "N passed, M failed". Returns the process exit code: 0 only when every
// check ran and passed; 2 for a usage error or a module that does not load.
// --help (or -h) writes the usage to out and returns 0.
#include <cstdio>
#include <string>
#include <vector>

namespace testhost {

int runChecksCommand(const std::vector<std::string>& args, std::FILE* out);

}  // namespace testhost
