// Earth orientation from a generated model file: table rows, leap seconds (against
// liberfa), the prediction beyond the table and the tidal terms.
#include <erfa.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <memory>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_eop.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_model_layout.h"
#include "engine/orb/orb_tides_eop.h"
#include "engine/orb/tests/orb_test_model.h"

namespace {

// Checks the pole, UT1 and GPS-UTC of EopCorrections against the table rows, the prediction and
// the tidal series, and the tidal arguments against liberfa. Fixture tests begin with Start, which
// loads the model that Table() and Ocean() read. The context ctx_ carries state from call to call,
// such as the status code and the ocean-tide node pair, so reference values come from other
// contexts. The last two tests call plain functions and need neither model nor context.
constexpr double kAsToRad = 4.848136816903219e-06;

// A module started on a model file for the given UTC dates.
class EopFixture : public ::testing::Test {
 protected:
  // Writes the model file, points the module at it and starts it, in that order, because Orb_Init
  // reads from the path set before it. It returns void because gtest's ASSERT macros need that.
  void Start(int32_t from, int32_t to, bool with_prediction = true) {
    std::vector<uint8_t> bytes = orbtest::ModelBytes(from, to);
    if (!with_prediction) {
      // A zero offset in the header marks the prediction as absent; the rest of the file stays as
      // generated.
      orb::PutI32(bytes.data() + orb::model::kHeaderEopPredictionOffset, 0);
    }
    orbtest::WriteBytes(dir_.File("ORBT000A"), bytes);
    Orb_Set_Path(*ctx_, dir_.Prefix().c_str());
    ASSERT_EQ(1, Orb_Init(*ctx_));
    // The second context gets the model without an init of its own, so a prediction run there
    // leaves the status and kept values of ctx_ alone.
    fresh_->model = ctx_->model;
  }
  // Ocean-tide terms at an epoch from a context of their own.
  std::array<double, 3> Ocean(double mjd) {
    // A new context on each call starts without a kept node pair, so the result does not depend on
    // epochs asked before. The pole terms come back in arcseconds and the UT1 term in seconds;
    // callers convert them to radians and days.
    auto other = orbtest::NewContext();
    std::array<double, 3> out{};
    OceanTideEop(*other, mjd, ctx_->model.ocean_tide, out.data());
    return out;
  }
  const OrbEopTable& Table() const { return ctx_->model.eop; }

