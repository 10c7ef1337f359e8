// Quartic solver, closed-form three-satellite fix and DOP against known geometry.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/math_quartic.h"
#include "engine/solution/pos_dop.h"
#include "engine/solution/pos_three_sv_fix.h"

namespace pos_first_fix_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(Quartic, KnownRoots) {
  struct Case {
    double r[4];
    double lead;
  } cases[] = {{{1, 2, 3, 4}, 1.0}, {{-5, 0.5, 100, 1e3}, 2.0}, {{-1, 1, -2, 2}, -3.0}, {{0, 0, 7, -7}, 1.0}};
  for (const Case& k : cases) {
    // c = lead * prod (x - r_i), lowest first.
    double c[5] = {k.lead, 0, 0, 0, 0};
    int deg = 0;
    for (double r : k.r) {
      double n[5] = {};
      for (int i = 0; i <= deg; ++i) {
        n[i + 1] += c[i];
        n[i] -= r * c[i];
      }
      ++deg;
      for (int i = 0; i < 5; ++i) c[i] = n[i];
    }
    double roots[4];
    ASSERT_EQ(Math_Solve_Quartic(c, roots), 4);
    for (double r : k.r) {
      double best = 1e99;
      for (double x : roots) best = std::min(best, std::fabs(x - r));
      EXPECT_LT(best, 1e-6 * (1 + std::fabs(r)));
    }
  }
  // (x^2 + 1)(x - 2)(x + 3): two real roots.
  double c2[5] = {-6, 1, -5, 1, 1};
  double roots[4];
  ASSERT_EQ(Math_Solve_Quartic(c2, roots), 2);
  EXPECT_NEAR(std::max(roots[0], roots[1]), 2.0, 1e-9);
  EXPECT_NEAR(std::min(roots[0], roots[1]), -3.0, 1e-9);
  // x^4 + 1: none, outputs cleared.
  const double c3[5] = {1, 0, 0, 0, 1};
  EXPECT_EQ(Math_Solve_Quartic(c3, roots), 0);
  for (double x : roots) EXPECT_EQ(x, 0.0);
  const double c4[5] = {1, 2, 3, 4, 0};
  EXPECT_EQ(Math_Solve_Quartic(c4, roots), 0);
}

TEST(MathMat2, SingularLeftUnchanged) {
  double m[4] = {2, 4, 1, 2};
  EXPECT_EQ(Math_Inv_Mat2(m), 0);
  EXPECT_EQ(m[1], 4.0);
  double k[4] = {4, 7, 2, 6};
  EXPECT_EQ(Math_Inv_Mat2(k), 1);
  EXPECT_NEAR(k[0], 0.6, 1e-15);
  EXPECT_NEAR(k[1], -0.7, 1e-15);
}

// A system that needs a row swap (a zero first pivot) solved beside its inverse; a singular one refused.
TEST(MathReduceRows, SolvesBesideTheInverseAndRefusesSingular) {
  // [0 2 1; 1 0 0; 0 1 1] x = (5, 1, 4) has x = (1, 1, 3).
  double m[3][7] = {{0, 2, 1, 1, 0, 0, 5}, {1, 0, 0, 0, 1, 0, 1}, {0, 1, 1, 0, 0, 1, 4}};
  ASSERT_EQ(Math_Reduce_Rows(&m[0][0], 3, 7, 1e-12), 1);
  const double x[3] = {1, 1, 3};
  const double inv[3][3] = {{0, 1, 0}, {1, 0, -1}, {-1, 0, 2}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_NEAR(m[r][6], x[r], 1e-12);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[r][3 + c], inv[r][c], 1e-12);
  }
  double s[2][3] = {{1, 2, 1}, {2, 4, 1}};
  EXPECT_EQ(Math_Reduce_Rows(&s[0][0], 2, 3, 1e-12), 0);
}

