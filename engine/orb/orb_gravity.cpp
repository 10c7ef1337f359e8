/*
 * Evaluates a spherical harmonic potential's derivatives in radius, longitude and latitude, then
 * turns them into Cartesian acceleration and gradient. A full evaluation stores its geometry and
 * low-degree Legendre values in the context, and a later degree-4 call applies other coefficients
 * to them at the same point. The Legendre values are swept from the highest order down to 0, with
 * one set of sectorial values shared by the sweep. The work area belongs to the context, so
 * evaluations on one context must not overlap.
 */
#include "engine/orb/orb_gravity.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"

namespace {

constexpr int kStatusPolarAxis = 2;
constexpr int kMaxDegree = orb::kGravityDegree;
constexpr int kLow = orb::gravity::kTideDegree;

// Recursion coefficients of the normalised Legendre functions up to degree 12.
struct LegendreTables {
  std::array<std::array<double, kMaxDegree + 1>, kMaxDegree + 1> a{};  // [m][n]
  std::array<std::array<double, kMaxDegree + 1>, kMaxDegree + 1> b{};
  std::array<std::array<double, kMaxDegree + 1>, kMaxDegree + 1> c{};
  std::array<double, kMaxDegree + 1> f{};
};

// Built once, on the first call, and only read afterwards. Entries with n <= m stay zero.
const LegendreTables& Tables() {
  static const LegendreTables tables = [] {
    LegendreTables t;
    for (int m = 0; m <= kMaxDegree; ++m) {
      for (int n = m + 1; n <= kMaxDegree; ++n) {
        const double nn = n;
        const double mm = m;
        t.a[m][n] = std::sqrt((2 * nn + 1) * (2 * nn - 1) / ((nn - mm) * (nn + mm)));
        // For n = m + 1 the factor n - m - 1 makes this zero, so the recursion needs no term below
        // the diagonal. At n = 1 the divisor 2n - 3 is negative, but the numerator is 0, so the
        // root is still zero, not NaN.
        t.b[m][n] = std::sqrt((2 * nn + 1) * (nn + mm - 1) * (nn - mm - 1) / ((nn - mm) * (nn + mm) * (2 * nn - 3)));
        t.c[m][n] = std::sqrt((2 * nn + 1) * (nn * nn - mm * mm) / (2 * nn - 1));
      }
      // Order 1 does not follow this formula, because the normalisation gains a factor of 2 from
      // order 0 to order 1; Sectorials sets orders 0 and 1 directly.
      if (m >= 2) {
        t.f[m] = std::sqrt((2.0 * m + 1.0) / (2.0 * m));
      }
    }
    return t;
  }();
  return tables;
}

// Fills P_mm and its two theta derivatives by raising m one step at a time. The derivative lines
// are the product rule applied to f sin(theta) P_(m-1)(m-1), so each order needs the one before
// it.
void Sectorials(OrbGravityWork& w, int n_max, double theta) {
  w.cos_theta = std::cos(theta);
  w.sin_theta = std::sin(theta);
  w.inv_sin_theta = w.sin_theta != 0.0 ? 1.0 / w.sin_theta : 0.0;
  const double t = w.cos_theta;
  const double u = w.sin_theta;
  const double s3 = std::sqrt(3.0);
  w.p_mm[0] = 1.0;
  w.dp_mm[0] = 0.0;
  w.d2p_mm[0] = 0.0;
  if (n_max >= 1) {
    w.p_mm[1] = s3 * u;
    w.dp_mm[1] = s3 * t;
    w.d2p_mm[1] = -s3 * u;
  }
  const LegendreTables& tab = Tables();
  for (int m = 2; m <= n_max; ++m) {
    const double f = tab.f[m];
    w.p_mm[m] = f * u * w.p_mm[m - 1];
    w.dp_mm[m] = f * (t * w.p_mm[m - 1] + u * w.dp_mm[m - 1]);
    w.d2p_mm[m] = f * ((w.d2p_mm[m - 1] - w.p_mm[m - 1]) * u + 2.0 * t * w.dp_mm[m - 1]);
  }
}

}  // namespace

