// The solution epoch over synthetic measurements from real broadcast orbits: convergence,
// DOP, static and moving receivers, a biased satellite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/solution/tests/pos_scenario.h"
#include "tools/testsupport/tests/data_path.h"

namespace {

struct Engine {
  PosState st{};
  ChanMeasSet cms{};
  SvAzElTable azel{};
  SvStateTable svs{};
  PosNavData nav{};
  NavFix fix{};
  EngineSettings settings{};
  SvFlagRec flags{};
  RxTime rx{};
  PosEngineEnv env{};

  Engine() {
    settings.fix_interval = 1000;
    settings.dyn_mode = 2;
    settings.clock_drift_sigma = 2.5e-6f;
    env.start_flag = 1;
    env.freq_half_width = 4000;
    env.elev_mask = 5;
    rx.valid = 1;
    fix.sol.time_class = 11;
    for (float& a : fix.acc) a = NAV_ACC_MAX;
  }
};

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

struct RunStats {
  std::vector<double> horiz, vert, speed_err;
  double max_hdop_err = 0.0, max_vdop_err = 0.0;
  bool biased_used_late = false;
};

// Runs n epochs; traj gives the truth at second k. Statistics start at epoch `settle`.
template <typename Traj>
RunStats RunEpochs(scen::Scenario& sc, Engine& e, int n, int settle, Traj traj, int biased_sv = 0, int bias_from = 0) {
  RunStats rs;
  const double t0 = 4 * 86400.0 + 7200.0;  // 2010-07-01 02:00 GPS
  for (int k = 0; k < n; ++k) {
    const double t = t0 + k;
    const scen::Truth tr = traj(k);
    if (k % 30 == 0) sc.FillStates(static_cast<int>(t), &e.svs);
    sc.Epoch(t, 1000u + 1000u * static_cast<uint32_t>(k), tr, &e.cms, &e.azel, &e.nav, k >= bias_from ? biased_sv : 0,
             150.0);
    Pos_Run_Epoch(&e.st, nullptr, &e.cms, &e.azel, &e.svs, &e.nav, nullptr, &e.fix, &e.settings, &e.flags, &e.rx,
                  &e.env);
    e.env.start_flag = 0;
    if (k < settle) continue;
    double d[3], ned[3];
    for (int i = 0; i < 3; ++i) d[i] = e.fix.sol.pos[i] - tr.pos[i];
    Geo_Rot_Vec_To_NED(e.fix.sol.rot, d, ned);
    rs.horiz.push_back(std::hypot(ned[0], ned[1]));
    rs.vert.push_back(std::fabs(ned[2]));
    const double v = std::sqrt(tr.vel[0] * tr.vel[0] + tr.vel[1] * tr.vel[1] + tr.vel[2] * tr.vel[2]);
    rs.speed_err.push_back(std::fabs(e.fix.sol.speed_3d - v));
    double hdop, vdop, pdop;
    scen::GeometryDop(sc.visible, &hdop, &vdop, &pdop);
    rs.max_hdop_err = std::max(rs.max_hdop_err, std::fabs(e.fix.dop[NAV_DOP_H] - hdop) / hdop);
    rs.max_vdop_err = std::max(rs.max_vdop_err, std::fabs(e.fix.dop[NAV_DOP_V] - vdop) / vdop);
    if (biased_sv && k > bias_from + 20) {
      const int ch = sc.chan_of[biased_sv];
      if (e.fix.chan_sv[ch] == biased_sv && e.fix.chan_used[ch] && e.fix.range_resid[ch] < -50.0f)
        rs.biased_used_late = true;
    }
  }
  return rs;
}

class PosRunEpoch : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveGnssData("brdc1820.10n")) GTEST_SKIP() << "missing " << GnssDataFile("brdc1820.10n");
    std::string err;
    ASSERT_TRUE(sc.Load(GnssDataFile("brdc1820.10n"), &err)) << err;
    const GeoLLH llh{45.0 * M_PI / 180.0, 7.5 * M_PI / 180.0, 300.0};
    Geo_Conv_LLH_To_ECEF(&llh, &kWgs84Datum, home);
    float rot[3][3];
    Geo_Calc_NED_Matrix(&llh, rot);
    for (int k = 0; k < 3; ++k) east[k] = rot[1][k];
  }
  scen::Scenario sc;
  double home[3];
  double east[3];
};

