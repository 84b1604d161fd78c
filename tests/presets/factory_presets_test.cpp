// The factory preset table and how a preset becomes parameter values.
#include "plugin/presets/factory_presets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "plugin/shell/params.h"

using namespace sv;

namespace {

// Fills all twelve preset values for the preset, then returns the one whose slot in
// kPresetValueOrder holds the given parameter id. ADD_FAILURE marks the test failed but lets it go
// on. The -1 it returns lies outside every normalised range, so the caller's own check fails as
// well.
double presetValue(int32_t index, int32_t id) {
  double values[kPresetValueCount];
  factoryPresetValues(index, values);
  for (int32_t i = 0; i < kPresetValueCount; ++i) {
    if (kPresetValueOrder[i] == id) return values[i];
  }
  ADD_FAILURE() << "id " << id << " is not carried by presets";
  return -1.0;
}

// Name lookups ignore letter case but need the whole name, so "Octave" alone finds nothing. Empty
// and null names give -1 rather than matching some preset.
TEST(FactoryPresets, NamesAndOrder) {
  EXPECT_STREQ(factoryPreset(0).name, "Default");
  EXPECT_STREQ(factoryPreset(12).name, "Chipmunk Flow");
  EXPECT_STREQ(factoryPreset(22).name, "Chop 1/32");
  EXPECT_EQ(findFactoryPreset("soft duet"), 8);
  EXPECT_EQ(findFactoryPreset("OCTAVE ANGEL"), 14);
  EXPECT_EQ(findFactoryPreset("Octave"), -1);
  EXPECT_EQ(findFactoryPreset(""), -1);
  EXPECT_EQ(findFactoryPreset(nullptr), -1);
}

TEST(FactoryPresets, NormalisedValuesFollowEachParametersCurve) {
  const int32_t tapeRobot = findFactoryPreset("Tape Robot");
  // Speed follows a square-root curve: sqrt(12 / 400) ≈ 0.1732.
  EXPECT_NEAR(presetValue(tapeRobot, kParamSpeed), std::sqrt(12.0 / 400.0), 1e-9);
  // Formant maps linearly: (-0.5 + 12) / 24 ≈ 0.4792.
  EXPECT_NEAR(presetValue(tapeRobot, kParamFormant), (-0.5 + 12.0) / 24.0, 1e-9);
  const int32_t octaveAngel = findFactoryPreset("Octave Angel");
  EXPECT_NEAR(presetValue(octaveAngel, kParamHarmony), 0.45, 1e-9);
  EXPECT_NEAR(presetValue(octaveAngel, kParamHarmonySteps), 1.0, 1e-12);
  const int32_t demon = findFactoryPreset("Demon Mode");
  // Shift moves in steps of 1/21, so step 2 is 2 / 21 ≈ 0.0952.
  EXPECT_NEAR(presetValue(demon, kParamShift), 2.0 / 21.0, 1e-9);
  // The expected Output is 25 / 36 ≈ 0.6944.
  EXPECT_NEAR(presetValue(demon, kParamOutput), 25.0 / 36.0, 1e-9);
  EXPECT_NEAR(presetValue(findFactoryPreset("Chop 1/32"), kParamStutterRate), 1.0, 1e-12);
}

TEST(FactoryPresets, ApplyingSetsTwelveValuesSnappedAndLeavesTheRest) {
  double params[kNumInputParams];
  // 0.123 marks every slot, so any parameter the preset does not carry must still hold it after
  // applying.
  for (int32_t id = 0; id < kNumInputParams; ++id) params[id] = 0.123;
  double values[kPresetValueCount];
  factoryPresetValues(findFactoryPreset("Octave Angel"), values);
  values[1] = 0.52;  // Shift: between steps, snaps to 11/21
  values[7] = 1.4;   // Harmony Steps: clamped to 1
  // applyPresetToParams writes only the ids in kPresetValueOrder, passing each value through its
  // parameter's stepping and clamping on the way.
  applyPresetToParams(values, params);
  EXPECT_NEAR(params[kParamShift], 11.0 / 21.0, 1e-12);
  EXPECT_EQ(params[kParamHarmonySteps], 1.0);
  EXPECT_NEAR(params[kParamHarmony], 0.45, 1e-9);
  for (int32_t untouched : {kParamKey, kParamScale, kParamLowLatency, kParamDetune, kParamGlitchHold}) {
    EXPECT_EQ(params[untouched], 0.123) << paramSpec(untouched).title;
  }
}

TEST(FactoryPresets, EveryPresetRoundTripsThroughTheEngineSettings) {
  // The table's plain values must survive normalisation: what the engine gets
  // is what the preset table says.
  for (int32_t index = 0; index < kFactoryPresetCount; ++index) {
    double params[kNumInputParams];
    // Parameters outside the preset start at their defaults, so toVoiceSettings sees a complete,
    // ordinary state.
    for (int32_t id = 0; id < kNumInputParams; ++id) params[id] = defaultNormalized(id);
    double values[kPresetValueCount];
    factoryPresetValues(index, values);
    applyPresetToParams(values, params);
    const VoiceSettings s = toVoiceSettings(params);
    const FactoryPreset& p = factoryPreset(index);
    SCOPED_TRACE(p.name);
    EXPECT_NEAR(s.speedMs, p.plain[0], 1e-3);
    // Stepped values are compared as integers, after truncating the table's plain number.
    EXPECT_EQ(s.shiftSteps, static_cast<int32_t>(p.plain[1]));
    EXPECT_NEAR(s.formantSemitones, p.plain[2], 1e-4);
    EXPECT_NEAR(s.consonants * 100.0f, p.plain[3], 1e-3);
    EXPECT_NEAR(s.mix * 100.0f, p.plain[4], 1e-3);
    EXPECT_NEAR(s.outputDb, p.plain[5], 1e-4);
    EXPECT_NEAR(s.harmony * 100.0f, p.plain[6], 1e-3);
    EXPECT_EQ(s.harmonySteps, static_cast<int32_t>(p.plain[7]));
    EXPECT_EQ(s.character, static_cast<int32_t>(p.plain[8]));
    EXPECT_NEAR(s.characterAmount * 100.0f, p.plain[9], 1e-3);
    EXPECT_EQ(s.stutter, static_cast<int32_t>(p.plain[10]));
    EXPECT_EQ(s.stutterRate, static_cast<int32_t>(p.plain[11]));
  }
}

}  // namespace
