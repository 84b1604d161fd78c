#pragma once
// The points the window tests click on the editor, taken from the editor's
// layout (its 860 x 720 units; the window multiplies by its scale), so that
// a control that moves takes its tests along. Header only.
#include <cstdint>

#include "plugin/editor/editor_layout.h"

namespace scenarios {

struct LayoutPoint {
  float x, y;
};

constexpr LayoutPoint centreOf(const sv::LayoutRect& r) { return {r.x + r.w / 2.0f, r.y + r.h / 2.0f}; }

// The centre of a parameter's knob (from the knob table); the origin for a
// parameter without one.
constexpr LayoutPoint knobCentre(std::int32_t param) {
  for (const sv::KnobDef& def : sv::kKnobDefs)
    if (def.param == param) return {def.x, def.y};
  return {0.0f, 0.0f};
}

// In the header strip above the key selector, where no control is.
inline constexpr LayoutPoint kEmptyHeader{sv::kEditorWidthUnits / 2.0f, sv::kKeySelector.y / 2.0f};
inline constexpr LayoutPoint kSaveButton = centreOf(sv::kSaveButton);
inline constexpr LayoutPoint kSizeControl = centreOf(sv::kSizeControl);
inline constexpr LayoutPoint kMidiIndicator = centreOf(sv::kMidiIndicator);
inline constexpr LayoutPoint kPopOutButton = centreOf(sv::kPopOutButton);
inline constexpr LayoutPoint kBringBackButton = centreOf(sv::kBringBackButton);
inline constexpr LayoutPoint kLearnButton = centreOf(sv::kLearnButton);

}  // namespace scenarios
