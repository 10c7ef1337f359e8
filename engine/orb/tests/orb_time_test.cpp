// Time scales, calendar and sidereal time against liberfa at dates from 1990 to 2030,
// and the edge cases of the conversions.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_earth_rotation.h"
#include "engine/orb/orb_time.h"

namespace {

// GPS-scale MJDs from 1990 to 2030, whole days and fractions.
constexpr double kDates[] = {47892.0, 48000.25, 48622.5, 49500.7, 50449.999, 51544.5,  52000.123,  53736.0, 55000.5,
                             56000.9, 57754.0,  58000.3, 59000.6, 60000.1,   61000.75, 61999.0001, 62502.0};

// The remainder lies between -pi and pi, so two angles on either side of the wrap compare as
// close: 0.001 against 2 pi - 0.001 gives 0.002, not nearly 2 pi.
double AngleDiff(double a, double b) { return std::remainder(a - b, orb::kTwoPi); }

TEST(OrbTimeTest, CalendarMatchesLiberfa) {
  for (double mjd : kDates) {
    int iy = 0, im = 0, id = 0;
    double fd = 0.0;
    ASSERT_EQ(0, eraJd2cal(orb::kJdMinusMjd, mjd, &iy, &im, &id, &fd));
    int32_t year = 0, month = 0;
    double day = 0.0;
    MjdToCalendar(mjd, &year, &month, &day);
    EXPECT_EQ(iy, year) << mjd;
    EXPECT_EQ(im, month) << mjd;
    EXPECT_NEAR(id + fd, day, 1e-9) << mjd;

    // The way back: liberfa returns the date in two parts, and taking the large offset from djm0
    // before adding the small terms keeps the digits of the day fraction.
    double djm0 = 0.0, djm = 0.0;
    ASSERT_EQ(0, eraCal2jd(iy, im, id, &djm0, &djm));
    EXPECT_DOUBLE_EQ(djm0 - orb::kJdMinusMjd + djm + fd, CalendarToMjd(year, month, id + fd)) << mjd;
  }
}

TEST(OrbTimeTest, TerrestrialTimeOffsetMatchesLiberfa) {
  // GPS = TAI - 19 s; TT from liberfa's TAI-to-TT.
  for (double mjd : kDates) {
    // The large part is removed before the small one is added. A double near 2.4 million days
    // resolves only about 5e-10 day, which is coarser than the 1e-11 tolerance.
    double tt1 = 0.0, tt2 = 0.0;
    ASSERT_EQ(0, eraTaitt(orb::kJdMinusMjd, mjd + orb::kTaiMinusGpsSeconds / 86400.0, &tt1, &tt2));
    EXPECT_NEAR((tt1 - orb::kJdMinusMjd) + tt2, mjd + orb::kTtMinusGpsDays, 1e-11);
  }
}

TEST(OrbTimeTest, MeanSiderealTimeMatchesLiberfa) {
  for (double mjd : kDates) {
    // The same number serves as UT1 and, shifted, as TT. Both sides get the same pair, so the real
    // UT1 offset of the date does not matter here.
    const double tt = mjd + orb::kTtMinusGpsDays;
    EXPECT_NEAR(0.0, AngleDiff(GmstIau1982(mjd), eraGmst82(orb::kJdMinusMjd, mjd)), 2e-11) << mjd;
    EXPECT_NEAR(0.0, AngleDiff(GmstIau2000(mjd, tt), eraGmst00(orb::kJdMinusMjd, mjd, orb::kJdMinusMjd, tt)), 1e-12)
        << mjd;
    // Beyond agreeing modulo a turn, the result must already be reduced to the range from 0 up to,
    // but not including, 2 pi.
    EXPECT_GE(GmstIau2000(mjd, tt), 0.0);
    EXPECT_LT(GmstIau2000(mjd, tt), orb::kTwoPi);
  }
}

TEST(OrbTimeTest, SiderealTimeSelectsTheModel) {
  auto ctx = std::make_unique<OrbContext>();
  const double ut1 = 58000.3;
  const double tt = ut1 + 0.0008;
  // The two corrections differ, so the sum shows which was added: selector 1 takes the 1982 model
  // with the fifth argument, selector 0 the 2000 model with the sixth.
  EXPECT_DOUBLE_EQ(GmstIau1982(ut1) + 1e-6, SiderealTime(*ctx, 1, ut1, tt, 1e-6, 2e-6));
  EXPECT_DOUBLE_EQ(GmstIau2000(ut1, tt) + 2e-6, SiderealTime(*ctx, 0, ut1, tt, 1e-6, 2e-6));
}

TEST(OrbTimeTest, EarthRotationMatrixMatchesLiberfa) {
  auto ctx = std::make_unique<OrbContext>();
  const double xp = 0.25 * orb::kArcsecToRad;
  const double yp = 0.41 * orb::kArcsecToRad;
  for (double theta : {0.3, 2.0, 4.5}) {
    double ours[9];
    RotationFromAngles(*ctx, theta, xp, yp, ours);
    double pom[3][3], rz[3][3], r[3][3];
    eraPom00(xp, yp, 0.0, pom);
    // The matrix must be the identity first, because eraRz turns whatever matrix it is given. The
    // product then applies the turn by theta before the polar motion.
    eraIr(rz);
    eraRz(theta, rz);
    eraRxr(pom, rz, r);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // Small-angle polar motion: second order in xp and yp (about 3e-12).
        EXPECT_NEAR(r[i][j], ours[3 * i + j], 5e-12) << theta << " " << i << j;
      }
    }
    // The rate matrix is the derivative with respect to theta.
    double rate[9], ahead[9], behind[9];
    // A central difference with a step of 1e-6 has a truncation error near 2e-13 and a rounding
    // error near 1e-10, both below the 1e-9 tolerance.
    RotationFromAnglesRate(theta, xp, yp, rate);
    RotationFromAngles(*ctx, theta + 1e-6, xp, yp, ahead);
    RotationFromAngles(*ctx, theta - 1e-6, xp, yp, behind);
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR((ahead[k] - behind[k]) / 2e-6, rate[k], 1e-9) << k;
    }
  }
}

