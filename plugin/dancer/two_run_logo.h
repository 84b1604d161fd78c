#pragma once
// The product's logo as every window of the plug-in and the installer draws
// it: the name in two bold runs split after its third letter, the first in
// white, the second in a light pink over a soft glow of twelve faint hot-pink
// copies set around it on a small circle.
//
// The windows differ only in the numbers of LogoStyle. This file depends on
// the canvas alone, so that every window can share it.
//
// Units: logical canvas units. Thread: the canvas's drawing thread.
// Allocation: only when a glyph is first rasterised (see Canvas::text).
#include "common/render/canvas.h"

namespace sv {

struct LogoStyle {
  float x = 0.0f;          // start of the first run
  float baseline = 0.0f;
  float size = 0.0f;       // font pixel height, logical units
  float spacing = 0.0f;    // letter spacing of both runs
  float firstAlpha = 1.0f;
  float runGap = 0.0f;     // between the end of the first run and the second
  float haloRadius = 0.0f; // distance of the glow copies from the second run
  float haloAlpha = 0.0f;  // each copy
  float haloSpacing = 0.0f;
  RGB secondColour{};
};

// The twelve glow copies sit at angles k x pi / 6 with pi taken as 3.14159
// (the value the pictures were made with), k = 0 .. 11.
void drawTwoRunLogo(Canvas& canvas, const LogoStyle& style);

}  // namespace sv
