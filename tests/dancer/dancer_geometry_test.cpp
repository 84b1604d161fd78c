// The dancer window's geometry: monitor scale, opening size and place, hit
// test, button squares and wheel zoom.
#include <gtest/gtest.h>

#include <algorithm>

#include "plugin/dancer/dancer_geometry.h"
#include "tests/support/case_names.h"

namespace {

using sv::DancerButton;
using sv::DancerHit;
using sv::PixelRect;
using sv::PixelSize;

// ---- monitor scale and opening size ----

struct SizeCase {
  int logPixelsX;  // 0: no screen device context
  float dpi;
  PixelSize size;
};

class OpeningSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(OpeningSizeTest, FollowsTheScreenScale) {
  const SizeCase& c = GetParam();
  const float dpi = sv::dancerDpi(c.logPixelsX);
  EXPECT_FLOAT_EQ(dpi, c.dpi) << c.logPixelsX;
  const PixelSize size = sv::dancerInitialSize(dpi);
  EXPECT_EQ(size.width, c.size.width) << c.logPixelsX;
  EXPECT_EQ(size.height, c.size.height) << c.logPixelsX;
}

INSTANTIATE_TEST_SUITE_P(
    Screens, OpeningSizeTest,
    ::testing::Values(SizeCase{0, 1.0f, {442, 406}},      // no screen device context
                      SizeCase{72, 1.0f, {442, 406}},     // below 96 dpi
                      SizeCase{96, 1.0f, {442, 406}},
                      SizeCase{120, 1.25f, {553, 507}},   // 1.4 x 1.25 x 316 is exactly 553
                      SizeCase{144, 1.5f, {663, 609}},    // 1.4 x 1.5 x 290 is exactly 609
                      SizeCase{192, 2.0f, {884, 812}},
                      SizeCase{288, 3.0f, {1327, 1218}},
                      SizeCase{480, 3.0f, {1327, 1218}}),  // 500 % is held at 3
    [](const ::testing::TestParamInfo<SizeCase>& one) {
      return one.param.logPixelsX == 0 ? std::string("no_screen") : std::to_string(one.param.logPixelsX) + "_dpi";
    });

TEST(DancerPlacement, CentresOnTheWorkArea) {
  struct Case {
    PixelRect area;
    PixelSize size;
    PixelRect expected;
  };
  const Case cases[] = {
      {sv::kDancerFallbackWorkArea, {442, 406}, {739, 337, 1181, 743}},
      {{1920, 0, 4480, 1400}, {663, 609}, {2868, 395, 3531, 1004}},  // a second monitor, taskbar below
      {{-1280, -200, 0, 824}, {442, 406}, {-861, 109, -419, 515}},   // left of and above the primary
      {{0, 0, 1280, 720}, {1327, 1218}, {-23, -249, 1304, 969}},     // larger than the area: overhangs evenly
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sv::centredOn(c.area, c.size), c.expected) << c.area.left << "," << c.area.top;
  }
}

// Two monitors side by side under one desktop whose work area leaves a
// panel along the top of both.
TEST(DancerPlacement, WorkAreaOfTheMonitorAtAPoint) {
  const std::vector<PixelRect> monitors{{0, 0, 1920, 1080}, {1920, 0, 4480, 1440}};
  const PixelRect desktop{0, 32, 4480, 1440};
  struct Case {
    int x, y;
    PixelRect expected;
  };
  const Case cases[] = {
      {100, 500, {0, 32, 1920, 1080}},       // on the first monitor
      {1919, 10, {0, 32, 1920, 1080}},       // its last column, on the panel
      {1920, 10, {1920, 32, 4480, 1440}},    // the second monitor's first column
      {500, 1300, {0, 32, 1920, 1080}},      // below the first, in no monitor: nearest is the first
      {1950, 1300, {1920, 32, 4480, 1440}},  // below the first, inside the second
      {9000, -50, {1920, 32, 4480, 1440}},   // far off to the right
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sv::monitorWorkArea(monitors, desktop, c.x, c.y), c.expected) << c.x << "," << c.y;
  }
  // No monitors named: the desktop's work area; a monitor the work area
  // does not meet: the whole monitor.
  EXPECT_EQ(sv::monitorWorkArea({}, desktop, 10, 10), desktop);
  EXPECT_EQ(sv::monitorWorkArea({{0, 0, 1920, 1080}}, PixelRect{2000, 0, 3000, 1000}, 10, 10),
            (PixelRect{0, 0, 1920, 1080}));
}

