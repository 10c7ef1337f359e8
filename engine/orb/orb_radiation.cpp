/*
 * Computes the push of sunlight on a satellite and the geometry of eclipses. RadiationPressure
 * looks up the satellite's table record, builds axes from the Earth, Sun and given y directions,
 * and adds a term chosen by model type to the record's own D0, Y0 and B0. It applies no shadow, so
 * its result is for full sunlight; EarthShadow and MoonShadow report that separately.
 * SunOrbitAngles and ArgumentOfLatitude count from the same node, so their angles can be
 * subtracted. Lengths are in metres and angles in radians.
 */
#include "engine/orb/orb_radiation.h"

#include <algorithm>
#include <cmath>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_linalg.h"
#include "engine/orb/orb_model_layout.h"

namespace s = orb::srp;

namespace {

constexpr int kStatusEarlyEpoch = 28;
constexpr int kStatusUndefinedModel = 41;
constexpr double kEarliestMjd = 50000.0;
constexpr double kInvPi = 0.31830988618378997;

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The result is built in a local array first, so out may be the same array as a or b.
void Cross(const double a[3], const double b[3], double out[3]) {
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  out[0] = c[0];
  out[1] = c[1];
  out[2] = c[2];
}

// Body-frame terms X and Z and the Sun-direction term A (1e-5 N) of model types 1 and 2.
void RockModel(int type, int block, double eps, double* x, double* z, double* a) {
  const double se = std::sin(eps);
  const double ce = std::cos(eps);
  // Tested before the type, so block 4 has the same terms in types 1 and 2. Further down, any
  // block other than 1 shares the last branch of its type.
  if (block == 4) {
    *x = 0.2 * std::sin(5 * eps) - 0.2 * std::sin(3 * eps) - 11.0 * se;
    *z = 0.2 * std::cos(5 * eps) + 0.1 * std::cos(3 * eps) - 11.3 * ce;
    *a = 0.0;
    return;
  }
  if (type == 1 && block == 1) {
    *x = 0.08 * std::sin(2 * eps + 0.9) - 0.01 * se - 0.06 * std::cos(4 * eps + 0.08) + 0.08;
    *z = 0.2 * std::sin(2 * eps - 0.3) - 0.03 * std::sin(4 * eps);
    *a = -4.54;
  } else if (type == 1) {
    *x = 0.1 * std::sin(5 * eps) - 0.265 * se + 0.16 * std::sin(3 * eps) - 0.07 * std::sin(7 * eps);
    *z = 0.265 * ce;
    *a = -8.695;
  } else if (block == 1) {
    *x = 0.1 * std::sin(2 * eps + 1.1) - 0.05 * std::cos(4 * eps) + 0.06;
    *z = 0.17 * std::sin(2 * eps - 0.4) - 0.05 * std::sin(4 * eps) - 0.06;
    *a = -4.34;
  } else {
    *x = 0.05 * std::cos(2 * eps) - 0.15 * se - 0.056 * std::sin(4 * eps + 1.4) + 0.07;
    *z = 0.024 * std::sin(2 * eps - 0.8) + 0.15 * ce - 0.047 * std::sin(4 * eps + 0.9) + 0.02;
    *a = -7.95;
  }
}

}  // namespace

