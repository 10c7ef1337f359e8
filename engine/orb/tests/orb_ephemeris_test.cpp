// The day table of the generator read by the Chebyshev reader: Sun and Moon against
// liberfa and libnova over a year, velocities, the reader's edge cases, the planets.
#include <gtest/gtest.h>

#include <erfa.h>
#include <erfam.h>
#include <libnova/lunar.h>
#include <libnova/solar.h>

#include <cmath>
#include <memory>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_ephemeris.h"
#include "engine/orb/orb_epoch_frames.h"
#include "engine/orb/orb_model_file.h"
#include "engine/orb/tests/orb_test_model.h"
#include "tools/orbgen/orbgen_day_table.h"

namespace {

constexpr double kAuKm = 149597870.7;
constexpr double kFrom = 60500.0;  // model rows from here, issue date a year later
constexpr double kTo = 60899.0;

double Norm(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

double Distance(const double a[3], const double b[3]) {
  const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return Norm(d);
}

double Angle(const double a[3], const double b[3]) {
  double cross[3];
  eraPxp(const_cast<double*>(a), const_cast<double*>(b), cross);
  return std::atan2(Norm(cross), a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
}

// liberfa's geocentric Sun and Moon (metres, mean equator and equinox of J2000).
void ErfaBodies(double tt_mjd, double sun[3], double moon[3]) {
  double rb[3][3], rp[3][3], rbp[3][3];
  eraBp00(ERFA_DJ00, 0.0, rb, rp, rbp);
  double pvh[2][3], pvb[2][3], pm[2][3];
  eraEpv00(2400000.5, tt_mjd, pvh, pvb);
  eraMoon98(2400000.5, tt_mjd, pm);
  double s[3] = {-pvh[0][0], -pvh[0][1], -pvh[0][2]};
  eraRxp(rb, s, sun);
  eraRxp(rb, pm[0], moon);
  for (int k = 0; k < 3; ++k) {
    sun[k] *= kAuKm * 1000.0;
    moon[k] *= kAuKm * 1000.0;
  }
}

// libnova's geocentric Sun (equatorial) and Moon (J2000 ecliptic, rotated to the equator).
void NovaBodies(double tt_mjd, double sun[3], double moon[3]) {
  const double jd = tt_mjd + 2400000.5;
  ln_rect_posn s{};
  ln_get_solar_geo_coords(jd, &s);
  ln_rect_posn m{};
  ln_get_lunar_geo_posn(jd, &m, 0.0);
  double rot[3][3];
  eraIr(rot);
  eraRx(-eraObl80(ERFA_DJ00, 0.0), rot);
  double se[3] = {s.X * kAuKm * 1000.0, s.Y * kAuKm * 1000.0, s.Z * kAuKm * 1000.0};
  double me[3] = {m.X * 1000.0, m.Y * 1000.0, m.Z * 1000.0};
  // libnova's Sun is on the FK5 (ICRS) axes: the frame bias takes it to J2000.
  double rb[3][3], rp[3][3], rbp[3][3];
  eraBp00(ERFA_DJ00, 0.0, rb, rp, rbp);
  eraRxp(rb, se, sun);
  eraRxp(rot, me, moon);
}

class EphemerisFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    orbtest::WriteBytes(dir_.File("ORBT000A"),
                        orbtest::ModelBytes(static_cast<int32_t>(kFrom), static_cast<int32_t>(kTo)));
    Orb_Set_Path(*ctx_, dir_.Prefix().c_str());
    ASSERT_EQ(1, Orb_Init(*ctx_));
  }
  void Load(double mjd) {
    ASSERT_EQ(1, Orb_Model_Day_Slice(*ctx_, mjd));
    Orb_Reset_Caches(*ctx_);
    ctx_->status = 0;
  }

  orbtest::ScratchDir dir_;
  std::unique_ptr<OrbContext> ctx_ = orbtest::NewContext();
};

// Each slice is read for one day; the Sun and Moon are asked at epochs between their
// half-hour nodes, so the Chebyshev records and the quadratic between nodes both count.
TEST_F(EphemerisFixture, SunAndMoonFollowLiberfaAndLibnovaOverAYear) {
  double worst_sun = 0.0, worst_moon = 0.0, worst_sun_nova = 0.0, worst_moon_nova = 0.0;
  for (double mjd = kTo + 0.37; mjd < kTo + 365.0; mjd += 3.71) {
    Load(mjd);
    for (const double hours : {0.0, 0.13, 0.61, 1.37, 5.9}) {
      const double tt = mjd + hours / 24.0 + orb::kTtMinusGpsDays;
      double sun[4], moon[4];
      SunPosition(*ctx_, 2, 0.5, tt, sun);
      MoonPosition(*ctx_, 2, 0.5, tt, moon);
      ASSERT_EQ(0, ctx_->status) << mjd;
      EXPECT_NEAR(Norm(sun), sun[3], 1.0);
      EXPECT_NEAR(Norm(moon), moon[3], 1.0);
      double es[3], em[3], ns[3], nm[3];
      ErfaBodies(tt, es, em);
      NovaBodies(tt, ns, nm);
      worst_sun = std::fmax(worst_sun, Distance(sun, es));
      worst_moon = std::fmax(worst_moon, Distance(moon, em));
      worst_sun_nova = std::fmax(worst_sun_nova, Distance(sun, ns));
      worst_moon_nova = std::fmax(worst_moon_nova, Distance(moon, nm));
    }
  }
  std::printf(
      "worst over the year: Sun %.1f m from liberfa, %.0f m from libnova; Moon %.1f m from liberfa, "
      "%.0f m from libnova\n",
      worst_sun, worst_sun_nova, worst_moon, worst_moon_nova);
  EXPECT_LT(worst_sun, 10.0);
  EXPECT_LT(worst_moon, 10.0);
  // libnova's full VSOP87 and ELP 2000-82B against liberfa's shorter series (epv00 a
  // few km, Moon98 a few arcseconds): the 1e-7 level of the Sun, 4e-5 of the Moon.
  EXPECT_LT(worst_sun_nova, 30000.0);
  EXPECT_LT(worst_moon_nova, 20000.0);
}

TEST_F(EphemerisFixture, ReaderEdgeCases) {
  const double mjd = kTo + 20.25;
  Load(mjd);
  const double jd = mjd + 2400000.5;
  double out[6] = {1, 1, 1, 1, 1, 1};
  // Target about itself.
  ASSERT_EQ(1, EphemerisBodyState(*ctx_, jd, kBodyEarth, kBodyEarth, ctx_->day_buffer, out));
  for (double v : out) {
    EXPECT_EQ(0.0, v);
  }
  // Moon about Earth is the table's geocentric Moon; Earth about Moon its negation.
  double moon[6], earth[6];
  ASSERT_EQ(1, EphemerisBodyState(*ctx_, jd, kBodyMoon, kBodyEarth, ctx_->day_buffer, moon));
  ASSERT_EQ(1, EphemerisBodyState(*ctx_, jd, kBodyEarth, kBodyMoon, ctx_->day_buffer, earth));
  double km[3];
  ASSERT_TRUE(orbgen::SourcePosition(orb::eph::kMoonItem, jd, km));
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(km[k] / 149597870.0, moon[k], 1e-11);
    EXPECT_EQ(-moon[k], earth[k]);
  }
  // Velocity against a central difference of positions (AU/day).
  double before[6], after[6];
  const double h = 1e-3;
  EphemerisBodyState(*ctx_, jd - h, kBodyMoon, kBodyEarth, ctx_->day_buffer, before);
  EphemerisBodyState(*ctx_, jd + h, kBodyMoon, kBodyEarth, ctx_->day_buffer, after);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR((after[k] - before[k]) / (2 * h), moon[3 + k], 1e-9);
  }
  // The second buffered record reads slot 1; one record beyond it gives status 16.
  ASSERT_EQ(0, ctx_->status);
  EXPECT_EQ(1, EphemerisBodyState(*ctx_, jd + 32.0, kBodyMoon, kBodyEarth, ctx_->day_buffer, out));
  EXPECT_EQ(0, ctx_->status);
  out[0] = 42.0;
  EXPECT_EQ(0, EphemerisBodyState(*ctx_, jd + 64.0, kBodyMoon, kBodyEarth, ctx_->day_buffer, out));
  EXPECT_EQ(16, ctx_->status);
  EXPECT_EQ(42.0, out[0]);
  // Before the table, after its end; no nutations in this table.
  struct Case {
    double jd;
    int target;
    int status;
  } cases[] = {{kFrom + 2400000.5 - 1.0, kBodyMoon, 14}, {jd + 5000.0, kBodyMoon, 14}, {jd, kBodyNutations, 17}};
  for (const Case& c : cases) {
    ctx_->status = 0;
    EXPECT_EQ(0, EphemerisBodyState(*ctx_, c.jd, c.target, kBodyEarth, ctx_->day_buffer, out));
    EXPECT_EQ(c.status, ctx_->status) << c.jd;
  }
  // A mode other than 2 is flagged and still answered.
  ctx_->status = 0;
  double sun[4] = {};
  SunPosition(*ctx_, 1, 0.5, mjd, sun);
  EXPECT_EQ(32, ctx_->status);
  EXPECT_GT(sun[3], 1.4e11);
  ctx_->status = 0;
  double m4[4] = {};
  MoonPosition(*ctx_, 3, 0.5, mjd, m4);
  EXPECT_EQ(19, ctx_->status);
  EXPECT_GT(m4[3], 3.5e8);
}

