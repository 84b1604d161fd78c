#pragma once
// Colours and fixed rectangles of the setup window (layout units of the
// 760 x 480 layout). The shared palette comes from common/render/colour.h;
// these are the installer's own. Header only; any thread.

#include "common/render/colour.h"

namespace inst::style {

inline constexpr sv::RGB errorRose = sv::rgbHex(0xFF6A8A);
inline constexpr sv::RGB panelFill = sv::rgbHex(0x12081C);
inline constexpr sv::RGB cardFill = sv::rgbHex(0x1A0F24);
inline constexpr sv::RGB edgeHighlight = sv::rgbHex(0xFF8AE6);
inline constexpr sv::RGB titleGlowRun = sv::rgbHex(0xFFE6FA);
inline constexpr sv::RGB closeHover = sv::rgbHex(0xFF4070);
inline constexpr sv::RGB darkText = sv::rgbHex(0x1A1030);
inline constexpr sv::RGB black{0.0f, 0.0f, 0.0f};

// The mascot panel on the left.
inline constexpr float kPanelX = 24.0f;
inline constexpr float kPanelY = 60.0f;
inline constexpr float kPanelW = 290.0f;
inline constexpr float kPanelH = 396.0f;
inline constexpr float kPanelRadius = 18.0f;

// The page area on the right: texts start at kPageX, widgets span kPageW.
inline constexpr float kPageX = 342.0f;
inline constexpr float kPageW = 388.0f;
inline constexpr float kButtonY = 410.0f;
inline constexpr float kButtonH = 46.0f;

// What the Installing page redraws every frame (the percentage, the bar with
// its glow and shimmer, the status line) lies inside this rectangle, and
// nothing else of the page does.
inline constexpr float kInstallingLiveX = 330.0f;
inline constexpr float kInstallingLiveY = 220.0f;
inline constexpr float kInstallingLiveW = 430.0f;
inline constexpr float kInstallingLiveH = 120.0f;

// The title strip and its two buttons.
inline constexpr float kTitleStripH = 48.0f;
inline constexpr float kMinimizeX = 676.0f;
inline constexpr float kCloseX = 714.0f;
inline constexpr float kChromeButtonY = 12.0f;
inline constexpr float kChromeButtonW = 32.0f;
inline constexpr float kChromeButtonH = 28.0f;

// The agreement's text box: lines are drawn only with their baseline inside
// (kAgreementShowTop, kAgreementShowBottom); the visible height is 192.
inline constexpr float kAgreementFirstBaseline = 182.0f;
inline constexpr float kAgreementLineStep = 17.0f;
inline constexpr float kAgreementVisibleH = 192.0f;
inline constexpr float kAgreementShowTop = 172.0f;
inline constexpr float kAgreementShowBottom = 370.0f;
inline constexpr float kAgreementWrapW = 344.0f;

// Scrolling steps of the agreement, layout units.
inline constexpr float kWheelStepPerNotch = 40.0f;
inline constexpr float kArrowStep = 34.0f;
inline constexpr float kPageStep = 180.0f;

inline constexpr float kHaloPi = 3.14159f;  // the glow copies' angles k x pi / 6

}  // namespace inst::style
