// Whole editor frames drawn with the drawing's AVX2 paths and with the SSE2
// paths alone must be the same, pixel for pixel: the stage with the mascot,
// the pitch display's strokes and the knobs' pulse all go through the chosen
// width. Each pair of views plays the same script (a full draw, then the
// render thread's animation frames), one with each width forced.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/render/simd_level.h"
#include "plugin/editor/view_core.h"
#include "plugin/shell/params.h"

using namespace sv;

namespace {

class Host : public sv::ParamSource {
 public:
  Host() {
    for (std::int32_t id = 0; id < kNumParams; ++id) values_[std::size_t(id)] = defaultNormalized(id);
    values_[kParamTempo] = encodeTempoOutput(120.0);
  }
  double paramValue(std::int32_t id) const override {
    return id >= 0 && id < kNumParams ? values_[std::size_t(id)].load() : 0.0;  // MIDI: off
  }
  // A phrase sung on a playing transport, in tune or half a semitone off.
  void sing(double t, bool offKey) {
    const double beats = t * 2.0;
    const float note = 61.0f + float(int(t / 0.4) % 5);
    values_[kParamPlaying] = 1.0;
    values_[kParamBeat] = beats - std::floor(beats);
    values_[kParamPitchIn] = encodePitchOutput(note + (offKey ? 0.5f : 0.0f) + 0.08f * float(std::sin(34.0 * t)));
    values_[kParamPitchOut] = encodePitchOutput(note);
    values_[kParamLevel] = 0.6 + 0.05 * std::sin(12.0 * t);
  }

 private:
  std::array<std::atomic<double>, kNumParams> values_;
};

struct WidthCase {
  float scale;
  bool offKey;
};

std::vector<std::vector<std::uint32_t>> play(const WidthCase& c, sv::simd::Level level, int frames) {
  sv::simd::force(level);
  Host host;
  sv::ViewCore core(host);
  core.setScale(c.scale);
  core.editor.sizeFactor = c.scale;
  core.copyAllParams();
  std::vector<std::vector<std::uint32_t>> shown;
  constexpr float kFrameSeconds = 0.0195f;
  for (int i = 0; i < frames; ++i) {
    host.sing(double(i) * double(kFrameSeconds), c.offKey);
    core.renderFrame(kFrameSeconds);
    shown.push_back(core.editor.canvas.pixels);
  }
  sv::simd::resetToDetected();
  return shown;
}

TEST(EditorVectorWidths, EveryFrameIsTheSameWithAndWithoutAvx2) {
  if (!sv::simd::avx2Available()) GTEST_SKIP() << "this processor has no AVX2: only one width can be drawn";
  const WidthCase cases[] = {{1.0f, false}, {1.15f, true}, {2.0f, false}};
  constexpr int kFrames = 40;
  for (const WidthCase& c : cases) {
    const auto narrow = play(c, sv::simd::Level::Baseline, kFrames);
    const auto wide = play(c, sv::simd::Level::Avx2, kFrames);
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_EQ(narrow[std::size_t(i)], wide[std::size_t(i)]) << "scale " << c.scale << ": frame " << i;
    }
  }
}

}  // namespace
