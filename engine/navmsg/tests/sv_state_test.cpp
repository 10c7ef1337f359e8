/*
 * Checks the satellite state computation and its short-term propagation against independent
 * references: Kepler's equation solved by iteration, finite differences, the clock terms written
 * out, and expected variances. The ephemeris starts as engineering values that are packed into a
 * raw record and decoded again, so the tests run on what the decoder yields. A state computed for
 * one week and time of week is then handed to the propagator, which moves it by a small time
 * offset. Nothing is shared between tests; those that need an ephemeris build their own.
 */
#include "engine/navmsg/sv_state.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/tests/nav_test_words.h"

namespace {

SvEphemeris TestEph(double e = 0.0048) {
  navtest::EphSpec s;
  s.e = e;
  s.sqrt_a = 5154.8;
  s.crs = -89.75;
  s.crc = 278.4;
  s.cuc = -4.76e-6;
  s.cus = 5.46e-6;
  s.cic = 5.6e-9;
  s.cis = -9.3e-8;
  s.tgd = -1.9e-8;
  s.toc = s.toe = 345600;
  RawEphRecord r{};
  navtest::BuildEph(s, &r);
  SvEphemeris eph{};
  Nav_Decode_Eph_Words(1590, 345600, &r, &eph);
  // Set after decoding, because the clock test reads the satellite number back from the computed
  // state.
  eph.sv = 1;
  return eph;
}

}  // namespace

TEST(SvState, SeriesTrueAnomalyMatchesKepler) {
  for (double e : {0.012, 0.05}) {
    double worst = 0;
    for (int k = 0; k < 720; ++k) {
      // Runs from -pi in half-degree steps and stops one step short of +pi, which is the same
      // angle again.
      const double m = k * M_PI / 360.0 - M_PI;
      double E = m;
      // Each pass shrinks the error by at least the factor e, so 50 passes leave only rounding
      // even at e = 0.05.
      for (int it = 0; it < 50; ++it) E = m + e * std::sin(E);
      const double nu = std::atan2(std::sqrt(1 - e * e) * std::sin(E), std::cos(E) - e);
      double s, c;
      Sv_True_Anomaly(m, e, &s, &c);
      worst = std::max(worst, std::fabs(std::atan2(s, c) - nu));
      worst = std::max(worst, std::fabs(s * s + c * c - 1.0));
    }
    // The sixth-order series reaches about 1.1e-8 rad at e = 0.05.
    EXPECT_LT(worst, e < 0.02 ? 1e-11 : 1.5e-8) << e;
  }
}

TEST(SvState, RatesAgreeWithFiniteDifferences) {
  const SvEphemeris eph = TestEph(0.012);
  for (int tow : {345600 - 7000, 345600, 345600 + 5000}) {
    // Fourth-order central differences over 1 s steps.
    SvState m2{}, m1{}, b{}, p1{}, p2{};
    Sv_Calc_State(kSvSourceEphemeris, 0, 1590, tow - 2, &eph, &m2);
    Sv_Calc_State(kSvSourceEphemeris, 0, 1590, tow - 1, &eph, &m1);
    Sv_Calc_State(kSvSourceEphemeris, 0, 1590, tow, &eph, &b);
    Sv_Calc_State(kSvSourceEphemeris, 0, 1590, tow + 1, &eph, &p1);
    Sv_Calc_State(kSvSourceEphemeris, 0, 1590, tow + 2, &eph, &p2);
    // The weights cancel the cubic error term. A straight line shows the scale: for f = t the
    // result is (8 * 2 - 4) / 12 = 1.
    auto d = [](double f_m2, double f_m1, double f_p1, double f_p2) {
      return (8.0 * (f_p1 - f_m1) - (f_p2 - f_m2)) / 12.0;
    };
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(d(m2.pos[i], m1.pos[i], p1.pos[i], p2.pos[i]), b.vel[i], 1e-5) << tow;
      EXPECT_NEAR(d(m2.vel[i], m1.vel[i], p1.vel[i], p2.vel[i]), b.acc[i], 1e-8 + 1e-7 * std::fabs(b.acc[i])) << tow;
    }
    EXPECT_NEAR(d(m2.clock_bias, m1.clock_bias, p1.clock_bias, p2.clock_bias), b.clock_drift, 1e-14) << tow;
  }
}

TEST(SvState, ClockIncludesGroupDelayAndRelativity) {
  SvEphemeris eph = TestEph();
  SvState with{}, without{};
  Sv_Calc_State(kSvSourceEphemeris, 0, 1590, 346000, &eph, &with);
  eph.tgd = 0;
  Sv_Calc_State(kSvSourceEphemeris, 0, 1590, 346000, &eph, &without);
  // eph.tgd is zero by now, so the expected delay comes from a fresh decode. The delay is
  // subtracted from the bias, hence without minus with.
  EXPECT_NEAR(without.clock_bias - with.clock_bias, TestEph().tgd, 1e-18);
  // Relativistic term equals -2 r.v / c^2.
  const double rv = without.pos[0] * without.vel[0] + without.pos[1] * without.vel[1] + without.pos[2] * without.vel[2];
  const double poly = eph.af0 + eph.af1 * (346000.0 - eph.toc);
  EXPECT_NEAR(without.clock_bias - poly, -2.0 * rv / (299792458.0 * 299792458.0), 1e-11);
  EXPECT_EQ(with.source_kind, kSvSourceEphemeris);
  EXPECT_EQ(with.sv, 1);
  EXPECT_EQ(with.ref_tow, 346000);
}