TEST_F(PosRunEpoch, StaticReceiverConvergesWithinTwoAndFourMetres) {
  auto e = std::make_unique<Engine>();
  const double* h = home;
  RunStats rs = RunEpochs(sc, *e, 400, 60, [h](int k) {
    scen::Truth tr{{h[0], h[1], h[2]}, {0, 0, 0}, 2.0e-4 + 1.0e-7 * k, 1.0e-7};
    return tr;
  });
  ASSERT_FALSE(rs.horiz.empty());
  EXPECT_NE(e->st.first_fix_tick, 0u);
  EXPECT_EQ(e->fix.valid, 1);
  EXPECT_EQ(e->fix.pos_grade, 5);
  EXPECT_LT(Percentile(rs.horiz, 0.95), 2.0);
  EXPECT_LT(Percentile(rs.vert, 0.95), 4.0);
  EXPECT_LT(Percentile(rs.speed_err, 0.95), 0.2);
  EXPECT_LT(rs.max_hdop_err, 0.05);
  EXPECT_LT(rs.max_vdop_err, 0.05);
  // The receiver time follows the fix.
  EXPECT_EQ(e->rx.valid, 1);
  EXPECT_NEAR(e->rx.clock_bias, 2.0e-4 + 1.0e-7 * 399, 1e-7);
}

TEST_F(PosRunEpoch, MovingReceiverIsFollowed) {
  auto e = std::make_unique<Engine>();
  const double* h = home;
  const double* ea = east;
  RunStats rs = RunEpochs(sc, *e, 400, 90, [h, ea](int k) {
    scen::Truth tr{};
    for (int i = 0; i < 3; ++i) {
      tr.pos[i] = h[i] + 10.0 * k * ea[i];
      tr.vel[i] = 10.0 * ea[i];
    }
    tr.bias = -1.0e-4;
    tr.drift = 0.0;
    return tr;
  });
  ASSERT_FALSE(rs.horiz.empty());
  EXPECT_LT(Percentile(rs.horiz, 0.95), 5.0);
  EXPECT_LT(Percentile(rs.vert, 0.95), 8.0);
  EXPECT_LT(Percentile(rs.speed_err, 0.95), 0.5);
  EXPECT_NEAR(e->fix.sol.heading, 90.0, 3.0);
}

TEST_F(PosRunEpoch, BiasedSatelliteIsScreenedOut) {
  auto e = std::make_unique<Engine>();
  const double* h = home;
  // First visible satellite of the scene gets 150 m from epoch 150 on.
  RunStats probe = RunEpochs(sc, *e, 1, 1, [h](int) {
    scen::Truth tr{{h[0], h[1], h[2]}, {0, 0, 0}, 0.0, 0.0};
    return tr;
  });
  (void)probe;
  const int sv = sc.visible.at(0).prn;
  e = std::make_unique<Engine>();
  RunStats rs = RunEpochs(
      sc, *e, 400, 200,
      [h](int) {
        scen::Truth tr{{h[0], h[1], h[2]}, {0, 0, 0}, 0.0, 0.0};
        return tr;
      },
      sv, 150);
  ASSERT_FALSE(rs.horiz.empty());
  EXPECT_LT(Percentile(rs.horiz, 0.95), 3.0);
  EXPECT_LT(Percentile(rs.vert, 0.95), 6.0);
  EXPECT_FALSE(rs.biased_used_late);
}

