#pragma once
// The window scenarios both window test hosts run, written once over the
// Desktop interface: each loads a fresh processor and controller, opens the
// editor in a real host window, drives it with real input, and checks the
// handler's edit trace, the files the plug-in writes, the host's resize
// requests, the dancer's window and the pixels the screen shows against the
// editor's headless frames. Click points come from the editor's and the
// dancer's layout.
//
// Thread: the one that pumps the windows' events.
#include <vector>

#include "tools/testhost/checks/module_checks.h"
#include "tools/testhost/scenarios/desktop.h"

namespace scenarios {

using ScenarioFunction = void (*)(Desktop& desk, testhost::Findings& findings);

struct Scenario {
  const char* name;
  ScenarioFunction run;
};

const std::vector<Scenario>& windowScenarios();

// Appends every scenario to a platform's list of checks: each run makes a
// fresh `PlatformDesktop` from the platform's `Env`.
template <typename PlatformDesktop, typename Env, typename Check>
void appendScenarios(std::vector<Check>& checks) {
  for (const Scenario& scenario : windowScenarios()) {
    checks.push_back({scenario.name, [run = scenario.run](const Env& env, testhost::Findings& findings) {
                        PlatformDesktop desk(env);
                        run(desk, findings);
                      }});
  }
}

}  // namespace scenarios
