/*
 * Computes two-body motion in closed form and evaluates polynomials of partial derivatives. Time
 * becomes mean anomaly, a Newton solution of Kepler's equation gives the eccentric anomaly, and a
 * half-angle formula the true anomaly; the perifocal axes then turn in-plane values into the
 * inertial frame. The element partials follow the same path by the chain rule. The functions keep
 * no state between calls, and the orbital ones need a > 0 and 0 <= e < 1.
 */
#include "engine/orb/orb_kepler.h"

#include <cmath>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_linalg.h"

namespace {

constexpr int kMaxNewtonSteps = 10;
constexpr double kNewtonTolerance = 1e-12;
// The value of 2*pi used to fold the argument of latitude.
constexpr double kFoldTwoPi = 6.2831853071796;
constexpr int kStatusCallIndex = 36;
constexpr int kStatusSatellite = 37;
constexpr int kPartialColumns = 15;
constexpr double kPowerCutoff = 1e-30;

// Starts at the mean anomaly and applies each correction before testing it. For e = 0 the first
// correction is already zero.
double SolveKeplerTolerant(double m, double e) {
  double ecc = m;
  for (int step = 0; step < kMaxNewtonSteps; ++step) {
    const double d = (m + e * std::sin(ecc) - ecc) / (1.0 - e * std::cos(ecc));
    ecc += d;
    if (std::fabs(d) < kNewtonTolerance) {
      break;
    }
  }
  return ecc;
}

// Starts one substitution closer than SolveKeplerTolerant and runs the full number of steps
// whatever the size of the corrections.
double SolveKeplerFixed(double m, double e) {
  double ecc = m + e * std::sin(m);
  for (int step = 0; step < kMaxNewtonSteps; ++step) {
    ecc += (m + e * std::sin(ecc) - ecc) / (1.0 - e * std::cos(ecc));
  }
  return ecc;
}

// The result lies between -pi and pi whatever turn ecc is on, which suits sines and cosines but
// needs folding when used as an angle. With e = 0.6 the root is 2, so ecc = 90 degrees gives about
// 126.87 degrees.
double TrueFromEccentric(double ecc, double e) {
  return 2.0 * std::atan(std::sqrt((1.0 + e) / (1.0 - e)) * std::tan(ecc / 2.0));
}

double EccentricFromTrue(double nu, double e) {
  return 2.0 * std::atan(std::sqrt((1.0 - e) / (1.0 + e)) * std::tan(nu / 2.0));
}

// Unit vectors in the orbit plane: p points to perigee and q lies 90 degrees ahead in the
// direction of motion. With all three angles zero they are the x and y axes.
void PerifocalAxes(double i, double node, double perigee, double p[3], double q[3]) {
  const double co = std::cos(node);
  const double so = std::sin(node);
  const double cw = std::cos(perigee);
  const double sw = std::sin(perigee);
  const double ci = std::cos(i);
  const double si = std::sin(i);
  p[0] = cw * co - sw * so * ci;
  p[1] = cw * so + sw * co * ci;
  p[2] = sw * si;
  q[0] = -sw * co - cw * so * ci;
  q[1] = -sw * so + cw * co * ci;
  q[2] = cw * si;
}

}  // namespace

// dt counts seconds from perigee passage, since n * dt is used directly as the mean anomaly.
void Orb_Kepler_State(double gm, double a, double e, double i, double node, double perigee, double dt,
                      double position[3], double velocity[3]) {
  const double n = std::sqrt(gm / (a * a * a));
  const double ecc = SolveKeplerTolerant(n * dt, e);
  const double nu = TrueFromEccentric(ecc, e);
  const double rho = a * (1.0 - e * std::cos(ecc));
  const double p = a * (1.0 - e * e);
  double pv[3];
  double qv[3];
  PerifocalAxes(i, node, perigee, pv, qv);
  const double vs = std::sqrt(gm / p);
  for (int k = 0; k < 3; ++k) {
    position[k] = rho * std::cos(nu) * pv[k] + rho * std::sin(nu) * qv[k];
    velocity[k] = vs * (-std::sin(nu) * pv[k] + (e + std::cos(nu)) * qv[k]);
  }
}

