/*
 * Sets up the editor's parameter mirror at the defaults, loads fonts, places the mascot rig and
 * lays out hit areas; it also sizes both canvases, loads and sorts user presets and answers hover
 * and stepped-value queries. Each frame, update() passes the meters and the current pitch targets
 * to the analysis and counts down the timers. takeLearnStatus() folds the controller's learn state
 * into `learn`, which learnDisplayCode() reduces to one comparable number. Both constructors run
 * initialiseMirror, so hits and the rig rectangle exist before the first draw.
 */
#include "plugin/editor/editor.h"

#include <algorithm>
#include <cmath>

#include "common/render/embedded_fonts.h"
#include "plugin/dsp/scale_table.h"
#include "plugin/editor/pitch_lanes.h"

namespace sv {

Editor::Editor() { initialiseMirror(); }

Editor::Editor(MascotRig::WithoutImages noImages) : analysis(noImages) { initialiseMirror(); }

void Editor::initialiseMirror() {
  // Every id 0..kNumParams-1 starts at its default, so any frame drawn before the owner copies
  // values in shows the defaults.
  for (std::int32_t id = 0; id < kNumParams; ++id) values[std::size_t(id)] = defaultNormalized(id);
  loadFonts(canvas, fonts::poppinsMedium(), fonts::poppinsBold());
  analysis.rig.rect = PanelRect{kCentrePanel.x, kCentrePanel.y, kCentrePanel.w, kCentrePanel.h};
  layoutHits();
}

void Editor::setCanvasScale(float scale) {
  const int widthPx = int(std::lround(kEditorWidthUnits * scale));
  const int heightPx = int(std::lround(kEditorHeightUnits * scale));
  // At scale 1.5 the 860 x 720-unit layout becomes 1290 x 1080 pixels for both canvases.
  canvas.setSize(widthPx, heightPx, scale);
  background.setSize(widthPx, heightPx, scale);
  // drawBackground paints text-free panels into `background`, but it still gets the main canvas's
  // fonts and gamma state so both render alike.
  background.regular = canvas.regular;
  background.bold = canvas.bold;
  background.gamma = canvas.gamma;
  background.gammaReady = canvas.gammaReady;
  // Forces the next draw to repaint the background and the pitch display at the new size.
  backgroundValid = false;
  pitchDisplayShown = false;
}

void Editor::loadUserPresets() {
  if (onLoadUserPresets) onLoadUserPresets(userPresets);
  // std::string's operator< compares bytes, so "Zed" sorts before "alto".
  std::sort(userPresets.begin(), userPresets.end(),
            [](const UserPreset& a, const UserPreset& b) { return a.name < b.name; });
}

bool Editor::hoverOn(HitKind kind) const {
  // Guards both hover == -1 and an index left stale after layoutHits rebuilt a shorter list.
  return hover >= 0 && std::size_t(hover) < hits.size() && hits[std::size_t(hover)].kind == kind;
}

bool Editor::hoverOn(HitKind kind, std::int32_t id) const {
  return hoverOn(kind) && hits[std::size_t(hover)].id == id;
}

void Editor::update(float inNote, float outNote, float level, float dt, float bpm, float beat, bool playing) {
  // A non-zero MIDI mask overrides Key and Scale as the pitch classes the analysis uses.
  const unsigned targets = midiDriving()
                               ? pitch_lanes::LaneSet::ofMidiTargets(midiTargetMask).classes
                               : pitch_lanes::LaneSet::ofScale(listIndex(kParamKey), listIndex(kParamScale)).classes;
  analysis.update(Meters{inNote, outNote, level, bpm, beat, playing}, dt, targets);
  // A zero or negative dt leaves the timers alone; both clamp at zero.
  if (dt > 0.0f) {
    deleteTimer = std::max(0.0f, deleteTimer - dt);
    learn.resultTimer = std::max(0.0f, learn.resultTimer - dt);
  }
}

std::int32_t Editor::midiNotesMode() const { return sv::midiNotesMode(midiNotes); }

std::int32_t Editor::listIndex(std::int32_t id) const {
  return steppedValue(id, values[std::size_t(id)]);
}

bool Editor::knobDisabled(const KnobDef& def) const {
  if (def.param == kParamCharacterAmount) return listIndex(kParamCharacter) == 0;
  // Harmony below 0.005 counts as off.
  if (def.param == kParamHarmonySteps) return values[kParamHarmony] < 0.005;
  return false;
}

double Editor::knobAnchor(const KnobDef& def) const {
  if (!def.bipolar) return 0.0;
  // Detune's centre is kDetuneCentreHz in plain units; every other bipolar knob is centred on
  // plain 0.
  const double centrePlain = def.param == kParamDetune ? kDetuneCentreHz : 0.0;
  return toNormalized(def.param, centrePlain);
}

void Editor::takeLearnStatus(const LearnStatus& status) {
  // A new serial marks a new result, but a key or scale below zero only records the serial and
  // shows nothing.
  if (status.serial != learn.serial) {
    learn.serial = status.serial;
    if (status.key >= 0 && status.scale >= 0) {
      learn.key = status.key;
      learn.scale = status.scale;
      learn.resultTimer = kLearnResultSeconds;
    }
  }
  learn.listening = status.listening;
  learn.progress = std::clamp(status.progress, 0.0f, 1.0f);
}

std::int32_t Editor::learnDisplayCode() const {
  // Listening: the percentage shown; a key on show: which one; else idle.
  constexpr std::int32_t kPercent = 100;
  constexpr std::int32_t kListeningBase = 1000;
  constexpr std::int32_t kResultBase = 2000;
  // Progress 0.456 gives 1000 + 45 = 1045 (truncated).
  if (learn.listening) return kListeningBase + static_cast<std::int32_t>(learn.progress * kPercent);
  // Key 1, scale 0 gives 2000 + kScaleCount.
  if (learn.resultTimer > 0.0f && learn.key >= 0) return kResultBase + learn.key * ScaleTable::kScaleCount + learn.scale;
  return 0;
}

}  // namespace sv
