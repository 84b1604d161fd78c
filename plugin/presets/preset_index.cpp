/*
 * Maps the common preset index to its 12 normalised values, steps through that index with
 * wrap-around, and finds the preset that the current values match. Factory rows are normalised
 * again on each call through factoryPresetValues, while user presets are read from the caller's
 * vector as stored. Matching tries the factory rows first, skipping dependent values when their
 * switch is off, and then compares the user presets on all 12 values.
 */
#include "plugin/presets/preset_index.h"

#include <cmath>

#include "plugin/shell/params.h"

namespace sv {

namespace {

// Positions within kPresetValueOrder of the values the factory comparison may skip.
constexpr int32_t kSlotHarmony = 6;
// These positions must agree with kPresetValueOrder, where Harmony sits at 6 and Stutter Rate at
// 11.
constexpr int32_t kSlotHarmonySteps = 7;
constexpr int32_t kSlotCharacter = 8;
constexpr int32_t kSlotCharacterAmount = 9;
constexpr int32_t kSlotStutter = 10;
constexpr int32_t kSlotStutterRate = 11;

// A harmony level below half a percent counts as no harmony voice.
constexpr double kHarmonyOffBelow = 0.005;

// A list parameter is Off when its normalised value rounds to list index 0.
bool listIsOff(int32_t paramId, double normalized) {
  return std::lround(normalized * paramSpec(paramId).stepCount) == 0;
}

bool sameValue(double a, double b) { return std::fabs(a - b) <= kPresetMatchTolerance; }

// A dependent value is skipped only when its switch is off in both rows; once Character is on in
// either row, Character Amount is compared again.
bool matchesFactory(const double current[kPresetValueCount], const double preset[kPresetValueCount]) {
  const bool skipAmount = listIsOff(kParamCharacter, current[kSlotCharacter]) &&
                          listIsOff(kParamCharacter, preset[kSlotCharacter]);
  const bool skipRate =
      listIsOff(kParamStutter, current[kSlotStutter]) && listIsOff(kParamStutter, preset[kSlotStutter]);
  // Harmony is 0..100 %, so the plain value below 0.5 % is the normalised value below 0.005.
  const bool skipSteps = preset[kSlotHarmony] < kHarmonyOffBelow && current[kSlotHarmony] < kHarmonyOffBelow;
  for (int32_t i = 0; i < kPresetValueCount; ++i) {
    if ((i == kSlotCharacterAmount && skipAmount) || (i == kSlotStutterRate && skipRate) ||
        (i == kSlotHarmonySteps && skipSteps)) {
      continue;
    }
    if (!sameValue(current[i], preset[i])) return false;
  }
  return true;
}

}  // namespace

void presetValues(int32_t index, const std::vector<sv::UserPreset>& userPresets,
                  double normalizedOut[kPresetValueCount]) {
  const int32_t userIndex = index - kFactoryPresetCount;
  if (userIndex >= 0 && userIndex < int32_t(userPresets.size())) {
    for (int32_t i = 0; i < kPresetValueCount; ++i) normalizedOut[i] = userPresets[size_t(userIndex)].values[size_t(i)];
    return;
  }
  // Any index that is neither a factory preset nor an existing user preset, kNoPreset included,
  // loads row 0.
  factoryPresetValues(index >= 0 && index < kFactoryPresetCount ? index : 0, normalizedOut);
}

int32_t stepPreset(int32_t current, int32_t direction, int32_t userPresetCount) {
  const int32_t total = kFactoryPresetCount + (userPresetCount > 0 ? userPresetCount : 0);
  if (current < 0) return direction > 0 ? 0 : total - 1;
  // With 23 entries, 22 + 1 gives (23 % 23 + 23) % 23 = 0, and 0 - 1 gives 22; adding total keeps
  // a negative C++ remainder inside the range.
  return ((current + direction % total) % total + total) % total;
}

int32_t matchPreset(const double currentValues[kPresetValueCount], const std::vector<sv::UserPreset>& userPresets) {
  double preset[kPresetValueCount];
  for (int32_t index = 0; index < kFactoryPresetCount; ++index) {
    factoryPresetValues(index, preset);
    // Factory rows are checked first, so a user preset that holds a factory preset's values is
    // reported under the factory index.
    if (matchesFactory(currentValues, preset)) return index;
  }
  for (size_t k = 0; k < userPresets.size(); ++k) {
    bool all = true;
    for (int32_t i = 0; i < kPresetValueCount && all; ++i) {
      all = sameValue(currentValues[i], userPresets[k].values[size_t(i)]);
    }
    if (all) return kFactoryPresetCount + int32_t(k);
  }
  return kNoPreset;
}

}  // namespace sv