  orbtest::ScratchDir dir_;
  std::unique_ptr<OrbContext> ctx_ = orbtest::NewContext();
  std::unique_ptr<OrbContext> fresh_ = orbtest::NewContext();
};

TEST_F(EopFixture, RowEpochGivesTheRowPlusOceanTides) {
  Start(57500, 57899);
  // The latest row is answered by the prediction, so the rows picked here have to lie before it.
  for (int row : {0, 17, 254, 398}) {
    const double t = Table().column[kEopEpoch][row];
    const OrbEopValues v = EopCorrections(*ctx_, t);
    const auto ocean = Ocean(t);
    EXPECT_NEAR(Table().column[kEopXp][row] + ocean[0] * kAsToRad, v.xp, 1e-18) << row;
    EXPECT_NEAR(Table().column[kEopYp][row] + ocean[1] * kAsToRad, v.yp, 1e-18) << row;
    EXPECT_NEAR(Table().column[kEopUt1Utc][row] + ocean[2] / 86400.0, v.ut1_utc, 1e-15) << row;
    // GPS-UTC has no tidal part, so it must equal the row exactly.
    EXPECT_EQ(Table().column[kEopGpsUtc][row], v.gps_utc) << row;
  }
  EXPECT_EQ(0, ctx_->status);
}

TEST_F(EopFixture, GpsMinusUtcAgreesWithLiberfaFrom2005To2026) {
  Start(53371, 61265);
  // Every 20th day: 395 rows.
  ASSERT_GT(Table().count, 390);
  for (int row = 0; row < Table().count; ++row) {
    const double t = Table().column[kEopEpoch][row];
    int iy = 0, im = 0, id = 0;
    double fd = 0.0, dat = 0.0;
    // The floor drops the fraction of the day, so liberfa is asked for the leap seconds at 0h of
    // the row's date.
    ASSERT_EQ(0, eraJd2cal(orb::kJdMinusMjd, std::floor(t), &iy, &im, &id, &fd));
    ASSERT_EQ(0, eraDat(iy, im, id, 0.0, &dat));
    // GPS time runs 19 s behind TAI: a TAI-UTC of 37 s gives 18 s, stored in days.
    EXPECT_DOUBLE_EQ((dat - 19.0) / 86400.0, EopCorrections(*ctx_, t).gps_utc) << t;
  }
}

TEST_F(EopFixture, LeapSecondDoesNotBendUt1) {
  Start(57500, 57899);  // 2017-01-01 (MJD 57754) added a leap second
  // Epochs are in GPS time, so 0h UTC falls 17 s into the GPS day before the leap and 18 s into it
  // afterwards.
  const OrbEopValues before = EopCorrections(*ctx_, 57753.0 + 17.0 / 86400.0);
  const OrbEopValues noon = EopCorrections(*ctx_, 57753.5);
  const OrbEopValues after = EopCorrections(*ctx_, 57754.0 + 18.0 / 86400.0);
  // UT1-UTC jumps by a full second between the two midnights. Interpolating straight across the
  // jump would put noon about 0.5 s off, far beyond the 2 ms allowed.
  EXPECT_NEAR(before.ut1_utc, noon.ut1_utc, 2e-3 / 86400.0);
  EXPECT_DOUBLE_EQ(17.0 / 86400.0, noon.gps_utc);
  EXPECT_DOUBLE_EQ(18.0 / 86400.0, after.gps_utc);
  // UT1 - GPS (the continuous quantity) stays continuous across the step.
  EXPECT_NEAR(before.ut1_utc - before.gps_utc, after.ut1_utc - after.gps_utc, 3e-3 / 86400.0);
}

TEST_F(EopFixture, PredictionTakesOverAtTheLatestRow) {
  Start(60866, 61265);
  const double last = Table().column[kEopEpoch][Table().count - 1];
  const OrbEopValues at_last = EopCorrections(*ctx_, last);
  const OrbEopValues predicted = EopPredict(*fresh_, last, fresh_->model.eop_prediction);
  // Exact equality shows that the value at the last row comes from the prediction; the row itself
  // is matched below within tolerances only.
  EXPECT_EQ(predicted.xp, at_last.xp);
  EXPECT_EQ(predicted.ut1_utc, at_last.ut1_utc);
  // The prediction continues the table: within a few milliarcseconds and a millisecond.
  const double row_xp = Table().column[kEopXp][Table().count - 1];
  const double row_yp = Table().column[kEopYp][Table().count - 1];
  const double row_ut1 = Table().column[kEopUt1Utc][Table().count - 1];
  const auto ocean = Ocean(last);
  EXPECT_NEAR(row_xp + ocean[0] * kAsToRad, at_last.xp, 5e-3 * kAsToRad);
  EXPECT_NEAR(row_yp + ocean[1] * kAsToRad, at_last.yp, 5e-3 * kAsToRad);
  EXPECT_NEAR(row_ut1 + ocean[2] / 86400.0, at_last.ut1_utc, 1e-3 / 86400.0);
  EXPECT_DOUBLE_EQ(18.0 / 86400.0, at_last.gps_utc);
  // A month later the pole stays within 30 mas of the last row.
  const OrbEopValues month = EopCorrections(*ctx_, last + 30.0);
  // The ocean tide is left out because it is well below the 30 mas limit.
  EXPECT_NEAR(row_xp, month.xp, 30e-3 * kAsToRad);
  EXPECT_NEAR(row_yp, month.yp, 30e-3 * kAsToRad);
}

TEST_F(EopFixture, WithoutPredictionThePoleIsTheOceanTideAlone) {
  Start(60866, 61265, false);
  // One day past the last row there is neither a row nor a prediction: status 40 is set, yet the
  // pole still carries the tide.
  const double t = Table().column[kEopEpoch][Table().count - 1] + 1.0;
  const OrbEopValues v = EopCorrections(*ctx_, t);
  EXPECT_EQ(40, ctx_->status);
  const auto ocean = Ocean(t);
  EXPECT_NEAR(ocean[0] * kAsToRad, v.xp, 1e-18);
  EXPECT_NEAR(ocean[1] * kAsToRad, v.yp, 1e-18);
  // Cleared by hand so that the 39 below can only come from the call before the first row.
  ctx_->status = 0;
  EopCorrections(*ctx_, Table().column[kEopEpoch][0] - 1.0);
  EXPECT_EQ(39, ctx_->status);
}

TEST_F(EopFixture, OceanTideNodePairIsReusedWithinFiveMinutes) {
  Start(60866, 61265);
  const double t = 61000.3;
  double out[3] = {};
  OceanTideEop(*ctx_, t, ctx_->model.ocean_tide, out);
  EXPECT_EQ(t, ctx_->ocean_tide.t_lo);
  // 100 s after the first node the kept pair still serves, so its start does not move.
  OceanTideEop(*ctx_, t + 100.0 / 86400.0, ctx_->model.ocean_tide, out);
  EXPECT_EQ(t, ctx_->ocean_tide.t_lo);
  // Exactly 300 s is already outside the pair: a new one is built, starting at the epoch asked
  // for.
  OceanTideEop(*ctx_, t + 300.0 / 86400.0, ctx_->model.ocean_tide, out);
  EXPECT_EQ(t + 300.0 / 86400.0, ctx_->ocean_tide.t_lo);
  double untouched[3] = {7.0, 8.0, 9.0};
  // Epoch 0 returns without writing, so the caller's values must survive.
  OceanTideEop(*ctx_, 0.0, ctx_->model.ocean_tide, untouched);
  EXPECT_EQ(7.0, untouched[0]);
  EXPECT_EQ(9.0, untouched[2]);
}

// The fixed-point series against the tidal table evaluated in doubles (IERS 2010 Delaunay
// arguments at TT, IAU 1982 GMST at UT1).
TEST_F(EopFixture, OceanTideSeriesMatchesTheTable) {
  Start(60866, 61265);
  const orbgen::OrbData& data = orbtest::Data();
  // GPS-UT1 is (GPS-UTC) - (UT1-UTC). The latest row's value serves the whole span, since an error
  // of 0.1 s in UT1 turns the sidereal angle by only 1.5 arcseconds.
  const double gps_minus_ut1 = 18.0 - data.eop.back().ut1_utc;
  double worst_pole = 0.0, worst_ut1 = 0.0;
  // The uneven step shifts the time of day by 0.37 day each round, so the daily and half-daily
  // tides are met at many phases. The span also runs past the model's last date, 61265.
  for (double t = 60900.0; t < 62000.0; t += 13.37) {
    const double ut1 = t - gps_minus_ut1 / 86400.0;
    const double tt = t + orb::kTtMinusGpsDays;
    const double jc = (tt - orb::kMjdJ2000) / 36525.0;
    // The order must match the table's multiplier columns: sidereal angle plus pi, then l, l', F,
    // D and Om.
    const double args[6] = {eraGmst82(orb::kJdMinusMjd, ut1) + orb::kPi,
                            eraFal03(jc),
                            eraFalp03(jc),
                            eraFaf03(jc),
                            eraFad03(jc),
                            eraFaom03(jc)};
    double x = 0, y = 0, u = 0;
    for (const auto& row : data.ocean_tides) {
      double a = 0.0;
      for (int k = 0; k < 6; ++k) {
        a += row.multiplier[k] * args[k];
      }
      x += row.xp_sin * std::sin(a) + row.xp_cos * std::cos(a);
      y += row.yp_sin * std::sin(a) + row.yp_cos * std::cos(a);
      u += row.ut1_sin * std::sin(a) + row.ut1_cos * std::cos(a);
    }
    // Must come before the series, which takes no epoch and gets its arguments through the
    // context.
    OceanTideArguments(*ctx_, t, ctx_->model.ocean_tide);
    double out[3];
    OceanTideSeries(*ctx_, 142, ctx_->model.ocean_tide, out);
    // The series returns arcseconds and seconds while the table is in millionths of them, hence
    // the factor 1e6.
    worst_pole = std::fmax(worst_pole, std::fmax(std::fabs(out[0] * 1e6 - x), std::fabs(out[1] * 1e6 - y)));
    worst_ut1 = std::fmax(worst_ut1, std::fabs(out[2] * 1e6 - u));
  }
  EXPECT_LT(worst_pole, 1.0);  // microarcseconds
  EXPECT_LT(worst_ut1, 0.1);   // microseconds
}

TEST(OrbDelaunayTest, ArgumentsAgreeWithLiberfa) {
  // IAU 1980 polynomials against the IERS 2003 ones: at most 5 arcseconds (l', 2.4e-5 rad).
  for (double tt : {47892.0, 51544.5, 56000.25, 62502.0}) {
    const double jc = (tt - orb::kMjdJ2000) / 36525.0;
    // The second argument is the sidereal angle theta; it enters tau alone, checked below with the
    // same 1.0.
    const OrbDelaunay a = DelaunayArguments(tt, 1.0);
    // The remainder folds the difference into -pi to pi, so angles a whole turn apart count as
    // equal.
    EXPECT_NEAR(0.0, std::remainder(a.l - eraFal03(jc), orb::kTwoPi), 2e-5) << tt;
    EXPECT_NEAR(0.0, std::remainder(a.lp - eraFalp03(jc), orb::kTwoPi), 3e-5) << tt;
    EXPECT_NEAR(0.0, std::remainder(a.f - eraFaf03(jc), orb::kTwoPi), 2e-5) << tt;
    EXPECT_NEAR(0.0, std::remainder(a.d - eraFad03(jc), orb::kTwoPi), 2e-5) << tt;
    EXPECT_NEAR(0.0, std::remainder(a.om - eraFaom03(jc), orb::kTwoPi), 2e-5) << tt;
    // Doodson arguments: s = F + Om, tau = theta + pi - s, h = s - D, p = s - l.
    EXPECT_DOUBLE_EQ(a.f + a.om, a.s);
    EXPECT_DOUBLE_EQ(1.0 + orb::kPi - a.s, a.tau);
    EXPECT_DOUBLE_EQ(a.s - a.d, a.h);
    EXPECT_DOUBLE_EQ(a.s - a.l, a.p);
    EXPECT_DOUBLE_EQ(-a.om, a.np);
    EXPECT_DOUBLE_EQ(a.s - a.d - a.lp, a.ps);
  }
}

TEST(OrbZonalTideTest, ShortPeriodTermsReachAboutAMillisecond) {
  double peak = 0.0;
  // Sixty days in quarter-day steps cover two monthly cycles, enough to meet the large fortnightly
  // and monthly terms near their peaks.
  for (double t = 60000.0; t < 60060.0; t += 0.25) {
    peak = std::fmax(peak, std::fabs(ZonalTideUt1(t)));
  }
  EXPECT_GT(peak, 0.8);
  EXPECT_LT(peak, 2.5);
  // Against the table's sine terms below 35 days on liberfa's IERS 2003 arguments: the
  // module's low-precision linear arguments cost well under a microsecond.
  std::ifstream in(orbtest::OrbDataDir() + "/zonal_tides.txt");
  ASSERT_TRUE(in);
  struct Term {
    int n[5];
    double s, c;
  };
  std::vector<Term> terms;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream row(line);
    Term term{};
    double period = 0.0;
    row >> term.n[0] >> term.n[1] >> term.n[2] >> term.n[3] >> term.n[4] >> period >> term.s >> term.c;
    // The absolute value lets a period written with a negative sign be judged by its length.
    if (std::fabs(period) < 35.0) {
      terms.push_back(term);
    }
  }
  // Guards the comparison: a misread file would otherwise shorten the reference sum unnoticed.
  ASSERT_EQ(41u, terms.size());
  for (double t : {55000.0, 58000.5, 61000.25, 62000.75}) {
    const double jc = (t - orb::kMjdJ2000) / 36525.0;
    const double arg[5] = {eraFal03(jc), eraFalp03(jc), eraFaf03(jc), eraFad03(jc), eraFaom03(jc)};
    double sum = 0.0;
    for (const Term& term : terms) {
      double a = 0.0;
      for (int k = 0; k < 5; ++k) {
        a += term.n[k] * arg[k];
      }
      // The module keeps the sine terms only; the table's out-of-phase cosine terms
      // (13.63, 13.66 and 27.56 days) reach about 0.1 ms.
      sum += term.s * std::sin(a);
    }
    // Table amplitudes are in 0.1 ms and ZonalTideUt1 returns milliseconds: a sum of 8 stands for
    // 0.8 ms. The tolerance of 1e-3 is one microsecond.
    EXPECT_NEAR(sum * 0.1, ZonalTideUt1(t), 1e-3) << t;
  }
}

}  // namespace
