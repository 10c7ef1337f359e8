// The solution epoch over synthetic measurements from real broadcast orbits: convergence,
// DOP, static and moving receivers, a biased satellite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/solution/pos_settle_grade.h"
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

namespace {

// Leaves the channels of the listed satellites, as when the reports of the others were lost.
void KeepSatellites(const std::vector<int>& prns, ChanMeasSet* cms) {
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (std::find(prns.begin(), prns.end(), cms->sv[ch]) != prns.end()) continue;
    cms->sv[ch] = 0;
    cms->grade[ch] = 0;
    cms->pseudorange[ch] = 0.0;
    cms->doppler[ch] = 0.0f;
    cms->status_bits[ch] = 0;
    cms->level[ch] = cms->level2[ch] = 0;
    cms->lock_byte[ch] = 0;
    for (int k = 0; k < 3; ++k) cms->lock_count[k][ch] = 0;
    cms->lock_count_d[ch] = 0;
  }
}

}  // namespace

// Under heavy loss from the baseband a start sees three ranges, nothing for seconds, then one
// epoch of five. The three-satellite start before it, on the assumed height (150 m above the
// truth here), is held in doubt, or, on the start's path, handed over to the filter unpublished
// 160 m off. Where the five ranges check one another, the epoch is the first fix without a later
// epoch of four or more to confirm it. Where one of them is barely checked (the others nearly
// predict it: a range off by 300 m there leaves residuals of 10 m and moves the fix 300 m), it waits
// as before. No range made wrong in the epoch of five puts a fix more than 30 m off.
TEST_F(PosRunEpoch, StartFixesOnOneEpochItsSpareRangesCheck) {
  struct Geometry {
    const char* name;
    std::vector<int> five;  // satellites of the epoch of five (HDOP 1.3 both)
    bool fixes_alone;
  };
  // The scene at 02:00:04 GPS has satellites 11, 14, 17, 19, 20, 28 and 32 above 10 degrees.
  const Geometry geometries[] = {
      {"checked", {11, 14, 17, 19, 20}, true},              // worst range's slope 2.3
      {"one barely checked", {11, 14, 17, 19, 28}, false},  // satellite 11's slope 31
  };
  const std::vector<int> three = {11, 14, 17};
  constexpr int kFiveAt = 4;
  constexpr int kEpochs = 10;
  const double t0 = 4 * 86400.0 + 7200.0;
  for (const Geometry& g : geometries) {
    for (const uint8_t start_path : {0, 4}) {
      for (int biased = -1; biased < 5; ++biased) {
        for (const double bias : {15.0, 30.0, 60.0, 120.0, 300.0}) {
          if (biased < 0 && bias != 15.0) continue;  // one clean row
          const int biased_sv = biased < 0 ? 0 : g.five[biased];
          SCOPED_TRACE(std::string(g.name) + ", start path " + std::to_string(start_path) + ", satellite " +
                       std::to_string(biased_sv) + " off by " + std::to_string(bias) + " m");
          auto e = std::make_unique<Engine>();
          e->env.mode_flags = start_path;
          int first_fix_epoch = -1;
          double worst_off = 0.0;
          for (int k = 0; k < kEpochs; ++k) {
            const double t = t0 + k;
            const scen::Truth tr{{home[0], home[1], home[2]}, {0, 0, 0}, 1e-4, 0.0};
            if (k == 0) sc.FillStates(static_cast<int>(t), &e->svs);
            sc.Epoch(t, 1000u + 1000u * static_cast<uint32_t>(k), tr, &e->cms, &e->azel, &e->nav,
                     k == kFiveAt ? biased_sv : 0, bias);
            KeepSatellites(k < 2 ? three : (k == kFiveAt ? g.five : std::vector<int>{}), &e->cms);
            Pos_Run_Epoch(&e->st, nullptr, &e->cms, &e->azel, &e->svs, &e->nav, nullptr, &e->fix, &e->settings,
                          &e->flags, &e->rx, &e->env);
            e->env.start_flag = 0;
            if (!e->fix.valid || e->fix.pos_grade < POS_GRADE_FIX_MIN) continue;
            if (first_fix_epoch < 0) first_fix_epoch = k;
            double d[3], ned[3];
            for (int i = 0; i < 3; ++i) d[i] = e->fix.sol.pos[i] - tr.pos[i];
            Geo_Rot_Vec_To_NED(e->fix.sol.rot, d, ned);
            worst_off = std::max(worst_off, std::hypot(ned[0], ned[1]));
          }
          EXPECT_LE(worst_off, POS_MOST_OFF_M);
          if (biased < 0) {
            EXPECT_EQ(first_fix_epoch == kFiveAt, g.fixes_alone) << "first fix at epoch " << first_fix_epoch;
          }
        }
      }
    }
  }
}

