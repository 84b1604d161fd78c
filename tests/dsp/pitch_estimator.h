#pragma once
// An independent fundamental-frequency estimator for tests: it shares nothing
// with the engine's detector.
//
// The signal is demodulated at a nominal frequency near the true one with a
// Hann window; the phase of that demodulated fundamental, unwrapped from window
// to window, rises linearly at 2π·(f − nominal) radians per second, and a
// least-squares line through it gives f. Windows several periods long keep
// the harmonics out, and the hop (a quarter window) is short enough that the
// phase cannot wrap between windows while f is within a few hertz of nominal.
// Precision on a steady tone of a few seconds is far below 0.01 cent.
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace pitchest {

constexpr double kPi = 3.14159265358979323846;

inline double centsBetween(double hz, double referenceHz) { return 1200.0 * std::log2(hz / referenceHz); }

// Rough period by normalised autocorrelation over lags minLag..maxLag, used to
// pick the demodulation frequency (accurate to a fraction of a percent).
inline double roughHz(const std::vector<float>& x, size_t start, size_t length, double sampleRate, double minHz,
                      double maxHz) {
  const auto minLag = static_cast<size_t>(sampleRate / maxHz);
  const auto maxLag = static_cast<size_t>(sampleRate / minHz) + 1;
  double bestScore = -2.0;
  size_t bestLag = minLag;
  std::vector<double> score(maxLag + 2, -2.0);
  for (size_t lag = minLag; lag <= maxLag + 1; ++lag) {
    double cross = 0.0, e0 = 0.0, e1 = 0.0;
    for (size_t i = start; i < start + length; ++i) {
      const double a = x[i];
      const double b = x[i + lag];
      cross += a * b;
      e0 += a * a;
      e1 += b * b;
    }
    score[lag] = cross / std::sqrt(e0 * e1 + 1e-30);
  }
  // The first lag within 1 % of the best peak avoids picking a multiple.
  for (size_t lag = minLag; lag <= maxLag; ++lag) bestScore = std::max(bestScore, score[lag]);
  for (size_t lag = minLag + 1; lag <= maxLag; ++lag) {
    if (score[lag] >= 0.99 * bestScore && score[lag] >= score[lag - 1] && score[lag] >= score[lag + 1]) {
      bestLag = lag;
      break;
    }
  }
  const double before = score[bestLag - 1], at = score[bestLag], after = score[bestLag + 1];
  const double denominator = before - 2.0 * at + after;
  const double lag = std::fabs(denominator) > 1e-12 ? static_cast<double>(bestLag) + 0.5 * (before - after) / denominator
                                                    : static_cast<double>(bestLag);
  return sampleRate / lag;
}

// Fundamental frequency of x[start, start + length), assumed steady, within
// minHz..maxHz.
inline double steadyHz(const std::vector<float>& x, size_t start, size_t length, double sampleRate,
                       double minHz = 60.0, double maxHz = 1000.0) {
  const size_t roughSpan = std::min<size_t>(length / 2, static_cast<size_t>(0.1 * sampleRate));
  const double nominal = roughHz(x, start, roughSpan, sampleRate, minHz, maxHz);
  // Window of 8 nominal periods, hop a quarter of it.
  const auto window = static_cast<size_t>(8.0 * sampleRate / nominal);
  const size_t hop = window / 4;
  std::vector<double> times, phases;
  double previous = 0.0;
  double unwrap = 0.0;
  for (size_t s = start; s + window <= start + length; s += hop) {
    std::complex<double> acc = 0.0;
    for (size_t i = 0; i < window; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * kPi * (static_cast<double>(i) + 0.5) / static_cast<double>(window));
      const double t = static_cast<double>(s + i) / sampleRate;
      acc += w * static_cast<double>(x[s + i]) * std::polar(1.0, -2.0 * kPi * nominal * t);
    }
    const double phase = std::arg(acc);
    if (!phases.empty()) {
      double step = phase - previous;
      while (step > kPi) step -= 2.0 * kPi;
      while (step < -kPi) step += 2.0 * kPi;
      unwrap += step;
    } else {
      unwrap = phase;
    }
    previous = phase;
    times.push_back((static_cast<double>(s) + 0.5 * static_cast<double>(window)) / sampleRate);
    phases.push_back(unwrap);
  }
  const auto n = static_cast<double>(times.size());
  double mt = 0.0, mp = 0.0;
  for (size_t k = 0; k < times.size(); ++k) {
    mt += times[k];
    mp += phases[k];
  }
  mt /= n;
  mp /= n;
  double num = 0.0, den = 0.0;
  for (size_t k = 0; k < times.size(); ++k) {
    num += (times[k] - mt) * (phases[k] - mp);
    den += (times[k] - mt) * (times[k] - mt);
  }
  return nominal + (num / den) / (2.0 * kPi);
}

}  // namespace pitchest
