#pragma once
// The test host's named checks of the Sovrita module: each loads fresh
// processor/controller pairs from an already loaded module, drives them like
// a host and compares what comes back with the plug-in's published
// behaviour (class registration, latency, the low-latency hand-shake, state,
// automation, buses, output parameters, refusals, degenerate blocks, module
// entry and exit).
//
// Host code: allocates; single-threaded; a run takes well under a second of
// processing per check.
#include <string>
#include <vector>

#include "tools/testhost/vst3_module.h"

namespace testhost {

// Collects what a check found wrong; a check passes when nothing was noted.
class Findings {
 public:
  // Notes `what` when condition is false; returns condition.
  bool expect(bool condition, const std::string& what);
  void fail(const std::string& what) { expect(false, what); }
  bool passed() const { return problems_.empty(); }
  // All problems, "; "-separated.
  std::string summary() const;

 private:
  std::vector<std::string> problems_;
};

using CheckFunction = void (*)(Vst3Module& module, Findings& findings);

struct NamedCheck {
  const char* name;
  CheckFunction run;
};

// Every check, in the order the program runs them. The module entry/exit
// check comes last: it takes the module's counter down to zero and back.
const std::vector<NamedCheck>& moduleChecks();

}  // namespace testhost
