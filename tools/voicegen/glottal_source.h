#pragma once
// GlottalSource: the voiced excitation of the synthetic singer.
//
// Produces the time derivative of a Rosenberg glottal flow pulse (which already
// includes the +6 dB/octave of lip radiation): a smooth rise while the folds
// open, a steeper fall while they close, an abrupt return to zero at closure
// and silence while closed. The closure step and the three corners are
// corrected with polynomial band-limited step and ramp residuals, so the pulse
// train does not alias audibly even at 8 kHz with a high voice.
//
// Units: frequency in Hz, phase in periods (0..1). Output peaks near +-1.
// No allocation; one instance per voice.
#include <cmath>

namespace voicegen {

class GlottalSource {
 public:
  // Shape of the pulse in periods: opening phase, closing phase; closed after.
  static constexpr double kOpenShare = 0.45;
  static constexpr double kCloseShare = 0.20;
  static constexpr double kClosureShare = kOpenShare + kCloseShare;

  // Advances by one sample at frequencyHz and returns the excitation. Sets
  // wrapped() when a new period began with this sample.
  double next(double frequencyHz, double sampleRateHz) {
    const double dt = std::fmin(frequencyHz / sampleRateHz, kMaxPhaseStep);
    phase_ += dt;
    wrapped_ = phase_ >= 1.0;
    if (wrapped_) phase_ -= 1.0;

    double y = naive(phase_);
    y += kOpeningSlopeJump * dt * rampResidual(phase_, 0.0, dt);
    y += kPeakSlopeJump * dt * rampResidual(phase_, kOpenShare, dt);
    y += kClosureStep * stepResidual(phase_, kClosureShare, dt);
    return y * kOutputScale;
  }

  bool wrapped() const { return wrapped_; }
  bool open() const { return phase_ < kClosureShare; }

 private:
  static constexpr double kPi = 3.14159265358979323846;
  static constexpr double kMaxPhaseStep = 0.45;  // keeps the residual windows apart
  // Derivative of the flow per period: rises to pi / (2 kOpenShare), falls to
  // -pi / (2 kCloseShare) and steps back to 0 at closure.
  static constexpr double kOpenRate = kPi / kOpenShare;
  static constexpr double kCloseRate = kPi / (2.0 * kCloseShare);
  static constexpr double kClosureStep = kCloseRate;
  // Changes of slope (per period squared) at the corners of the pulse.
  static constexpr double kOpeningSlopeJump = 0.5 * kOpenRate * kOpenRate;
  static constexpr double kPeakSlopeJump = -kCloseRate * kCloseRate + 0.5 * kOpenRate * kOpenRate;
  static constexpr double kOutputScale = 1.0 / kCloseRate;

  static double naive(double p) {
    if (p < kOpenShare) return 0.5 * kOpenRate * std::sin(kOpenRate * p);
    if (p < kClosureShare) return -kCloseRate * std::sin(kCloseRate * (p - kOpenShare));
    return 0.0;
  }

  // Distance in samples from the discontinuity at phase `at`, in -1..1 when
  // within one sample, otherwise outside that range.
  static double samplesFrom(double p, double at, double dt) {
    double t = p - at;
    if (t < -0.5) t += 1.0;
    if (t >= 0.5) t -= 1.0;
    return t / dt;
  }

  // Band-limited minus naive unit step (two-sample polynomial kernel).
  static double stepResidual(double p, double at, double dt) {
    const double x = samplesFrom(p, at, dt);
    if (x >= 0.0 && x < 1.0) return -0.5 * (1.0 - x) * (1.0 - x);
    if (x < 0.0 && x > -1.0) return 0.5 * (1.0 + x) * (1.0 + x);
    return 0.0;
  }

  // Band-limited minus naive unit ramp corner (integral of stepResidual).
  static double rampResidual(double p, double at, double dt) {
    const double x = samplesFrom(p, at, dt);
    if (x >= 0.0 && x < 1.0) return (1.0 - x) * (1.0 - x) * (1.0 - x) / 6.0;
    if (x < 0.0 && x > -1.0) return (1.0 + x) * (1.0 + x) * (1.0 + x) / 6.0;
    return 0.0;
  }

  double phase_ = 0.0;
  bool wrapped_ = false;
};

}  // namespace voicegen
