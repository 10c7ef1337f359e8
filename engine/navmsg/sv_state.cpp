/*
 * Computes a satellite's Earth-fixed position, velocity, acceleration, jerk and clock from orbital
 * elements. Almanacs are first copied into the ephemeris form, so a single routine serves both
 * sources and uses the kind argument to leave out terms an almanac lacks. The derivatives build on
 * one another: velocity feeds acceleration, and both feed jerk, so the order of the steps matters.
 * Range variance comes from separate models for the two sources.
 */
#include "engine/navmsg/sv_state.h"

#include <cmath>
#include <cstring>

#include "engine/timegeo/gps_time.h"

namespace {

constexpr double kGM = 3.986005e14;
constexpr double kOmegaE = 7.2921151467e-5;
constexpr double kRelF = -4.442807633e-10;
constexpr double kTwoOmegaE = 0.000145842302934;
constexpr double kThreeOmegaE2 = 1.5952482993819467e-08;
constexpr double kJerkZ = -2.1269977325092622e-08;

constexpr float kUraVariance[16] = {4.0f,       8.0f,       16.0f,       32.0f,    64.0f,    128.0f,
                                    360.0f,     1300.0f,    5200.0f,     21000.0f, 83000.0f, 340000.0f,
                                    1400000.0f, 5400000.0f, 22000000.0f, 9.9e11f};

// Variance stays at the table value until the age passes a threshold, then grows with twice the
// square of the excess minutes. Without the fit flag the threshold is 120 minutes: tk = 9000 s is
// 150 minutes, 30 over, which adds 1800 m^2. With the flag it is 180 minutes, except that
// extension data counts 30 percent of its whole age. Times before the reference never add
// anything.
float EphRangeVariance(const SvEphemeris* eph, int32_t ext, double tk) {
  const float base = kUraVariance[eph->ura_index & 0x0F];
  int64_t m = static_cast<int64_t>(tk / 60.0);
  if (eph->fit_flag) {
    m = ext ? static_cast<int64_t>(static_cast<double>(m) * 0.3) : m - 180;
  } else {
    m -= 120;
  }
  if (m > 0) return static_cast<float>(base + 2.0 * static_cast<double>(m) * static_cast<double>(m));
  return base;
}

float AlmRangeVariance(double tk) {
  // The sigma grows by 1 m per 1000 s from 1200 m. At tk = 0, k is 302 and sigma is 1502 m.
  const int64_t k = (static_cast<int64_t>(tk) + 302400) / 1000;
  uint32_t sigma;
  if (k < 1)
    sigma = 1200;
  else if (k < 31536)
    sigma = static_cast<uint32_t>(k) + 1200;
  else
    sigma = 65500;
  // The product is formed in 32 unsigned bits, and the cap of 65500 still fits: its square is
  // 4290250000.
  return static_cast<float>(sigma * sigma);
}

}  // namespace

// Evaluates a power series in the eccentricity, up to the sixth power, so Kepler's equation needs
// no iteration. With e = 0 it returns the sine and cosine of m. Being truncated, it suits small
// eccentricities, and its error grows with e.
void Sv_True_Anomaly(double m, double e, double* sin_nu, double* cos_nu) {
  const double s = std::sin(m);
  const double c = std::cos(m);
  const double e2 = e * e, e3 = e2 * e, e4 = e2 * e2, e5 = e4 * e, e6 = e3 * e3;
  const double s2 = s * s, s3 = s2 * s, s4 = s2 * s2, s5 = s4 * s, s6 = s3 * s3;
  *sin_nu = std::sqrt(1.0 - e2) *
            (s * (1.0 + 3.0 * e2 + 5.0 * e4 + 7.0 * e6 - 163.4013888888889 * e6 * s6) -
             (4.5 * e2 + 28.333333333333332 * e4 + 96.83333333333333 * e6) * s3 +
             (26.041666666666668 * e4 + 247.975 * e6) * s5 +
             c * ((2.0 * e + 4.0 * e3 + 6.0 * e5) * s - (10.666666666666666 * e3 + 52.0 * e5) * s3 + 64.8 * e5 * s5));
  *cos_nu = c * (1.0 - (4.5 * e2 + 12.5 * e4 + 24.5 * e6) * s2 +
                 (26.041666666666668 * e4 + 151.08333333333334 * e6) * s4 - 163.4013888888889 * e6 * s6) -
            (2.0 * e + 8.0 * e3 + 18.0 * e5) * s2 + (10.666666666666666 * e3 + 78.0 * e5) * s4 - 64.8 * e5 * s6;
}