// A point on the ellipsoid raised by height_m in the direction of latitude/longitude (geocentric).
void OnRaisedEllipsoid(double glat, double lon, double out[3], double height_m = kStartHeightM) {
  const double u[3] = {std::cos(glat) * std::cos(lon), std::cos(glat) * std::sin(lon), std::sin(glat)};
  const double a = 6378137.0 + height_m, b = 6356752.3142 + height_m;
  const double s = 1.0 / std::sqrt((u[0] * u[0] + u[1] * u[1]) / (a * a) + u[2] * u[2] / (b * b));
  for (int i = 0; i < 3; ++i) out[i] = s * u[i];
}

// Satellite 20200 km above r along local (east, north, up) direction from az/el.
void Satellite(const double r[3], double az, double el, double out[3]) {
  const double nr = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  const double up[3] = {r[0] / nr, r[1] / nr, r[2] / nr};
  double east[3] = {-up[1], up[0], 0.0};
  const double ne = std::sqrt(east[0] * east[0] + east[1] * east[1]);
  for (double& e : east) e /= ne;
  const double north[3] = {up[1] * east[2] - up[2] * east[1], up[2] * east[0] - up[0] * east[2],
                           up[0] * east[1] - up[1] * east[0]};
  const double ce = std::cos(el), se = std::sin(el), ca = std::cos(az), sa = std::sin(az);
  for (int i = 0; i < 3; ++i) {
    const double d = ce * ca * north[i] + ce * sa * east[i] + se * up[i];
    out[i] = r[i] + 2.2e7 * d;
  }
}

struct FixCase {
  double glat_deg, lon_deg, bias;
  double az[3], el[3];
  double height_m = kStartHeightM;
};