// ---- buttons and hit test ----

TEST(DancerButtons, SquaresSitInTheTopRightCornerInDevicePixels) {
  struct Case {
    int clientWidth;
    float dpi;
    float closeLeft, pinLeft;
    int top, side;
  };
  const Case cases[] = {
      {442, 1.0f, 406.0f, 372.0f, 10, 26},
      {442, 1.25f, 397.5f, 355.0f, 12, 32},  // 26 x 1.25 = 32.5: a half-pixel edge, a whole side
      {663, 1.5f, 609.0f, 558.0f, 15, 39},
      {1327, 3.0f, 1219.0f, 1117.0f, 30, 78},
  };
  for (const Case& c : cases) {
    const sv::ButtonSquare close = sv::dancerCloseSquare(c.clientWidth, c.dpi);
    const sv::ButtonSquare pin = sv::dancerPinSquare(c.clientWidth, c.dpi);
    EXPECT_FLOAT_EQ(close.left, c.closeLeft) << c.dpi;
    EXPECT_FLOAT_EQ(pin.left, c.pinLeft) << c.dpi;
    EXPECT_EQ(close.top, c.top) << c.dpi;
    EXPECT_EQ(pin.top, c.top) << c.dpi;
    EXPECT_EQ(close.side, c.side) << c.dpi;
    EXPECT_EQ(pin.side, c.side) << c.dpi;
  }
}

TEST(DancerButtons, AHalfPixelEdgeTakesTheFirstWholePixelInside) {
  // dpi 1.25, width 442: the close square spans [397.5, 429.5) x [12, 44).
  const struct {
    int x, y;
    DancerButton expected;
  } cases[] = {
      {397, 20, DancerButton::None}, {398, 20, DancerButton::Close}, {429, 20, DancerButton::Close},
      {430, 20, DancerButton::None}, {410, 11, DancerButton::None},  {410, 12, DancerButton::Close},
      {410, 43, DancerButton::Close}, {410, 44, DancerButton::None},  {355, 20, DancerButton::Pin},
      {386, 20, DancerButton::Pin},  {387, 20, DancerButton::None},  // between the two buttons
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sv::dancerButtonAt(c.x, c.y, 442, 1.25f), c.expected) << c.x << "," << c.y;
  }
}

struct HitCase {
  const char* what;
  int x, y;
  DancerHit expected;
};

// Test names show the case, not the bytes of its pointer.
void PrintTo(const HitCase& c, std::ostream* out) { *out << c.what; }

class HitTestAtDpi1 : public ::testing::TestWithParam<HitCase> {};

