/*
 * Turns finger movement into a volume level by trigonometry and keeps no state of its own. The
 * caller holds the angle: DialAngleOfLevel gives the starting one, DialStep measures a movement,
 * TurnDial adds it, and DialDotPosition places the dot for the result.
 */
#include "app_shell/systemsetting/volume_dial.h"

#include <cmath>

namespace applets {
namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.1415926535;

}  // namespace

double DialAngleOfLevel(int level) {
  if (level >= 10) return 180.0;
  if (level <= 0) return 0.0;
  return 20.0 * level - 10.0;
}

ce::POINT DialDotPosition(double angle, ce::POINT centre, int baseRadius) {
  double r = baseRadius;
  // The track widens towards both ends by up to 7 pixels: at 15 degrees the radius is base + 3.5,
  // at 0 or 180 it is base + 7.
  if (angle < 30) {
    r = baseRadius + (30 - angle) / 30 * 7;
  } else if (angle > 150) {
    r = baseRadius + (angle - 150) / 30 * 7;
  }
  // Angle 0 points left, 90 up and 180 right; each half is measured from its own axis.
  if (std::fabs(angle) < 90) {
    const double a = angle / kDegreesPerRadian;
    const auto dx = static_cast<int32_t>(std::fabs(std::floor(r * std::cos(a))));
    const auto dy = static_cast<int32_t>(std::fabs(std::floor(r * std::sin(a))));
    return {centre.x - dx, centre.y - dy};
  }
  const double b = (std::fabs(angle) - 90) / kDegreesPerRadian;
  const auto dx = static_cast<int32_t>(std::fabs(std::floor(r * std::sin(b))));
  const auto dy = static_cast<int32_t>(std::fabs(std::floor(r * std::cos(b))));
  return {centre.x + dx, centre.y - dy};
}

double DialStep(ce::POINT centre, ce::POINT previous, ce::POINT current) {
  const double ax = previous.x - centre.x, ay = previous.y - centre.y;
  const double bx = current.x - centre.x, by = current.y - centre.y;
  const double lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
  // acos gives only the size of the turn, so the sign comes from x below; a zero length makes it
  // NaN.
  double step = std::acos((ax * bx + ay * by) / lengths) * kDegreesPerRadian;
  if (std::isnan(step)) return 0.0;
  if (current.x < previous.x) step = -step;
  return step;
}

DialTurn TurnDial(double angle, double step) {
  DialTurn t;
  t.angle = angle + step;
  if (t.angle >= 180) {
    t.angle = 180;
    t.level = 10;
  } else if (t.angle <= 1) {
    t.angle = 0;
    t.level = 0;
  } else {
    t.level = static_cast<int>(std::floor(t.angle / 18));
  }
  return t;
}

}  // namespace applets