void Sv_Alm_To_Eph(const SvAlmanac* alm, SvEphemeris* eph) {
  // Terms an almanac does not carry, such as harmonics, af2 and tgd, must be zero. toc also stays
  // 0, so Sv_Calc_State has to be told the kind and must not use it.
  std::memset(eph, 0, sizeof(*eph));
  eph->m0 = alm->m0;
  eph->sqrt_a = alm->sqrt_a;
  eph->omega0 = alm->omega0;
  eph->omega = alm->omega;
  eph->week = alm->week;
  eph->health = alm->health;
  eph->sv = alm->sv;
  eph->toe = alm->toa;
  eph->e = alm->e;
  eph->i0 = alm->i;
  eph->omega_dot = alm->omega_dot;
  eph->af0 = alm->af0;
  eph->af1 = alm->af1;
}

int32_t Sv_Calc_State(int32_t kind, int32_t ext, int32_t week, int32_t tow, const SvEphemeris* eph, SvState* out) {
  const bool is_eph = kind != kSvSourceAlmanac;
  // Both weeks must be full week numbers, since the difference is not folded into half a week. For
  // week 1590 and toe 604784, a time of 100 s in week 1591 gives 116 s.
  const int64_t tk_s = (static_cast<int64_t>(week) - eph->week) * kSecondsPerWeek + tow - eph->toe;
  const double tk = static_cast<double>(tk_s);

  const double sqrt_a = eph->sqrt_a;
  const double a = sqrt_a * sqrt_a;
  const double e = eph->e;
  const double n = std::sqrt(kGM) / (sqrt_a * a) + (is_eph ? eph->delta_n : 0.0);
  const double m = eph->m0 + n * tk;

  double sin_nu, cos_nu;
  Sv_True_Anomaly(m, e, &sin_nu, &cos_nu);
  const double one_e2 = 1.0 - e * e;
  const double sq1e2 = std::sqrt(one_e2);

  const double so = std::sin(eph->omega), co = std::cos(eph->omega);
  // Angle-sum formulas give the sine and cosine of true anomaly plus omega directly, without an
  // arctangent.
  const double sphi = sin_nu * co + cos_nu * so;
  const double cphi = cos_nu * co - sin_nu * so;
  const double s2p = 2.0 * sphi * cphi;
  const double c2p = cphi * cphi - sphi * sphi;

  double du = 0.0, dr = 0.0, di = 0.0;
  double hu = 0.0, hr = 0.0, hi = 0.0;  // derivative factors of the harmonic terms
  double su = sphi, cu = cphi;
  double inc = eph->i0;
  double idot0 = 0.0;
  if (is_eph) {
    du = eph->cus * s2p + eph->cuc * c2p;
    dr = eph->crs * s2p + eph->crc * c2p;
    di = eph->cis * s2p + eph->cic * c2p;
    // These are half the derivatives of du, dr and di with respect to the orbit angle, which is
    // why the rates below multiply them by 2. Differentiating again gives -4 times the correction
    // itself.
    hu = eph->cus * c2p - eph->cuc * s2p;
    hr = eph->crs * c2p - eph->crc * s2p;
    hi = eph->cis * c2p - eph->cic * s2p;
    // du is small, so its cosine is taken as 1 - du^2/2 and its sine as du.
    const double half = 1.0 - du * du / 2.0;
    su = cphi * du + sphi * half;
    cu = cphi * half - sphi * du;
    idot0 = eph->idot;
    inc = eph->i0 + idot0 * tk + di;
  }

  const double one_ecnu = 1.0 + e * cos_nu;
  const double r = a * one_e2 / one_ecnu + dr;
  const double xp = r * cu, yp = r * su;
  // The node is given relative to the start of the week, so Earth's rotation is removed for toe as
  // well as for tk.
  const double omg = eph->omega0 + (eph->omega_dot - kOmegaE) * tk - kOmegaE * eph->toe;
  const double sO = std::sin(omg), cO = std::cos(omg);
  const double si = std::sin(inc), ci = std::cos(inc);

  out->pos[0] = xp * cO - yp * ci * sO;
  out->pos[1] = xp * sO + yp * ci * cO;
  out->pos[2] = yp * si;

  // Rates.
  const double nudot = n * one_ecnu * one_ecnu / (one_e2 * sq1e2);
  const double udot = nudot * (1.0 + 2.0 * hu);
  const double rdot = a * e * n * sin_nu / sq1e2 + 2.0 * nudot * hr;
  const double idot = idot0 + 2.0 * nudot * hi;
  const double xpd = rdot * cu - r * udot * su;
  const double ypd = rdot * su + r * udot * cu;
  const double W = eph->omega_dot - kOmegaE;
  // P and Q are the velocity components along the node line and across it in the equatorial plane.
  // Rotating them by the node longitude gives x and y.
  const double P = xpd - W * yp * ci;
  const double Q = ypd * ci - idot * yp * si + W * xp;
  out->vel[0] = P * cO - Q * sO;
  out->vel[1] = Q * cO + P * sO;
  out->vel[2] = idot * yp * ci + ypd * si;

  // Second derivatives.
  const double nuddot = -2.0 * e * n * sin_nu * nudot * one_ecnu / (one_e2 * sq1e2);
  const double rddot = a * e * n * nudot * cos_nu / sq1e2 + 2.0 * nuddot * hr - 4.0 * nudot * nudot * dr;
  const double uddot = nuddot * (1.0 + 2.0 * hu) - 4.0 * nudot * nudot * du;
  const double iddot = 2.0 * nuddot * hi - 4.0 * nudot * nudot * di;
  const double xpdd = rddot * cu - rdot * udot * su - ypd * udot - yp * uddot;
  const double ypdd = (xpd + rdot * cu) * udot + rddot * su + xp * uddot;
  const double R1 = xpdd - W * (ypd * ci - idot * yp * si);
  const double R2 = ypdd * ci - idot * ypd * si - idot * out->vel[2] - iddot * yp * si + W * xpd;
  // Uses the velocity stored above for the frame's rotation, so vel must be final by this point.
  out->acc[0] = static_cast<float>(R1 * cO - W * out->vel[1] - R2 * sO);
  out->acc[1] = static_cast<float>(W * out->vel[0] + R2 * cO + R1 * sO);
  out->acc[2] = static_cast<float>((iddot * yp + 2.0 * idot * ypd) * ci + ypdd * si - idot * idot * yp * si);

  // Jerk is approximated for a circular orbit turning at twice Earth's rate. Its inertial pull of
  // -4 w^2 r becomes -3 w^2 r plus a Coriolis term in x and y of the rotating frame, and
  // differentiating once gives these lines. The z axis keeps the full -4 w^2.
  out->jerk[0] = static_cast<float>(kTwoOmegaE * out->acc[1] - kThreeOmegaE2 * out->vel[0]);
  out->jerk[1] = static_cast<float>(-kThreeOmegaE2 * out->vel[1] - kTwoOmegaE * out->acc[0]);
  out->jerk[2] = static_cast<float>(kJerkZ * out->vel[2]);

  out->range_var = is_eph ? EphRangeVariance(eph, ext, tk) : AlmRangeVariance(tk);

  // Clock: polynomial, relativistic term F e sqrtA sin E, and for L1 C/A the group delay.
  const double dt = is_eph ? static_cast<double>(eph->toe - eph->toc) + tk : tk;
  // sin E equals sqrt(1 - e^2) * sin_nu / (1 + e cos_nu), so the relativistic term needs no
  // eccentric anomaly. Part of that factor is kept in rel for reuse in the drift.
  const double rel = kRelF * e * sqrt_a / one_ecnu;
  out->clock_bias = (eph->af1 + eph->af2 * dt) * dt + rel * sq1e2 * sin_nu + eph->af0;
  if (is_eph) out->clock_bias -= eph->tgd;
  out->clock_drift = (e + cos_nu) * rel * n * one_ecnu / one_e2 + 2.0 * eph->af2 * dt + eph->af1;

  // continuity_var and update_seq are not written here and remain the caller's to set.
  out->ref_tow = tow;
  out->ref_week = static_cast<int16_t>(week);
  out->source_kind = is_eph ? kSvSourceEphemeris : kSvSourceAlmanac;
  out->reserved = 0;
  out->iod = is_eph ? eph->iodc : 0;
  out->sv = eph->sv;
  out->health = eph->health;
  return 0;
}
