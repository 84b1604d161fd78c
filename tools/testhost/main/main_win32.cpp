// sovrita-testhost: loads the Sovrita module and runs the host checks. The
// wide entry point keeps non-ASCII module paths intact.
#include <cstdio>

#include "tools/testhost/checks/checks_command.h"
#include "tools/testhost/text_win32.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(testhost::narrowToUtf8(argv[i]));
  return testhost::runChecksCommand(args, stdout);
}
