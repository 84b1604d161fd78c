// The detached mascot window as its render thread draws it: a DancerScene
// run for a second of 19.5 ms frames against a host that plays at 120 beats
// per minute with nobody singing, at the client sizes the window opens at
// and in a wide and a minimum-size window, with the pointer inside (window
// controls shown), over a button, or away while the window is pinned.
// Deterministic: the script has no randomness and the mascot rig has its own
// seeded generator.
#include <array>
#include <cmath>
#include <memory>

#include "plugin/dancer/dancer_scene.h"
#include "plugin/editor/voice_analysis.h"
#include "plugin/editor/param_source.h"
#include "plugin/shell/params.h"
#include "tools/snapshot/snapshot_frames.h"

using namespace sv;

namespace snapshot {

namespace {

constexpr float kFrameSeconds = 0.0195f;  // the render thread's frame interval
constexpr float kSettleSeconds = 1.0f;
constexpr double kBpm = 120.0;

// A host transport running at kBpm; every other value at its default.
class PlayingHost : public sv::ParamSource {
 public:
  PlayingHost() {
    for (std::int32_t id = 0; id < kNumParams; ++id) values_[std::size_t(id)] = sv::defaultNormalized(id);
    values_[kParamTempo] = encodeTempoOutput(kBpm);
    values_[kParamPlaying] = 1.0;
  }
  double paramValue(std::int32_t id) const override {
    return id >= 0 && id < kNumParams ? values_[std::size_t(id)] : 0.0;  // MIDI: off
  }
  void advance(double seconds) {
    beats_ += seconds * kBpm / 60.0;
    values_[kParamBeat] = beats_ - std::floor(beats_);
  }

 private:
  std::array<double, kNumParams> values_;
  double beats_ = 0.0;
};

enum class Pointer { Away, Inside, OverClose };

struct DancerShot {
  int clientWidth;
  int clientHeight;
  float dpi;
  Pointer pointer;
  bool pinned;
};

constexpr DancerShot kShots[] = {
    {442, 406, 1.0f, Pointer::Inside, false},     // opening size at 96 dpi
    {663, 609, 1.5f, Pointer::Away, true},        // opening size at 144 dpi, pinned
    {1000, 406, 1.0f, Pointer::OverClose, false}, // stretched wide
    {220, 220, 1.0f, Pointer::Inside, false},     // the smallest window
};

template <int kShot>
void drawDancerShot(sv::Canvas& canvas, const Assets& assets) {
  const DancerShot& shot = kShots[kShot];
  auto analysis = std::make_unique<sv::VoiceAnalysis>(sv::MascotRig::WithoutImages{});
  analysis->rig.levels = assets.levels;
  analysis->rig.levelCount = assets.levelCount;
  PlayingHost host;
  sv::DancerScene scene(std::move(analysis));

  sv::DancerFrameInput input;
  input.clientWidth = shot.clientWidth;
  input.clientHeight = shot.clientHeight;
  input.dpi = shot.dpi;
  input.dtSec = kFrameSeconds;
  input.pinned = shot.pinned;
  input.cursorInside = shot.pointer != Pointer::Away;
  if (shot.pointer == Pointer::OverClose) {
    const sv::ButtonSquare close = sv::dancerCloseSquare(shot.clientWidth, shot.dpi);
    input.cursorX = int(close.left) + close.side / 2;
    input.cursorY = close.top + close.side / 2;
  } else {
    input.cursorX = shot.clientWidth / 2;
    input.cursorY = shot.clientHeight / 2;
  }

  const int frames = int(std::lround(kSettleSeconds / kFrameSeconds));
  for (int i = 0; i < frames; ++i) {
    host.advance(double(kFrameSeconds));
    scene.render(host, input);
  }
  canvas.pixels = scene.canvas().pixels;
}

}  // namespace

const std::vector<DancerFrame>& dancerFrames() {
  static const std::vector<DancerFrame> table{
      {"dancer-1.0", kShots[0].clientWidth, kShots[0].clientHeight, drawDancerShot<0>},
      {"dancer-1.5", kShots[1].clientWidth, kShots[1].clientHeight, drawDancerShot<1>},
      {"dancer-wide-1.0", kShots[2].clientWidth, kShots[2].clientHeight, drawDancerShot<2>},
      {"dancer-min-1.0", kShots[3].clientWidth, kShots[3].clientHeight, drawDancerShot<3>},
  };
  return table;
}

}  // namespace snapshot
