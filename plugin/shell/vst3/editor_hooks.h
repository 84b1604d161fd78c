#pragma once
// The editor hooks every platform's view wires the same way: parameter edits
// and the glitch-hold switch go to the controller as begin / perform / end
// edit (and mark the view's frame dirty), user presets go to the preset
// files. The size and dancer hooks stay with each view, which owns its
// window and platform context. Host UI thread.
#include "plugin/editor/view_core.h"

class SVController;

void connectEditorToController(sv::ViewCore& core, SVController& controller);
