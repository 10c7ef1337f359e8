#include "tools/bbsim/scenario_path.h"

#include <cmath>

namespace bbsim {

namespace {

constexpr double kPi = 3.14159265358979323846;
// WGS-84, for the local axes at the start.
constexpr double kA = 6378137.0;
constexpr double kF = 1.0 / 298.257223563;

// East and north unit vectors (ECEF) at an ECEF position.
void LocalAxes(const double p[3], double east[3], double north[3]) {
  const double e2 = kF * (2 - kF);
  const double lon = std::atan2(p[1], p[0]);
  const double r = std::hypot(p[0], p[1]);
  double lat = std::atan2(p[2], r * (1 - e2));
  for (int i = 0; i < 5; ++i) {
    const double n = kA / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
    const double h = r / std::cos(lat) - n;
    lat = std::atan2(p[2], r * (1 - e2 * n / (n + h)));
  }
  const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
  east[0] = -so;
  east[1] = co;
  east[2] = 0;
  north[0] = -sl * co;
  north[1] = -sl * so;
  north[2] = cl;
}

// The profile's speed at time t.
double SpeedAt(const std::vector<SpeedPoint>& profile, double t) {
  if (t <= profile.front().t_s) return profile.front().speed_m_s;
  for (size_t i = 1; i < profile.size(); ++i) {
    const SpeedPoint& a = profile[i - 1];
    const SpeedPoint& b = profile[i];
    if (t <= b.t_s) return a.speed_m_s + (b.speed_m_s - a.speed_m_s) * (t - a.t_s) / (b.t_s - a.t_s);
  }
  return profile.back().speed_m_s;
}

}  // namespace

double ScenarioPath_Profile_Distance(const std::vector<SpeedPoint>& profile, double dt) {
  if (profile.empty()) return 0;
  if (dt <= 0) return dt * SpeedAt(profile, 0);
  // The speed is linear between the points: the trapezoids between them are exact.
  double distance = 0, from = 0;
  for (const SpeedPoint& p : profile) {
    if (p.t_s <= from) continue;
    const double to = p.t_s < dt ? p.t_s : dt;
    distance += 0.5 * (SpeedAt(profile, from) + SpeedAt(profile, to)) * (to - from);
    from = to;
    if (from >= dt) return distance;
  }
  return distance + SpeedAt(profile, from) * (dt - from);
}

void ScenarioPath_At(const ScenarioPath& path, double dt, double out[3]) {
  if (!path.speed_profile.empty()) {
    // The same path, reached at the time the profile's distance gives at the start speed.
    const double speed = std::sqrt(path.velocity[0] * path.velocity[0] + path.velocity[1] * path.velocity[1] +
                                   path.velocity[2] * path.velocity[2]);
    if (speed > 0) {
      ScenarioPath steady = path;
      steady.speed_profile.clear();
      return ScenarioPath_At(steady, ScenarioPath_Profile_Distance(path.speed_profile, dt) / speed, out);
    }
  }
  for (int i = 0; i < 3; ++i) out[i] = path.start[i] + path.velocity[i] * dt;
  const double rate = path.turn_rate_deg_s * kPi / 180.0;
  if (rate == 0 || path.turn_s <= 0 || path.straight_s < 0 || dt <= 0) return;
  double east[3], north[3];
  LocalAxes(path.start, east, north);
  double ve = 0, vn = 0;
  for (int i = 0; i < 3; ++i) {
    ve += path.velocity[i] * east[i];
    vn += path.velocity[i] * north[i];
  }
  const double speed = std::hypot(ve, vn);
  if (speed == 0) return;
  // Heading from north, clockwise; (x, y) east and north of the start.
  double heading = std::atan2(ve, vn), x = 0, y = 0, left = dt;
  const double radius = speed / rate;
  while (left > 0) {
    const double straight = std::fmin(left, path.straight_s);
    x += speed * straight * std::sin(heading);
    y += speed * straight * std::cos(heading);
    left -= straight;
    if (left <= 0) break;
    const double turn = std::fmin(left, path.turn_s);
    const double h1 = heading + rate * turn;
    x += radius * (std::cos(heading) - std::cos(h1));
    y += radius * (std::sin(h1) - std::sin(heading));
    heading = h1;
    left -= turn;
  }
  // Replace the straight line's horizontal part by the turned one.
  const double de = x - ve * dt, dn = y - vn * dt;
  for (int i = 0; i < 3; ++i) out[i] += de * east[i] + dn * north[i];
}

}  // namespace bbsim