// The epoch-frame set-up takes its Sun and Moon nodes from the day table.
TEST_F(EphemerisFixture, EpochFramesCarryTheDayTablesSunAndMoon) {
  const double start = kTo + 10.0;
  Load(start);
  OrbFrameValues out;
  Orb_Setup_Epoch_Frames(*ctx_, 0.0, kFramesAll, start, start + 2.0, 2.0, &out, ctx_->model.nutation);
  ASSERT_EQ(0, ctx_->status);
  for (const double hours : {0.0, 3.3, 17.9, 47.5}) {
    const double t = start + hours / 24.0;
    OrbFrameValues sun, moon;
    Orb_Setup_Epoch_Frames(*ctx_, t, kFramesSun, 0, 0, 0, &sun, ctx_->model.nutation);
    Orb_Setup_Epoch_Frames(*ctx_, t, kFramesMoon, 0, 0, 0, &moon, ctx_->model.nutation);
    ASSERT_EQ(0, ctx_->status);
    double es[3], em[3];
    ErfaBodies(t + orb::kTtMinusGpsDays, es, em);
    // Quadratics between two-hour nodes: metres for the Sun, a few hundred for the Moon.
    EXPECT_LT(Distance(sun.sun, es), 50.0) << hours;
    EXPECT_LT(Distance(moon.moon, em), 500.0) << hours;
  }
}

