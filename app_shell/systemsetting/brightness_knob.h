// The brightness knob: the angle of a touch point around the dial centre and the level an
// angle gives (seven levels, 26 degrees each, 0..156 degrees).
#pragma once

#include "ce/rect.h"
#include "ce/types.h"

namespace applets {

inline constexpr double kKnobMaxAngle = 156.0;

// Degrees between centre->from and centre->p; negative when p lies left of `from`; NaN for a
// point on the centre (callers count it as 0 where it is a step).
double KnobAngle(ce::POINT centre, ce::POINT from, ce::POINT p);
// Clamped to 0..156.
double ClampKnobAngle(double angle);
// floor(angle / 26), for a clamped angle.
int KnobLevel(double angle);
// Level 0 -> 0, else level x 26.
double KnobAngleOfLevel(int level);

}  // namespace applets
