#include "plugin/editor/editor.h"

#include <algorithm>
#include <cmath>

#include "common/render/embedded_fonts.h"

namespace sv {

Editor::Editor() { initialiseMirror(); }

Editor::Editor(MascotRig::WithoutImages noImages) : rig(noImages) { initialiseMirror(); }

void Editor::initialiseMirror() {
  for (std::int32_t id = 0; id < kNumParams; ++id) {
    const ParamSpec& p = paramSpec(id);
    const double plain = std::clamp(p.defaultPlain, p.min, p.max);
    // Speed has a square-root taper; every other parameter is linear.
    values[std::size_t(id)] = id == kParamSpeed ? std::sqrt(plain / p.max) : (plain - p.min) / (p.max - p.min);
  }
  inputHistory.fill(-1.0f);
  outputHistory.fill(-1.0f);
  loadFonts(canvas, fonts::poppinsMedium(), fonts::poppinsBold());
  rig.rect = PanelRect{kCentrePanel.x, kCentrePanel.y, kCentrePanel.w, kCentrePanel.h};
  layoutHits();
}

void Editor::setCanvasScale(float scale) {
  const int widthPx = int(std::lround(kEditorWidthUnits * scale));
  const int heightPx = int(std::lround(kEditorHeightUnits * scale));
  canvas.setSize(widthPx, heightPx, scale);
  background.setSize(widthPx, heightPx, scale);
  background.regular = canvas.regular;
  background.bold = canvas.bold;
  background.gamma = canvas.gamma;
  background.gammaReady = canvas.gammaReady;
  backgroundValid = false;
  pitchDisplayShown = false;
}

void Editor::loadUserPresets() {
  if (onLoadUserPresets) onLoadUserPresets(userPresets);
  std::sort(userPresets.begin(), userPresets.end(),
            [](const UserPreset& a, const UserPreset& b) { return a.name < b.name; });
}

bool Editor::hoverOn(HitKind kind) const {
  return hover >= 0 && std::size_t(hover) < hits.size() && hits[std::size_t(hover)].kind == kind;
}

bool Editor::hoverOn(HitKind kind, std::int32_t id) const {
  return hoverOn(kind) && hits[std::size_t(hover)].id == id;
}

std::int32_t Editor::listIndex(std::int32_t id) const {
  return steppedValue(id, values[std::size_t(id)]);
}

bool Editor::knobDisabled(const KnobDef& def) const {
  if (def.param == kParamCharacterAmount) return listIndex(kParamCharacter) == 0;
  if (def.param == kParamHarmonySteps) return values[kParamHarmony] < 0.005;
  return false;
}

double Editor::knobAnchor(const KnobDef& def) const {
  if (!def.bipolar) return 0.0;
  const double centrePlain = def.param == kParamDetune ? kDetuneCentreHz : 0.0;
  return toNormalized(def.param, centrePlain);
}

}  // namespace sv
