// The stage: beams from the cached polar lookup, the ring of level bars, the
// floor glow, and that all of it stays inside the panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "common/mascot/stage.h"

namespace {

sv::Canvas blank(int w, int h, float scale = 1.0f) {
  sv::Canvas canvas;
  canvas.setSize(w, h, scale);
  return canvas;
}

std::uint32_t at(const sv::Canvas& c, int i, int j) { return c.pixels[std::size_t(j) * std::size_t(c.width) + std::size_t(i)]; }

struct Scene {
  std::array<float, sv::kLevelRingSize> ring{};
  sv::StageLook look;
  Scene(float headX, float headY) {
    look.headX = headX;
    look.headY = headY;
    look.levelRing = &ring;
  }
};

TEST(Stage, AnEmptyPixelRegionDrawsNothing) {
  Scene scene(50.0f, 50.0f);
  scene.ring.fill(1.0f);
  scene.look.energy = 1.0f;
  const sv::PanelRect panels[] = {{0.0f, 0.0f, 100.0f, 100.0f}, {200.0f, 0.0f, 100.0f, 100.0f},
                                  {0.0f, -150.0f, 100.0f, 100.0f}};
  const float scales[] = {0.0f, 1.0f, 1.0f};
  for (int k = 0; k < 3; ++k) {
    sv::Canvas canvas = blank(100, 100, scales[k]);
    sv::StageCache cache;
    sv::drawStage(canvas, panels[k], cache, scene.look);
    for (std::uint32_t p : canvas.pixels) ASSERT_EQ(p, 0u) << k;
    EXPECT_FALSE(cache.built) << k;
  }
}

TEST(Stage, BeamsFollowTheirAnglesAndIntensity) {
  // A tall panel with the bar ring far above it and the floor glow far below
  // the test row: only beams reach row 5. At time 0 beam 0 points straight up
  // and beam 4 (also pink) lies 0.053 rad to its left, so the pixel straight
  // above the origin takes pink twice; 0.3 rad off the vertical no beam is near.
  const sv::PanelRect panel{0.0f, 0.0f, 401.0f, 400.0f};
  for (const float energy : {0.0f, 0.5f}) {
    Scene scene(200.0f, -1000.0f);
    scene.look.energy = energy;
    sv::Canvas canvas = blank(401, 400);
    sv::StageCache cache;
    sv::drawStage(canvas, panel, cache, scene.look);
    const float intensity = 0.05f + 0.12f * energy;
    sv::Canvas expected = blank(1, 1);
    expected.blend(0, 0, sv::pink, intensity);
    expected.blend(0, 0, sv::pink, intensity);
    EXPECT_EQ(at(canvas, 200, 5), expected.pixels[0]) << energy;
    const int offColumn = 200 + int(std::lround(405.0 * std::tan(0.3)));
    EXPECT_EQ(at(canvas, offColumn, 5), 0u) << energy;
  }
}

TEST(Stage, EverythingStaysInsideThePanel) {
  Scene scene(50.0f, 40.0f);
  scene.ring.fill(1.0f);
  scene.look.energy = 1.0f;
  scene.look.level = 1.0f;
  const sv::PanelRect panel{10.0f, 10.0f, 80.0f, 70.0f};
  for (const std::int32_t mood : {0, 2}) {
    for (const float scale : {1.0f, 1.5f}) {
      scene.look.mood = mood;
      scene.look.timeSec = 1.3f;
      sv::Canvas canvas = blank(int(120 * scale), int(100 * scale), scale);
      sv::StageCache cache;
      sv::drawStage(canvas, panel, cache, scene.look);
      int inside = 0;
      for (int j = 0; j < canvas.height; ++j) {
        for (int i = 0; i < canvas.width; ++i) {
          const bool inPanel = i >= int(10 * scale) && i < int(90 * scale) && j >= int(10 * scale) && j < int(80 * scale);
          if (inPanel) {
            inside += at(canvas, i, j) != 0;
          } else {
            ASSERT_EQ(at(canvas, i, j), 0u) << i << "," << j << " mood " << mood << " scale " << scale;
          }
        }
      }
      EXPECT_GT(inside, 1000);
    }
  }
}

TEST(Stage, CacheFollowsThePanelAndTheScale) {
  Scene scene(60.0f, 50.0f);
  scene.look.timeSec = 0.7f;
  const sv::PanelRect first{0.0f, 0.0f, 100.0f, 90.0f};
  const sv::PanelRect moved{0.25f, 0.5f, 100.0f, 90.0f};  // same pixel region at scale 1, new beam origin
  sv::StageCache reused;
  sv::Canvas canvas = blank(120, 100);
  sv::drawStage(canvas, first, reused, scene.look);
  for (const float scale : {1.0f, 1.1f}) {
    canvas = blank(120, 100, scale);
    sv::drawStage(canvas, moved, reused, scene.look);
    sv::Canvas fresh = blank(120, 100, scale);
    sv::StageCache freshCache;
    sv::drawStage(fresh, moved, freshCache, scene.look);
    EXPECT_EQ(canvas.pixels, fresh.pixels) << scale;
  }
}

TEST(Stage, BarsGrowWithTheSungLevel) {
  // Differences between two draws show where the bars are: silent bars run
  // from 52 to 55 units around the head, loud ones reach up to 55 + 22 * 1.5.
  const sv::PanelRect panel{0.0f, 0.0f, 200.0f, 200.0f};
  const float headX = 100.0f;
  const float headY = 90.0f;
  const auto draw = [&](float level, float hy) {
    Scene scene(headX, hy);
    scene.ring.fill(level);
    scene.look.energy = 1.0f;
    sv::Canvas canvas = blank(200, 200);
    sv::StageCache cache;
    sv::drawStage(canvas, panel, cache, scene.look);
    return canvas;
  };
  const sv::Canvas noBars = draw(0.0f, -1000.0f);
  const sv::Canvas silent = draw(0.0f, headY);
  const sv::Canvas loud = draw(1.0f, headY);
  const float stroke = 1.6f + 1.0f;  // half the bar thickness plus the edge ramp
  float silentMin = 1e9f, silentMax = 0.0f, loudMax = 0.0f;
  for (int j = 0; j < 200; ++j) {
    for (int i = 0; i < 200; ++i) {
      const float r = std::hypot(float(i) + 0.5f - headX, float(j) + 0.5f - headY);
      if (at(silent, i, j) != at(noBars, i, j)) {
        silentMin = std::min(silentMin, r);
        silentMax = std::max(silentMax, r);
      }
      if (at(loud, i, j) != at(noBars, i, j)) loudMax = std::max(loudMax, r);
    }
  }
  EXPECT_GE(silentMin, 52.0f - stroke);
  EXPECT_LE(silentMax, 55.0f + stroke);
  EXPECT_GT(loudMax, 70.0f);
  EXPECT_LE(loudMax, 55.0f + 33.0f + stroke);
}

}  // namespace

