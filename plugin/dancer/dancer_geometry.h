#pragma once
// Geometry of the detached mascot window, shared by its platform windows and
// its headless drawing: the monitor scale, the size it opens at, where it
// opens, which part of it the pointer is over, its close and pin buttons and
// the size a wheel notch zooms it to.
//
// Units: device pixels (integers) unless a name says otherwise; dpi is the
// monitor scale, device pixels per 96-dpi pixel, 1..3. Client coordinates
// have their origin at the window's top-left corner (the window has no
// non-client area, so window and client rectangles coincide).
// Thread: any (pure functions). Allocation: none.
#include <cstdint>
#include <vector>

namespace sv {

// The dancer's content is laid out on this many logical units of height.
inline constexpr float kDancerStageUnits = 290.0f;
// Neither side of the window may be dragged or zoomed below this.
inline constexpr int kDancerMinSidePx = 220;

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize& o) const { return width == o.width && height == o.height; }
};

// Right and bottom edges are exclusive, as in a Windows RECT.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const PixelRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// Where the window opens when the system names no monitor work area.
inline constexpr PixelRect kDancerFallbackWorkArea{0, 0, 1920, 1080};
// The work area the wheel zoom assumes when the system names none.
inline constexpr PixelRect kDancerZoomFallbackWorkArea{0, 0, 3840, 2160};

// The monitor scale from the screen's horizontal pixels per inch; 0 or less
// means no screen device context could be had. The result is 1..3: below 1
// (or unknown) gives 1, above 3 gives 3.
float dancerDpi(int logPixelsX);

// The window's opening size at a scale of 1..3: 1.4 times the editor's
// mascot panel (316 x 290), truncated (442 x 406 at 1, 663 x 609 at 1.5,
// 1327 x 1218 at 3).
PixelSize dancerInitialSize(float dpi);

// A window of `size` centred on `workArea` (integer halves; it may overhang
// an area smaller than itself).
PixelRect centredOn(const PixelRect& workArea, PixelSize size);

// The work area of the monitor at (x, y), for platforms that name the
// monitors and the desktop's work area separately: the monitor holding the
// point (else the one nearest to it) cut to the desktop's work area, or the
// whole monitor when the two do not meet. No monitors: the desktop's work
// area.
PixelRect monitorWorkArea(const std::vector<PixelRect>& monitors, const PixelRect& desktopWorkArea, int x, int y);

// What the pointer is over. The platform maps these to its own codes.
enum class DancerHit : std::int32_t {
  Client,   // a window button: the click reaches the window
  Caption,  // anywhere else: dragging moves the window
  Left,
  Right,
  Top,
  Bottom,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
};

enum class DancerButton : std::int32_t { None, Close, Pin };

// A button's square in client pixels. Its left edge is fractional at some
// scales (26 x dpi is not whole), its top and side are whole.
struct ButtonSquare {
  float left = 0.0f;
  int top = 0;
  int side = 0;
  bool contains(int x, int y) const {
    return float(x) >= left && float(x) < left + float(side) && y >= top && y < top + side;
  }
};

// The close button sits trunc(10 dpi) pixels from the top and right edges;
// the pin button 26 dpi + trunc(8 dpi) pixels further left.
ButtonSquare dancerCloseSquare(int clientWidth, float dpi);
ButtonSquare dancerPinSquare(int clientWidth, float dpi);
DancerButton dancerButtonAt(int x, int y, int clientWidth, float dpi);

// The hit test of a client point: the grip square in the bottom-right corner
// (side trunc(22 dpi)), then the resize borders (trunc(8 dpi) wide), then the
// two buttons, then the caption.
DancerHit dancerHitTest(int x, int y, int clientWidth, int clientHeight, float dpi);

// The window rectangle after one wheel step (a positive delta grows it by
// 1.1, any other shrinks it by 1 / 1.1). The factor is kept at or above
// 220 / the smaller side and then at or below what fits the work area's
// width and height; the centre stays put in integer halves.
PixelRect dancerZoomedRect(const PixelRect& window, const PixelRect& workArea, int wheelDelta);

}  // namespace sv