TEST_F(PosRunEpoch, ClockJumpAndPositionJumpFileTheirResets) {
  auto e = std::make_unique<Engine>();
  const GeoLLH llh{45.0 * M_PI / 180.0, 7.5 * M_PI / 180.0, 300.0};
  float rot[3][3];
  Geo_Calc_NED_Matrix(&llh, rot);
  const double t0 = 4 * 86400.0 + 7200.0;
  std::vector<std::pair<int, int>> filed;  // epoch, reason
  PosResetReason last_reason = PosResetReason::kNone;
  double err_after_jump = 1e9;
  for (int k = 0; k < 200; ++k) {
    const double t = t0 + k;
    scen::Truth tr{{home[0], home[1], home[2]}, {0, 0, 0}, 1e-4, 0.0};
    if (k >= 150)
      for (int i = 0; i < 3; ++i) tr.pos[i] += 100000.0 * rot[1][i];  // 100 km east
    if (k % 30 == 0) sc.FillStates(static_cast<int>(t), &e->svs);
    sc.Epoch(t, 1000u + 1000u * static_cast<uint32_t>(k), tr, &e->cms, &e->azel, &e->nav);
    if (k == 120) e->cms.time_step = 20;  // receiver time stepped by 20 ms at time class 11
    Pos_Run_Epoch(&e->st, nullptr, &e->cms, &e->azel, &e->svs, &e->nav, nullptr, &e->fix, &e->settings, &e->flags,
                  &e->rx, &e->env);
    e->env.start_flag = 0;
    if (e->st.reset.reason != last_reason || e->st.reset.flag) filed.emplace_back(k, Reset_Code(e->st.reset.reason));
    last_reason = e->st.reset.reason;
    if (k == 180) {
      double d[3];
      for (int i = 0; i < 3; ++i) d[i] = e->fix.sol.pos[i] - tr.pos[i];
      err_after_jump = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
  }
  auto has = [&](int from, int to, int reason) {
    for (auto& f : filed)
      if (f.first >= from && f.first <= to && f.second == reason) return true;
    return false;
  };
  EXPECT_TRUE(has(120, 120, 24));
  EXPECT_FALSE(has(100, 119, 24));
  EXPECT_TRUE(has(150, 155, 96));
  EXPECT_LT(err_after_jump, 10.0);
  EXPECT_EQ(e->fix.pos_grade, 5);
}

// Once a channel's frame timing sets the time, the measured ranges keep it: a time tag that
// reaches a whole millisecond (one kept from a start before the timing came) is not moved into
// the receiver's time, which would stand as a millisecond in every range.
TEST_F(PosRunEpoch, FrameTimedReceiverTimeKeepsItsMilliseconds) {
  auto e = std::make_unique<Engine>();
  const double t0 = 4 * 86400.0 + 7200.0;
  double worst_ms = 0.0;
  for (int k = 0; k < 90; ++k) {
    const double t = t0 + k;
    const scen::Truth tr{{home[0], home[1], home[2]}, {0, 0, 0}, 2.5e-4, 0.0};
    if (k % 30 == 0) sc.FillStates(static_cast<int>(t), &e->svs);
    sc.Epoch(t, 1000u + 1000u * static_cast<uint32_t>(k), tr, &e->cms, &e->azel, &e->nav);
    if (k == 60) e->fix.sol.time_tag = 0.7f;
    Pos_Run_Epoch(&e->st, nullptr, &e->cms, &e->azel, &e->svs, &e->nav, nullptr, &e->fix, &e->settings, &e->flags,
                  &e->rx, &e->env);
    e->env.start_flag = 0;
    if (k >= 60) worst_ms = std::max(worst_ms, std::fabs(e->rx.tow - e->cms.tow) * 1000.0);
  }
  EXPECT_LT(worst_ms, 0.01);
  EXPECT_EQ(e->fix.pos_grade, 5);
}

}  // namespace
