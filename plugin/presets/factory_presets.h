#pragma once
// The 23 built-in presets. A preset carries 12 of the 17 input parameters, in
// kPresetValueOrder; Key, Scale, Low Latency, Detune and Glitch Hold are never
// touched by a preset. Plain values in the table use the units the user sees
// (ms, scale steps, semitones, percent, dB, list indices).
//
// Constant data and pure functions: no allocation, any thread.
#include <cstdint>

namespace sv {

constexpr int32_t kPresetValueCount = 12;
constexpr int32_t kFactoryPresetCount = 23;

// Parameter ids, in the order presets store their values.
extern const int32_t kPresetValueOrder[kPresetValueCount];

struct FactoryPreset {
  const char* name;
  float plain[kPresetValueCount];
};

// index must be 0..22 (asserted, then clamped).
const FactoryPreset& factoryPreset(int32_t index);

// The preset's values as normalised parameter values in kPresetValueOrder
// (each plain value clamped into its parameter's range first).
void factoryPresetValues(int32_t index, double normalizedOut[kPresetValueCount]);

// Index of the factory preset with this name, compared without regard to
// ASCII case; -1 when there is none.
int32_t findFactoryPreset(const char* name);

// Writes the 12 preset values into a full parameter array (at least 17
// entries): each value is clamped to 0..1 and, for stepped parameters,
// snapped to the nearest step, exactly as a host would store it. The other
// five input parameters are left alone.
void applyPresetToParams(const double presetValues[kPresetValueCount], double* params);

}  // namespace sv