// A cold start of a car at 55 m/s under loss from the baseband: an epoch of three ranges, epochs of
// none, then now and then an epoch of four. The filter starts from no velocity; the first epoch of
// four rates measures it only as far as the spread it starts with lets them, and a fix is published
// at the next whole second, carried there on that velocity. Held at a still receiver's 2 m/s, the
// start of four satellites at HDOP 4.1-4.5 kept 22-63 m/s of the car's speed unmeasured while it
// claimed 2.3 m/s, and its fix a second on was up to 207 m off (a first fix 37 m off at HDOP 5.3 on
// the device). Every fix given is within its speed claim and, a second on, within 30 m.
TEST_F(PosRunEpoch, CarStartMeasuresItsVelocityBeforeItsFirstFix) {
  struct Geometry {
    const char* name;
    std::vector<int> four;  // the epochs of three take the first three
  };
  // The scene at 02:00 GPS has satellites 11, 14, 17, 19, 20, 28 and 32 above 10 degrees.
  const Geometry geometries[] = {
      {"HDOP 4.1", {11, 14, 20, 28}},
      {"HDOP 4.5", {19, 20, 28, 32}},
      {"HDOP 1.4", {11, 14, 17, 19}},
  };
  // Satellites whose reports came, epoch by epoch: 3 (the first three), 4 or none.
  constexpr int kPattern[] = {3, 0, 0, 4, 0, 3, 0, 4, 3, 0, 4, 4};
  constexpr double kSpeed = 55.0;         // m/s
  constexpr double kOutputMaxHacc = 100;  // m: the output refuses a fix of four ranges or more that claims more
  constexpr double kClaimsOver = 3.0;     // a speed's error within three times its claim
  const double t0 = 4 * 86400.0 + 7200.0;
  const GeoLLH llh{45.0 * M_PI / 180.0, 7.5 * M_PI / 180.0, 300.0};
  float rot[3][3];
  Geo_Calc_NED_Matrix(&llh, rot);
  sc.noise_pr = 1.0;
  for (const Geometry& g : geometries) {
    const std::vector<int> three(g.four.begin(), g.four.begin() + 3);
    for (int heading = 0; heading < 360; heading += 45) {
      SCOPED_TRACE(std::string(g.name) + ", heading " + std::to_string(heading));
      const double hr = heading * M_PI / 180.0;
      double vel[3];
      for (int k = 0; k < 3; ++k) vel[k] = kSpeed * (std::cos(hr) * rot[0][k] + std::sin(hr) * rot[1][k]);
      auto e = std::make_unique<Engine>();
      e->rx.valid = 0;  // a cold start: no receiver time from a fix yet
      int fixes = 0;
      for (int k = 0; k < static_cast<int>(std::size(kPattern)); ++k) {
        const double t = t0 + k;
        const scen::Truth tr{
            {home[0] + vel[0] * k, home[1] + vel[1] * k, home[2] + vel[2] * k}, {vel[0], vel[1], vel[2]}, 1e-4, 0.0};
        if (k == 0) sc.FillStates(static_cast<int>(t), &e->svs);
        sc.Epoch(t, 1000u + 1000u * static_cast<uint32_t>(k), tr, &e->cms, &e->azel, &e->nav);
        KeepSatellites(kPattern[k] == 4 ? g.four : (kPattern[k] == 3 ? three : std::vector<int>{}), &e->cms);
        Pos_Run_Epoch(&e->st, nullptr, &e->cms, &e->azel, &e->svs, &e->nav, nullptr, &e->fix, &e->settings, &e->flags,
                      &e->rx, &e->env);
        e->env.start_flag = 0;
        if (e->fix.pos_grade < POS_GRADE_FIX_MIN || !(e->fix.acc[NAV_ACC_HORIZ] <= kOutputMaxHacc)) continue;
        ++fixes;
        double d[3], dv[3], ned[3], vned[3];
        for (int i = 0; i < 3; ++i) {
          d[i] = e->fix.sol.pos[i] - tr.pos[i];
          dv[i] = e->fix.sol.vel[i] - tr.vel[i];
        }
        Geo_Rot_Vec_To_NED(e->fix.sol.rot, d, ned);
        Geo_Rot_Vec_To_NED(e->fix.sol.rot, dv, vned);
        const double speed_off = std::hypot(vned[0], vned[1]);
        EXPECT_LE(speed_off, kClaimsOver * e->fix.acc[NAV_ACC_SPEED]) << "epoch " << k;
        EXPECT_LE(std::hypot(ned[0] + vned[0], ned[1] + vned[1]), POS_MOST_OFF_M)
            << "epoch " << k << ", " << std::hypot(ned[0], ned[1]) << " m off at its epoch, " << speed_off
            << " m/s off";
      }
      EXPECT_GT(fixes, 0);
    }
  }
}
