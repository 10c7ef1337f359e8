// The built-in sky's clocks: those of a real broadcast day, carried across its data sets and dates.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "tools/bbsim/scenario_orbit.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/rinex_orbit.h"

namespace synthetic_sky_test {

std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }

// Each satellite of the built-in sky's reference set carries the clock terms and group delay of
// the first data set of its number in the broadcast file of 1 July 2010: none of them zero, as a
// real sky's.
TEST(SyntheticSky, ClockTermsAreThoseOfTheBroadcastFile) {
  RinexNavFile real;
  std::string error;
  if (!Rinex_Read_Nav(NavFile(), &real, &error)) GTEST_SKIP() << "needs " << NavFile() << ": " << error;
  std::map<int, RinexNavEph> first;
  for (const RinexNavEph& e : real.eph) first.emplace(e.prn, e);
  RinexNavFile sky;
  bbsim::Sim_Synthetic_Constellation(bbsim::kSimSkyRefWeek, bbsim::kSimSkyRefToe, &sky);
  ASSERT_EQ(sky.eph.size(), 24u);
  for (const RinexNavEph& e : sky.eph) {
    ASSERT_TRUE(first.count(e.prn)) << e.prn;
    const RinexNavEph& r = first.at(e.prn);
    EXPECT_NEAR(e.af0, r.af0, std::ldexp(1.0, -33)) << e.prn;
    EXPECT_NEAR(e.af1, r.af1, std::ldexp(1.0, -45)) << e.prn;
    EXPECT_EQ(e.af2, 0.0) << e.prn;
    EXPECT_NEAR(e.tgd, r.tgd, std::ldexp(1.0, -33)) << e.prn;
    EXPECT_NE(e.af0, 0.0) << e.prn;
    EXPECT_NE(e.tgd, 0.0) << e.prn;
  }
}

// At any date a run may start (1999 to 2040, across week turns and rollovers) a satellite's
// clock steps by no more than a nanosecond (30 cm) where one data set takes over from the one
// before (half-way between their toc), its offset stays within the message's 22-bit af0, and a data set is the same
// whichever start issued it (a device switched off and on finds the clocks its stored ephemerides hold).
TEST(SyntheticSky, ClockRunsOnAcrossDataSetsAndStarts) {
  const struct {
    int week;
    double toe;
  } starts[] = {{990, 7200.0}, {1023, 597600.0}, {2000, 345600.0}, {2047, 590400.0}, {3071, 597600.0}, {3182, 79200.0}};
  const double af0_max = std::ldexp(1.0, 21 - 31);
  for (const auto& s : starts) {
    RinexNavFile sky;
    bbsim::Sim_Synthetic_Sky(s.week, s.toe, &sky);
    for (const RinexNavEph& first : sky.eph) {
      for (int issue = 0; issue < 12; ++issue) {
        const RinexNavEph a = bbsim::Sim_Synthetic_Issue(first, issue);
        const RinexNavEph b = bbsim::Sim_Synthetic_Issue(first, issue + 1);
        const std::string where =
            "week " + std::to_string(s.week) + " prn " + std::to_string(first.prn) + " issue " + std::to_string(issue);
        EXPECT_LT(std::fabs(a.af0), af0_max) << where;
        double sow = a.toe + bbsim::kSimSetInterval / 2;
        int week = static_cast<int>(a.week);
        if (sow >= 604800.0) {
          sow -= 604800.0;
          ++week;
        }
        double pa[3], pb[3], ca = 0, cb = 0;
        Rinex_Sv_Position(a, week, sow, pa, &ca);
        Rinex_Sv_Position(b, week, sow, pb, &cb);
        EXPECT_LT(std::fabs(ca - cb), 1e-9) << where;  // af0 and af1 rounded to their units
        EXPECT_LT(std::hypot(pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]), 0.01) << where;
        // The same set from a start at its own toe.
        RinexNavFile later;
        bbsim::Sim_Synthetic_Sky(static_cast<int>(b.week), b.toe, &later);
        const RinexNavEph& c = later.eph[static_cast<size_t>(first.prn - 1)];
        EXPECT_EQ(c.af0, b.af0) << where;
        EXPECT_EQ(c.af1, b.af1) << where;
        EXPECT_EQ(c.tgd, b.tgd) << where;
      }
    }
  }
}

}  // namespace synthetic_sky_test