void LegendreFunctions(OrbContext& ctx, int m, int n_max, double theta, int k, double* p, double* dp, double* d2p) {
  OrbGravityWork& w = ctx.gravity_work;
  if (m < 0 || n_max > kMaxDegree || m > n_max) {
    return;
  }
  // The first call of a sweep computes the sectorials; later calls with the same n_max reuse them
  // and ignore theta. A sweep must therefore keep one theta and finish with m = 0.
  if (w.in_progress != n_max) {
    Sectorials(w, n_max, theta);
    w.in_progress = n_max;
  }
  const LegendreTables& tab = Tables();
  const double t = w.cos_theta;
  const double u = w.sin_theta;
  if (m == 0) {
    p[0] = 1.0;
    if (n_max >= 1) {
      p[1] = std::sqrt(3.0) * t;
    }
  } else {
    p[m] = w.p_mm[m];
    if (m + 1 <= n_max) {
      p[m + 1] = std::sqrt(2.0 * m + 3.0) * t * w.p_mm[m];
    }
  }
  for (int n = m + 2; n <= n_max; ++n) {
    // Recursion in degree at fixed order. For m = 0, n = 2 the factors are sqrt(15)/2 and
    // sqrt(5)/2, giving sqrt(5) (3 t^2 - 1) / 2.
    p[n] = tab.a[m][n] * t * p[n - 1] - tab.b[m][n] * p[n - 2];
  }
  if (k >= 1) {
    if (u == 0.0) {
      ctx.status = kStatusPolarAxis;
      for (int n = m; n <= n_max; ++n) {
        dp[n] = 0.0;
        if (k == 2) {
          d2p[n] = 0.0;
        }
      }
    } else {
      const double inv_u = w.inv_sin_theta;
      dp[m] = w.dp_mm[m];
      for (int n = m + 1; n <= n_max; ++n) {
        // The derivative follows from the values of this degree and the one below. For m = 0, n =
        // 1 it is sqrt(3) (t^2 - 1) / u = -sqrt(3) u.
        dp[n] = (n * t * p[n] - tab.c[m][n] * p[n - 1]) * inv_u;
      }
      if (k == 2) {
        d2p[m] = w.d2p_mm[m];
        for (int n = m + 1; n <= n_max; ++n) {
          // Obtained by differentiating the relation above once more, so dp must already be filled
          // for degrees n and n - 1.
          d2p[n] = ((n - 1) * t * dp[n] - tab.c[m][n] * dp[n - 1] - n * u * p[n]) * inv_u;
        }
      }
    }
  }
  if (m == 0) {
    // Order 0 closes the sweep; without this reset the next position would reuse the old theta's
    // sectorials.
    w.in_progress = -1;
  }
}

void GravityFieldAcceleration(OrbContext& ctx, int n_max, const double* c, const double* s, const double pos[3], int k,
                              double dv[3], double d2v[9]) {
  OrbGravityWork& w = ctx.gravity_work;
  // Degree 4 always means reuse: pos and k are ignored and only first derivatives are formed.
  // Without a stored evaluation dv is set to zero.
  const bool reuse = n_max == kLow;
  if (reuse && !w.low_valid) {
    for (int i = 0; i < 3; ++i) {
      dv[i] = 0.0;
    }
    return;
  }
  if (n_max < 0 || n_max > kMaxDegree) {
    return;
  }
  if (!reuse) {
    if (!(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2] > 0.0)) {
      for (int i = 0; i < 3; ++i) {
        dv[i] = 0.0;
      }
      w.low_valid = false;
      return;  // no field at the centre
    }
    const double x = pos[0], y = pos[1], z = pos[2];
    w.rho2 = x * x + y * y;
    w.rho = std::sqrt(w.rho2);
    w.r2 = w.rho2 + z * z;
    w.r = std::sqrt(w.r2);
    w.r3 = w.r * w.r2;
    const double cl = w.rho > 0.0 ? x / w.rho : 1.0;
    const double sl = w.rho > 0.0 ? y / w.rho : 0.0;
    // Rounding can push z / r just past 1, where acos would return NaN.
    w.theta = std::acos(std::clamp(z / w.r, -1.0, 1.0));
    w.cos_m[0] = 1.0;
    w.sin_m[0] = 0.0;
    // Multiples and powers are kept to at least degree 4 even for a smaller field, because a reuse
    // call reads them.
    const int top = std::max(n_max, kLow);
    for (int m = 1; m <= top; ++m) {
      // Angle addition gives cos and sin of m times the longitude without further trigonometric
      // calls.
      w.cos_m[m] = w.cos_m[m - 1] * cl - w.sin_m[m - 1] * sl;
      w.sin_m[m] = w.sin_m[m - 1] * cl + w.cos_m[m - 1] * sl;
    }
    const double ratio = orb::gravity::kRadius / w.r;
    w.ratio_n[0] = 1.0;
    for (int n = 1; n <= top; ++n) {
      w.ratio_n[n] = w.ratio_n[n - 1] * ratio;
    }
    w.gm_r = orb::kGm / w.r;
    w.gm_r2 = w.gm_r / w.r;
    w.gm_r3 = w.gm_r2 / w.r;
    w.degree = n_max;
  }
  double sr = 0, sl = 0, st = 0, srr = 0, srl = 0, srt = 0, sll = 0, slt = 0, stt = 0;
  double p[kMaxDegree + 1] = {};
  double dp[kMaxDegree + 1] = {};
  double d2p[kMaxDegree + 1] = {};
  // Legendre values reach degree 4 at least, so the tide evaluation finds them.
  const int legendre_top = reuse ? kLow : std::max(n_max, kLow);
  const int order = reuse ? 1 : k;
  // Descends to 0 because that is what ends a sweep in LegendreFunctions.
  for (int m = legendre_top; m >= 0; --m) {
    if (reuse) {
      for (int n = m; n <= kLow; ++n) {
        p[n] = w.p_low[n][m];
        dp[n] = w.dp_low[n][m];
      }
    } else {
      // First derivatives are requested even for k = 0, since the latitude sum and the stored
      // low-degree table need them.
      LegendreFunctions(ctx, m, legendre_top, w.theta, std::max(k, 1), p, dp, d2p);
      if (m <= kLow) {
        for (int n = m; n <= kLow; ++n) {
          w.p_low[n][m] = p[n];
          w.dp_low[n][m] = dp[n];
        }
      }
    }
    // Orders above the field's degree are computed just for the stored table and add nothing to
    // the sums.
    if (m > n_max) {
      continue;
    }
    const double cm = w.cos_m[m];
    const double sm = w.sin_m[m];
    // Degree 0 is left out here; Orb_Force_Model adds the central attraction itself.
    for (int n = std::max(m, 1); n <= n_max; ++n) {
      // Triangular index: degree 3, order 2 gives 3 * 4 / 2 + 2 = 8.
      const int idx = n * (n + 1) / 2 + m;
      const double q = w.ratio_n[n];
      const double uu = q * (c[idx] * cm + s[idx] * sm);
      // ww is the longitude derivative of uu divided by m, which is why the sums below multiply it
      // by m.
      const double ww = q * (s[idx] * cm - c[idx] * sm);
      sr += (n + 1) * p[n] * uu;
      sl += m * p[n] * ww;
      st += dp[n] * uu;
      if (order == 2) {
        srr += (n + 1) * (n + 2) * p[n] * uu;
        srl += (n + 1) * m * p[n] * ww;
        srt += (n + 1) * dp[n] * uu;
        sll += m * m * p[n] * uu;
        slt += m * dp[n] * ww;
        stt += d2p[n] * uu;
      }
    }
  }
  if (!reuse) {
    w.low_valid = true;
  }
  dv[0] = -w.gm_r2 * sr;
  dv[1] = w.gm_r * sl;
  // The sums are in colatitude theta, but the result is in latitude, which runs the other way.
  // First latitude derivatives change sign; the second one, d2v[8], changes twice and stays
  // positive.
  dv[2] = -w.gm_r * st;
  if (order == 2 && d2v != nullptr) {
    d2v[0] = w.gm_r3 * srr;
    d2v[1] = -w.gm_r2 * srl;
    d2v[2] = w.gm_r2 * srt;
    d2v[4] = -w.gm_r * sll;
    d2v[5] = -w.gm_r * slt;
    d2v[8] = w.gm_r * stt;
    d2v[3] = d2v[1];
    d2v[6] = d2v[2];
    d2v[7] = d2v[5];
  }
}

