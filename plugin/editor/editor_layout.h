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

// Plain value at the middle of a bipolar knob's arc (Detune's is concert pitch).
inline constexpr double kDetuneCentreHz = 440.0;

}  // namespace sv
