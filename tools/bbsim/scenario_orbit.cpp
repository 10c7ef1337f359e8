#include "tools/bbsim/scenario_orbit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "engine/timegeo/gps_time.h"
#include "tools/testsupport/rinex_orbit.h"

namespace bbsim {

namespace {
double WeekDiff(int week, double sow, int ref_week, double ref_sow) {
  return (week - ref_week) * 604800.0 + (sow - ref_sow);
}

// Clock terms of a real sky, in the broadcast message's own units: af0 and the group delay in
// 2^-31 s, af1 in 2^-43 s/s (af2 is zero, as the satellites broadcast it). Taken from the
// first data set of each of satellites 1-24 in the broadcast file of 1 July 2010.
struct SatClock {
  int32_t af0;
  int32_t af1;
  int32_t tgd;
};
constexpr SatClock kSatClocks[] = {{-292682, -35, -41}, {577907, 28, -37},    {1235890, 44, -10},  {247507, 71, -13},
                                   {-22931, -24, -19},  {1265823, -119, -11}, {-3251, -2, -22},    {12842, 2, -8},
                                   {33572, 20, -12},    {-98588, -8, -6},     {-155852, -23, -25}, {-211383, 36, -25},
                                   {649594, -5, -23},   {135021, 37, -19},    {-530901, 56, -21},  {-183232, -32, -21},
                                   {342604, 18, -22},   {167490, 21, -23},    {-99242, -25, -32},  {115852, -4, -17},
                                   {-151981, -23, -26}, {361841, -10, -38},   {783585, -13, -43},  {645558, 28, -3}};
// A satellite's clock drifts at its broadcast rate at the reference set's toc and wanders about
// its broadcast offset over this period, as the clocks are kept within a millisecond of GPS
// time: its terms stay within the message's ranges at any date, and a data set's linear terms
// meet the next set's to well under a nanosecond.
constexpr double kSatClockPeriod = 365.25 * 86400.0;

// af0 and af1 of satellite prn (1-24) at the toc (week, toc), rounded to the message's units.
void SatClockAt(int prn, double week, double toc, double* af0, double* af1) {
  const SatClock& c = kSatClocks[(prn - 1) % std::size(kSatClocks)];
  const double w = 2.0 * 3.14159265358979323846 / kSatClockPeriod;
  const double since = WeekDiff(static_cast<int>(week), toc, kSimSkyRefWeek, kSimSkyRefToe);
  const double rate = std::ldexp(static_cast<double>(c.af1), -43);
  *af0 = std::ldexp(std::round(std::ldexp(std::ldexp(c.af0, -31) + rate / w * std::sin(w * since), 31)), -31);
  *af1 = std::ldexp(std::round(std::ldexp(rate * std::cos(w * since), 43)), -43);
}
}  // namespace

void Sim_Sv_Position(const RinexNavEph& e, int week, double sow, SimSvPos* out) {
  Rinex_Sv_Position(e, week, sow, out->pos, &out->clock);
}

void Sim_Ecef_To_Llh(const double p[3], double* lat, double* lon, double* h) {
  const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2 - f);
  const double r = std::hypot(p[0], p[1]);
  *lon = std::atan2(p[1], p[0]);
  double la = std::atan2(p[2], r * (1 - e2));
  double hh = 0;
  for (int i = 0; i < 8; ++i) {
    const double n = a / std::sqrt(1 - e2 * std::sin(la) * std::sin(la));
    hh = r / std::cos(la) - n;
    la = std::atan2(p[2], r * (1 - e2 * n / (n + hh)));
  }
  *lat = la;
  *h = hh;
}

double Sim_Elevation(const double rx[3], const double sv[3]) {
  double lat, lon, h;
  Sim_Ecef_To_Llh(rx, &lat, &lon, &h);
  const double d[3] = {sv[0] - rx[0], sv[1] - rx[1], sv[2] - rx[2]};
  const double range = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  if (!(range > 0)) return 0.0;
  const double up = std::cos(lat) * std::cos(lon) * d[0] + std::cos(lat) * std::sin(lon) * d[1] + std::sin(lat) * d[2];
  return std::asin(up / range);
}

double Sim_Level_At_Elevation(double elevation) { return 34.0 + 14.0 * std::sin(std::max(elevation, 0.0)); }

const RinexNavEph* Sim_Select_Eph(const std::vector<RinexNavEph>& all, int prn, int week, double sow) {
  const RinexNavEph* best = nullptr;
  double best_dt = 14400.0;
  for (const RinexNavEph& e : all) {
    if (e.prn != prn || e.health != 0 || e.sqrt_a < 1000.0) continue;
    const double dt = std::fabs(WeekDiff(week, sow, static_cast<int>(e.week), e.toe));
    if (dt <= best_dt) {
      best_dt = dt;
      best = &e;
    }
  }
  return best;
}