TEST(ThreeSvFix, RecoversKnownPositionFromExactRanges) {
  const FixCase cases[] = {
      {45.0, 10.0, 1234.5, {0, 120, 240}, {30, 40, 50}},
      {-33.0, 151.0, -80000.0, {10, 100, 230}, {60, 20, 35}},
      {0.0, -75.0, 0.0, {45, 160, 300}, {15, 70, 25}},
      {80.0, 0.0, 299792.458, {90, 200, 330}, {25, 45, 65}},
      {35.0, 90.0, 10.0, {0, 90, 180}, {45, 45, 45}},             // normal of the rows in the equatorial plane
      {50.0, 136.4, 25.0, {20, 140, 260}, {60, 40, 50}, 4887.0},  // a mountain's height, taken from the store
      {31.5, 35.5, -5.0, {10, 130, 250}, {35, 55, 70}, -400.0},   // below sea level
  };
  for (const FixCase& c : cases) {
    SCOPED_TRACE(c.glat_deg);
    double r[3];
    OnRaisedEllipsoid(c.glat_deg * kPi / 180, c.lon_deg * kPi / 180, r, c.height_m);
    double sv[3][3], rho[3];
    for (int i = 0; i < 3; ++i) {
      Satellite(r, c.az[i] * kPi / 180, c.el[i] * kPi / 180, sv[i]);
      const double d[3] = {sv[i][0] - r[0], sv[i][1] - r[1], sv[i][2] - r[2]};
      rho[i] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + c.bias;
    }
    PosThreeSvResult res{};
    ASSERT_EQ(Pos_Solve_Three_SV_Core(sv, rho, c.height_m, &res), 1);
    EXPECT_GE(res.accepted, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(res.pos[i], r[i], 2e-5);
    EXPECT_NEAR(res.bias_m, c.bias, 2e-5);
  }
}

// Three satellites are solved at the stored last fix's height while the store holds a recent
// one, else at the terrain's guess.
TEST(ThreeSvFix, HeightFromTheStoredFix) {
  constexpr int64_t kNow = 2000000000;
  const double nan = std::nan("");
  const struct {
    const char* what;
    bool valid;
    int64_t age;  // s before now
    double height, expected;
  } cases[] = {
      {"no stored fix", false, 60, 4887.0, kStartHeightM},
      {"stored an hour ago, 4887 m up", true, 3600, 4887.0, 4887.0},
      {"stored below sea level", true, 60, -400.0, -400.0},
      {"stored at the oldest taken", true, POS_START_STORED_HEIGHT_AGE, 4887.0, 4887.0},
      {"stored too long ago", true, POS_START_STORED_HEIGHT_AGE + 1, 4887.0, kStartHeightM},
      {"stamped in the future", true, -60, 4887.0, kStartHeightM},
      {"no height", true, 60, nan, kStartHeightM},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Pos_Start_Height(c.valid, static_cast<uint32_t>(kNow - c.age), c.height, kNow), c.expected) << c.what;
}

TEST(ThreeSvFix, SingularGeometryFailsCleanly) {
  double r[3];
  OnRaisedEllipsoid(0.7, 0.2, r);
  double sv[3][3], rho[3];
  Satellite(r, 0.3, 0.8, sv[0]);
  Satellite(r, 2.0, 0.5, sv[1]);
  // Third satellite on the line through the first two: the rows are parallel.
  for (int i = 0; i < 3; ++i) sv[2][i] = sv[0][i] + 2.0 * (sv[1][i] - sv[0][i]);
  for (int i = 0; i < 3; ++i) {
    const double d[3] = {sv[i][0] - r[0], sv[i][1] - r[1], sv[i][2] - r[2]};
    rho[i] = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  }
  PosThreeSvResult res{};
  res.pos[0] = 1.0;
  EXPECT_EQ(Pos_Solve_Three_SV_Core(sv, rho, kStartHeightM, &res), 0);
  EXPECT_EQ(res.accepted, 0);
  for (double p : res.pos) EXPECT_TRUE(std::isfinite(p));

  // Two satellites at the same place.
  double dup[3][3];
  for (int i = 0; i < 3; ++i) dup[0][i] = dup[1][i] = sv[0][i], dup[2][i] = sv[1][i];
  const double rho2[3] = {rho[0], rho[0], rho[1]};
  EXPECT_EQ(Pos_Solve_Three_SV_Core(dup, rho2, kStartHeightM, &res), 0);

  // Ranges that fit no point on the surface: no candidate.
  const double bad[3] = {1e3, 5e7, 2e7};
  EXPECT_EQ(Pos_Solve_Three_SV_Core(sv, bad, kStartHeightM, &res), 0);
}

TEST(ThreeSvFix, GeometryChecks) {
  struct Case {
    int32_t azw[3];
    float az[3], el[3];
    int ok;
    uint8_t close, weak;
  } cases[] = {
      {{0, 120, 240}, {0, 120, 240}, {30, 30, 30}, 1, 0, 0},
      {{0, 10, 20}, {0, 10, 20}, {10, 40, 70}, 1, 1, 1},      // azimuths 10 degrees apart
      {{355, 5, 120}, {355, 5, 120}, {10, 70, 30}, 1, 1, 1},  // across north
      {{355, 5, 180}, {355, 5, 180}, {30, 30, 30}, 0, 1, 0},  // thin triangle: no fix
      {{0, 90, 180}, {0, 90, 180}, {0, 90, 0}, 0, 0, 0},      // collinear through the zenith: 180 deg
      {{0, 7, 180}, {0, 7, 180}, {0, 0, 0}, 0, 1, 0},         // angle of 3.5 degrees at the far vertex
      {{0, 30, 180}, {0, 30, 180}, {0, 0, 0}, 1, 0, 1},       // 15 degrees: weak but usable
  };
  for (const Case& c : cases) {
    uint8_t close = 9, weak = 9;
    const int ok = Pos_Check_Three_SV_Geometry(c.azw, c.az, c.el, &close, &weak);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(close, c.close);
    if (ok) {
      EXPECT_EQ(weak, c.weak);
    }
  }
}

void SetChan(PosState* st, PosEpochWork* w, int ch, double az_deg, double el_deg) {
  const double az = az_deg * kPi / 180, el = el_deg * kPi / 180;
  st->azim[ch].sine = static_cast<float>(std::sin(az));
  st->azim[ch].cosine = static_cast<float>(std::cos(az));
  st->elev[ch].sine = static_cast<float>(std::sin(el));
  st->elev[ch].cosine = static_cast<float>(std::cos(el));
  st->aid.pr_table_var[ch] = 25.0f;
  w->pr_set.usable[ch] = 1;
}

// Inverse of a 4x4 symmetric matrix by Gauss-Jordan (independent of the code under test).
void Inverse4(double m[4][4], double out[4][4]) {
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 8; ++j) a[i][j] = j < 4 ? m[i][j] : (j - 4 == i ? 1.0 : 0.0);
  for (int c = 0; c < 4; ++c) {
    int piv = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
    for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[piv][j]);
    const double d = a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      const double f = a[r][c];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = a[i][j + 4];
}

