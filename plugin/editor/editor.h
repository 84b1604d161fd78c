#pragma once
// sv::Editor: everything the plug-in's editor shows and edits, as a portable
// object. It keeps a mirror of the 23 parameter values (and of "MIDI Notes"
// and the notes MIDI targets, which the header and the pitch display show),
// turns mouse and key
// input (pixel coordinates of its main canvas) into parameter edits reported
// through its hooks, runs the per-frame analysis of the voice meters
// (VoiceAnalysis) that drives the pitch display, the level pulse and the
// mascot, and paints the
// whole 860 x 720-unit layout into its main canvas.
//
// The window that shows it (and the dancer window, which uses only update())
// owns it by value. Nothing here talks to the host: the owner copies parameter
// values into `values` and wires the hooks to the controller and to the preset
// and settings files.
//
// Units: layout units for every position (pixels / canvas.scale), seconds
// for times, MIDI note numbers for pitches (-1 = none), normalised 0..1
// parameter values.
// Thread: one thread at a time (the owner's state lock); no locks inside.
// Allocation: hit areas, texts and canvases allocate; never used on the
// audio thread.
//
// The implementation is split by concern: editor.cpp (construction, sizing),
// editor_input.cpp (hit areas, mouse, keys, value entry), editor_presets.cpp
// (preset browser), voice_analysis.cpp (per-frame analysis),
// editor_draw.cpp (background, header, controls, dropdowns) and
// editor_live_draw.cpp (pitch display, stage, level pulse).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/mascot/mascot_rig.h"
#include "common/render/canvas.h"
#include "plugin/editor/editor_layout.h"
#include "plugin/editor/param_source.h"
#include "plugin/editor/voice_analysis.h"
#include "plugin/presets/user_preset.h"
#include "plugin/shell/host_params.h"
#include "plugin/shell/params.h"

namespace sv {

enum class HitKind : std::int32_t {
  Knob,
  StepDown,
  StepUp,
  SelectorBox,
  Toggle,
  Save,
  Delete,
  Size,
  DropdownItem,
  CloseDropdown,
  Dancer,
  Glitch,
  Learn,
  MidiNotes,
};

// One clickable control, in layout units.
struct HitArea {
  HitKind kind = HitKind::Knob;
  std::int32_t id = kHitNoParam;  // parameter id, kHitPresetSelector, kHitNameField or kHitNoParam
  std::int32_t value = 0;         // dropdown item number, or -1 / +1 for step arrows
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;

  bool contains(float px, float py) const { return x <= px && px < x + w && y <= py && py < y + h; }
};

// Dropdown lists that can be open.
inline constexpr std::int32_t kDropdownNone = -1;
inline constexpr std::int32_t kDropdownKey = 0;
inline constexpr std::int32_t kDropdownScale = 1;

// How long a key found by "Learn" stays on the control.
inline constexpr float kLearnResultSeconds = 4.0f;

class Editor {
 public:
  // Parameter mirror: normalised value of every id 0..22, starting at the defaults.
  std::array<double, kNumParams> values{};
  // "MIDI Notes" (kParamMidiNotes, normalised; starts Off) and the pitch
  // classes MIDI notes target now (kParamMidiTargets decoded; 0 while key
  // and scale apply). The owner copies both in like the values above.
  double midiNotes = 0.0;
  std::uint16_t midiTargetMask = 0;

  // Hooks set by the owner; an empty hook is skipped (the mirror is written regardless).
  std::function<void(std::int32_t id)> onBeginEdit;
  std::function<void(std::int32_t id)> onEndEdit;
  std::function<void(std::int32_t id, double normalized)> onPerformEdit;
  std::function<void(bool down)> onGlitchHold;  // does its own begin / perform / end edit
  std::function<void(float sizeFactor)> onSizeChange;
  std::function<void(bool open)> onDancerToggle;
  // "Learn" pressed: true starts listening for the key, false cancels.
  std::function<void(bool start)> onLearn;
  std::function<void(std::vector<UserPreset>& list)> onLoadUserPresets;
  // Stores the preset (into preset.file when set, which it updates to the file
  // written); true only when it is on disk. The list shows only stored presets:
  // without this hook nothing is saved.
  std::function<bool(UserPreset& preset)> onSaveUserPreset;
  // Removes the preset's file; true when no file holds the preset any more.
  // The entry leaves the list only then (or when there is no hook).
  std::function<bool(const UserPreset& preset)> onDeleteUserPreset;

