// One frame of the dancer window, drawn headless: when frames are skipped,
// what the frame reads from the parameters, the mascot's size and place at
// several window shapes, the controls' fade and the pin and close buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dancer/dancer_test_support.h"
#include "plugin/dancer/dancer_geometry.h"

using namespace sv;

namespace {

using dancer_test::channel;
using dancer_test::FakeSource;
using dancer_test::frameOf;
using dancer_test::makeScene;
using dancer_test::pixel;

constexpr float kFrameSec = 0.0195f;

// Half-open box of pixels, empty when nothing was found.
struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  bool inside(const Box& outer) const {
    return x0 >= outer.x0 && y0 >= outer.y0 && x1 <= outer.x1 && y1 <= outer.y1;
  }
};

// The box around every pixel that differs between two canvases of one size.
Box differenceBox(const sv::Canvas& a, const sv::Canvas& b) {
  Box box{a.width, a.height, 0, 0};
  for (int j = 0; j < a.height; ++j) {
    for (int i = 0; i < a.width; ++i) {
      if (pixel(a, i, j) == pixel(b, i, j)) continue;
      box.x0 = std::min(box.x0, i);
      box.y0 = std::min(box.y0, j);
      box.x1 = std::max(box.x1, i + 1);
      box.y1 = std::max(box.y1, j + 1);
    }
  }
  return box;
}

// A button's square grown by the anti-aliasing rim.
Box aroundSquare(const sv::ButtonSquare& square) {
  constexpr int kRim = 2;
  return Box{int(std::floor(square.left)) - kRim, square.top - kRim,
             int(std::ceil(square.left)) + square.side + kRim, square.top + square.side + kRim};
}

void renderFrames(sv::DancerScene& scene, const sv::ParamSource& source, const sv::DancerFrameInput& input,
                  int frames) {
  for (int k = 0; k < frames; ++k) ASSERT_TRUE(scene.render(source, input));
}

// ---- frames that are skipped ----

TEST(DancerScene, SkipsFramesWhileTheClientAreaIs15PixelsOrLess) {
  const FakeSource source;
  const struct {
    int width, height;
  } tiny[] = {{15, 400}, {400, 15}, {15, 15}, {0, 0}, {-3, 300}};
  for (const auto& size : tiny) {
    auto scene = makeScene(false);
    sv::DancerFrameInput normal = frameOf(300, 300);
    normal.cursorInside = true;
    ASSERT_TRUE(scene->render(source, normal));
    const std::vector<std::uint32_t> before = scene->canvas().pixels;
    const float rigTime = scene->analysis().rig.time;
    const float hover = scene->hover();

    const sv::DancerFrameInput small = frameOf(size.width, size.height);  // cursor away
    EXPECT_FALSE(scene->render(source, small)) << size.width << " x " << size.height;
    EXPECT_EQ(scene->canvas().width, 300);
    EXPECT_EQ(scene->canvas().pixels, before) << size.width << " x " << size.height;
    EXPECT_EQ(scene->analysis().rig.time, rigTime) << "the rig moved on a skipped frame";
    EXPECT_EQ(scene->hover(), hover) << "the controls faded on a skipped frame";
  }
  auto scene = makeScene(false);
  EXPECT_TRUE(scene->render(source, frameOf(16, 16)));
  EXPECT_EQ(scene->canvas().width, 16);
  EXPECT_EQ(scene->canvas().height, 16);
}

// ---- what a frame reads ----

TEST(DancerScene, RefreshesKeyAndScaleAndFeedsTheMetersToTheAnalysis) {
  // A loud E, judged against the key and scale the source holds right now,
  // or against the notes MIDI targets while they drive the correction.
  constexpr std::uint16_t kNoMidi = 0;
  constexpr std::uint16_t kPitchClassE = 1u << 4, kPitchClassF = 1u << 5;
  struct Case {
    double key, scale;
    std::uint16_t midiTargets;
    bool inTune;
    const char* what;
  } cases[] = {
      {0.0, 1.0 / 9.0, kNoMidi, true, "C Major holds E"},
      {7.0 / 11.0, 2.0 / 9.0, kNoMidi, false, "G Harm. Minor lies a semitone either side of E"},
      {7.0 / 11.0, 2.0 / 9.0, kPitchClassE, true, "MIDI targets E, whatever the key"},
      {0.0, 1.0 / 9.0, kPitchClassF, false, "MIDI targets F only, though C Major holds E"},
  };
  for (const Case& c : cases) {
    FakeSource source;
    source.values[kParamKey] = c.key;
    source.values[kParamScale] = c.scale;
    source.midiTargets = sv::encodeMidiTargets(c.midiTargets);
    source.values[kParamLevel] = 0.8;
    source.values[kParamPitchIn] = encodePitchOutput(64.0f);
    source.values[kParamPitchOut] = encodePitchOutput(64.0f);
    auto scene = makeScene(false);
    renderFrames(*scene, source, frameOf(442, 406), 10);
    const sv::VoiceAnalysis& analysis = scene->analysis();
    EXPECT_GT(analysis.smoothedLevel, 0.5f) << c.what;
    EXPECT_TRUE(analysis.pitchSeen) << c.what;
    EXPECT_EQ(analysis.inTuneTime > 0.0f, c.inTune) << c.what;
    EXPECT_EQ(analysis.offKeyTime > 0.0f, !c.inTune) << c.what;
  }
}

