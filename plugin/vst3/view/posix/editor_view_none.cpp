// Linux builds configured without the X11 development files (libxcb,
// xcb-shm) have no editor window: hosts fall back to their own generic
// controls for the parameters.
#include "plugin/vst3/view/editor_view.h"

Steinberg::IPlugView* createEditorView(SVController& /*controller*/) { return nullptr; }
