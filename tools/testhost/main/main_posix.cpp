// sovrita-testhost: loads the Sovrita module and runs the host checks.
#include <cstdio>

#include "tools/testhost/checks/checks_command.h"

int main(int argc, char** argv) {
  return testhost::runChecksCommand(std::vector<std::string>(argv + 1, argv + argc), stdout);
}