// Mode 1 reads tau and writes u; mode 2 reads u and writes tau; another mode changes neither.
void Orb_Perigee_Time_Convert(int mode, double a, double e, double perigee, double t, double* tau, double* u) {
  const double n = std::sqrt(orb::kGm / (a * a * a));
  if (mode == 1) {
    const double ecc = SolveKeplerTolerant((t - *tau) * n, e);
    double value = TrueFromEccentric(ecc, e) + perigee;
    // Folds the angle towards 0..2 pi: a true anomaly of -2 with perigee 1 gives -1, which becomes
    // about 5.283.
    if (value < 0.0) {
      value += kFoldTwoPi;
      if (value < 0.0) {
        value += kFoldTwoPi;
      }
    } else if (value > kFoldTwoPi) {
      value -= kFoldTwoPi;
    }
    *u = value;
  } else if (mode == 2) {
    // The anomaly lies within half a turn of perigee, so the resulting tau is the passage within
    // half a period of t.
    const double ecc = EccentricFromTrue(*u - perigee, e);
    const double m = ecc - e * std::sin(ecc);
    *tau = t - m / n;
  }
}

// Fills columns 0..5 of each 15-wide row with the partials by a, e, i, node, perigee and u at the
// element epoch; the other columns are left untouched. The last element is u and not tau, so the
// dependence on the epoch anomaly is carried through the mean anomaly.
void Orb_Element_Partials(OrbContext& ctx, int call_index, int sv, double t, double t_e, double a, double e, double i,
                          double node, double perigee, double tau, double position_partials[45],
                          double velocity_partials[45]) {
  if (call_index > 1) {
    ctx.status = kStatusCallIndex;
  }
  if (sv < 0 || sv > 32) {
    ctx.status = kStatusSatellite;
  }
  const double gm = orb::kGm;
  const double n = std::sqrt(gm / (a * a * a));
  const double beta = std::sqrt(1.0 - e * e);

  // Anomalies at the element epoch and at t.
  const double m_e = n * (t_e - tau);
  const double ecc_e = SolveKeplerFixed(m_e, e);
  const double nu_e = TrueFromEccentric(ecc_e, e);
  const double m = n * (t - tau);
  const double ecc = SolveKeplerFixed(m, e);

  const double ce = std::cos(ecc);
  const double se = std::sin(ecc);
  const double dd = 1.0 - e * ce;
  // Perifocal state and its derivatives.
  const double xp = a * (ce - e);
  const double yp = a * beta * se;
  const double vxp = -a * n * se / dd;
  const double vyp = a * n * beta * ce / dd;
  const double r = a * dd;
  const double r3 = r * r * r;
  // d/dM at fixed a, e: velocity over n and acceleration over n.
  const double dxp_dm = vxp / n;
  const double dyp_dm = vyp / n;
  const double dvxp_dm = -gm * xp / (r3 * n);
  const double dvyp_dm = -gm * yp / (r3 * n);
  // d/de at fixed M.
  const double decc_de = se / dd;
  const double ddd_de = -ce + e * se * decc_de;
  const double dbeta_de = -e / beta;
  const double dxp_de = -a * se * decc_de - a;
  const double dyp_de = a * dbeta_de * se + a * beta * ce * decc_de;
  const double dvxp_de = -a * n * (ce * decc_de * dd - se * ddd_de) / (dd * dd);
  const double dvyp_de = a * n * (dbeta_de * ce / dd + beta * (-se * decc_de * dd - ce * ddd_de) / (dd * dd));

  // Mean anomaly at t through the element epoch: M = n (t - t_e) + M_e(nu_e, e).
  const double cnu = std::cos(nu_e);
  const double snu = std::sin(nu_e);
  const double k = 1.0 + e * cnu;
  // Holds the true anomaly at the epoch fixed while e changes, matching the choice of u as an
  // element.
  const double dme_de = -snu * (2.0 + e * cnu) * beta / (k * k);
  const double dme_dnu = beta * beta * beta / (k * k);
  // A larger orbit has a slower mean motion, so this term grows with the distance from the epoch
  // and is zero at t = t_e.
  const double dm_da = -1.5 * n / a * (t - t_e);

  double p[3];
  double q[3];
  PerifocalAxes(i, node, perigee, p, q);
  const double cw = std::cos(perigee);
  const double sw = std::sin(perigee);
  const double co = std::cos(node);
  const double so = std::sin(node);
  const double ci = std::cos(i);
  const double si = std::sin(i);
  const double dp_di[3] = {sw * so * si, -sw * co * si, sw * ci};
  const double dq_di[3] = {cw * so * si, -cw * co * si, cw * ci};
  const double dp_dnode[3] = {-p[1], p[0], 0.0};
  const double dq_dnode[3] = {-q[1], q[0], 0.0};

  for (int ax = 0; ax < 3; ++ax) {
    const double pos_dm = dxp_dm * p[ax] + dyp_dm * q[ax];
    const double vel_dm = dvxp_dm * p[ax] + dvyp_dm * q[ax];
    double* pr = position_partials + ax * kPartialColumns;
    double* vr = velocity_partials + ax * kPartialColumns;
    const double pos = xp * p[ax] + yp * q[ax];
    const double vel = vxp * p[ax] + vyp * q[ax];
    // a
    pr[0] = pos / a + pos_dm * dm_da;
    // At a fixed anomaly position scales with a and velocity with a^(-1/2), hence the factor -1/2.
    vr[0] = -vel / (2.0 * a) + vel_dm * dm_da;
    // e
    pr[1] = dxp_de * p[ax] + dyp_de * q[ax] + pos_dm * dme_de;
    vr[1] = dvxp_de * p[ax] + dvyp_de * q[ax] + vel_dm * dme_de;
    // i
    pr[2] = xp * dp_di[ax] + yp * dq_di[ax];
    vr[2] = vxp * dp_di[ax] + vyp * dq_di[ax];
    // node
    pr[3] = xp * dp_dnode[ax] + yp * dq_dnode[ax];
    vr[3] = vxp * dp_dnode[ax] + vyp * dq_dnode[ax];
    // u at the element epoch
    pr[5] = pos_dm * dme_dnu;
    vr[5] = vel_dm * dme_dnu;
    // perigee: at fixed tau (dP/dw = Q, dQ/dw = -P), minus the u column
    pr[4] = (xp * q[ax] - yp * p[ax]) - pr[5];
    vr[4] = (vxp * q[ax] - vyp * p[ax]) - vr[5];
  }
}