TEST(DancerScene, LimitsTheFrameTimeToATenthOfASecond) {
  const FakeSource source;
  auto scene = makeScene(false);
  const float before = scene->analysis().animationClock;
  ASSERT_TRUE(scene->render(source, frameOf(442, 406, 1.0f, 3.0f)));
  EXPECT_FLOAT_EQ(scene->analysis().animationClock - before, 0.1f) << "the analysis ran a 3 s frame";
}

// ---- the mascot at several window shapes ----

// Where the mascot's pictures land: the pixels that differ between a scene
// that has her pictures and one that has only her stage.
struct Placement {
  float leftFromCentre, rightFromCentre, top, bottom;  // logical units
  int leftPx, rightPx;                                 // stage beside her
};

Placement mascotPlacement(int width, int height) {
  const FakeSource source;
  auto pictured = makeScene(true);
  auto bare = makeScene(false);
  const sv::DancerFrameInput input = frameOf(width, height);
  for (int k = 0; k < 10; ++k) {
    pictured->render(source, input);
    bare->render(source, input);
  }
  const sv::Canvas& canvas = pictured->canvas();
  EXPECT_EQ(canvas.width, width);
  EXPECT_EQ(canvas.height, height);
  const Box box = differenceBox(canvas, bare->canvas());
  EXPECT_FALSE(box.empty()) << width << " x " << height << ": no mascot drawn";
  const float s = float(height) / sv::kDancerStageUnits;
  const float centre = float(width) / 2.0f;
  return Placement{(float(box.x0) - centre) / s, (float(box.x1) - centre) / s, float(box.y0) / s, float(box.y1) / s,
                   box.x0, width - box.x1};
}

TEST(DancerScene, TheMascotStaysCentredAnd290UnitsTallAtEveryWindowShape) {
  const Placement reference = mascotPlacement(442, 406);
  EXPECT_NEAR(reference.leftFromCentre, -reference.rightFromCentre, 25.0f) << "not near the middle";
  const struct {
    int width, height;
  } shapes[] = {{220, 220}, {663, 609}, {1000, 406}};
  // The outline of a picture moves by up to a pixel when it is resampled.
  constexpr float kToleranceUnits = 1.5f;
  for (const auto& shape : shapes) {
    const Placement p = mascotPlacement(shape.width, shape.height);
    EXPECT_NEAR(p.leftFromCentre, reference.leftFromCentre, kToleranceUnits) << shape.width << " x " << shape.height;
    EXPECT_NEAR(p.rightFromCentre, reference.rightFromCentre, kToleranceUnits) << shape.width << " x " << shape.height;
    EXPECT_NEAR(p.top, reference.top, kToleranceUnits) << shape.width << " x " << shape.height;
    EXPECT_NEAR(p.bottom, reference.bottom, kToleranceUnits) << shape.width << " x " << shape.height;
  }
  // Narrower than she is: the same height, cut evenly at both sides.
  const Placement narrow = mascotPlacement(300, 700);
  EXPECT_NEAR(narrow.top, reference.top, kToleranceUnits);
  EXPECT_NEAR(narrow.leftFromCentre, -narrow.rightFromCentre, kToleranceUnits);
  // Same height, more width: the same mascot, with more stage to the sides.
  const Placement wide = mascotPlacement(1000, 406);
  EXPECT_NEAR(wide.leftPx, reference.leftPx + (1000 - 442) / 2, 2);
  EXPECT_NEAR(wide.rightPx, reference.rightPx + (1000 - 442) / 2, 2);
}

// ---- window controls ----

TEST(DancerScene, ControlsFadeAtTenTimesTheFrameTime) {
  const FakeSource source;
  auto scene = makeScene(false);
  sv::DancerFrameInput input = frameOf(442, 406, 1.0f, kFrameSec);
  const struct {
    bool inside;
    float dtSec;
    float hover;
  } steps[] = {
      {true, kFrameSec, 0.195f},
      {true, kFrameSec, 0.195f + 0.805f * 0.195f},
      {true, 0.1f, 1.0f},  // 10 dt reaches 1: straight to the target
      {false, 0.05f, 0.5f},
      {false, 0.05f, 0.25f},
      {true, 0.2f, 1.0f},  // beyond the frame-time limit too
  };
  for (const auto& step : steps) {
    input.cursorInside = step.inside;
    input.dtSec = step.dtSec;
    ASSERT_TRUE(scene->render(source, input));
    EXPECT_NEAR(scene->hover(), step.hover, 1e-5f);
  }
}

