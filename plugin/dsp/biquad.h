#pragma once
// Biquad: one second-order recursive (infinite impulse response) section in
// transposed direct form II, with coefficients and state in double precision
// (a0 normalised to 1).
//
// Designs are the common audio-equaliser cookbook low-pass and high-pass with
// omega = 2*pi*f/sr and alpha = sin(omega)/(2Q), f being the cutoff, sr the
// sample rate and Q the quality factor (resonance). A default-constructed
// section passes its input through unchanged. Designing keeps the state; clearState()
// keeps the design. No allocation, no latency; safe on the audio thread.
#include <cmath>

namespace sv {

class Biquad {
 public:
  void designLowPass(double cutoffHz, double q, double sampleRateHz) {
    const Shape s = shape(cutoffHz, q, sampleRateHz);
    b0_ = (1.0 - s.cosOmega) / 2.0 / s.norm;
    b1_ = (1.0 - s.cosOmega) / s.norm;
    b2_ = b0_;
    setPoles(s);
  }

  void designHighPass(double cutoffHz, double q, double sampleRateHz) {
    const Shape s = shape(cutoffHz, q, sampleRateHz);
    b0_ = (1.0 + s.cosOmega) / 2.0 / s.norm;
    b1_ = -(1.0 + s.cosOmega) / s.norm;
    b2_ = b0_;
    setPoles(s);
  }

  void clearState() {
    s1_ = 0.0;
    s2_ = 0.0;
  }

  double process(double x) {
    const double y = b0_ * x + s1_;
    s1_ = b1_ * x - a1_ * y + s2_;
    s2_ = b2_ * x - a2_ * y;
    return y;
  }

  double b0() const { return b0_; }
  double b1() const { return b1_; }
  double b2() const { return b2_; }
  double a1() const { return a1_; }
  double a2() const { return a2_; }

 private:
  struct Shape {
    double cosOmega;
    double alpha;
    double norm;  // 1 + alpha, the a0 every coefficient is divided by
  };

  static Shape shape(double cutoffHz, double q, double sampleRateHz) {
    constexpr double kRadiansPerTurn = 6.283185307179586476925;
    const double omega = kRadiansPerTurn * cutoffHz / sampleRateHz;
    const double alpha = std::sin(omega) / (2.0 * q);
    return Shape{std::cos(omega), alpha, 1.0 + alpha};
  }

  void setPoles(const Shape& s) {
    a1_ = -2.0 * s.cosOmega / s.norm;
    a2_ = (1.0 - s.alpha) / s.norm;
  }

  double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
  double s1_ = 0.0, s2_ = 0.0;
};

}  // namespace sv