namespace {

TEST(Stage, BeamWindowsLightExactlyWhatAFullScanLights) {
  // Rows above the beams' origin only test the columns near each beam's axis;
  // a cache whose rows are all marked for a full scan must give the very same
  // pixels, for calm and happy looks, at several scales and panel positions
  // (including panels partly off the canvas).
  struct Case {
    sv::PanelRect panel;
    float scale;
    int width, height;
    std::int32_t mood;
    float timeSec, energy;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, 316.0f, 290.0f}, 1.0f, 316, 290, 0, 0.0f, 0.0f},
      {{0.0f, 0.0f, 316.0f, 290.0f}, 2.0f, 632, 580, 2, 3.7f, 1.0f},
      {{10.5f, 7.25f, 316.0f, 290.0f}, 1.5f, 500, 460, 1, 12.3f, 0.6f},
      {{-40.0f, -30.0f, 316.0f, 290.0f}, 1.15f, 300, 280, 2, 0.9f, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " mood " << c.mood << " x " << c.panel.x);
    Scene scene(c.panel.centreX(), c.panel.y + 100.0f);
    scene.look.mood = c.mood;
    scene.look.timeSec = c.timeSec;
    scene.look.energy = c.energy;
    for (std::size_t k = 0; k < scene.ring.size(); ++k) scene.ring[k] = float(k % 5) / 4.0f;

