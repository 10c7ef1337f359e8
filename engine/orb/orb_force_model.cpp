/*
 * Sums the forces on a satellite and linearises them about its current position. Relativity, third
 * bodies, radiation and empirical terms gather in inertial axes, while the harmonic field and
 * tides are formed in Earth-fixed axes and rotated back. The gradient covers the central term, the
 * harmonic field and the third bodies. Sun and Moon positions and the rotation matrices come from
 * one frame setup at the start, so that call has to precede the rest.
 */
#include "engine/orb/orb_force_model.h"

#include <cmath>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_earth_rotation.h"
#include "engine/orb/orb_ephemeris.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/orb_gravity.h"
#include "engine/orb/orb_linalg.h"
#include "engine/orb/orb_radiation.h"
#include "engine/orb/orb_solid_tides.h"

namespace f = orb::force;

namespace {

constexpr int kStatusNoSunFactor = 29;
constexpr double kTwoGm = 797200883000000.0;
constexpr double kGmOverC2 = 0.004435028035779721;
constexpr int kPlanetOrder[3] = {5, 2, 4};  // Jupiter, Venus, Mars

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

void Cross(const double a[3], const double b[3], double out[3]) {
  // The product is built in a local first, so out may be the same array as a or b.
  const double c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  out[0] = c[0];
  out[1] = c[1];
  out[2] = c[2];
}

// A zero vector stays zero instead of becoming NaN, so terms along an undefined axis drop out.
void Unit(double v[3]) {
  const double n = Norm(v);
  if (n > 0.0) {
    for (int i = 0; i < 3; ++i) {
      v[i] /= n;
    }
  }
}

// Row-major copy of a matrix stored column by column.
void Transpose(const double in[9], double out[9]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // in and out must be different arrays, since an in-place run would read elements already
      // overwritten.
      out[3 * i + j] = in[3 * j + i];
    }
  }
}

}  // namespace

void ThirdBodyAcceleration(double gm, const double state[6], const double body[4], double acc[3]) {
  const double d[3] = {state[0] - body[0], state[1] - body[1], state[2] - body[2]};
  const double dn = Norm(d);
  const double sn = body[3];
  // A body at zero distance, or one coinciding with the satellite, adds nothing; the negated tests
  // also catch NaN.
  if (!(dn > 0.0) || !(sn > 0.0)) {
    return;
  }
  const double d3 = dn * dn * dn;
  const double s3 = sn * sn * sn;
  for (int i = 0; i < 3; ++i) {
    // The second part is the body's pull on the Earth itself, needed because the coordinates are
    // centred on the accelerating Earth.
    acc[i] -= gm * (d[i] / d3 + body[i] / s3);
  }
}

void ThirdBodyGradient(double gm, const double state[6], const double body[4], double grad[9]) {
  const double d[3] = {state[0] - body[0], state[1] - body[1], state[2] - body[2]};
  const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double dn = std::sqrt(d2);
  // Cleared before the early return, so the caller can add the matrix unconditionally. The body's
  // pull on the Earth does not depend on the satellite's position and so has no share here.
  for (int i = 0; i < 9; ++i) {
    grad[i] = 0.0;
  }
  if (!(dn > 0.0) || !(body[3] > 0.0)) {
    return;  // no body, no attraction
  }
  const double d3 = d2 * dn;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      grad[3 * i + j] = 3.0 * gm * d[i] * d[j] / (d2 * d3) - (i == j ? gm / d3 : 0.0);
    }
  }
}

void RelativityAcceleration(const double state[6], double acc[3]) {
  const double* r = state;
  const double* v = state + 3;
  const double rn = Norm(r);
  for (int i = 0; i < 3; ++i) {
    // This overwrites acc, while ThirdBodyAcceleration adds to it; in a shared sum this function
    // has to run first.
    acc[i] = 0.0;
  }
  if (!(rn > 0.0)) {
    return;
  }
  const double v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
  const double rv = r[0] * v[0] + r[1] * v[1] + r[2] * v[2];
  const double k = kGmOverC2 / (rn * rn * rn);
  const double radial = (kTwoGm / rn) * 2.0 - v2;
  for (int i = 0; i < 3; ++i) {
    acc[i] = k * (radial * r[i] + 4.0 * rv * v[i]);
  }
}