TEST(OrbTimeTest, GpsWeekConversions) {
  // The two conversions count weeks from different origins: MJD 51412 is week 0 for Orb_Gps_To_Mjd
  // but week 1024 for MjdToGpsTime, so their week numbers must not be mixed.
  EXPECT_DOUBLE_EQ(51412.0, Orb_Gps_To_Mjd(0, 0));
  int32_t week = 0, sow = 0;
  EXPECT_EQ(0, MjdToGpsTime(51412.0, &sow, &week));
  EXPECT_EQ(1024, week);
  // 0.2 ms before the end of a week is second 0 of the next.
  MjdToGpsTime(51419.0 - 0.0002 / 86400.0, &sow, &week);
  EXPECT_EQ(1025, week);
  EXPECT_EQ(0, sow);
  EXPECT_DOUBLE_EQ(Orb_Gps_To_Mjd(3, 7200), Orb_Seconds_To_Mjd(3 * 604800 + 7200));
  int w = 0, s = 0;
  // Orb_Mjd_To_Gps rounds to the nearest second: 12345.6 becomes 12346, and 12345.4 below becomes
  // 12345.
  Orb_Mjd_To_Gps(Orb_Gps_To_Mjd(5, 12345) + 0.6 / 86400.0, &w, &s);
  EXPECT_EQ(5, w);
  EXPECT_EQ(12346, s);
  Orb_Mjd_To_Gps(Orb_Gps_To_Mjd(5, 12345) + 0.4 / 86400.0, &w, &s);
  EXPECT_EQ(12345, s);
}

TEST(OrbTimeTest, CalendarEdgeCases) {
  struct Case {
    double mjd;
    int year, month;
    double day;
  } cases[] = {{51544.0, 2000, 1, 1.0}, {51603.0, 2000, 2, 29.0}, {51604.0, 2000, 3, 1.0}, {55000.5, 2009, 6, 18.5}};
  // The year 2000 is divisible by 400 and so keeps its 29 February: MJD 51603 is that day and
  // 51604 is 1 March.
  for (const Case& c : cases) {
    int32_t y = 0, m = 0;
    double d = 0.0;
    MjdToCalendar(c.mjd, &y, &m, &d);
    EXPECT_EQ(c.year, y);
    EXPECT_EQ(c.month, m);
    EXPECT_DOUBLE_EQ(c.day, d);
    EXPECT_DOUBLE_EQ(c.mjd, CalendarToMjd(c.year, c.month, c.day));
  }
}

TEST(OrbTimeTest, SplittingAndEpochText) {
  char sign = '?';
  int32_t a = 0, b = 0;
  double c = 0.0;
  EXPECT_EQ(0, SplitDayFraction(3, 0.5, &sign, &a, &b, &c));
  EXPECT_EQ(12, a);
  EXPECT_EQ(0, b);
  EXPECT_NEAR(0.0, c, 1e-6);
  EXPECT_EQ('?', sign);  // kind 3 leaves the sign alone
  // This is 8.64e-7 s short of midnight. The rounding carries through seconds and minutes up to
  // hour 24, and does not wrap to 0.
  SplitDayFraction(3, 0.99999999999, &sign, &a, &b, &c);
  EXPECT_EQ(24, a);
  EXPECT_EQ(0, b);
  EXPECT_EQ(0.0, c);
  // 1 degree 30 arcminutes, negative.
  EXPECT_EQ(1, SplitDayFraction(1, -1.5 * orb::kPi / 180.0, &sign, &a, &b, &c));
  // The sign comes out separately, so the degrees and minutes of a negative angle are themselves
  // positive.
  EXPECT_EQ('-', sign);
  EXPECT_EQ(1, a);
  EXPECT_EQ(30, b);
  EXPECT_NEAR(0.0, c, 1e-5);

  char text[32];
  FormatEpoch(55000.5, text, sizeof text);
  EXPECT_STREQ("09-06-18 12:00:00", text);
  const double dates[] = {51544.0, 55000.5};
  // With two dates and one buffer, the text left at the end is that of the last date.
  FormatEpochs(2, dates, text, sizeof text);
  EXPECT_STREQ("09-06-18 12:00:00", text);
  // Six bytes hold five characters and the terminator, so the text is cut short but still ends
  // properly.
  char small[6];
  FormatEpoch(55000.5, small, sizeof small);
  EXPECT_STREQ("09-06", small);
}

TEST(OrbTimeTest, Gmst2000AtJ2000) {
  // At this epoch the elapsed time is zero and the time-dependent terms vanish. What remains is
  // the constant of the Earth rotation angle, in turns, plus the constant term of the polynomial,
  // in arcseconds.
  EXPECT_NEAR(orb::kTwoPi * 0.779057273264 + 0.014506 * orb::kArcsecToRad, GmstIau2000(51544.5, 51544.5), 1e-15);
}

}  // namespace
