/*
 * Pure pixel geometry for the detached mascot window: the scale from the screen's pixels per inch,
 * the opening size, centring, picking a monitor's work area, the close and pin button squares, the
 * hit test and the wheel zoom. Nothing is stored between calls. The button squares are computed
 * once and reused by dancerButtonAt and dancerHitTest, so the hit test agrees with wherever the
 * scene draws the buttons from the same squares.
 */
#include "plugin/dancer/dancer_geometry.h"

#include <algorithm>
#include <cmath>

namespace sv {

namespace {

constexpr float kBaseDpi = 96.0f;
constexpr float kMinDpi = 1.0f;
constexpr float kMaxDpi = 3.0f;

// The opening size is 1.4 times the editor's 316 x 290 mascot panel. The
// factor is applied as tenths of whole pixels so that sizes that are whole
// in decimal (406 at 1, 609 at 1.5, 1218 at 3) are not truncated one pixel
// short by binary rounding of 1.4.
constexpr double kOpenWidthTenths = 14.0 * 316.0;
constexpr double kOpenHeightTenths = 14.0 * 290.0;

// Device pixels per unit of dpi.
constexpr float kButtonSidePx = 26.0f;
constexpr float kButtonMarginPx = 10.0f;  // from the top and right edges
constexpr float kButtonGapPx = 8.0f;      // between the two buttons
constexpr float kBorderPx = 8.0f;
constexpr float kGripPx = 22.0f;

constexpr double kZoomStep = 1.1;

int truncPx(float v) { return int(v); }

}  // namespace

float dancerDpi(int logPixelsX) {
  // Zero or less means no pixels-per-inch reading, so the smallest scale is used.
  if (logPixelsX <= 0) return kMinDpi;
  return std::clamp(float(logPixelsX) / kBaseDpi, kMinDpi, kMaxDpi);
}

PixelSize dancerInitialSize(float dpi) {
  const double d = double(std::clamp(dpi, kMinDpi, kMaxDpi));
  // At 1: 4424 / 10 = 442.4 and 4060 / 10 = 406, giving 442 x 406. At 1.5: 663.6 and 609, giving
  // 663 x 609.
  return PixelSize{int(d * kOpenWidthTenths / 10.0), int(d * kOpenHeightTenths / 10.0)};
}

PixelRect centredOn(const PixelRect& workArea, PixelSize size) {
  // Integer halving: when the area is smaller than the window, the offset is negative and the
  // window overhangs both sides.
  const int left = workArea.left + (workArea.width() - size.width) / 2;
  const int top = workArea.top + (workArea.height() - size.height) / 2;
  return PixelRect{left, top, left + size.width, top + size.height};
}

PixelRect monitorWorkArea(const std::vector<PixelRect>& monitors, const PixelRect& desktopWorkArea, int x, int y) {
  const PixelRect* best = nullptr;
  long long bestDistance = 0;
  for (const PixelRect& m : monitors) {
    // Empty monitors are skipped, so a list holding only empty ones gives the desktop work area.
    if (m.width() <= 0 || m.height() <= 0) continue;
    // Squared distance from the point to the monitor (0 inside it).
    const long long dx = x < m.left ? m.left - x : x >= m.right ? x - (m.right - 1) : 0;
    const long long dy = y < m.top ? m.top - y : y >= m.bottom ? y - (m.bottom - 1) : 0;
    const long long distance = dx * dx + dy * dy;
    // Strict less-than keeps the earlier monitor on a tie, so a point inside two overlapping
    // monitors picks the first in the list.
    if (best == nullptr || distance < bestDistance) {
      best = &m;
      bestDistance = distance;
    }
  }
  if (best == nullptr) return desktopWorkArea;
  const PixelRect cut{std::max(best->left, desktopWorkArea.left), std::max(best->top, desktopWorkArea.top),
                      std::min(best->right, desktopWorkArea.right), std::min(best->bottom, desktopWorkArea.bottom)};
  // When the monitor and the desktop work area do not overlap, the whole monitor is used.
  return cut.width() > 0 && cut.height() > 0 ? cut : *best;
}

ButtonSquare dancerCloseSquare(int clientWidth, float dpi) {
  ButtonSquare square;
  // The margin is truncated and the side is not. At dpi 1.25 and width 442: 442 - 12 - 32.5 =
  // 397.5, with side trunc(32.5) = 32.
  square.left = float(clientWidth - truncPx(kButtonMarginPx * dpi)) - kButtonSidePx * dpi;
  square.top = truncPx(kButtonMarginPx * dpi);
  square.side = truncPx(kButtonSidePx * dpi);
  return square;
}

ButtonSquare dancerPinSquare(int clientWidth, float dpi) {
  ButtonSquare square = dancerCloseSquare(clientWidth, dpi);
  // At dpi 1.5 and width 442 the close square starts at 388, so the pin square starts at 388 - (39
  // + 12) = 337.
  square.left -= kButtonSidePx * dpi + float(truncPx(kButtonGapPx * dpi));
  return square;
}

DancerButton dancerButtonAt(int x, int y, int clientWidth, float dpi) {
  if (dancerCloseSquare(clientWidth, dpi).contains(x, y)) return DancerButton::Close;
  if (dancerPinSquare(clientWidth, dpi).contains(x, y)) return DancerButton::Pin;
  return DancerButton::None;
}

DancerHit dancerHitTest(int x, int y, int clientWidth, int clientHeight, float dpi) {
  const int border = truncPx(kBorderPx * dpi);
  const int grip = truncPx(kGripPx * dpi);
  // The grip is tested first, so it takes precedence over the right and bottom borders and over
  // any button in that corner.
  if (x >= clientWidth - grip && y >= clientHeight - grip) return DancerHit::BottomRight;

  const bool left = x < border;
  const bool right = x >= clientWidth - border;
  const bool top = y < border;
  const bool bottom = y >= clientHeight - border;
  if (left && top) return DancerHit::TopLeft;
  if (right && top) return DancerHit::TopRight;
  if (left && bottom) return DancerHit::BottomLeft;
  if (right && bottom) return DancerHit::BottomRight;
  if (left) return DancerHit::Left;
  if (right) return DancerHit::Right;
  if (top) return DancerHit::Top;
  if (bottom) return DancerHit::Bottom;

  // Buttons report Client so their clicks reach the window; because borders are tested first, a
  // border pixel over a button resizes.
  if (dancerButtonAt(x, y, clientWidth, dpi) != DancerButton::None) return DancerHit::Client;
  return DancerHit::Caption;
}

PixelRect dancerZoomedRect(const PixelRect& window, const PixelRect& workArea, int wheelDelta) {
  const int w = window.width();
  const int h = window.height();
  const double lower = double(kDancerMinSidePx) / double(std::min(w, h));
  const double upper = std::min(double(workArea.height()) / double(h), double(workArea.width()) / double(w));
  const double step = wheelDelta > 0 ? kZoomStep : 1.0 / kZoomStep;
  // The upper bound wins over the lower one. For 442 x 406 in 1920 x 1080 with a positive delta:
  // lower 0.54, upper 2.66, factor 1.1, giving 486 x 447.
  const double factor = std::min(upper, std::max(step, lower));
  const int newWidth = int(std::lround(double(w) * factor));
  const int newHeight = int(std::lround(double(h) * factor));
  // For the case above: left + 221 - 243, so the window moves 22 pixels left.
  const int left = window.left + w / 2 - newWidth / 2;
  const int top = window.top + h / 2 - newHeight / 2;
  return PixelRect{left, top, left + newWidth, top + newHeight};
}

}  // namespace sv
