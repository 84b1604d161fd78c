#pragma once
// Fixed geometry of the editor, in layout units of its 860 x 720 grid (the
// canvas multiplies by its scale). Shared by hit testing and drawing so that
// what is drawn and what is clicked can never drift apart. Header only.
#include <array>
#include <cstdint>

#include "plugin/shell/params.h"

namespace sv {

inline constexpr float kEditorWidthUnits = 860.0f;
inline constexpr float kEditorHeightUnits = 720.0f;

struct LayoutRect {
  float x, y, w, h;
  float right() const { return x + w; }
  float bottom() const { return y + h; }
};

// The two animated areas and the three areas the level pulse repaints.
inline constexpr LayoutRect kPitchDisplayArea{28.0f, 94.0f, 804.0f, 134.0f};
inline constexpr LayoutRect kStageArea{270.0f, 238.0f, 320.0f, 294.0f};
inline constexpr LayoutRect kPulseAreaKnobRow{34.0f, 547.0f, 792.0f, 115.0f};
inline constexpr LayoutRect kPulseAreaLeft{34.0f, 412.0f, 222.0f, 100.0f};
inline constexpr LayoutRect kPulseAreaRight{604.0f, 412.0f, 222.0f, 100.0f};

// The centre panel the mascot dances in.
inline constexpr LayoutRect kCentrePanel{272.0f, 240.0f, 316.0f, 290.0f};
inline constexpr float kPanelCornerRadius = 18.0f;

// Size factors the size control cycles through.
inline constexpr std::array<float, 6> kEditorSizes{1.0f, 1.15f, 1.3f, 1.5f, 1.75f, 2.0f};

// One ring knob.
struct KnobDef {
  std::int32_t param;
  const char* label;
  bool bipolar;  // the value arc starts at the centre value, not the minimum
  float x, y;    // centre
  float r;       // radius
};

inline constexpr float kKnobRowY = 604.0f;
inline constexpr float kLargeKnobRadius = 29.0f;
inline constexpr float kSmallKnobRadius = 24.0f;
inline constexpr float kSmallKnobY = 460.0f;

// Centre of column i of the bottom row: seven equal columns across 800 units from x = 30.
constexpr float knobColumnX(int column) { return 30.0f + (float(column) + 0.5f) * (800.0f / 7.0f); }

inline constexpr std::array<KnobDef, 10> kKnobDefs{{
    {kParamSpeed, "SPEED", false, knobColumnX(0), kKnobRowY, kLargeKnobRadius},
    {kParamShift, "SHIFT", true, knobColumnX(1), kKnobRowY, kLargeKnobRadius},
    {kParamFormant, "FORMANT", true, knobColumnX(2), kKnobRowY, kLargeKnobRadius},
    {kParamDetune, "DETUNE", true, knobColumnX(3), kKnobRowY, kLargeKnobRadius},
    {kParamConsonants, "CONSONANTS", false, knobColumnX(4), kKnobRowY, kLargeKnobRadius},
    {kParamMix, "MIX", false, knobColumnX(5), kKnobRowY, kLargeKnobRadius},
    {kParamOutput, "OUTPUT", true, knobColumnX(6), kKnobRowY, kLargeKnobRadius},
    {kParamCharacterAmount, "AMOUNT", false, 145.0f, kSmallKnobY, kSmallKnobRadius},
    {kParamHarmony, "HARMONY", false, 668.0f, kSmallKnobY, kSmallKnobRadius},
    {kParamHarmonySteps, "STEPS", true, 762.0f, kSmallKnobY, kSmallKnobRadius},
}};

// Pseudo parameter ids of hit areas that edit no parameter.
inline constexpr std::int32_t kHitNoParam = -1;
inline constexpr std::int32_t kHitNameField = -2;
inline constexpr std::int32_t kHitPresetSelector = 1000;

// A labelled value box between two square step arrows; x and w span the
// arrows too.
struct SelectorPlace {
  std::int32_t id;  // parameter id, or kHitPresetSelector
  float x, y, w;
  const char* label;
};
inline constexpr float kSelectorHeight = 34.0f;
inline constexpr float kStepArrowWidth = 34.0f;
inline constexpr SelectorPlace kKeySelector{kParamKey, 390.0f, 36.0f, 170.0f, "KEY"};
inline constexpr SelectorPlace kScaleSelector{kParamScale, 574.0f, 36.0f, 252.0f, "SCALE"};
inline constexpr SelectorPlace kPresetSelector{kHitPresetSelector, 48.0f, 280.0f, 194.0f, "PRESET"};
inline constexpr SelectorPlace kCharacterSelector{kParamCharacter, 48.0f, 346.0f, 194.0f, "CHARACTER"};
inline constexpr SelectorPlace kStutterSelector{kParamStutter, 618.0f, 280.0f, 194.0f, "STUTTER"};
inline constexpr SelectorPlace kRateSelector{kParamStutterRate, 618.0f, 346.0f, 194.0f, "RATE"};

// Buttons and toggles.
inline constexpr LayoutRect kSaveButton{192.0f, 254.0f, 50.0f, 18.0f};
inline constexpr LayoutRect kDeleteButton{136.0f, 254.0f, 50.0f, 18.0f};
inline constexpr LayoutRect kSizeControl{60.0f, 68.0f, 62.0f, 18.0f};
// "MIDI Notes": beside the size control, in the header's free strip.
inline constexpr LayoutRect kMidiIndicator{132.0f, 68.0f, 90.0f, 18.0f};
inline constexpr LayoutRect kGlitchButton{618.0f, 398.0f, 194.0f, 28.0f};
inline constexpr LayoutRect kLowLatencyToggle{250.0f, 38.0f, 104.0f, 30.0f};
// "Learn": listens for the key and sets Key and Scale; beside the Key
// selector, under LOW LAT.
inline constexpr LayoutRect kLearnButton{250.0f, 72.0f, 104.0f, 18.0f};
inline constexpr LayoutRect kPopOutButton{550.0f, 250.0f, 28.0f, 26.0f};      // while the dancer is in the editor
inline constexpr LayoutRect kBringBackButton{360.0f, 389.0f, 140.0f, 34.0f};  // while she is out

// The open key or scale list: a panel under its selector, items in a grid.
struct DropdownPlace {
  float panelX, panelW, panelH;
  float itemX, itemY, itemW, itemH;
  int columns;
  float textSize;
};
inline constexpr float kDropdownPanelY = 76.0f;
inline constexpr DropdownPlace kKeyList{390.0f, 170.0f, 106.0f, 398.0f, 84.0f, 38.5f, 30.0f, 4, 12.0f};
inline constexpr DropdownPlace kScaleList{574.0f, 252.0f, 276.0f, 582.0f, 84.0f, 236.0f, 26.0f, 1, 11.0f};

// Plain value at the middle of a bipolar knob's arc (Detune's is concert pitch).
inline constexpr double kDetuneCentreHz = 440.0;

}  // namespace sv
