/*
 * Routes the editor's gestures to the controller by filling the editor's callback slots. Parameter
 * gestures become begin / perform / end edits, and the glitch-hold button sends all three at once.
 * Learn mode and the dancer toggle force a full redraw, and the preset hooks go to the user-preset
 * file functions. Each lambda holds core and controller by reference, so both must outlive the
 * editor's use of these hooks.
 */
#include "plugin/vst3/editor_hooks.h"

#include "plugin/presets/user_preset_files.h"
#include "plugin/shell/params.h"
#include "plugin/vst3/sv_controller.h"

using namespace Steinberg;

using namespace sv;

void connectEditorToController(sv::ViewCore& core, SVController& controller, std::function<void*()> dancerContext) {
  sv::Editor& editor = core.editor;
  editor.onBeginEdit = [&controller](std::int32_t id) { controller.beginEdit(Vst::ParamID(id)); };
  editor.onEndEdit = [&controller](std::int32_t id) { controller.endEdit(Vst::ParamID(id)); };
  // The controller's own value is set before the host is told, so both hold the same value; dirty
  // asks the view to draw the next frame.
  editor.onPerformEdit = [&core, &controller](std::int32_t id, double value) {
    controller.setParamNormalized(Vst::ParamID(id), value);
    controller.performEdit(Vst::ParamID(id), value);
    core.dirty.store(true);
  };
  // One press or release is a whole gesture: down sends 1.0, up sends 0.0, each inside its own
  // begin / end pair.
  editor.onGlitchHold = [&core, &controller](bool down) {
    const Vst::ParamID id = kParamGlitchHold;
    const double value = down ? 1.0 : 0.0;
    controller.beginEdit(id);
    controller.setParamNormalized(id, value);
    controller.performEdit(id, value);
    controller.endEdit(id);
    core.dirty.store(true);
  };
  editor.onLearn = [&core, &controller](bool start) {
    controller.setLearning(start);
    core.fullRedraw.store(true);
  };
  editor.onLoadUserPresets = [](std::vector<sv::UserPreset>& list) { scanUserPresets(list); };
  editor.onSaveUserPreset = [](sv::UserPreset& preset) { return saveUserPreset(preset); };
  editor.onDeleteUserPreset = [](const sv::UserPreset& preset) { return deleteUserPreset(preset); };
  // The render thread mirrors whether she is out (she may close herself).
  core.setDancerOpenQuery([&controller] { return controller.dancer().isOpen(); });
  // The context function is moved into the hook and called only when opening.
  editor.onDancerToggle = [&core, &controller, dancerContext = std::move(dancerContext)](bool open) {
    if (open) {
      controller.dancer().open(dancerContext());
    } else {
      controller.dancer().close();
    }
    // The flag comes from the dancer itself rather than from open, so the editor shows what the
    // dancer reports.
    core.editor.dancerOut = controller.dancer().isOpen();
    core.fullRedraw.store(true);
  };
}