  // ---- interaction state ----
  std::vector<HitArea> hits;  // rebuilt by layoutHits; lookups take the first area containing the point
  std::int32_t dragId = -1;
  float dragStartY = 0.0f;      // layout units
  float dragStartValue = 0.0f;  // normalised
  std::int32_t hover = -1;      // index into hits, -1 when none
  std::int32_t wheelId = -1;
  float wheelRest = 0.0f;  // fraction of a notch not yet applied to wheelId
  std::int32_t valueEntryId = -1;
  std::string valueEntryText;
  std::int32_t dropdown = kDropdownNone;
  bool glitchHeld = false;
  float sizeFactor = 1.0f;  // size shown and cycled by the size control; the owner sets it
  bool dancerOut = false;   // the mascot dances in her own window (kept up to date by the owner)

  // ---- key learning ----
  // What the "Learn" control shows: listening with its progress, or for
  // kLearnResultSeconds after a key was found, that key ("C# Minor").
  struct LearnView {
    bool listening = false;
    float progress = 0.0f;      // 0..1
    std::int32_t key = -1;      // the key found last
    std::int32_t scale = -1;
    std::uint32_t serial = 0;   // keys found so far, as the controller counts them
    float resultTimer = 0.0f;   // seconds the found key is still shown
  };
  LearnView learn;

  // ---- preset browser ----
  std::vector<UserPreset> userPresets;  // sorted by name, plain byte order; one entry per stored file
  bool naming = false;
  bool namingFresh = false;  // the proposed name has not been edited yet
  std::string nameText;
  float deleteTimer = 0.0f;  // seconds left of the delete confirmation

  // ---- per-frame analysis (the pitch display, level pulse and stage read it) ----
  VoiceAnalysis analysis;

  // ---- drawing ----
  Canvas canvas;      // main canvas, drawn every frame
  Canvas background;  // static background, drawn once per size
  bool backgroundValid = false;
  std::vector<std::uint32_t> savedPixels;  // pitch display and stage during a partial draw
  std::vector<std::uint32_t> pulseBase;    // the frame as draw() left it, before drawPulse
  bool dropdownWasOpen = false;
  float pulseDrawn = -1.0f;  // analysis.pulse last drawn

  // What the pitch display shows: everything drawPitchDisplay reads, the
  // histories oldest sample first. Equal inputs draw equal pixels, so a frame
  // whose inputs match the ones last drawn can leave the display alone.
  struct PitchDisplayInputs {
    float displayCentre = 0.0f;
    std::int32_t key = 0;
    std::int32_t scale = 0;
    std::uint16_t midiTargetMask = 0;
    bool pitchSeen = false;
    double detune = 0.0;
    float canvasScale = 0.0f;
    std::array<float, kHistoryLength> input{};
    std::array<float, kHistoryLength> output{};
    bool operator==(const PitchDisplayInputs& other) const;
  };
  PitchDisplayInputs pitchDisplayInputs() const;
  // The canvas shows the pitch display for the current inputs (drawn by the
  // last drawPitchDisplay and not covered since).
  bool pitchDisplayCurrent() const { return pitchDisplayShown && shownPitchInputs == pitchDisplayInputs(); }
  bool pitchDisplayShown = false;
  PitchDisplayInputs shownPitchInputs;

  // Mirror at the defaults, the plug-in's fonts in the main canvas, the rig
  // with its embedded layer images, hit areas laid out. Canvases stay empty
  // until setCanvasScale.
  Editor();
  // The same with a rig that has no images (tests that only need behaviour).
  explicit Editor(MascotRig::WithoutImages);