void RadiationPressure(OrbContext& ctx, double mjd, int32_t id, const double state[6], const double sun[4],
                       const double y_axis[3], double u, double beta, double u_sun, double acc[3], double* factor,
                       const uint8_t* table, int32_t count) {
  // Only sets the status; the acceleration is still computed.
  if (mjd < kEarliestMjd) {
    ctx.status = kStatusEarlyEpoch;
  }
  count = std::clamp(count, 0, orb::model::kMaxSatellites);
  // Written as a negated comparison so that a NaN distance is turned away too.
  if (count == 0 || !(sun[3] > 0.0)) {
    return;
  }
  const uint8_t* rec = nullptr;
  // The first record with a matching identifier wins.
  for (int i = 0; i < count; ++i) {
    const uint8_t* candidate = table + i * orb::model::kSatelliteRecordSize;
    if (orb::GetI32(candidate + s::kRecordId) == id) {
      rec = candidate;
      break;
    }
  }
  const double* r = state;
  double d[3] = {sun[0] - r[0], sun[1] - r[1], sun[2] - r[2]};
  const double dn = Norm(d);
  const double rn = Norm(r);
  if (!(dn > 0.0) || !(rn > 0.0)) {
    return;
  }
  const double dir[3] = {d[0] / dn, d[1] / dn, d[2] / dn};
  // The factor is 1 at one astronomical unit and about 0.961 at 1.02 units.
  const double sf = (s::kAuMetres / dn) * (s::kAuMetres / dn);
  *factor = sf;
  if (rec == nullptr) {
    return;  // a satellite the table does not know gets no radiation pressure
  }
  // Angle at the satellite between the directions to the Sun and to the Earth's centre. Clamping
  // absorbs rounding beyond 1, and the non-negative sine keeps eps between 0 and pi.
  const double cos_eps = std::clamp(-(d[0] * r[0] + d[1] * r[1] + d[2] * r[2]) / (dn * rn), -1.0, 1.0);
  const double sin_eps = std::sqrt(std::max(0.0, 1.0 - cos_eps * cos_eps));
  const double eps = std::atan2(sin_eps, cos_eps);
  const double ez[3] = {-r[0] / rn, -r[1] / rn, -r[2] / rn};
  double ex[3];
  Cross(y_axis, ez, ex);
  // After the sign change ex equals ez cross y_axis. The X terms below are applied along this
  // direction, so dropping the flip would reverse them.
  for (double& v : ex) {
    v = -v;
  }
  double b_axis[3];
  Cross(dir, y_axis, b_axis);
  const int type = orb::GetI32(rec + s::kRecordType);
  const int block = orb::GetI32(rec + s::kRecordBlock);
  const double mass = orb::GetF64(rec + s::kRecordMass);
  const double d0 = orb::GetF64(rec + s::kRecordD0);
  const double y0 = orb::GetF64(rec + s::kRecordY0);
  const double b0 = orb::GetF64(rec + s::kRecordB0);
  if (type == 8) {
    // Blocks outside 1 to 4 use the nearest table entry: block 7 reads the one for block 4.
    const int c = std::clamp(block, 1, 4) - 1;
    constexpr double kZc[4] = {0.0, 1.024, 0.979, 0.0};
    constexpr double kX1c[4] = {0.0, -0.015, -0.015, 0.0};
    constexpr double kX3c[4] = {0.0, 0.004, 0.004, 0.0};
    const double c2 = std::cos(2 * beta), s2 = std::sin(2 * beta);
    const double c4 = std::cos(4 * beta), s4 = std::sin(4 * beta);
    const double dd = 0.517 * c4 - 0.813 * c2;
    const double yy = -0.067 * c2;
    const double bb = 0.385 * c2;
    const double xx = (kX3c[c] - 0.398 * s2 - 0.046 * c2) * std::sin(3 * u - u_sun) +
                      (kX1c[c] - 0.018 * c2 - 0.033 * s2) * std::sin(u - u_sun);
    const double zz = (kZc[c] + 0.047 * c4 - 0.045 * s4 + 0.519 * c2 + 0.125 * s2) * std::sin(u - u_sun);
    for (int i = 0; i < 3; ++i) {
      // The type 8 series is in units of 1e-9 and already an acceleration, so no mass enters. The
      // record's D0, Y0 and B0 are added unscaled.
      acc[i] += sf * (1e-9 * (zz * ez[i] + xx * ex[i] + yy * y_axis[i] + dd * dir[i] + bb * b_axis[i]) +
                      y0 * y_axis[i] + d0 * dir[i] + b0 * b_axis[i]);
    }
    return;
  }
  // A type that is not handled below leaves all four at 0, and only the record's D0, Y0 and B0
  // act.
  double x = 0.0, z = 0.0, a = 0.0, y_bias = 0.0;
  if (type == 1 || type == 2) {
    RockModel(type, block, eps, &x, &z, &a);
  } else if (type == 9) {
    x = -8.79279 * sin_eps - 0.00875225 * 2 * sin_eps * cos_eps + 0.0135898 * std::sin(4 * eps) +
        0.0508852 * std::sin(3 * eps) + 0.187329 * std::sin(5 * eps) - 0.00146316 * std::sin(6 * eps) -
        0.0496712 * std::sin(7 * eps);
    z = -8.43 * cos_eps;
    const double sb = std::sin(beta);
    // The y bias divides by sin(beta), so it has no value with the Sun exactly in the orbit plane.
    // At beta = 30 degrees the bracket is 0.25 + 0.6 + 0.1 = 0.95.
    if (sb == 0.0) {
      ctx.status = kStatusUndefinedModel;
      x = z = 0.0;
    } else {
      y_bias = 1e-9 * (0.5 * sb + 0.3 / sb + 0.1) * cos_eps;
    }
  }
  double model[3] = {0.0, 0.0, 0.0};
  // The mass matters only when there is a model force to divide. A record without one still works
  // for types that use just D0, Y0 and B0.
  if (x != 0.0 || z != 0.0 || a != 0.0) {
    if (!(mass > 0.0) || !std::isfinite(mass)) {
      ctx.status = kStatusUndefinedModel;
      // The bias belongs to the model and is dropped with it; the record's own coefficients are
      // still applied.
      y_bias = 0.0;
    } else {
      for (int i = 0; i < 3; ++i) {
        // Force over mass: a = -8.695 with 1000 kg gives -8.695e-8 m/s^2 along the Sun direction.
        model[i] = 1e-5 * (z * ez[i] + x * ex[i] + a * dir[i]) / mass;
      }
    }
  }
  for (int i = 0; i < 3; ++i) {
    // The y bias stands outside sf, so it does not vary with the Sun's distance.
    acc[i] += sf * (model[i] + b0 * b_axis[i] + y0 * y_axis[i] + d0 * dir[i]) - y_bias * y_axis[i];
  }
}

