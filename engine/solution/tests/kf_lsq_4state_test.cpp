/*
 * Runs the four-unknown least-squares solver and its outlier screening on synthetic slots whose
 * true correction is known. Make fills the per-slot arrays, Kf_Solve_4State turns them into a
 * solution, and the screening test then passes the same arrays with the solver's filt and sol to
 * Kf_Screen_4State, so a solve has to succeed before each screening.
 */
#include "engine/solution/kf_lsq_4state.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kf_lsq_4state_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Problem {
  uint8_t use[KF_LSQ_SLOTS] = {};
  float resid[KF_LSQ_SLOTS] = {};
  float var[KF_LSQ_SLOTS] = {};
  float los[KF_LSQ_SLOTS][3] = {};
  uint8_t level[KF_LSQ_SLOTS] = {};
};

// Residuals exactly consistent with a correction (dx, dy, dz, clock) on nchan channels, and
// the height slot along up (0, 0, 1) when asked.
Problem Make(int nchan, bool height, const float truth[4]) {
  Problem p;
  for (int s = 0; s < nchan; ++s) {
    // Elevations cycle through 0.1, 0.45, 0.8 and 1.15 rad while azimuth advances by 0.9 rad, so
    // four channels already differ enough in direction to separate height from clock.
    const double az = s * 0.9, el = 0.1 + 0.35 * (s % 4);
    p.los[s][0] = static_cast<float>(std::cos(el) * std::cos(az));
    p.los[s][1] = static_cast<float>(std::cos(el) * std::sin(az));
    p.los[s][2] = static_cast<float>(std::sin(el));
    p.use[s] = 1;
    p.var[s] = 25.0f;
    p.level[s] = 40;
  }
  if (height) {
    p.los[KF_LSQ_HEIGHT_SLOT][2] = 1.0f;
    p.use[KF_LSQ_HEIGHT_SLOT] = 1;
    p.var[KF_LSQ_HEIGHT_SLOT] = 100.0f;
  }
  for (int s = 0; s < KF_LSQ_SLOTS; ++s) {
    if (!p.use[s]) continue;
    // A height row does not see the receiver clock, so its residual starts from 0: a true z of 33
    // gives -33, while a channel starts from truth[3].
    double z = s == KF_LSQ_HEIGHT_SLOT ? 0.0 : truth[3];
    for (int i = 0; i < 3; ++i) z -= p.los[s][i] * truth[i];
    p.resid[s] = static_cast<float>(z);
  }
  return p;
}

TEST(KfLsq4State, SixteenChannelsAndHeightGiveTheSameFixAsFifteen) {
  const float truth[4] = {120.0f, -75.0f, 33.0f, 4000.0f};
  for (int nchan : {4, 15, 16}) {
    SCOPED_TRACE(nchan);
    Problem p = Make(nchan, true, truth);
    KfFilter4 filt{};
    float sol[4];
    // The row count includes the height slot: 16 channels make 17 rows.
    const int n = nchan + 1;
    ASSERT_EQ(Kf_Solve_4State(KF_LSQ_SLOTS, n, p.use, p.resid, p.var, p.los, &filt, sol), 1);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(sol[i], truth[i], 0.05);
  }
  (void)kPi;
}

TEST(KfLsq4State, ClockNotObservableFails) {
  const float truth[4] = {0, 0, 0, 0};
  Problem p = Make(0, true, truth);  // height alone: the clock stays at 1e16
  KfFilter4 filt{};
  float sol[4] = {};
  EXPECT_EQ(Kf_Solve_4State(KF_LSQ_SLOTS, 1, p.use, p.resid, p.var, p.los, &filt, sol), 0);
  // Three channels: the clock variance stays above 1000 m^2 for weak geometry too.
  Problem q = Make(3, false, truth);
  EXPECT_EQ(Kf_Solve_4State(KF_LSQ_SLOTS, 3, q.use, q.resid, q.var, q.los, &filt, sol), 0);
}

TEST(KfLsq4State, ScreeningRemovesTheOutlier) {
  const float truth[4] = {10.0f, 20.0f, -5.0f, 100.0f};
  Problem p = Make(8, false, truth);
  // The variance is 25 m^2, so 400 m is 80 sigma on slot 5 alone.
  p.resid[5] += 400.0f;
  KfFilter4 filt{};
  float sol[4];
  ASSERT_EQ(Kf_Solve_4State(KF_LSQ_SLOTS, 8, p.use, p.resid, p.var, p.los, &filt, sol), 1);
  int worst = -1;
  // Besides naming the slot in worst, screening must leave sol recomputed without it, which the
  // 0.5 m check below proves.
  const int r = Kf_Screen_4State(1, p.level, 100.0f, KF_LSQ_SLOTS, p.use, p.resid, p.var, p.los, &filt, sol, &worst);
  EXPECT_GE(r, 1);
  EXPECT_EQ(worst, 5);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(sol[i], truth[i], 0.5);
  // A clean set is left alone.
  Problem c = Make(8, false, truth);
  ASSERT_EQ(Kf_Solve_4State(KF_LSQ_SLOTS, 8, c.use, c.resid, c.var, c.los, &filt, sol), 1);
  EXPECT_EQ(Kf_Screen_4State(1, c.level, 100.0f, KF_LSQ_SLOTS, c.use, c.resid, c.var, c.los, &filt, sol, &worst), 0);
}

}  // namespace
}  // namespace kf_lsq_4state_test
