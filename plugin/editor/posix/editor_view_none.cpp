// Platforms without an editor window yet: hosts fall back to their own
// generic controls for the parameters.
#include "plugin/editor/editor_view.h"

Steinberg::IPlugView* createEditorView(SVController& /*controller*/) { return nullptr; }
