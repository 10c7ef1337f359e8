/*
 * Describes geodetic datums by ellipsoid and shift, and converts positions between WGS-84
 * Earth-centred coordinates and latitude, longitude and height on a datum. Geo_Set_Datum fills a
 * GeoDatum from the tables here or from a user datum, and the two conversions work from that
 * record alone, so it has to be filled first. A record with index 0 skips shift and rotation in
 * both directions.
 */
#include "engine/timegeo/geo_datum.h"

#include <cmath>

namespace {

// The derived terms are stored beside the axis so that a conversion reads them instead of working
// them out again.
struct Ellipsoid {
  double a, a_squared, e_squared, e_fourth, one_minus_e_squared;
};

constexpr Ellipsoid MakeEllipsoid(double a, double e2) { return {a, a * a, e2, e2 * e2, 1.0 - e2}; }

// A row's position is its ellipsoid number. EllipsoidOfDatum returns these positions, so moving or
// inserting a row means changing the numbers there too.
constexpr Ellipsoid kEllipsoids[kGeoEllipsoidCount] = {
    MakeEllipsoid(6377563.396, 0.0066705399999854),  // 0 Airy 1830
    MakeEllipsoid(6377340.189, 0.0066705399999854),  // 1 Modified Airy
    MakeEllipsoid(6378160.0, 0.0066945418545876),    // 2 Australian National
    MakeEllipsoid(6377483.865, 0.0066743722318021),  // 3 Bessel 1841 (Namibia)
    MakeEllipsoid(6377397.155, 0.0066743722318021),  // 4 Bessel 1841
    MakeEllipsoid(6378206.4, 0.0067686579976096),    // 5 Clarke 1866
    MakeEllipsoid(6378249.145, 0.0068035112828491),  // 6 Clarke 1880
    MakeEllipsoid(6377276.345, 0.0066378466301997),  // 7 Everest 1830
    MakeEllipsoid(6377298.556, 0.0066378466301997),  // 8 Everest (Sabah and Sarawak)
    MakeEllipsoid(6377301.243, 0.0066378466301997),  // 9 Everest 1956
    MakeEllipsoid(6377295.664, 0.0066378466301997),  // 10 Everest 1969
    MakeEllipsoid(6377304.063, 0.0066378466301997),  // 11 Everest 1948
    MakeEllipsoid(6377309.613, 0.0066378466301997),  // 12 Everest (Pakistan)
    MakeEllipsoid(6378155.0, 0.0066934216229659),    // 13 Modified Fischer 1960
    MakeEllipsoid(6378200.0, 0.0066934216229659),    // 14 Helmert 1906
    MakeEllipsoid(6378270.0, 0.0067226700223333),    // 15 Hough 1960
    MakeEllipsoid(6378160.0, 0.0066946090804091),    // 16 Indonesian 1974
    MakeEllipsoid(6378388.0, 0.0067226700223333),    // 17 International 1924
    MakeEllipsoid(6378245.0, 0.0066934216229659),    // 18 Krassovsky 1940
    MakeEllipsoid(6378137.0, 0.0066943800229008),    // 19 GRS 80
    MakeEllipsoid(6378160.0, 0.0066945418545876),    // 20 South American 1969
    MakeEllipsoid(6378135.0, 0.0066943177782667),    // 21 WGS 72
    {6378137.0, 40680631590769.0, 0.0066943799901413, 4.48147234524e-05, 0.993305620009859},  // 22 WGS 84
};

// Lies outside the table, so it can never select a row; the user datum brings its own axis and
// flattening.
constexpr int32_t kUserEllipsoid = -1;

// Ellipsoid of each datum index; every index not listed uses International 1924.
int32_t EllipsoidOfDatum(int32_t i) {
  auto in = [i](int32_t lo, int32_t hi) { return i >= lo && i <= hi; };
  if (i == 0 || i == 220) return 22;
  if (i == 3) return kUserEllipsoid;
  if (i == 1 || i == 2 || i == 41 || i == 53 || i == 56 || i == 78 || i == 81 || i == 109 || i == 187 || in(210, 213))
    return 4;
  if (in(4, 10) || in(16, 28) || i == 36 || i == 45 || i == 47 || i == 51 || i == 52 || i == 73 || i == 103 ||
      i == 104 || i == 107 || i == 108 || i == 110 || in(112, 117) || i == 145 || i == 153 || i == 161 || i == 162 ||
      i == 193 || i == 215 || i == 216)
    return 6;
  if (i == 11 || i == 175 || in(180, 186)) return 18;
  if (i == 14 || i == 38 || i == 46 || i == 77 || i == 102 || i == 105 || i == 106 || in(119, 138) || in(148, 152) ||
      i == 174)
    return 5;
  if (i == 15 || i == 34 || i == 35) return 2;
  if (i == 85 || in(88, 91) || i == 97) return 7;
  if (i == 86) return 9;
  if (i == 87) return 12;
  if (i == 92) return 16;
  if (i == 93) return 1;
  if (i == 99) return 11;
  if (i == 101 || in(139, 144)) return 19;
  if (i == 147) return 14;
  if (in(154, 158)) return 0;
  if (i == 191) return 3;
  if (in(194, 206)) return 20;
  if (i == 207) return 13;
  if (i == 209) return 8;
  if (i == 218) return 15;
  if (i == 219) return 21;
  return 17;
}

struct DatumShift {
  int16_t index;
  double dx, dy, dz;
};

// WGS-84 -> local datum shifts (m). Only these indices carry a known shift;
// every other index of the 223 has a zero shift until its datum is assigned.
constexpr DatumShift kDatumShifts[] = {
    {1, 148, -507, -685},  {2, 148, -507, -685},  {4, 118, 14, -218},       {11, 43, 163, -45},
    {17, 138, 105, 289},   {40, -307, -304, 318}, {100, -647, -1777, 1124}, {154, -371, 112, -434},
    {221, 155, -171, -37}, {222, 265, -120, 358},
};

// Replaces the whole record, index included. The index becomes 0, so the conversions apply no
// shift.
void SetWgs84(GeoDatum* d) { *d = kWgs84Datum; }

}  // namespace

