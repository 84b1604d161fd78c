#pragma once
// The common index space of factory and user presets, stepping through it and
// finding the preset the current settings match.
//
// Index: 0..22 the factory presets, 23 + k user preset k of the caller's list
// (the editor keeps it sorted by name), -1 no preset ("Custom").
// Values are normalised (0..1) in kPresetValueOrder. Pure functions; no
// allocation; any thread.
#include <cstdint>
#include <vector>

#include "plugin/presets/user_preset.h"

namespace sv {

constexpr int32_t kNoPreset = -1;

// Two values are the same setting when they differ by at most this much.
constexpr double kPresetMatchTolerance = 0.004;

// The 12 values of a preset: factory presets normalised from their table,
// user presets as stored. An index outside the space gives the "Default" values.
void presetValues(int32_t index, const std::vector<sv::UserPreset>& userPresets,
                  double normalizedOut[kPresetValueCount]);

// The preset to load when stepping by direction (+1 forward, -1 backward)
// from `current`: wraps over all 23 + userPresetCount entries; from
// kNoPreset a positive direction gives "Default" and any other the last
// entry.
int32_t stepPreset(int32_t current, int32_t direction, int32_t userPresetCount);

// The first factory preset whose values all match (Character Amount ignored
// when Character is Off in both, Stutter Rate when Stutter is Off in both,
// Harmony Steps when Harmony is 0 in both), else the first user preset whose
// 12 values all match, else kNoPreset.
int32_t matchPreset(const double currentValues[kPresetValueCount], const std::vector<sv::UserPreset>& userPresets);

}  // namespace sv