// Projects d on the directions of r, v and r x v. The velocity is at right angles to r only where
// the radial speed is zero, so the first two components are not generally orthogonal. r and v must
// be nonzero and not parallel.
void Orb_To_Orbital_Frame(const double d[3], const double r[3], const double v[3], double out[3]) {
  const double h[3] = {r[1] * v[2] - r[2] * v[1], r[2] * v[0] - r[0] * v[2], r[0] * v[1] - r[1] * v[0]};
  const double rn = std::sqrt(Dot3(r, r));
  const double vn = std::sqrt(Dot3(v, v));
  const double hn = std::sqrt(Dot3(h, h));
  out[0] = Dot3(d, r) / rn;
  out[1] = Dot3(d, v) / vn;
  out[2] = Dot3(d, h) / hn;
}

void Orb_Eval_Partials(int order, int degree, int columns, double interval, double t, const double* coefficients,
                       double* out) {
  constexpr int kMaxDegree = 64;
  if (degree < 0 || degree >= kMaxDegree || columns < 1) {
    return;
  }
  const double x = t / interval;
  const double inv = 1.0 / interval;
  double power[kMaxDegree];
  power[0] = 1.0;
  bool vanished = false;
  for (int k = 1; k <= degree; ++k) {
    power[k] = vanished ? 0.0 : power[k - 1] * x;
    // Once a power is negligible the following ones are set to zero. For x = 1e-20 the cube,
    // 1e-60, falls below 1e-50, so the fourth power is 0.
    if (!vanished && std::fabs(power[k]) < kPowerCutoff * std::fabs(x)) {
      vanished = true;
    }
  }
  for (int b = 0; b < columns; ++b) {
    double value = 0.0;
    for (int k = 0; k <= degree; ++k) {
      value += coefficients[k * columns + b] * power[k];
    }
    out[b] = value;
    if (order == 1 && degree >= 1) {
      double rate = 0.0;
      for (int k = 1; k <= degree; ++k) {
        rate += k * coefficients[k * columns + b] * power[k - 1];
      }
      // The sum is a derivative by scaled time; dividing by the interval makes it a rate in the
      // unit of t.
      out[columns + b] = rate * inv;
    }
  }
}
