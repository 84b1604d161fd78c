#pragma once
// A private interface of the editor view for the project's own window tests
// and benchmark: it holds the frame loop's clock still (frames then happen
// only when the test advances it, with exactly the steps it chooses) and
// reports what the render thread did. Hosts never ask for it.
#include "pluginterfaces/base/funknown.h"

struct SVViewFrameStats {
  Steinberg::uint64 frames;       // frames rendered
  Steinberg::uint64 fullCopies;   // whole-frame copies
  Steinberg::uint64 boxCopies;    // frames that copied rectangles only
  Steinberg::uint64 pulseFrames;  // of those, frames that also redrew the pulse
  double busySeconds;             // wall time spent inside frames
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ISVViewTestSeam : public Steinberg::FUnknown {
 public:
  virtual void PLUGIN_API holdClock(double atSeconds) = 0;
  virtual void PLUGIN_API advanceClock(double seconds) = 0;
  virtual void PLUGIN_API releaseClock() = 0;
  virtual void PLUGIN_API frameStats(SVViewFrameStats* stats) = 0;
  static const Steinberg::FUID iid;
};
#pragma GCC diagnostic pop

DECLARE_CLASS_IID(ISVViewTestSeam, 0x536F7672, 0x69746132, 0x76696577, 0x5465737A)