// A 442 x 406 window at dpi 1: borders 8 px, grip 22 px.
TEST_P(HitTestAtDpi1, Classifies) {
  const HitCase& c = GetParam();
  EXPECT_EQ(sv::dancerHitTest(c.x, c.y, 442, 406, 1.0f), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Window442x406, HitTestAtDpi1,
    ::testing::Values(HitCase{"top-left corner", 0, 0, DancerHit::TopLeft},
                      HitCase{"top-left, inner pixel", 7, 7, DancerHit::TopLeft},
                      HitCase{"top-right corner", 441, 0, DancerHit::TopRight},
                      HitCase{"bottom-left corner", 0, 405, DancerHit::BottomLeft},
                      HitCase{"bottom-right corner", 441, 405, DancerHit::BottomRight},
                      HitCase{"left edge", 7, 200, DancerHit::Left},
                      HitCase{"just inside the left edge", 8, 200, DancerHit::Caption},
                      HitCase{"right edge", 434, 200, DancerHit::Right},
                      HitCase{"just inside the right edge", 433, 200, DancerHit::Caption},
                      HitCase{"top edge", 200, 7, DancerHit::Top},
                      HitCase{"bottom edge", 200, 398, DancerHit::Bottom},
                      HitCase{"grip square, inside the borders", 420, 384, DancerHit::BottomRight},
                      HitCase{"left of the grip", 419, 390, DancerHit::Caption},
                      HitCase{"grip beats the bottom edge", 425, 400, DancerHit::BottomRight},
                      HitCase{"close button", 419, 23, DancerHit::Client},
                      HitCase{"pin button", 385, 23, DancerHit::Client},
                      HitCase{"between the buttons", 400, 23, DancerHit::Caption},
                      HitCase{"below the buttons", 419, 36, DancerHit::Caption},
                      HitCase{"the middle drags", 221, 203, DancerHit::Caption}),
    [](const ::testing::TestParamInfo<HitCase>& one) { return sv_test::caseName(one.param.what); });

TEST(DancerHitTest, BordersAndGripGrowWithTheScale) {
  // dpi 1.5: borders trunc(12), grip trunc(33).
  EXPECT_EQ(sv::dancerHitTest(11, 300, 663, 609, 1.5f), DancerHit::Left);
  EXPECT_EQ(sv::dancerHitTest(12, 300, 663, 609, 1.5f), DancerHit::Caption);
  EXPECT_EQ(sv::dancerHitTest(630, 576, 663, 609, 1.5f), DancerHit::BottomRight);
  EXPECT_EQ(sv::dancerHitTest(629, 576, 663, 609, 1.5f), DancerHit::Caption);
  EXPECT_EQ(sv::dancerHitTest(628, 34, 663, 609, 1.5f), DancerHit::Client);  // close: [609, 648) x [15, 54)
}

// ---- wheel zoom ----

struct ZoomCase {
  const char* what;
  PixelRect window;
  PixelRect area;
  int delta;
  PixelRect expected;
};

void PrintTo(const ZoomCase& c, std::ostream* out) { *out << c.what; }

class ZoomTest : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomTest, ScalesAboutTheCentre) {
  const ZoomCase& c = GetParam();
  const PixelRect r = sv::dancerZoomedRect(c.window, c.area, c.delta);
  EXPECT_EQ(r, c.expected) << c.what << ": got " << r.left << "," << r.top << " " << r.width() << "x" << r.height();
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ZoomTest,
    ::testing::Values(
        // 442 x 1.1 = 486.2, 406 x 1.1 = 446.6; centre (321, 303) kept in integer halves.
        ZoomCase{"one notch up", {100, 100, 542, 506}, sv::kDancerZoomFallbackWorkArea, 120, {78, 80, 564, 527}},
        ZoomCase{"one notch down", {100, 100, 542, 506}, sv::kDancerZoomFallbackWorkArea, -120, {120, 119, 522, 488}},
        ZoomCase{"a zero delta shrinks", {100, 100, 542, 506}, sv::kDancerZoomFallbackWorkArea, 0,
                 {120, 119, 522, 488}},
        // 220 / 230 is above 1 / 1.1: the smaller side lands on 220.
        ZoomCase{"down to the minimum", {0, 0, 400, 230}, sv::kDancerZoomFallbackWorkArea, -120, {9, 5, 392, 225}},
        ZoomCase{"at the minimum", {0, 0, 300, 220}, sv::kDancerZoomFallbackWorkArea, -120, {0, 0, 300, 220}},
        // 1920 / 1800 is below 1.1: the width lands on the work area's.
        ZoomCase{"up to the work area", {60, 40, 1860, 1040}, {0, 0, 1920, 1080}, 120, {0, 7, 1920, 1074}},
        ZoomCase{"filling the work area", {0, 0, 1920, 1080}, {0, 0, 1920, 1080}, 120, {0, 0, 1920, 1080}}),
    [](const ::testing::TestParamInfo<ZoomCase>& one) { return sv_test::caseName(one.param.what); });

TEST(DancerZoom, RepeatedNotchesStayWithinTheLimits) {
  const PixelRect area{0, 0, 2560, 1400};
  const PixelRect starts[] = {{100, 100, 542, 506}, {0, 0, 220, 220}, {10, 10, 1010, 416}, {500, 300, 721, 1300}};
  for (const PixelRect& start : starts) {
    for (int delta : {120, -120}) {
      PixelRect r = start;
      for (int notch = 0; notch < 40; ++notch) {
        r = sv::dancerZoomedRect(r, area, delta);
        ASSERT_GE(std::min(r.width(), r.height()), sv::kDancerMinSidePx) << start.left << " notch " << notch;
        ASSERT_LE(r.width(), area.width()) << start.left << " notch " << notch;
        ASSERT_LE(r.height(), area.height()) << start.left << " notch " << notch;
      }
    }
  }
}

}  // namespace