  // Sizes both canvases to lround(860 s) x lround(720 s) pixels at scale s,
  // cleared, gives the background canvas the main canvas's fonts and marks the
  // background invalid.
  void setCanvasScale(float scale);

  // Fills the user preset list through onLoadUserPresets and sorts it.
  void loadUserPresets();

  // ---- interaction (editor_input.cpp); x, y in main-canvas pixels ----
  void layoutHits();
  void mouseDown(float x, float y, bool doubleClick, bool ctrl);
  void mouseUp();
  bool mouseMove(float x, float y, bool fine);                  // true: redraw needed
  bool mouseWheel(float x, float y, float notches, bool fine);  // true: something changed
  bool mouseLeave();                                            // true: hover cleared
  void keyChar(int ch);
  void glitchHold(bool down);
  std::int32_t paramAt(float x, float y) const;  // host parameter id under a control (0..16, MIDI Notes) or -1
  void setParam(std::int32_t id, double normalized, bool gesture);
  void stepParam(std::int32_t id, int direction);
  // Steps "MIDI Notes" to its next mode (Off, Latch, Held, then Off again)
  // with begin, perform and end edit.
  void stepMidiNotes();
  // The "MIDI Notes" mode: 0 Off, 1 Latch, 2 Held.
  std::int32_t midiNotesMode() const;
  // MIDI notes drive the correction now: their pitch classes are the targets.
  bool midiDriving() const { return midiTargetMask != 0; }
  void commitValueEntry();
  // A value entry or a preset name is being typed.
  bool textEntryOpen() const { return valueEntryId >= 0 || naming; }
  bool dropdownOpen() const { return dropdown != kDropdownNone; }

  // ---- preset browser (editor_presets.cpp) ----
  std::int32_t currentPreset() const;
  void stepPreset(int direction);
  void startNaming();
  // Saves the trimmed name with the current values. A name that differs only
  // in letter case from a listed one saves over that preset (which takes the
  // new spelling). An empty name ends the naming; a name the preset files
  // refuse (isSafePresetName), or a save that fails, keeps the name field open
  // with its text and leaves the list alone.
  void commitPresetName();
  void deletePressed();

  // ---- per-frame analysis ----
  // Runs the analysis for the current Key and Scale and counts down the
  // delete confirmation.
  void update(float inNote, float outNote, float level, float dt, float bpm, float beat, bool playing);
  // Takes the controller's learn status (every frame); a key found since the
  // last call is shown for kLearnResultSeconds.
  void takeLearnStatus(const LearnStatus& status);
  // What the Learn control shows, as one number: equal numbers draw equal pixels.
  std::int32_t learnDisplayCode() const;

  // ---- drawing (editor_draw.cpp, editor_live_draw.cpp) ----
  void draw(bool full);
  void drawBackground();
  void selector(std::int32_t id, float x, float y, float w, const char* label, const char* text, bool active);
  void ringKnob(const KnobDef& def);
  void capsule(float x0, float y0, float x1, float y1, float thickness, RGB colour, float alpha);
  void drawDropdown();
  void drawPitchDisplay(bool restore);
  void drawStage(bool restore);
  void drawPulse();
  void drawLearnControl();

  // The pointer is over an area of this kind (and, in the second form, of this id).
  bool hoverOn(HitKind kind) const;
  bool hoverOn(HitKind kind, std::int32_t id) const;
  // The entry a stepped parameter's value selects: round(value x steps).
  std::int32_t listIndex(std::int32_t id) const;

  // The knob has no effect at the current settings (AMOUNT while Character is
  // Off, STEPS while Harmony is 0) and draws dimmed.
  bool knobDisabled(const KnobDef& def) const;
  // Normalised value where a knob's value arc starts.
  double knobAnchor(const KnobDef& def) const;

 private:
  void initialiseMirror();
};

}  // namespace sv
