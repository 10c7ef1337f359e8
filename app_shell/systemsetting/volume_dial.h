// The volume dial: the angle a level starts at, where the dot sits for an angle, the signed
// turn between two touch points and the level an angle gives.
#pragma once

#include "ce/rect.h"
#include "ce/types.h"

namespace applets {

struct DialTurn {
  double angle = 0;
  int level = 0;
};

// 0 -> 0, 10 -> 180, other levels 20 x L - 10 degrees.
double DialAngleOfLevel(int level);
// Top-left corner of the dot for the angle on a track of the base radius around the centre.
ce::POINT DialDotPosition(double angle, ce::POINT centre, int baseRadius);
// Degrees between the two points as seen from the centre; negative when `current` lies left
// of `previous`; 0 when it is not a number (a point on the centre).
double DialStep(ce::POINT centre, ce::POINT previous, ce::POINT current);
// The angle moved by the step and its level: pinned at 180 (level 10) and at 0 (level 0 from
// 1 degree down), else floor(angle / 18).
DialTurn TurnDial(double angle, double step);

}  // namespace applets
