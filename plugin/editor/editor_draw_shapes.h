#pragma once
// Drawing building blocks of the editor that the canvas does not offer:
// pixel boxes of layout rectangles and block copies between canvases, the
// editor's capsule stroke with an optional pixel clip, the knob's stack of
// value-arc passes evaluated in one sweep, and the level pulse's ring glow.
//
// Every routine leaves exactly the pixels the plain canvas operations would
// (the tests keep those plain versions and compare whole canvases): the
// shortcuts only avoid visiting pixels that cannot change and repeating the
// per-pixel geometry that several passes share.
//
// Units: layout units unless a name says Px (device pixels). Angles in
// radians from 12 o'clock, clockwise. Thread: the editor's drawing thread.
// Allocation: none.
#include <cstdint>
#include <vector>

#include "common/render/canvas.h"
#include "common/render/pixel_box.h"
#include "plugin/editor/editor_layout.h"

namespace sv::editor_draw {

using PixelBox = sv::PixelBox;

// The editor's panel fill and the highlight line along a panel's top edge.
inline constexpr RGB kPanelFill = rgbHex(0x1A0F24);
inline constexpr RGB kEdgeHighlight = rgbHex(0xFF8AE6);
// How the background's side panels are drawn over the deep background.
inline constexpr float kSidePanelFillAlpha = 0.78f;
inline constexpr float kSidePanelTintAlpha = 0.05f;
inline constexpr float kSidePanelLineInset = 9.0f;
inline constexpr float kSidePanelLineHeight = 1.2f;
inline constexpr float kSidePanelLineAlpha = 0.35f;

// A side panel of the editor's background (corner radius kPanelCornerRadius):
// the panel fill, a faint hot-pink tint and the highlight line along its top
// edge, kSidePanelLineInset in from both ends.
void sidePanel(Canvas& canvas, const LayoutRect& panel);

// The pixels that cover a layout rectangle: left and top edges rounded down,
// right and bottom up, clipped to a width x height canvas.
PixelBox coveringBox(const LayoutRect& rect, float scale, int width, int height);

// The window's update rectangle of a layout rectangle: every value times the
// scale truncated toward zero, then 2 extra pixels of width and height (the
// anti-aliased rim), clipped to a width x height canvas.
PixelBox updateBox(const LayoutRect& rect, float scale, int width, int height);

// Copies the rows of `box` from one pixel buffer to another of the same width.
void copyBox(const std::uint32_t* from, std::uint32_t* to, int width, const PixelBox& box);

// Appends the pixels of `box` to `out`, and writes them back from `in`
// starting at `offset` (returns the offset after them).
void saveBox(const std::vector<std::uint32_t>& pixels, int width, const PixelBox& box,
             std::vector<std::uint32_t>& out);
std::size_t restoreBox(const std::vector<std::uint32_t>& in, std::size_t offset, int width, const PixelBox& box,
                       std::vector<std::uint32_t>& pixels);

// A segment of the given thickness with round caps: fillSdf over the
// segment's box with the distance to the segment minus half the thickness.
// Only pixels inside `clip` are touched; inside it the result is that of the
// unclipped stroke.
void strokeCapsule(Canvas& canvas, float x0, float y0, float x1, float y1, float thickness, RGB colour,
                   float alpha, const PixelBox& clip);
PixelBox wholeCanvas(const Canvas& canvas);

// One ring pass of a knob's value arc: thickness, alpha, and whether it is
// coloured by the violet-to-pink ramp along the arc or by `colour`.
struct ArcPass {
  float thickness;
  float alpha;
  bool ramp;
  RGB colour;
};

// The violet-to-pink colour at relative position t along a value arc.
RGB valueRamp(float t);

// Draws the passes in order around one centre and radius between the angles
// a0 and a1, as the same number of Canvas::arc calls would (ramp passes with
// valueRamp), but finding each pixel's angle and distances once.
void arcPasses(Canvas& canvas, float cx, float cy, float r, float a0, float a1, const ArcPass* passes,
               int passCount);

// The level pulse around a knob: every pixel whose centre lies at device
// distance d with innerPx <= d <= outerPx from (cx, cy) * scale is blended
// towards `colour` by strength * (1 - (d - innerPx) / (outerPx - innerPx))^2
// (capped at 1). Pixels outside `clip` are left alone.
void ringGlow(Canvas& canvas, float cx, float cy, float inner, float outer, RGB colour, float strength,
              const PixelBox& clip);

}  // namespace sv::editor_draw
