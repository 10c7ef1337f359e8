/*
 * Turns touch points into knob angles and angles into brightness levels; an angle has to be
 * clamped before KnobLevel for the level to stay within 0..6.
 */
#include "app_shell/systemsetting/brightness_knob.h"

#include <cmath>

namespace applets {

double KnobAngle(ce::POINT centre, ce::POINT from, ce::POINT p) {
  const double ax = centre.x - from.x, ay = centre.y - from.y;
  const double px = centre.x - p.x, py = centre.y - p.y;
  const double lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(px * px + py * py);
  // With centre (214, 113) and from (79, 113), the point (214, 230) gives a dot product of 0, so
  // 90 degrees and level 3.
  double angle = std::acos((ax * px + ay * py) / lengths) * 180.0 / 3.1415926535;
  // acos gives 0..180 without a direction, so the side of `from` supplies the sign.
  if (p.x < from.x) angle = -angle;
  return angle;
}

double ClampKnobAngle(double angle) {
  // NaN fails every comparison below and would be returned as it is.
  if (std::isnan(angle)) return 0;  // a point on the centre
  if (angle >= kKnobMaxAngle) return kKnobMaxAngle;
  if (angle <= 0) return 0;
  return angle;
}

// Only the end stop gives the top level: 156 / 26 = 6, while 155 still gives 5.
int KnobLevel(double angle) { return static_cast<int>(std::floor(angle / 26.0)); }

double KnobAngleOfLevel(int level) { return level <= 0 ? 0.0 : level * 26.0; }

}  // namespace applets
