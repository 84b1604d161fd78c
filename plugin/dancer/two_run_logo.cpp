/*
 * Draws the two-run wordmark. The first run is white. Twelve faint hot-pink copies of the second
 * run are placed on a circle of haloRadius around its position. The second run is then drawn over
 * them in its own colour at full alpha.
 */
#include "plugin/dancer/two_run_logo.h"

#include "common/mascot/mascot_basics.h"

namespace sv {

namespace {

constexpr const char* kFirstRun = "Sov";
constexpr const char* kSecondRun = "rita";
constexpr int kHaloCopies = 12;
constexpr float kHaloPi = 3.14159f;
constexpr bool kBold = true;

}  // namespace

void drawTwoRunLogo(Canvas& canvas, const LogoStyle& style) {
  const float firstWidth = canvas.textWidth(kFirstRun, style.size, kBold, style.spacing);
  canvas.text(kFirstRun, style.x, style.baseline, style.size, white, alignLeft, kBold, style.spacing,
              style.firstAlpha);
  // The second run starts where the measured first run ends, plus the gap.
  const float secondX = style.x + firstWidth + style.runGap;
  for (int k = 0; k < kHaloCopies; ++k) {
    // Steps of pi / 6 place the twelve copies once around the circle.
    const float angle = float(k) * kHaloPi / 6.0f;
    canvas.text(kSecondRun, secondX + style.haloRadius * cosOf(angle), style.baseline + style.haloRadius * sinOf(angle),
                style.size, hotPink, alignLeft, kBold, style.haloSpacing, style.haloAlpha);
  }
  // Drawn last so it sits above its own glow.
  canvas.text(kSecondRun, secondX, style.baseline, style.size, style.secondColour, alignLeft, kBold, style.spacing,
              1.0f);
}

}  // namespace sv