TEST(EphemerisTest, SplitAndInterpolate) {
  double w = 0.0, f = 0.0;
  SplitJulianDate(-1.25, &w, &f);
  EXPECT_EQ(-2.0, w);
  EXPECT_EQ(0.75, f);
  SplitJulianDate(2.75, &w, &f);
  EXPECT_EQ(2.0, w);
  EXPECT_EQ(0.75, f);
  const double t[3] = {10.0, 10.5, 11.0};
  const double y[6] = {1.0, -3.0, 4.0, 7.0, 2.5, 100.0};
  double out[2] = {};
  InterpolateTable(3, 2, t, y, 10.5, out);
  EXPECT_EQ(4.0, out[0]);
  EXPECT_EQ(7.0, out[1]);
  InterpolateTable(3, 2, t, y, 11.0, out);
  EXPECT_EQ(2.5, out[0]);
  EXPECT_EQ(100.0, out[1]);
  out[0] = -1.0;
  InterpolateTable(3, 2, t, y, 11.5, out);
  EXPECT_EQ(-1.0, out[0]);
}

TEST(EphemerisTest, ChebyshevValuesAreKeptForTheSameArgument) {
  auto ctx = std::make_unique<OrbContext>();
  // One component, 4 coefficients, 1 sub-interval: T0 + 2 T1 + 3 T2 + 4 T3 at tc.
  const double c[4] = {1.0, 2.0, 3.0, 4.0};
  double out[2] = {};
  ChebyshevEval(*ctx, c, 0.75, 32.0, 4, 1, 1, 2, out);
  const double tc = 0.5;
  EXPECT_DOUBLE_EQ(1.0 + 2.0 * tc + 3.0 * (2 * tc * tc - 1) + 4.0 * (4 * tc * tc * tc - 3 * tc), out[0]);
  EXPECT_DOUBLE_EQ((2.0 + 3.0 * 4 * tc + 4.0 * (12 * tc * tc - 3)) * 2.0 / 32.0, out[1]);
  EXPECT_EQ(4, ctx->ephemeris.np);
  ctx->ephemeris.pc[3] = 0.0;  // a kept value is reused, not recomputed
  ChebyshevEval(*ctx, c, 0.75, 32.0, 4, 1, 1, 1, out);
  EXPECT_DOUBLE_EQ(1.0 + 2.0 * tc + 3.0 * (2 * tc * tc - 1), out[0]);
}

TEST(EphemerisTest, PlanetsFromMeanElements) {
  const double sun[3] = {1.2e11, -7.0e10, -3.0e10};
  double out[4];
  const double mjd = 60900.0;
  // The Earth-Moon barycentre nearly cancels the Sun's geocentric position.
  EXPECT_EQ(403503302670564.5, PlanetPosition(3, mjd, sun, out));
  double pvh[2][3], pvb[2][3];
  eraEpv00(2400000.5, mjd, pvh, pvb);
  const double real_sun[3] = {-pvh[0][0] * kAuKm * 1e3, -pvh[0][1] * kAuKm * 1e3, -pvh[0][2] * kAuKm * 1e3};
  PlanetPosition(3, mjd, real_sun, out);
  EXPECT_LT(out[3], 5e7);  // within the mean elements' accuracy of the barycentre
  // Jupiter against liberfa's planetary theory (mean elements: a few 1e-4 rad).
  PlanetPosition(5, mjd, real_sun, out);
  double pj[2][3];
  eraPlan94(2400000.5, mjd, 5, pj);
  double geo[3];
  for (int k = 0; k < 3; ++k) {
    geo[k] = pj[0][k] * kAuKm * 1e3 + real_sun[k];
  }
  EXPECT_LT(Angle(out, geo), 1e-3);
  EXPECT_EQ(0.0, PlanetPosition(10, mjd, sun, out));
}

}  // namespace