// Measures how far the satellite lies from the line through the Sun and the Earth's centre. At
// 26560 km and 170 degrees from the Sun this is about 4612 km, less than the shadow radius, so the
// result is 1. The cosine test excludes the sunlit side, where the distance can be just as small.
int EarthShadow(const double pos[3], const double sun[4]) {
  const double pn = Norm(pos);
  if (!(pn > 0.0) || !(sun[3] > 0.0)) {
    return 0;
  }
  const double cos_a = std::clamp((pos[0] * sun[0] + pos[1] * sun[1] + pos[2] * sun[2]) / (sun[3] * pn), -1.0, 1.0);
  const double off_axis = pn * std::sqrt(std::max(0.0, 1.0 - cos_a * cos_a));
  return off_axis < s::kShadowRadius && cos_a < 0.0 ? 1 : 0;
}

void MoonShadow(const double pos[3], const double moon[4], const double sun[4], double* visible, double* magnitude,
                double* d1, double* d2) {
  const double a[3] = {moon[0] - pos[0], moon[1] - pos[1], moon[2] - pos[2]};
  const double b[3] = {sun[0] - pos[0], sun[1] - pos[1], sun[2] - pos[2]};
  const double an = Norm(a);
  const double bn = Norm(b);
  *visible = 1.0;
  *magnitude = 0.0;
  if (!(an > 0.0) || !(bn > 0.0)) {
    *d1 = *d2 = 0.0;
    return;
  }
  // Apparent radii of the two discs seen from the satellite, using the small-angle ratio; theta is
  // the separation of their centres.
  const double rm = s::kMoonRadius / an;
  const double rs = s::kSunRadius / bn;
  const double theta = std::acos(std::clamp((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (an * bn), -1.0, 1.0));
  *d1 = theta - (rs + rm);
  *d2 = theta - std::fabs(rm - rs);
  if (*d1 >= 0.0) {
    return;
  }
  // One disc lies wholly inside the other. With the Moon's radius at 0.9 of the Sun's, 0.19 stays
  // visible and the magnitude is 0.9; a larger Moon gives 0 and 1.
  if (*d2 <= 0.0) {
    *visible = std::max(0.0, 1.0 - rm * rm / (rs * rs));
    *magnitude = std::min(1.0, rm / rs);
    return;
  }
  // Distances from the Moon's and the Sun's centre to the chord joining the points where the discs
  // cross. Theta cannot be 0 here, because d2 is positive.
  const double x = std::clamp((theta - (rs * rs - rm * rm) / theta) / 2.0, -rm, rm);
  const double y = std::clamp(theta - x, -rs, rs);
  // The overlap is two circular segments, one of each disc, cut along that chord.
  const double area =
      rm * rm * std::acos(std::clamp(x / rm, -1.0, 1.0)) - x * std::sqrt(std::max(0.0, rm * rm - x * x)) +
      rs * rs * std::acos(std::clamp(y / rs, -1.0, 1.0)) - y * std::sqrt(std::max(0.0, rs * rs - y * y));
  *visible = 1.0 - area * kInvPi / (rs * rs);
  *magnitude = (rs + rm - theta) / (2.0 * rs);
}

void SunOrbitAngles(const double sun[4], const double state[6], double* beta, double* u_sun) {
  double h[3];
  Cross(state, state + 3, h);
  // Node and inclination come from the orbit normal h. The root passed for inc is never negative,
  // so the inclination lies between 0 and pi and covers retrograde orbits.
  const double node = std::atan2(h[0], -h[1]);
  const double inc = std::atan2(std::sqrt(h[0] * h[0] + h[1] * h[1]), h[2]);
  double r3[9], r1[9], v[3];
  AxisRotation(3, node, r3);
  AxisRotation(1, inc, r1);
  MatVec3(sun, r3, v);
  // Input and output are the same array, so this relies on MatVec3 allowing that.
  MatVec3(v, r1, v);
  *beta = std::atan2(v[2], std::sqrt(v[0] * v[0] + v[1] * v[1]));
  *u_sun = std::atan2(v[1], v[0]);
}

double ArgumentOfLatitude(const double state[6]) {
  double h[3];
  Cross(state, state + 3, h);
  const double node = std::atan2(h[0], -h[1]);
  const double inc = std::atan2(std::sqrt(h[0] * h[0] + h[1] * h[1]), h[2]);
  const double x = state[0], y = state[1], z = state[2];
  const double co = std::cos(node), so = std::sin(node);
  // Takes the in-plane components without building matrices: 0 at the ascending node, pi/2 a
  // quarter turn later, and a range of -pi to pi.
  return std::atan2((y * co - x * so) * std::cos(inc) + z * std::sin(inc), x * co + y * so);
}