void Sim_Synthetic_Constellation(int week, double toe, RinexNavFile* out) {
  *out = RinexNavFile{};
  out->header.version = 2;
  out->header.has_iono = true;
  const double alpha[4] = {1.118e-08, 7.451e-09, -5.960e-08, -5.960e-08};
  const double beta[4] = {9.011e04, 1.638e04, -1.966e05, -6.554e04};
  for (int i = 0; i < 4; ++i) {
    out->header.alpha[i] = alpha[i];
    out->header.beta[i] = beta[i];
  }
  // UTC parameters of the date, no drift. The header holds no leap seconds: a run may cross one,
  // so the UTC page and the time of UTC follow those in force at each moment (Sim_Leap_Fields).
  out->header.has_utc = true;
  out->header.wnt = week;
  out->header.tot = static_cast<int>(toe / 4096.0) * 4096;
  const double pi = 3.14159265358979323846;
  for (int plane = 0; plane < 6; ++plane) {
    for (int slot = 0; slot < 4; ++slot) {
      RinexNavEph e;
      e.prn = plane * 4 + slot + 1;
      e.sqrt_a = 5153.6;
      e.e = 0.005 + 0.001 * slot;
      e.i0 = 55.0 * pi / 180.0;
      e.omega0 = plane * pi / 3.0;
      e.omega = 0.3 * slot;
      e.m0 = slot * pi / 2.0 + plane * 0.26;
      e.omega_dot = -8.0e-9;
      // Small harmonic terms, exact in the broadcast scales: a broadcast ephemeris with
      // none reads as a short-form aided one, usable only near its toc.
      e.crs = 8.0;
      e.crc = 200.0;
      e.cuc = std::ldexp(1.0, -20);
      e.cus = std::ldexp(1.0, -20);
      e.cic = std::ldexp(1.0, -26);
      e.cis = -std::ldexp(1.0, -26);
      e.toe = toe;
      e.week = week;
      e.toc_week = static_cast<int>(week);
      e.toc_sow = toe;
      SatClockAt(e.prn, week, toe, &e.af0, &e.af1);
      e.tgd = std::ldexp(static_cast<double>(kSatClocks[plane * 4 + slot].tgd), -31);
      e.iode = 10 + e.prn;
      e.iodc = e.iode;
      e.sv_accuracy = 2.0;
      e.l2_codes = 1;
      e.fit_interval = 4;
      out->eph.push_back(e);
    }
  }
}

RinexNavEph Sim_Synthetic_Issue(const RinexNavEph& first, int issue) {
  if (issue == 0) return first;
  constexpr double kMu = 3.986005e14, kPi = 3.14159265358979323846;
  const double dt = issue * kSimSetInterval;
  RinexNavEph e = first;
  const double a = e.sqrt_a * e.sqrt_a;
  const double n = std::sqrt(kMu / (a * a * a)) + e.delta_n;
  constexpr double kWeek = 604800.0;
  // The toe carried into its own week, before or after the record's.
  const int weeks_on = static_cast<int>(std::floor((first.toe + dt) / kWeek));
  const double toe = first.toe + dt - weeks_on * kWeek;
  const double week = first.week + weeks_on;
  // Mean anomaly and node at the new toe, so that both sets give the same position at any time.
  // The node's longitude counts the Earth's turn from the start of the toe's week: a toe in a
  // later week counts it from a later start.
  e.m0 = std::remainder(first.m0 + n * dt, 2 * kPi);
  e.omega0 = std::remainder(first.omega0 + first.omega_dot * dt - kSimEarthRate * kWeek * weeks_on, 2 * kPi);
  e.toe = toe;
  e.week = week;
  e.toc_sow = toe;
  e.toc_week = static_cast<int>(week);
  SatClockAt(e.prn, week, toe, &e.af0, &e.af1);
  const int64_t iode = (static_cast<int64_t>(first.iode) + 40 * static_cast<int64_t>(issue)) % 256;
  e.iode = static_cast<double>(iode < 0 ? iode + 256 : iode);
  e.iodc = e.iode;
  return e;
}

void Sim_Synthetic_Sky(int week, double toe, RinexNavFile* out) {
  Sim_Synthetic_Constellation(week, toe, out);
  RinexNavFile reference;
  Sim_Synthetic_Constellation(kSimSkyRefWeek, kSimSkyRefToe, &reference);
  const double since = (week - kSimSkyRefWeek) * 604800.0 + (toe - kSimSkyRefToe);
  const int issue = static_cast<int>(std::llround(since / kSimSetInterval));
  for (size_t i = 0; i < out->eph.size() && i < reference.eph.size(); ++i)
    out->eph[i] = Sim_Synthetic_Issue(reference.eph[i], issue);
}

}  // namespace bbsim