    sv::StageCache cache;
    sv::Canvas windowed = blank(c.width, c.height, c.scale);
    sv::drawStage(windowed, c.panel, cache, scene.look);
    ASSERT_TRUE(cache.built);
    int windowedRows = 0;
    for (float reach : cache.rowReach) windowedRows += reach >= 0.0f ? 1 : 0;
    EXPECT_EQ(windowedRows, cache.rows) << "every row of a panel above its beam origin can use windows";

    for (float& reach : cache.rowReach) reach = -1.0f;
    sv::Canvas fullScan = blank(c.width, c.height, c.scale);
    sv::drawStage(fullScan, c.panel, cache, scene.look);
    ASSERT_EQ(windowed.pixels.size(), fullScan.pixels.size());
    for (std::size_t p = 0; p < windowed.pixels.size(); ++p) {
      ASSERT_EQ(windowed.pixels[p], fullScan.pixels[p]) << "pixel " << p;
    }
  }
}

// The sweat drop hangs from its point as a teardrop: narrow at the top,
// round below, light blue inside a dark outline like the artwork's, with a
// white highlight; and it leaves the panel's outermost pixels alone.
TEST(SweatDrop, IsAnOutlinedTeardropBelowItsPoint) {
  constexpr std::uint32_t kSkin = 0xFFE6DAu;
  sv::Canvas canvas = blank(200, 200, 2.0f);
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), kSkin);
  sv::drawSweatDrop(canvas, {0.0f, 0.0f, 100.0f, 100.0f}, 50.0f, 20.0f);  // point at device (100, 40)

  int firstRow = -1, lastRow = -1;
  for (int j = 0; j < canvas.height; ++j) {
    for (int i = 0; i < canvas.width; ++i) {
      if (at(canvas, i, j) == kSkin) continue;
      if (firstRow < 0) firstRow = j;
      lastRow = j;
    }
  }
  EXPECT_GE(firstRow, 35);  // the point and its outline, nothing above
  EXPECT_LE(firstRow, 40);
  EXPECT_GE(lastRow, 70);   // bulb 10 units below the point, radius 5, outline
  EXPECT_LE(lastRow, 75);
  auto widthOfRow = [&](int j) {
    int n = 0;
    for (int i = 0; i < canvas.width; ++i) n += at(canvas, i, j) != kSkin;
    return n;
  };
  // Widening steadily from the point down to the bulb's centre (device row 60).
  EXPECT_LT(2 * widthOfRow(42), widthOfRow(60)) << "narrow near the point";
  EXPECT_LT(widthOfRow(42), widthOfRow(48));
  EXPECT_LT(widthOfRow(48), widthOfRow(54));
  EXPECT_LT(widthOfRow(54), widthOfRow(60));

  EXPECT_EQ(at(canvas, 100, 62), 0x9FE3FFu) << "light blue body";
  int darkest = 255 * 3;
  bool highlight = false;
  for (int j = 40; j < 76; ++j) {
    for (int i = 80; i < 120; ++i) {
      const std::uint32_t p = at(canvas, i, j);
      const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
      darkest = std::min(darkest, r + g + b);
      highlight = highlight || (r >= 240 && g >= 240 && b >= 240);
    }
  }
  EXPECT_LT(darkest, 200) << "a dark outline";
  EXPECT_TRUE(highlight);

  // At the panel's right edge (device column 104) its outermost column stays untouched.
  sv::Canvas edge = blank(200, 200, 2.0f);
  sv::drawSweatDrop(edge, {0.0f, 0.0f, 52.0f, 100.0f}, 50.0f, 20.0f);
  bool drawn = false;
  for (int j = 0; j < edge.height; ++j) {
    for (int i = 0; i < edge.width; ++i) {
      if (at(edge, i, j) == 0u) continue;
      drawn = true;
      EXPECT_LE(i, 102) << i << "," << j;
    }
  }
  EXPECT_TRUE(drawn);
}

}  // namespace