// Returns acc = a(r) - grad * r, so that acc + grad * x approximates the acceleration at a nearby
// position x. partials must have room for nparam columns of three.
void Orb_Force_Model(OrbContext& ctx, double t, const double state[6], int32_t nparam, const OrbParamList& params,
                     const OrbForceOptions& options, double acc[3], double grad[9], double* partials) {
  const double epoch = ctx.base_epoch + t;
  OrbFrameValues fv;
  Orb_Setup_Epoch_Frames(ctx, epoch, kFramesAll, 0.0, 0.0, 0.0, &fv, ctx.model.nutation);
  const double* r = state;
  const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  const double rn = std::sqrt(r2);
  double a0[3] = {0.0, 0.0, 0.0};
  if (rn > 0.0) {
    for (int i = 0; i < 3; ++i) {
      a0[i] = -(orb::kGm / (rn * r2)) * r[i];
    }
  }
  double sum[3] = {0.0, 0.0, 0.0};
  double sun_factor = 0.0;
  if (options.word[f::kWordRelativity] == 1) {
    RelativityAcceleration(state, sum);
  }
  ThirdBodyAcceleration(f::kGmSun, state, fv.sun, sum);
  ThirdBodyAcceleration(f::kGmMoon, state, fv.moon, sum);
  double g_sun[9], g_moon[9];
  ThirdBodyGradient(f::kGmSun, state, fv.sun, g_sun);
  ThirdBodyGradient(f::kGmMoon, state, fv.moon, g_moon);
  const bool planets = options.word[f::kWordPlanets] == 1;
  double g_planet[3][9] = {};
  if (planets) {
    double body[3][4];
    double gm[3];
    for (int k = 0; k < 3; ++k) {
      // PlanetPosition fills body[k] and returns the planet's GM, which the gradient loop below
      // needs again.
      gm[k] = PlanetPosition(kPlanetOrder[k], epoch, fv.sun, body[k]);
      ThirdBodyAcceleration(gm[k], state, body[k], sum);
    }
    for (int k = 0; k < 3; ++k) {
      ThirdBodyGradient(gm[k], state, body[k], g_planet[k]);
    }
  }
  int shadow = EarthShadow(r, fv.sun);
  // -1 keeps the geometric test's answer, 0 forces sunlight and other values force shadow.
  if (ctx.force.shadow_override != -1) {
    shadow = ctx.force.shadow_override != 0 ? 1 : 0;
  }
  double visible = 1.0, magnitude = 0.0, d1 = 0.0, d2 = 0.0;
  MoonShadow(r, fv.moon, fv.sun, &visible, &magnitude, &d1, &d2);
  // Sun-oriented axes: dax points from satellite to Sun, yax is normal to the plane of Earth,
  // satellite and Sun, and bax completes the right-handed set. bax needs no scaling, as dax and
  // yax are perpendicular unit vectors.
  double dax[3] = {fv.sun[0] - r[0], fv.sun[1] - r[1], fv.sun[2] - r[2]};
  Unit(dax);
  double yax[3];
  Cross(r, dax, yax);
  Unit(yax);
  double bax[3];
  Cross(dax, yax, bax);
  const double u = ArgumentOfLatitude(state);
  double beta = 0.0, u_sun = 0.0;
  SunOrbitAngles(fv.sun, state, &beta, &u_sun);
  const double* p = ctx.force.p.data();
  const int frame = options.word[f::kWordEmpirical];
  const double su = std::sin(u), cu = std::cos(u);
  // In the Earth's shadow both radiation pressure and the Sun-frame empirical terms are skipped.
  // The orbital-frame terms further down apply regardless of shadow.
  if (shadow == 0) {
    RadiationPressure(ctx, epoch, ctx.force.satellite, state, fv.sun, yax, u, beta, u_sun, sum, &sun_factor,
                      ctx.model.satellite_table.data(), ctx.model.satellite_count);
    if (sun_factor <= 0.0) {
      // Only the status records this; the evaluation still runs to its end.
      ctx.status = kStatusNoSunFactor;
    }
    if (frame == 0) {
      for (int i = 0; i < 3; ++i) {
        // p holds three groups of three axes: 0-2 constant, 3-5 times cos u, 6-8 times sin u. The
        // partials at the end use the same layout.
        sum[i] += sun_factor * ((p[6] * dax[i] + p[7] * yax[i] + p[8] * bax[i]) * su +
                                (p[3] * dax[i] + p[4] * yax[i] + p[5] * bax[i]) * cu + p[0] * dax[i] + p[1] * yax[i] +
                                p[2] * bax[i]);
      }
    }
  }
  double rad[3], along[3], cross[3];
  OrbitalFrameAxes(state, rad, along, cross);
  if (frame == 1) {
    for (int i = 0; i < 3; ++i) {
      sum[i] += (p[6] * rad[i] + p[7] * along[i] + p[8] * cross[i]) * su +
                (p[3] * rad[i] + p[4] * along[i] + p[5] * cross[i]) * cu + p[0] * rad[i] + p[1] * along[i] +
                p[2] * cross[i];
    }
  }
  // Earth-fixed frame: r_ef = W N P r.
  const double tt = epoch + orb::kTtMinusGpsDays;
  // epoch is GPS time: subtracting GPS-UTC gives UTC, and adding UT1-UTC gives the UT1 that the
  // Earth's rotation angle follows.
  const double theta = SiderealTime(ctx, 0, epoch + fv.ut1_utc - fv.gps_utc, tt, fv.ee, fv.ee);
  double w[9];
  RotationFromAngles(ctx, theta, fv.xp, fv.yp, w);
  double pr[9], nr[9];
  Transpose(fv.precession, pr);
  Transpose(fv.nutation, nr);
  double q[9];
  MatMul3(nr, pr, q);
  // The output is also an input here, so this relies on MatMul3 allowing that; the same holds for
  // MatTransVec3 on af below.
  MatMul3(w, q, q);
  double ref[3];
  MatVec3(r, q, ref);
  const OrbGravityField& field = ctx.model.gravity;
  double dv[3] = {}, d2v[9] = {};
  GravityFieldAcceleration(ctx, field.degree, field.c.data(), field.s.data(), ref, 2, dv, d2v);
  // Zeroed because GravityToCartesian returns without writing when the position lies on the polar
  // axis.
  double af[3] = {0.0, 0.0, 0.0};
  double gef[9] = {};
  GravityToCartesian(ref, 0, dv, d2v, af, gef);
  if (options.word[f::kWordTides] == 2) {
    // Called while af is still in Earth-fixed axes, so its contribution is rotated with the
    // field's. It is not handed gef, so the gradient carries no tide term.
    SolidEarthTides(ctx, ref, fv.sun, fv.moon, epoch, theta, fv.precession, fv.nutation, w, fv.xp, fv.yp,
                    field.tide_system, af, ctx.model.tide_waves.data());
  }
  MatTransVec3(af, q, af);
  double tmp[9];
  MatMul3(gef, q, tmp);
  // A gradient turns with both of its indices: the inertial matrix is q^T gef q.
  MatTransMul3(q, tmp, grad);
  const double r5 = r2 * r2 * rn;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      double g = grad[3 * i + j] + g_moon[3 * i + j] + g_sun[3 * i + j];
      if (rn > 0.0) {
        g += 3.0 * orb::kGm * r[i] * r[j] / r5 - (i == j ? orb::kGm / (r2 * rn) : 0.0);
      }
      if (planets) {
        g += g_planet[2][3 * i + j] + g_planet[0][3 * i + j] + g_planet[1][3 * i + j];
      }
      grad[3 * i + j] = g;
    }
  }
  double gr[3];
  MatVec3(r, grad, gr);
  for (int i = 0; i < 3; ++i) {
    // Subtracting grad * r here has to wait until the gradient is complete, or the linearisation
    // would not match the matrix returned.
    acc[i] = a0[i] + sum[i] + af[i] - gr[i];
  }
  for (int col = 0; col < nparam && col < orb::kParamListEntries; ++col) {
    const int k = params.index[col];
    // Columns of another kind, or with an index above 15, are left exactly as the caller had them.
    if (params.kind[col] != f::kParamKindForce || k > orb::kForceParameters) {
      continue;
    }
    double* out = partials + 3 * col;
    // Indices below 7 have no empirical axis, so their partials are zero.
    if (k < 7) {
      out[0] = out[1] = out[2] = 0.0;
      continue;
    }
    // Index k stands for p[k - 7]. For k = 11, axis is 4 % 3 = 1 and group is 4 / 3 = 1: yax or
    // along, times cos u, matching p[4] above.
    const int axis = (k - 7) % 3;
    const int group = (k - 7) / 3;  // 0 constant, 1 cos u, 2 sin u
    const double trig = group == 0 ? 1.0 : (group == 1 ? cu : su);
    const double* dir = nullptr;
    double factor = 1.0;
    if (frame == 0) {
      dir = axis == 0 ? dax : (axis == 1 ? yax : bax);
      factor = shadow == 0 ? visible * sun_factor : 0.0;
    } else {
      dir = axis == 0 ? rad : (axis == 1 ? along : cross);
    }
    const double wk = ctx.force.scale[k - 1];
    for (int i = 0; i < 3; ++i) {
      // Dividing by the weight gives the partial for the scaled parameter wk * p; a zero weight
      // yields a zero column instead of a division by zero.
      out[i] = wk != 0.0 ? factor * dir[i] * trig / wk : 0.0;
    }
  }
}
