#pragma once
// The editor hooks every platform's view wires the same way: parameter edits
// and the glitch-hold switch go to the controller as begin / perform / end
// edit (and mark the view's frame dirty), user presets go to the preset
// files, and the dancer control opens and closes the controller's dancer
// window. The size hook stays with each view, which owns its window. Host UI
// thread.
#include <functional>

#include "plugin/editor/view_core.h"

class SVController;

// dancerContext gives what the dancer window needs from the platform when
// she pops out (the module instance on Windows, the host's run loop on
// Linux).
void connectEditorToController(sv::ViewCore& core, SVController& controller, std::function<void*()> dancerContext);
