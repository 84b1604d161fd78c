#pragma once
// A private interface of the edit controller for the project's own window
// tests: it holds the dancer window's frame clock still (her frames then
// happen only when the test advances it, with exactly the steps it chooses)
// and counts her frames, so that a test can compare her window with her
// frame drawn headless. Hosts never ask for it.
#include "pluginterfaces/base/funknown.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ISVDancerTestSeam : public Steinberg::FUnknown {
 public:
  // Holding before she opens holds her first frame too.
  virtual void PLUGIN_API holdDancerClock(double atSeconds) = 0;
  virtual void PLUGIN_API advanceDancerClock(double seconds) = 0;
  virtual void PLUGIN_API releaseDancerClock() = 0;
  virtual Steinberg::uint64 PLUGIN_API dancerFrames() = 0;
  static const Steinberg::FUID iid;
};
#pragma GCC diagnostic pop

DECLARE_CLASS_IID(ISVDancerTestSeam, 0x536F7672, 0x69746132, 0x64616E63, 0x5465737A)
