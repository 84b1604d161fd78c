#pragma once
// Small filters of the voice generator: a formant resonator whose frequency
// and bandwidth may change every sample, a fixed noise-shaping biquad and a
// two-stage smoother for control values.
//
// Frequencies and bandwidths in Hz, time constants in seconds. Double
// precision throughout; no allocation.
#include <cmath>

namespace voicegen {

constexpr double kPi = 3.14159265358979323846;

// Two-pole resonator with unity gain at DC, so a cascade of them shapes the
// spectrum like a vocal tract without changing the level of low partials.
class Resonator {
 public:
  double process(double x, double frequencyHz, double bandwidthHz, double sampleRateHz) {
    const double r = std::exp(-kPi * bandwidthHz / sampleRateHz);
    const double a1 = -2.0 * r * std::cos(2.0 * kPi * frequencyHz / sampleRateHz);
    const double a2 = r * r;
    const double y = (1.0 + a1 + a2) * x - a1 * y1_ - a2 * y2_;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double y1_ = 0.0;
  double y2_ = 0.0;
};

// Fixed second-order section for shaping noise (band-pass with 0 dB peak,
// low-pass or high-pass), designed once.
class NoiseShaper {
 public:
  void designBandPass(double centreHz, double q, double sampleRateHz) {
    const double w = 2.0 * kPi * centreHz / sampleRateHz;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0_ = alpha / a0;
    b1_ = 0.0;
    b2_ = -alpha / a0;
    a1_ = -2.0 * std::cos(w) / a0;
    a2_ = (1.0 - alpha) / a0;
  }

  void designLowPass(double cutoffHz, double q, double sampleRateHz) {
    const double w = 2.0 * kPi * cutoffHz / sampleRateHz;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    b0_ = (1.0 - c) / 2.0 / a0;
    b1_ = (1.0 - c) / a0;
    b2_ = b0_;
    a1_ = -2.0 * c / a0;
    a2_ = (1.0 - alpha) / a0;
  }

  void designHighPass(double cutoffHz, double q, double sampleRateHz) {
    const double w = 2.0 * kPi * cutoffHz / sampleRateHz;
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = std::cos(w);
    const double a0 = 1.0 + alpha;
    b0_ = (1.0 + c) / 2.0 / a0;
    b1_ = -(1.0 + c) / a0;
    b2_ = b0_;
    a1_ = -2.0 * c / a0;
    a2_ = (1.0 - alpha) / a0;
  }

  double process(double x) {
    const double y = b0_ * x + s1_;
    s1_ = b1_ * x - a1_ * y + s2_;
    s2_ = b2_ * x - a2_ * y;
    return y;
  }

 private:
  double b0_ = 1.0, b1_ = 0.0, b2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
  double s1_ = 0.0, s2_ = 0.0;
};

// Two cascaded one-pole low-passes: a step in the target becomes an S-shaped
// glide with no corner at its start, which is what keeps level and formant
// changes free of clicks.
class Smoother {
 public:
  void configure(double timeConstantSeconds, double sampleRateHz, double initial) {
    k_ = std::exp(-1.0 / (timeConstantSeconds * sampleRateHz));
    first_ = initial;
    second_ = initial;
  }

  double process(double target) {
    first_ = target + (first_ - target) * k_;
    second_ = first_ + (second_ - first_) * k_;
    return second_;
  }

  double value() const { return second_; }

 private:
  double k_ = 0.0;
  double first_ = 0.0;
  double second_ = 0.0;
};

}  // namespace voicegen
