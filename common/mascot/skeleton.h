#pragma once
// The mascot's skeleton: four bones (body, chest, left and right hair) that
// place the cut-out layers, and the design frame that maps the artwork's
// design units into the rig's panel.
//
// Units: bone transforms work in design units (the units of the layer
// placements, y downwards); angles are radians, positive turning clockwise
// on screen. The design frame scales the character to the panel height,
// centres it on its base pivot and lets it stand 6 units below the panel's
// bottom edge.
// Thread: any. Allocation: none.

#include "common/mascot/mascot_basics.h"

namespace sv {

// Pivots in design units.
inline constexpr float kBasePivotX = 176.4f;
inline constexpr float kBasePivotY = 430.5f;
inline constexpr float kChestPivotX = 186.9f;
inline constexpr float kChestPivotY = 235.2f;
inline constexpr float kLeftHairPivotX = 102.9f;
inline constexpr float kLeftHairPivotY = 128.1f;
inline constexpr float kRightHairPivotX = 270.9f;
inline constexpr float kRightHairPivotY = 128.1f;

// Where design units land in the panel: logical = base + unitsPerDesign * design.
struct DesignFrame {
  float unitsPerDesign = 0.0f;  // logical units per design unit ("A")
  float baseX = 0.0f;
  float baseY = 0.0f;

  float toLogicalX(float designX) const { return baseX + unitsPerDesign * designX; }
  float toLogicalY(float designY) const { return baseY + unitsPerDesign * designY; }
};

DesignFrame designFrameOf(const PanelRect& panel);

// p -> R(angle) * p + (tx, ty), design units.
struct Bone {
  float angle = 0.0f;  // total angle, radians
  float cosA = 1.0f;
  float sinA = 0.0f;
  float tx = 0.0f;
  float ty = 0.0f;

  float mapX(float px, float py) const { return cosA * px - sinA * py + tx; }
  float mapY(float px, float py) const { return sinA * px + cosA * py + ty; }
};

// The animation state the bones follow.
struct SkeletonPose {
  float bobPos = 0.0f;     // radians
  float tailLeft = 0.0f;   // radians
  float tailRight = 0.0f;  // radians
  float sleepy = 0.0f;     // 0..1
  float energy = 0.0f;     // 0..1
  float anger = 0.0f;      // 0..1
  float beatPhase = 0.0f;  // beats
  float timeSec = 0.0f;
  float breath = 0.0f;     // logical units
  float bounce = 0.0f;     // logical units
};

struct Skeleton {
  Bone body;
  Bone chest;
  Bone leftHair;
  Bone rightHair;
};

// The bones for a pose. The sway and shake are a fixed number of logical
// units whatever the panel size, so they are divided by the frame's scale
// (and left out for a panel too short to show the character).
Skeleton poseSkeleton(const SkeletonPose& pose, const DesignFrame& frame);

}  // namespace sv