TEST(SvState, RangeVarianceTable) {
  SvEphemeris eph = TestEph();
  SvState st{};
  // The age is 10800 s, 3600 s beyond two hours, and the expected growth is 2 per excess second.
  // With the fit flag set, the same age adds nothing.
  Sv_Calc_State(kSvSourceEphemeris, 0, 1590, eph.toe + 3 * 3600, &eph, &st);
  EXPECT_EQ(st.range_var, 4.0f + 2.0f * 3600.0f);  // URA 0, fit flag clear, tk = 3 h
  eph.fit_flag = 1;
  Sv_Calc_State(kSvSourceEphemeris, 0, 1590, eph.toe + 3 * 3600, &eph, &st);
  EXPECT_EQ(st.range_var, 4.0f);
  // The fit flag is still 1 here, yet the second argument makes the variance grow at an age of
  // only 6000 s, by 2 * 900.
  Sv_Calc_State(kSvSourceEphemeris, 1, 1590, eph.toe + 100 * 60, &eph, &st);  // extended: m * 0.3
  EXPECT_EQ(st.range_var, 4.0f + 2.0f * 900.0f);

  SvAlmanac alm{};
  alm.sqrt_a = 5153.6;
  alm.e = 0.01f;
  alm.i = 0.96f;
  alm.toa = 319488;
  alm.week = 1590;
  alm.sv = 7;
  SvEphemeris ae{};
  Sv_Alm_To_Eph(&alm, &ae);
  EXPECT_EQ(ae.toe, 319488);
  EXPECT_EQ(ae.sv, 7);
  Sv_Calc_State(kSvSourceAlmanac, 0, 1590, 319488 - 302400, &ae, &st);
  EXPECT_EQ(st.range_var, 1200.0f * 1200.0f);
  // The time of week is negative, -26112, in a week two later than the almanac's, so both must
  // enter the age: 1209600 - 26112 - 319488 = 864000 s.
  Sv_Calc_State(kSvSourceAlmanac, 0, 1592, 319488 - 604800 * 2 + 864000, &ae, &st);  // 10 days after toa
  EXPECT_EQ(st.range_var, 2366.0f * 2366.0f);
  EXPECT_EQ(st.source_kind, kSvSourceAlmanac);
  EXPECT_EQ(st.iod, 0);
  // The semi-major axis is 5153.6 squared, about 26.56e6 m, and e = 0.01 moves the radius by at
  // most 0.266e6 m, inside the tolerance.
  EXPECT_NEAR(std::hypot(st.pos[0], st.pos[1], st.pos[2]), 26.56e6, 0.3e6);
}

TEST(SvState, PropagationSpanAndRange) {
  const SvEphemeris eph = TestEph();
  SvState st{};
  Sv_Calc_State(kSvSourceEphemeris, 0, 1590, 345615, &eph, &st);
  st.update_seq = 9;
  st.continuity_var = 1e12f;
  SvStateAtTime at{};
  EXPECT_EQ(Sv_Propagate_State(600, 1590, 345615 - 599.9, 0.0, &st, &at), 1);
  EXPECT_EQ(at.update_seq, 9);
  EXPECT_GT(at.range_var, st.range_var);
  // The span limit is strict: 599.9 s passed above, and exactly 600 s is refused.
  EXPECT_EQ(Sv_Propagate_State(600, 1590, 345615 - 600.0, 0.0, &st, &at), 0);
  EXPECT_EQ(Sv_Propagate_State(600 | 0x10000, 1590, 345615 + 300.0, 0.0, &st, &at), 1);  // low 16 bits
  EXPECT_EQ(Sv_Propagate_State(605, 1591, 345615 - 604800 + 100, 0.0, &st, &at), 1);     // week carried
  EXPECT_NEAR(at.dt, 100.0, 1e-9);
  // A range of exactly 0.1 m counts as unknown.
  EXPECT_EQ(Sv_Propagate_State(600, 1590, 345615, 0.1, &st, &at), 1);
  EXPECT_EQ(at.dt, 0.0);
  EXPECT_EQ(Sv_Propagate_State(600, 1590, 345615, 2.0e7, &st, &at), 1);
  // With a known range the state is moved back by the light time, here about 0.0667 s, and by the
  // satellite's clock bias.
  EXPECT_NEAR(at.dt, -2.0e7 / 299792458.0 - st.clock_bias, 1e-12);
  // Propagated 15 s matches a direct computation to centimetres.
  SvState direct{};
  Sv_Calc_State(kSvSourceEphemeris, 0, 1590, 345600, &eph, &direct);
  Sv_Propagate_State(600, 1590, 345600.0, 0.0, &st, &at);
  EXPECT_LT(std::hypot(at.pos[0] - direct.pos[0], at.pos[1] - direct.pos[1], at.pos[2] - direct.pos[2]), 0.02);
  // Empty state.
  SvState none{};
  // A nonzero preset proves that the refusing call itself clears dt.
  at.dt = 5;
  EXPECT_EQ(Sv_Propagate_State(600, 1590, 0, 0, &none, &at), 0);
  EXPECT_EQ(at.dt, 0.0);
}
