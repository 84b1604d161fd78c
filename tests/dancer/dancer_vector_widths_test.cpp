// Whole dancer frames drawn with the drawing's AVX2 paths and with the SSE2
// paths alone must be the same, pixel for pixel: the mascot's pictures,
// beams, glows, bars and particles all go through the chosen width. Each
// pair of scenes plays the same script, one with each width forced.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/render/simd_level.h"
#include "dancer/dancer_test_support.h"

using namespace sv;

namespace {

using dancer_test::FakeSource;

enum class Voice { Quiet, InTune, OffKey };

struct WidthCase {
  const char* name;
  int width, height;
  float dpi;
  Voice voice;
  float dtSec;  // long steps bring the quiet mascot to sleep within the frames
};

void sing(FakeSource& source, Voice voice, double t) {
  constexpr double kBpm = 120.0;
  source.values[kParamTempo] = encodeTempoOutput(kBpm);
  if (voice == Voice::Quiet) return;
  const double beats = t * kBpm / 60.0;
  const float note = 60.0f + float(int(t / 0.4) % 5);
  source.values[kParamPlaying] = 1.0;
  source.values[kParamBeat] = beats - std::floor(beats);
  source.values[kParamPitchIn] = encodePitchOutput(note + (voice == Voice::OffKey ? 0.5f : 0.0f));
  source.values[kParamPitchOut] = encodePitchOutput(note);
  source.values[kParamLevel] = 0.6;
}

// Every frame of the script with the given width forced.
std::vector<std::vector<std::uint32_t>> play(const WidthCase& c, sv::simd::Level level, int frames) {
  sv::simd::force(level);
  auto scene = dancer_test::makeScene(true);
  FakeSource source;
  for (std::int32_t id = 0; id < kNumParams; ++id) source.values[std::size_t(id)] = defaultNormalized(id);
  std::vector<std::vector<std::uint32_t>> shown;
  sv::DancerFrameInput input = dancer_test::frameOf(c.width, c.height, c.dpi, c.dtSec);
  for (int i = 0; i < frames; ++i) {
    sing(source, c.voice, double(i) * double(c.dtSec));
    input.cursorInside = (i / 20) % 2 == 1;
    input.cursorX = c.width - 20;
    input.cursorY = 20;
    scene->render(source, input);
    shown.push_back(scene->canvas().pixels);
  }
  sv::simd::resetToDetected();
  return shown;
}

TEST(DancerVectorWidths, EveryFrameIsTheSameWithAndWithoutAvx2) {
  if (!sv::simd::avx2Available()) GTEST_SKIP() << "this processor has no AVX2: only one width can be drawn";
  const WidthCase cases[] = {
      {"singing at the opening size", 442, 406, 1.0f, Voice::InTune, 0.0195f},
      {"off key at 1.5 dpi", 663, 609, 1.5f, Voice::OffKey, 0.0195f},
      {"quiet, falling asleep, wide", 1000, 406, 1.0f, Voice::Quiet, 0.1f},
  };
  constexpr int kFrames = 90;
  for (const WidthCase& c : cases) {
    const auto narrow = play(c, sv::simd::Level::Baseline, kFrames);
    const auto wide = play(c, sv::simd::Level::Avx2, kFrames);
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_EQ(narrow[std::size_t(i)], wide[std::size_t(i)]) << c.name << ": frame " << i;
    }
  }
}

}  // namespace
