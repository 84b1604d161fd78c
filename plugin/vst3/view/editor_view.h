#pragma once
// The editor view the controller hands to a host that asks for "editor":
// a new view bound to the controller (one reference on it), or null where
// the platform has no editor window yet.
#include "pluginterfaces/gui/iplugview.h"

class SVController;

Steinberg::IPlugView* createEditorView(SVController& controller);