void GravityToCartesian(const double pos[3], int mode, const double dv[3], const double d2v[9], double acc[3],
                        double grad[9]) {
  const double x = pos[0], y = pos[1], z = pos[2];
  const double rho2 = x * x + y * y;
  const double rho = std::sqrt(rho2);
  const double r2 = rho2 + z * z;
  const double r = std::sqrt(r2);
  // Longitude has no direction on the polar axis, so acc and grad stay as the caller set them and
  // should be initialised beforehand.
  if (!(rho > 0.0) || !(r > 0.0)) {
    return;
  }
  const double r4 = r2 * r2;
  // Jacobian rows: d(r, lambda, phi)/d(x, y, z).
  const double jac[3][3] = {
      {x / r, y / r, z / r}, {-y / rho2, x / rho2, 0.0}, {-x * z / (rho * r2), -y * z / (rho * r2), rho / r2}};
  if (mode == 0 || mode == 1) {
    for (int i = 0; i < 3; ++i) {
      acc[i] = dv[0] * jac[0][i] + dv[1] * jac[1][i] + dv[2] * jac[2][i];
    }
  }
  if (mode != 0 && mode != 2) {
    return;
  }
  const double xs[3] = {x, y, z};
  double hr[3][3], hl[3][3], hp[3][3];
  const double rho4 = rho2 * rho2;
  const double rho3 = rho2 * rho;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // hr, hl and hp are the second derivatives of r, longitude and latitude with respect to x,
      // y, z. They are needed because the spherical axes turn with position.
      hr[i][j] = ((i == j ? 1.0 : 0.0) - xs[i] * xs[j] / r2) / r;
      hl[i][j] = 0.0;
      hp[i][j] = 0.0;
    }
  }
  hl[0][0] = 2.0 * x * y / rho4;
  hl[1][1] = -2.0 * x * y / rho4;
  hl[0][1] = hl[1][0] = (y * y - x * x) / rho4;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      hp[i][j] =
          -z * ((i == j ? 1.0 : 0.0) / (rho * r2) - xs[i] * xs[j] / (rho3 * r2) - 2.0 * xs[i] * xs[j] / (rho * r4));
    }
    hp[i][2] = hp[2][i] = -xs[i] * (r2 - 2.0 * z * z) / (rho * r4);
  }
  hp[2][2] = -2.0 * rho * z / r4;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Chain rule for second derivatives: first derivatives times the curvature of the
      // coordinates, plus jac^T d2v jac.
      double g = dv[0] * hr[i][j] + dv[1] * hl[i][j] + dv[2] * hp[i][j];
      for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
          g += jac[a][i] * d2v[3 * a + b] * jac[b][j];
        }
      }
      grad[3 * i + j] = g;
    }
  }
}