const GeoDatum kWgs84Datum = {
    0,   0,   6378137.0, 40680631590769.0,           0.00669437999020854, 4.481472345330449e-05, 0.9933056200097915,
    0.0, 0.0, 0.0,       {0, 0, 0, 0, 0, 0, 0, 0, 0}};

bool Geo_Datum_Shift_Known(int32_t datum_index) {
  // WGS-84 itself, the user datum, out-of-range indices (WGS-84) and the zero-shift WGS 72 and WGS 84 rows.
  if (datum_index < 1 || datum_index >= kGeoDatumCount || datum_index == kGeoUserDatumIndex || datum_index == 219 ||
      datum_index == 220)
    return true;
  for (const DatumShift& s : kDatumShifts) {
    if (s.index == datum_index) return true;
  }
  // Index 5, for example, has an ellipsoid but no shift row, so it ends here.
  return false;
}

int32_t Geo_Get_Datum_Ellipsoid(int32_t datum_index) {
  if (datum_index < 0 || datum_index >= kGeoDatumCount) return -2;
  return EllipsoidOfDatum(datum_index);
}

// An index outside the table leaves the record as it was. Otherwise only the ellipsoid terms
// change; datum index, shift and rotation are kept.
void Geo_Set_Ellipsoid(GeoDatum* d, int32_t ellipsoid_index) {
  if (ellipsoid_index < 0 || ellipsoid_index >= kGeoEllipsoidCount) return;
  const Ellipsoid& e = kEllipsoids[ellipsoid_index];
  d->a = e.a;
  d->a_squared = e.a_squared;
  d->e_squared = e.e_squared;
  d->e_fourth = e.e_fourth;
  d->one_minus_e_squared = e.one_minus_e_squared;
}

// Clears rotation and shift before filling, so a reused record keeps nothing of its former datum.
// The index is unsigned, so a negative number passed in becomes a large one and ends as WGS-84
// like any other out-of-range index.
void Geo_Set_Datum(GeoDatum* out, uint32_t datum_index, const GeoUserDatum* user) {
  out->rotation_flag = 0;
  for (double& m : out->rotation) m = 0.0;
  if (datum_index >= static_cast<uint32_t>(kGeoDatumCount)) {
    SetWgs84(out);
    return;
  }
  const int32_t idx = static_cast<int32_t>(datum_index);
  out->datum_index = static_cast<int16_t>(idx);
  out->dx = out->dy = out->dz = 0.0;
  for (const DatumShift& s : kDatumShifts) {
    if (s.index == idx) {
      out->dx = s.dx;
      out->dy = s.dy;
      out->dz = s.dz;
    }
  }
  if (idx == kGeoUserDatumIndex) {
    // The negated comparisons also refuse NaN, and isfinite refuses infinity. An inverse
    // flattening above 1 keeps f between 0 and 1, which keeps e_squared below 1 and
    // one_minus_e_squared positive.
    if (user == nullptr || !user->valid || !(user->a > 0.0) || !(user->inv_flattening > 1.0) ||
        !std::isfinite(user->a) || !std::isfinite(user->inv_flattening)) {
      SetWgs84(out);
      return;
    }
    // An inverse flattening of 298.257 gives f of about 0.0033528 and (2 - f) * f of about
    // 0.0066944.
    const double f = 1.0 / user->inv_flattening;
    out->a = user->a;
    out->dx = user->dx;
    out->dy = user->dy;
    out->dz = user->dz;
    out->e_squared = (2.0 - f) * f;
    out->a_squared = user->a * user->a;
    out->e_fourth = out->e_squared * out->e_squared;
    out->one_minus_e_squared = 1.0 - out->e_squared;
    return;
  }
  Geo_Set_Ellipsoid(out, EllipsoidOfDatum(idx));
}

