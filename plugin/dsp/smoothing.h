#pragma once
// One-pole smoothing coefficient exp(-1 / (T * sr)): each sample moves a
// smoothed value (1 - k) of the way to its target, so it settles with time
// constant T seconds at sample rate sr. Computed at set-up, never per sample.
#include <cmath>

namespace sv {

inline float smoothingCoefficient(double timeConstantSeconds, double sampleRate) {
  return static_cast<float>(std::exp(-1.0 / (timeConstantSeconds * sampleRate)));
}

}  // namespace sv
