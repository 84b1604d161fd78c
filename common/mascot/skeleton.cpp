#include "common/mascot/skeleton.h"

namespace sv {

namespace {

constexpr float kFrameMargin = 14.0f;     // logical units of panel height not used by the figure
constexpr float kStandBelowBottom = 6.0f; // logical units the feet stand below the panel edge

constexpr float kBodyShareOfBob = 0.25f;  // the body turns by this share of the bob; the chest by the rest
constexpr float kHairDroopPerSleepy = 0.03f;
constexpr float kSwayUnits = 5.0f;         // logical units of side sway at full energy
constexpr float kShakeUnits = 2.5f;        // logical units of angry shake
constexpr float kShakeRate = 70.0f;        // radians per second

Bone makeBone(float angle, float tx, float ty) {
  return Bone{angle, cosOf(angle), sinOf(angle), tx, ty};
}

// Rotation by `angle` about the pivot, then the extra translation.
Bone rotationAbout(float angle, float pivotX, float pivotY, float extraX, float extraY) {
  const float c = cosOf(angle);
  const float s = sinOf(angle);
  return makeBone(angle, pivotX - (c * pivotX - s * pivotY) + extraX, pivotY - (s * pivotX + c * pivotY) + extraY);
}

// parent(local(p)).
Bone compose(const Bone& parent, const Bone& local) {
  return makeBone(parent.angle + local.angle, parent.mapX(local.tx, local.ty), parent.mapY(local.tx, local.ty));
}

}  // namespace

DesignFrame designFrameOf(const PanelRect& panel) {
  DesignFrame frame;
  frame.unitsPerDesign = (panel.h - kFrameMargin) / kBasePivotY;
  frame.baseX = panel.centreX() - kBasePivotX * frame.unitsPerDesign;
  frame.baseY = panel.bottom() - kBasePivotY * frame.unitsPerDesign + kStandBelowBottom;
  return frame;
}

Skeleton poseSkeleton(const SkeletonPose& pose, const DesignFrame& frame) {
  float shiftX = 0.0f;
  float shiftY = 0.0f;
  if (frame.unitsPerDesign > 0.0f) {
    shiftX = (kSwayUnits * pose.energy * sinOf(kPi * pose.beatPhase) +
              kShakeUnits * pose.anger * sinOf(kShakeRate * pose.timeSec)) /
             frame.unitsPerDesign;
    shiftY = (pose.breath - pose.bounce) / frame.unitsPerDesign;
  }
  Skeleton bones;
  bones.body = rotationAbout(kBodyShareOfBob * pose.bobPos, kBasePivotX, kBasePivotY, shiftX, shiftY);
  bones.chest = compose(bones.body, rotationAbout(pose.bobPos, kChestPivotX, kChestPivotY, 0.0f, 0.0f));
  const float droop = kHairDroopPerSleepy * pose.sleepy;
  bones.leftHair =
      compose(bones.chest, rotationAbout(-(droop + pose.tailLeft), kLeftHairPivotX, kLeftHairPivotY, 0.0f, 0.0f));
  bones.rightHair =
      compose(bones.chest, rotationAbout(droop + pose.tailRight, kRightHairPivotX, kRightHairPivotY, 0.0f, 0.0f));
  return bones;
}

}  // namespace sv
