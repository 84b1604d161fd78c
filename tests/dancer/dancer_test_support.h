#pragma once
// Shared pieces of the dancer window's tests: a parameter source with
// settable values, scenes whose rig has the mascot's pictures (or
// none), and pixel accessors.
#include <array>
#include <cstdint>
#include <memory>

#include "common/render/canvas.h"
#include "common/render/image_layers.h"
#include "plugin/dancer/dancer_scene.h"
#include "plugin/editor/voice_analysis.h"
#include "plugin/editor/param_source.h"
#include "plugin/shell/host_params.h"
#include "plugin/shell/params.h"

namespace dancer_test {

class FakeSource : public sv::ParamSource {
 public:
  std::array<double, sv::kNumParams> values{};
  double midiTargets = 0.0;  // the processor's MIDI targets (encodeMidiTargets); 0: key and scale apply
  double paramValue(std::int32_t id) const override {
    if (id == sv::kParamMidiTargets) return midiTargets;
    return id >= 0 && id < sv::kNumParams ? values[std::size_t(id)] : 0.0;
  }
};

// The mascot's layer pictures, decoded once for the whole test program.
inline const sv::MascotRig& picturedRig() {
  static const sv::MascotRig rig;
  return rig;
}

// A scene whose rig draws the mascot (withPictures) or only her stage and
// particles.
inline std::unique_ptr<sv::DancerScene> makeScene(bool withPictures) {
  auto analysis = std::make_unique<sv::VoiceAnalysis>(sv::MascotRig::WithoutImages{});
  if (withPictures) {
    analysis->rig.levels = picturedRig().levels;
    analysis->rig.levelCount = picturedRig().levelCount;
  }
  return std::make_unique<sv::DancerScene>(std::move(analysis));
}

inline sv::DancerFrameInput frameOf(int width, int height, float dpi = 1.0f, float dtSec = 0.0195f) {
  sv::DancerFrameInput input;
  input.clientWidth = width;
  input.clientHeight = height;
  input.dpi = dpi;
  input.dtSec = dtSec;
  return input;
}

inline std::uint32_t pixel(const sv::Canvas& canvas, int i, int j) {
  return canvas.pixels[std::size_t(j) * std::size_t(canvas.width) + std::size_t(i)];
}

inline int channel(std::uint32_t word, int index) { return int((word >> (16 - 8 * index)) & 0xFFu); }

}  // namespace dancer_test