TEST(PosDop, ZenithAndHorizonTriangle) {
  // Zenith plus three at elevation 0, azimuths 0/120/240: H'H = diag(1.5, 1.5) and
  // [[1, 1], [1, 4]] on (up, clock), so HDOP = sqrt(4/3), VDOP = sqrt(4/3),
  // PDOP = sqrt(8/3), TDOP = sqrt(1/3), GDOP = sqrt(3).
  PosState st{};
  PosEpochWork w{};
  SetChan(&st, &w, 0, 0, 90);
  SetChan(&st, &w, 3, 0, 0);
  SetChan(&st, &w, 7, 120, 0);
  SetChan(&st, &w, 15, 240, 0);
  Pos_Calc_Dop(&st, &w);
  const double expect[7] = {std::sqrt(2.0 / 3), std::sqrt(2.0 / 3), std::sqrt(4.0 / 3), std::sqrt(4.0 / 3),
                            std::sqrt(8.0 / 3), std::sqrt(1.0 / 3), std::sqrt(3.0)};
  for (int i = 0; i < 7; ++i) EXPECT_NEAR(w.dop[i], expect[i], 2e-4) << i;
  EXPECT_FLOAT_EQ(st.aid.mean_chan_var, 25.0f);
}

TEST(PosDop, RandomGeometryAgainstInverse) {
  const double az[6] = {12, 77, 140, 201, 266, 333}, el[6] = {15, 62, 33, 48, 8, 80};
  PosState st{};
  PosEpochWork w{};
  double hh[4][4] = {};
  for (int i = 0; i < 6; ++i) {
    SetChan(&st, &w, i, az[i], el[i]);
    const double h[4] = {double(st.elev[i].cosine) * st.azim[i].cosine, double(st.elev[i].cosine) * st.azim[i].sine,
                         st.elev[i].sine, 1.0};
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) hh[r][c] += h[r] * h[c];
  }
  for (int r = 0; r < 4; ++r) hh[r][r] += 1.0 / 20000.0;  // the a-priori matrix
  double inv[4][4];
  Inverse4(hh, inv);
  Pos_Calc_Dop(&st, &w);
  EXPECT_NEAR(w.dop[2], std::sqrt(inv[0][0] + inv[1][1]), 2e-5);
  EXPECT_NEAR(w.dop[3], std::sqrt(inv[2][2]), 2e-5);
  EXPECT_NEAR(w.dop[5], std::sqrt(inv[3][3]), 2e-5);
  EXPECT_NEAR(w.dop[6], std::sqrt(inv[0][0] + inv[1][1] + inv[2][2] + inv[3][3]), 2e-5);
}

TEST(PosDop, NoChannelsClampsAndTermsLimited) {
  PosState st{};
  PosEpochWork w{};
  Pos_Calc_Dop(&st, &w);
  for (int i = 0; i < 7; ++i) EXPECT_FLOAT_EQ(w.dop[i], 99.99f) << i;
  EXPECT_EQ(st.aid.mean_chan_var, 0.0f);
  EXPECT_FLOAT_EQ(st.aid.apriori_clk, 10000.0f);
  EXPECT_FLOAT_EQ(st.aid.apriori_up, 10000.0f);
  EXPECT_FLOAT_EQ(st.aid.apriori_north, 2500.0f);
  EXPECT_FLOAT_EQ(st.aid.apriori_east, 2500.0f);
  EXPECT_FLOAT_EQ(st.aid.apriori_ne, 0.0f);
}

}  // namespace
}  // namespace pos_first_fix_test
