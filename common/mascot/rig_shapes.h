#pragma once
// The mascot's two vector shapes, drawn as signed-distance fills on an
// sv::Canvas: a filled heart and a capsule (a thick segment with round ends)
// that stays inside the rig's panel.
//
// Units: logical canvas units in, device pixels inside the distance
// functions. Thread: the rig's drawing thread. Allocation: none.

#include "common/mascot/mascot_basics.h"
#include "common/render/canvas.h"

namespace sv {

// A heart centred at (cx, cy): its tip lies 0.2 * size below the centre, its
// lobes reach about 0.9 * size above it, and it is about 1.2 * size wide.
void drawHeart(Canvas& canvas, float cx, float cy, float size, RGB colour, float alpha);

// A segment (x0, y0) -> (x1, y1) of the given thickness with round ends.
// Its box is kept inside the panel inset by 2 device pixels at the left and
// top and 3 at the right and bottom; a capsule whose box is empty after that
// draws nothing.
void drawCapsule(Canvas& canvas, const PanelRect& panel, float x0, float y0, float x1, float y1, float thickness,
                 RGB colour, float alpha);

}  // namespace sv