// Finds k, the root of a quartic, by Newton steps; latitude and height both follow from it without
// iterating on the latitude. On the ellipsoid itself k equals e2 / (1 - e2), which makes the
// height factor zero. The return value is the height also stored in out.
double Geo_Conv_ECEF_To_LLH(const double ecef[3], const GeoDatum* d, GeoLLH* out) {
  double u = ecef[0], v = ecef[1], w = ecef[2];
  if (d->datum_index != 0) {
    u += d->dx;
    v += d->dy;
    w += d->dz;
    if (d->rotation_flag) {
      const double* m = d->rotation;
      // The matrix holds only the difference from the identity. It multiplies the unshifted input,
      // not u, v and w, so these can be updated one after another.
      u += m[0] * ecef[0] + m[1] * ecef[1] + m[2] * ecef[2];
      v += m[3] * ecef[0] + m[4] * ecef[1] + m[5] * ecef[2];
      w += m[6] * ecef[0] + m[7] * ecef[1] + m[8] * ecef[2];
    }
  }
  const double e2 = d->e_squared;
  const double e4 = d->e_fourth;
  // Dividing by the squared axis turns P and Zt into plain ratios, at most about 1 near the
  // surface, so the quartic has no units.
  const double r = 1.0 / d->a_squared;
  const double v2 = v * v;
  const double p2 = u * u + v2;
  const double P = r * p2;
  const double Zt = (r * w) * w;
  const double q = d->one_minus_e_squared * Zt;
  const double I = q + P - e4;
  // A close start: for WGS-84 e2 is about 0.00669 and the root on the surface about 0.00674, so
  // three steps are enough there.
  double k = e2;
  for (int n = 0; n < 3; ++n) {
    const double k2 = k * k;
    const double k3 = k2 * k;
    const double f = q * k3 * k + 2.0 * q * k3 + I * k2 - 2.0 * e4 * k - e4;
    // This is the derivative of f with respect to k; a change to one polynomial needs the matching
    // change to the other.
    const double fp = 4.0 * q * k3 + 6.0 * q * k2 + 2.0 * I * k - 2.0 * e4;
    // A flat slope would divide by zero, so k stays at its last value.
    if (fp == 0.0) break;
    k -= f / fp;
  }
  // Within 1 mm of the polar axis in both u and v the longitude has no meaning and is set to 0.
  // The latitude is still computed there, unless w is below 1 mm as well.
  if (std::fabs(u) >= 0.001 || std::fabs(v) >= 0.001) {
    out->lon = std::atan2(v, u);
    out->lat = std::atan2((1.0 + k) * w, std::sqrt(p2));
  } else {
    out->lon = 0.0;
    out->lat = std::fabs(w) >= 0.001 ? std::atan2((1.0 + k) * w, std::sqrt(p2)) : 0.0;
  }
  const double opk = 1.0 + k;
  out->height = d->a * (1.0 - d->one_minus_e_squared * k / e2) * std::sqrt(P / (opk * opk) + Zt);
  return out->height;
}

// Closed form, with n the radius of curvature in the prime vertical. Latitude, longitude and
// height of 0 on WGS-84 give x = 6378137 and y = z = 0.
void Geo_Conv_LLH_To_ECEF(const GeoLLH* llh, const GeoDatum* d, double ecef[3]) {
  const double sl = std::sin(llh->lat);
  const double cl = std::cos(llh->lat);
  const double n = d->a / std::sqrt(1.0 - d->e_squared * sl * sl);
  double x = (n + llh->height) * std::cos(llh->lon) * cl;
  double y = (n + llh->height) * std::sin(llh->lon) * cl;
  double z = (d->one_minus_e_squared * n + llh->height) * sl;
  if (d->datum_index != 0) {
    // The shift comes off first, which leaves the wanted position plus its rotation term.
    // Subtracting the matrix times that result undoes the rotation to first order only, so the
    // round trip is close just for small rotation terms.
    x -= d->dx;
    y -= d->dy;
    z -= d->dz;
    if (d->rotation_flag) {
      const double* m = d->rotation;
      // Copies are needed because x changes before the y and z lines use it.
      const double sx = x, sy = y, sz = z;
      x -= m[0] * sx + m[1] * sy + m[2] * sz;
      y -= m[3] * sx + m[4] * sy + m[5] * sz;
      z -= m[6] * sx + m[7] * sy + m[8] * sz;
    }
  }
  ecef[0] = x;
  ecef[1] = y;
  ecef[2] = z;
}