// Three scenes in the same state but for the pointer and the pin.
class DancerButtonsTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 442;
  static constexpr int kHeight = 406;
  static constexpr int kFrames = 30;

  sv::Canvas frame(bool cursorInside, bool pinned, int cursorX = kWidth / 2, int cursorY = kHeight / 2) {
    auto scene = makeScene(false);
    sv::DancerFrameInput input = frameOf(kWidth, kHeight);
    input.cursorInside = cursorInside;
    input.cursorX = cursorX;
    input.cursorY = cursorY;
    input.pinned = pinned;
    for (int k = 0; k < kFrames; ++k) scene->render(source_, input);
    return scene->canvas();
  }

  FakeSource source_;
  const sv::ButtonSquare close_ = sv::dancerCloseSquare(kWidth, 1.0f);
  const sv::ButtonSquare pin_ = sv::dancerPinSquare(kWidth, 1.0f);
};

TEST_F(DancerButtonsTest, WhilePinnedAndAwayOnlyThePinShowsAt45Percent) {
  const sv::Canvas away = frame(false, false);
  const sv::Canvas pinned = frame(false, true);
  const Box changed = differenceBox(away, pinned);
  ASSERT_FALSE(changed.empty()) << "no pin while pinned";
  EXPECT_TRUE(changed.inside(aroundSquare(pin_))) << "pinning changed pixels beyond the pin button";

  // A point of the disc clear of the icon: the gradient blended at 0.45.
  const int i = int(pin_.left) + 5;
  const int j = pin_.top + pin_.side / 2;
  const float t = (float(i) + 0.5f - pin_.left) / 26.0f;
  const sv::RGB gradient{sv::violet.r + (sv::pink.r - sv::violet.r) * t, sv::violet.g + (sv::pink.g - sv::violet.g) * t,
                         sv::violet.b + (sv::pink.b - sv::violet.b) * t};
  const float g[3] = {gradient.r, gradient.g, gradient.b};
  for (int k = 0; k < 3; ++k) {
    const float under = float(channel(pixel(away, i, j), k));
    const float expected = under + (g[k] * 255.0f - under) * 0.45f;
    EXPECT_NEAR(float(channel(pixel(pinned, i, j), k)), expected, 1.5f) << "channel " << k;
  }
}

TEST_F(DancerButtonsTest, ThePointerInsideShowsBothButtonsAndTheGrip) {
  const sv::Canvas away = frame(false, false);
  const sv::Canvas inside = frame(true, false);
  // The grip's strokes end 5 px from the corner and are up to 17.6 px long.
  const Box grip{kWidth - 26, kHeight - 26, kWidth, kHeight};
  const Box closeBox = aroundSquare(close_);
  const Box pinBox = aroundSquare(pin_);
  const Box all = differenceBox(away, inside);
  ASSERT_FALSE(all.empty());
  for (const Box& part : {closeBox, pinBox, grip}) {
    int differing = 0;
    for (int j = part.y0; j < part.y1; ++j) {
      for (int i = part.x0; i < part.x1; ++i) differing += pixel(away, i, j) != pixel(inside, i, j);
    }
    EXPECT_GT(differing, 20) << "box at " << part.x0 << "," << part.y0;
  }
  // Nothing else changes: every differing pixel lies in one of the three boxes.
  for (int j = 0; j < kHeight; ++j) {
    for (int i = 0; i < kWidth; ++i) {
      if (pixel(away, i, j) == pixel(inside, i, j)) continue;
      const bool known = [&] {
        for (const Box& part : {closeBox, pinBox, grip}) {
          if (i >= part.x0 && i < part.x1 && j >= part.y0 && j < part.y1) return true;
        }
        return false;
      }();
      ASSERT_TRUE(known) << "pixel " << i << "," << j << " changed with the pointer inside";
    }
  }
}

TEST_F(DancerButtonsTest, TheButtonUnderThePointerLightsUp) {
  const int closeX = int(close_.left) + close_.side / 2;
  const int closeY = close_.top + close_.side / 2;
  const sv::Canvas elsewhere = frame(true, false);
  const sv::Canvas overClose = frame(true, false, closeX, closeY);
  const Box changed = differenceBox(elsewhere, overClose);
  ASSERT_FALSE(changed.empty()) << "the close button does not react to the pointer";
  EXPECT_TRUE(changed.inside(aroundSquare(close_)));
  // The X turns white: its centre is brighter than the pink one.
  EXPECT_GT(channel(pixel(overClose, closeX, closeY), 1), channel(pixel(elsewhere, closeX, closeY), 1));
}

}  // namespace
