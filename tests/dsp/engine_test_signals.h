#pragma once
// Small deterministic test signals and an independent period measurement for
// the voice-engine tests (the measurement deliberately does not use the
// engine's own pitch detector).
#include <cmath>
#include <cstdint>
#include <vector>

namespace enginetest {

constexpr double kPi = 3.14159265358979323846;

inline double midiToHz(double midi) { return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0); }

inline std::vector<float> sine(double hz, double seconds, double sampleRate, float amplitude = 0.5f) {
  std::vector<float> out(static_cast<size_t>(seconds * sampleRate));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * kPi * hz * static_cast<double>(i) / sampleRate));
  return out;
}

// A voice-like tone: five harmonics falling at 1/k.
inline std::vector<float> harmonicTone(double hz, double seconds, double sampleRate, float amplitude = 0.3f) {
  std::vector<float> out(static_cast<size_t>(seconds * sampleRate));
  for (size_t i = 0; i < out.size(); ++i) {
    double s = 0.0;
    for (int k = 1; k <= 5; ++k) s += std::sin(2.0 * kPi * hz * k * static_cast<double>(i) / sampleRate) / k;
    out[i] = amplitude * static_cast<float>(s);
  }
  return out;
}

// Uniform white noise in -amplitude..amplitude from a fixed LCG seed.
inline std::vector<float> noise(size_t samples, float amplitude, uint32_t seed = 12345u) {
  std::vector<float> out(samples);
  uint32_t state = seed;
  for (float& s : out) {
    state = state * 1664525u + 1013904223u;
    s = amplitude * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
  }
  return out;
}

// Period in samples of x[start, start + length): the lag in minLag..maxLag
// with the highest normalised autocorrelation, refined by a parabola.
inline double measurePeriod(const std::vector<float>& x, size_t start, size_t length, int minLag, int maxLag) {
  std::vector<double> score(static_cast<size_t>(maxLag) + 2, -2.0);
  for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
    double cross = 0.0, e0 = 0.0, e1 = 0.0;
    for (size_t i = start; i < start + length; ++i) {
      const double a = x[i];
      const double b = x[i + static_cast<size_t>(lag)];
      cross += a * b;
      e0 += a * a;
      e1 += b * b;
    }
    if (lag >= 0 && static_cast<size_t>(lag) < score.size()) score[static_cast<size_t>(lag)] = cross / std::sqrt(e0 * e1 + 1e-30);
  }
  int best = minLag;
  for (int lag = minLag; lag <= maxLag; ++lag)
    if (score[static_cast<size_t>(lag)] > score[static_cast<size_t>(best)]) best = lag;
  const double before = score[static_cast<size_t>(best - 1)];
  const double at = score[static_cast<size_t>(best)];
  const double after = score[static_cast<size_t>(best + 1)];
  const double denominator = before - 2.0 * at + after;
  return std::fabs(denominator) > 1e-12 ? best + 0.5 * (before - after) / denominator : best;
}

}  // namespace enginetest
