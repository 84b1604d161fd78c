/*
 * Keeps the built-in presets as plain values in the units the user sees and turns them into
 * normalised parameter values. factoryPresetValues converts one table row through toNormalized,
 * column by column, in kPresetValueOrder. applyPresetToParams writes such a normalised row into a
 * full parameter array. findFactoryPreset maps a name back to its row index.
 */
#include "plugin/presets/factory_presets.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "plugin/shell/params.h"

namespace sv {

// Position i of every table row and of every normalised value array here belongs to parameter
// kPresetValueOrder[i], so this order, the column comment and every row must change together.
const int32_t kPresetValueOrder[kPresetValueCount] = {
    kParamSpeed,    kParamShift,        kParamFormant,   kParamConsonants,      kParamMix,     kParamOutput,
    kParamHarmony,  kParamHarmonySteps, kParamCharacter, kParamCharacterAmount, kParamStutter, kParamStutterRate,
};

namespace {

// Columns: Speed ms, Shift steps, Formant st, Consonants %, Mix %, Output dB,
// Harmony %, Harmony Steps, Character, Character Amount %, Stutter, Stutter Rate.
constexpr FactoryPreset kFactoryPresets[kFactoryPresetCount] = {
    {"Default", {0, 0, 0, 100, 100, 0, 0, 2, 0, 50, 0, 3}},
    {"Robot Crush", {0, 0, 0, 90, 100, 0, 0, 2, 3, 40, 0, 3}},
    {"Bit Lead", {0, 2, 1, 80, 100, 0, 0, 2, 3, 65, 0, 3}},
    {"Tape Robot", {12, 0, -0.5f, 95, 100, 0, 0, 2, 6, 60, 0, 3}},
    {"Glitch Bars", {0, 0, 0, 100, 100, 0, 0, 2, 4, 45, 0, 3}},
    {"Metal Down", {0, 0, -1, 85, 100, 0, 0, 2, 5, 50, 0, 3}},
    {"Gate 1/16", {0, 0, 0, 100, 100, 0, 0, 2, 3, 30, 1, 3}},
    {"Stutter Hook", {0, 0, 0, 100, 100, 0, 0, 2, 0, 50, 2, 3}},
    {"Soft Duet", {25, 0, 0, 100, 100, 0, 28, 2, 0, 50, 0, 3}},
    {"Telephone", {10, 0, 1, 70, 100, 0, 0, 2, 2, 65, 0, 3}},
    {"Warm Drive", {10, 0, 0, 100, 100, 0, 0, 2, 1, 30, 0, 3}},
    {"Natural Fix", {70, 0, 0, 100, 100, 0, 0, 2, 0, 50, 0, 3}},
    {"Chipmunk Flow", {0, 4, 6, 100, 100, 0, 0, 2, 0, 50, 0, 3}},
    {"Demon Mode", {0, -5, -5, 90, 100, 1, 0, 2, 1, 40, 0, 3}},
    {"Octave Angel", {0, 0, 1, 100, 100, 0, 45, 7, 0, 50, 0, 3}},
    {"Deep Double", {0, 0, 0, 100, 100, 0, 40, -7, 0, 50, 0, 3}},
    {"Alien Radio", {0, 0, 4, 80, 100, 0, 0, 2, 2, 75, 0, 3}},
    {"Glitch Angel", {0, 2, 3, 90, 100, 0, 25, 2, 4, 55, 0, 3}},
    {"Lo-Fi Dream", {15, 0, 0, 100, 100, 0, 20, 4, 6, 55, 0, 3}},
    {"Trap Stutter", {0, 0, 0, 100, 100, 0, 0, 2, 3, 35, 2, 4}},
    {"Dark Crush", {0, 0, -3, 90, 100, 0, 0, 2, 3, 60, 0, 3}},
    {"8-Bit Choir", {0, 0, 0, 100, 100, -1, 35, 4, 5, 60, 0, 3}},
    {"Chop 1/32", {0, 0, 0, 100, 100, 0, 0, 2, 0, 50, 1, 5}},
};

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only ASCII letters are compared without regard to case; every other byte, including each byte of
// a UTF-8 sequence, must match exactly.
bool equalsIgnoreCase(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (lowerAscii(*a) != lowerAscii(*b)) return false;
  }
  // The loop stops when either string ends, and the names are equal only if both ended there, so
  // "Default" does not match "Defaults".
  return *a == *b;
}

}  // namespace

const FactoryPreset& factoryPreset(int32_t index) {
  assert(index >= 0 && index < kFactoryPresetCount);
  // With assertions off, an index out of range still returns a row: -5 gives "Default" and 40
  // gives "Chop 1/32".
  return kFactoryPresets[std::clamp(index, 0, kFactoryPresetCount - 1)];
}

void factoryPresetValues(int32_t index, double normalizedOut[kPresetValueCount]) {
  const FactoryPreset& preset = factoryPreset(index);
  for (int32_t i = 0; i < kPresetValueCount; ++i) {
    // toNormalized clamps the plain value into the parameter's range first.
    normalizedOut[i] = toNormalized(kPresetValueOrder[i], static_cast<double>(preset.plain[i]));
  }
}

// Returns the first row whose name matches, so "robot crush" gives 1; a null name gives -1 without
// searching.
int32_t findFactoryPreset(const char* name) {
  if (name == nullptr) return -1;
  for (int32_t i = 0; i < kFactoryPresetCount; ++i) {
    if (equalsIgnoreCase(name, kFactoryPresets[i].name)) return i;
  }
  return -1;
}

void applyPresetToParams(const double presetValues[kPresetValueCount], double* params) {
  for (int32_t i = 0; i < kPresetValueCount; ++i) {
    const int32_t id = kPresetValueOrder[i];
    // NaN is mapped to 0 first because std::clamp passes NaN through unchanged.
    double x = std::isnan(presetValues[i]) ? 0.0 : std::clamp(presetValues[i], 0.0, 1.0);
    const int32_t steps = paramSpec(id).stepCount;
    // Stepped parameters hold only multiples of 1/steps: with 4 steps, 0.3 gives round(1.2) / 4 =
    // 0.25.
    if (steps > 0) x = std::round(x * steps) / steps;
    params[id] = x;
  }
}

}  // namespace sv
