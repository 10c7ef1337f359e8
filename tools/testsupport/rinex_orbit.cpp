/*
 * Solves a broadcast ephemeris for one instant: Kepler's equation gives the angle along the
 * ellipse, harmonic terms correct angle, radius and inclination, and a rotation brings the orbital
 * plane into Earth-fixed axes. The clock polynomial reuses the eccentric anomaly for its
 * relativity term.
 */
#include "tools/testsupport/rinex_orbit.h"

#include <cmath>

namespace {
constexpr double kMu = 3.986005e14;
constexpr double kRelF = -4.442807633e-10;
constexpr double kWeek = 604800.0;
constexpr double kEarthRate = 7.2921151467e-5;

// Seconds from the reference to the time, across week ends: week 11, 100 s against week 10, 604700
// s gives 604800 - 604600 = 200 s.
double WeekDiff(int week, double sow, int ref_week, double ref_sow) {
  return (week - ref_week) * kWeek + (sow - ref_sow);
}
}  // namespace

void Rinex_Sv_Position(const RinexNavEph& e, int week, double sow, double pos[3], double* clock) {
  const int toe_week = static_cast<int>(e.week);
  const double tk = WeekDiff(week, sow, toe_week, e.toe);
  const double a = e.sqrt_a * e.sqrt_a;
  const double n = std::sqrt(kMu / (a * a * a)) + e.delta_n;
  const double m = e.m0 + n * tk;
  double ek = m;
  // Fixed-point iteration from the mean anomaly; it converges because an ellipse's eccentricity is
  // below 1.
  for (int i = 0; i < 30; ++i) {
    const double next = m + e.e * std::sin(ek);
    if (std::fabs(next - ek) < 1e-15) {
      ek = next;
      break;
    }
    ek = next;
  }
  const double nu = std::atan2(std::sqrt(1.0 - e.e * e.e) * std::sin(ek), std::cos(ek) - e.e);
  const double phi = nu + e.omega;
  const double s2 = std::sin(2 * phi), c2 = std::cos(2 * phi);
  const double u = phi + e.cus * s2 + e.cuc * c2;
  const double r = a * (1.0 - e.e * std::cos(ek)) + e.crs * s2 + e.crc * c2;
  const double inc = e.i0 + e.idot * tk + e.cis * s2 + e.cic * c2;
  const double xp = r * std::cos(u), yp = r * std::sin(u);
  // omega0 refers to the start of the week, so the Earth's turn up to toe comes off too.
  const double om = e.omega0 + (e.omega_dot - kEarthRate) * tk - kEarthRate * e.toe;
  pos[0] = xp * std::cos(om) - yp * std::cos(inc) * std::sin(om);
  pos[1] = xp * std::sin(om) + yp * std::cos(inc) * std::cos(om);
  pos[2] = yp * std::sin(inc);
  const double tc = WeekDiff(week, sow, e.toc_week, e.toc_sow);
  *clock = e.af0 + e.af1 * tc + e.af2 * tc * tc + kRelF * e.e * e.sqrt_a * std::sin(ek) - e.tgd;
}
