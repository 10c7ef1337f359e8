// SBAS GEO positions, search prediction and selection, seen from the receiver
// of the 2008-05-26 log in Japan.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/sbas/sbas_geo_pos.h"
#include "engine/sbas/sbas_geo_sel.h"

namespace sbas_geo_test {
namespace {

constexpr double kD2R = 0.017453292519943295;

SbasFixView Japan_Fix() {
  SbasFixView f{};
  f.valid = 1;
  f.fix_mode = 3;
  f.pos_grade = 4;
  f.vel_grade = 4;
  f.ecef[0] = -3869304.795;
  f.ecef[1] = 3436558.591;
  f.ecef[2] = 3717358.328;
  f.lat = 35.8729 * kD2R;
  f.lon = 138.3898 * kD2R;
  f.height = 990;
  f.tow = 108000.0;
  f.rx_tow = 108000.0;
  f.h_acc = 20;
  f.v_sd = 30;
  f.cb_acc = 10;
  f.speed_acc = 0.2f;
  f.drift_acc = 0.2f;
  for (int i = 0; i < 16; ++i) {
    f.chan_sv[i] = static_cast<uint8_t>(i + 1);
    f.chan_state[i] = 5;
    f.cn0[i] = 40.0f + i;
  }
  return f;
}

struct NvTable {
  std::vector<std::pair<uint8_t, SbasNvGeo>> rows;
  static int Get(void* ctx, uint8_t prn, SbasNvGeo* out) {
    for (const auto& r : static_cast<NvTable*>(ctx)->rows) {
      if (r.first == prn) {
        *out = r.second;
        return 1;
      }
    }
    return 0;
  }
};

TEST(SbasGeoPos, SourceTable) {
  SbasStore s;
  Sbas_Init_Store(&s);
  s.geo = SbasGeoNav{};
  s.geo.valid = 1;
  s.geo.prn = 137;
  s.geo.x = -34544339.12;
  s.geo.y = 24163428.8;
  s.geo.z = -1146.8;
  s.geo.vx = 1.0f;
  s.geo.t0 = 21568;
  s.geo.rx_time = 1000;
  NvTable nv;
  nv.rows.push_back({124, SbasNvGeo{1000000, {1, 2, 3}, {0.5f, 0, 0}}});
  nv.rows.push_back({126, SbasNvGeo{1000000 - 1799, {4, 5, 6}, {0, 0, 0}}});
  nv.rows.push_back({131, SbasNvGeo{1000000 - 1800, {7, 8, 9}, {0, 0, 0}}});
  SbasGeoEnv env{&s, 1000 + 1000, 108000.0, 1000000, &NvTable::Get, &nv};
  struct Case {
    uint8_t prn;
    uint32_t now;
    int code;
    double x;
  };
  const Case cases[] = {
      {137, 2000, 4, -34544339.12 + 32.0},     // live message, 32 s after t0
      {137, 1000 + 43200000, 1, -34547232.0},  // 12 h old: nominal position
      {124, 2000, 3, 1.0},
      {126, 2000, 3, 4.0},  // stored 1799 s ago
      {131, 2000, 2, 7.0},  // stored 1800 s ago
      {129, 2000, 1, -32416946.0},
      {121, 2000, 0, 0.0},
      {119, 2000, 0, 0.0},
      {139, 2000, 0, 0.0},
  };
  for (const auto& c : cases) {
    env.now_tick = c.now;
    double pos[3], vel[3], af0, af1;
    EXPECT_EQ(Sbas_Get_Geo_Source(env, c.prn, pos, vel, &af0, &af1), c.code) << int(c.prn);
    EXPECT_NEAR(pos[0], c.x, 1e-3) << int(c.prn);
  }
}

TEST(SbasGeoPos, NominalTableSeenFromJapan) {
  // From 35.9 N 138.4 E the MSAS GEOs 129 (140.25 E) and 137 (145 E) stand about
  // 48 degrees high, a little east of south; 120 (EGNOS, 15.5 W) is below the horizon.
  const SbasFixView fix = Japan_Fix();
  struct Case {
    uint8_t prn;
    float el_lo, el_hi, az_lo, az_hi;
  };
  const Case cases[] = {{129, 46, 50, 172, 182}, {137, 45, 50, 163, 175}, {120, -90, 0, 0, 360}, {138, -90, 0, 0, 360}};
  for (const auto& c : cases) {
    float nom[3];
    ASSERT_EQ(Sbas_Get_Geo_Nominal(c.prn, nom), 1);
    const double p[3] = {nom[0], nom[1], nom[2]};
    float el, az;
    Sbas_Geo_El_Az_Deg(p, fix, &el, &az);
    EXPECT_GE(el, c.el_lo) << int(c.prn);
    EXPECT_LE(el, c.el_hi) << int(c.prn);
    EXPECT_GE(az, c.az_lo) << int(c.prn);
    EXPECT_LE(az, c.az_hi) << int(c.prn);
  }
  float none[3];
  for (uint8_t prn : {121, 123, 125, 127, 128, 130, 132, 133, 136}) EXPECT_EQ(Sbas_Get_Geo_Nominal(prn, none), 0);
}

TEST(SbasGeoPos, AzElEdges) {
  double el, az;
  Sbas_Calc_Az_El(0, 0, 0, &el, &az);
  EXPECT_EQ(el, 0.0);
  EXPECT_EQ(az, 0.0);
  Sbas_Calc_Az_El(0.0005, 0.0005, 5, &el, &az);
  EXPECT_NEAR(el, M_PI / 2, 1e-3);
  EXPECT_EQ(az, 0.0);
  const double zero[3] = {0, 0, 0};
  double e, n, u;
  Sbas_Ecef_To_Enu(zero, 0.5, 0.5, &e, &n, &u);
  EXPECT_EQ(e, 0.0);
  EXPECT_EQ(u, 0.0);
}

TEST(SbasGeoPredict, DwellByCodeUncertainty) {
  struct Case {
    double u;
    int dwell;
  };
  const Case cases[] = {{0, 4}, {879, 4}, {880, 5}, {1500, 7}, {149429, 511}, {149430, 512}, {4.2e9, 512}};
  for (const auto& c : cases) EXPECT_EQ(Sbas_Geo_Dwell(c.u), c.dwell) << c.u;
  EXPECT_EQ(Sbas_Geo_Dwell(149000), (149000 + 293) / 293 + 1);
  // With a live position (class 4) and a good fix the class variance dominates:
  // U = 3 x sqrt(250000 + ...) just above 1500 m; with no position class it is huge.
  const SbasFixView f = Japan_Fix();
  float nom[3];
  Sbas_Get_Geo_Nominal(129, nom);
  const double p[3] = {nom[0], nom[1], nom[2]}, v[3] = {0, 0, 0};
  SbasGeoPrediction pr{};
  Sbas_Predict_Geo_Doppler(p, v, 0, 0, 250000.0f, 48, f, &pr);
  EXPECT_NEAR(pr.code_unc, 1531, 5);
  EXPECT_EQ(pr.dwell, Sbas_Geo_Dwell(pr.code_unc));
  Sbas_Predict_Geo_Doppler(p, v, 0, 0, 1.6e15f, 48, f, &pr);
  EXPECT_EQ(pr.dwell, 512);
}

TEST(SbasGeoPredict, DopplerAndWindow) {
  SbasFixView f = Japan_Fix();
  float nom[3];
  Sbas_Get_Geo_Nominal(137, nom);
  const double p[3] = {nom[0], nom[1], nom[2]}, v[3] = {0, 0, 0};
  SbasGeoPrediction pr{};
  // A receiver clock drift of 1e-7 s/s shifts the Doppler by -c x 1e-7 x 5.255 Hz.
  f.clock_drift = 1e-7;
  Sbas_Predict_Geo_Doppler(p, v, 0, 0, 250000.0f, 47, f, &pr);
  EXPECT_NEAR(pr.doppler, -157.5, 1.0);
  EXPECT_LT(pr.window, 65000);
  EXPECT_GE(pr.code_phase, 0);
  EXPECT_LT(pr.code_phase, 1534500);
  // No velocity solution: the window is unbounded.
  f.speed_acc = 9999000;
  f.drift_acc = 9999000;
  Sbas_Predict_Geo_Doppler(p, v, 0, 0, 250000.0f, 47, f, &pr);
  EXPECT_EQ(pr.doppler, 0);
  EXPECT_EQ(pr.window, 65000);
  // GEO at the receiver: zero-length geometry stays finite.
  Sbas_Predict_Geo_Doppler(f.ecef, v, 0, 0, 250000.0f, 0, f, &pr);
  EXPECT_EQ(pr.window, 65000);
}

struct Harness {
  SbasGeoSel sel{};
  SbasStore store;
  SbasFixView fix = Japan_Fix();
  SbasGeoSettings set{1, 1, 0, 2, 2, 0, 0, 0};
  SbasChanRawView raw{};
  int32_t state = 0;
  std::vector<std::pair<SbasGeoCmd, int>> cmds;
  int msgs = 0;
  Harness() { Sbas_Init_Store(&store); }
  static void Send(void* ctx, SbasGeoCmd c, uint16_t prn, uint16_t) {
    static_cast<Harness*>(ctx)->cmds.push_back({c, prn});
  }
  void Step(uint32_t tick) {
    raw.tick = tick;
    const SbasGeoEnv env{&store, tick, fix.tow, 900000000u, nullptr, nullptr};
    const SbasGeoCmdSink sink{&Harness::Send, this};
    Sbas_Step_Geo_Sel(&sel, fix, set, raw, 10, msgs, env, sink, &state);
  }
  void Strong(uint8_t prn, int32_t doppler_hz) {
    raw.ch[12].prn = prn;
    raw.ch[12].level = 60;
    raw.ch[12].doppler_q16 = doppler_hz * 65536;
  }
};

TEST(SbasGeoSel, CandidateListRanksJapanGeos) {
  Harness h;
  const SbasGeoEnv env{&h.store, 1, h.fix.tow, 0, nullptr, nullptr};
  Sbas_Build_Geo_Cand_List(&h.sel, h.fix, env);
  // Nominal positions only: visible ones rank 2 by falling elevation, then the
  // nine PRNs without position (rank 3, PRN order), then those below the horizon.
  EXPECT_EQ(h.sel.cand[0].prn, 129);
  EXPECT_EQ(h.sel.cand[0].rank, 2);
  EXPECT_EQ(h.sel.cand[1].prn, 137);
  int rank2 = 0, rank3 = 0;
  for (const auto& c : h.sel.cand) {
    rank2 += c.rank == 2;
    rank3 += c.rank == 3;
  }
  EXPECT_EQ(rank3, 9);
  EXPECT_EQ(h.sel.cand[rank2].prn, 121);
  EXPECT_EQ(h.sel.head_rank, 2);
  for (int i = 0; i < kSbasGeoCount; ++i) EXPECT_EQ(h.sel.list_pos[h.sel.cand[i].prn - 120], i);
}

TEST(SbasGeoSel, AutomaticChoiceSearchTrackAndTimeout) {
  Harness h;
  h.Step(1000);
  ASSERT_EQ(h.state, 1);
  EXPECT_EQ(h.sel.prn, 129);
  ASSERT_FALSE(h.cmds.empty());
  EXPECT_EQ(h.cmds.back().first, kSbasGeoStartSearch);
  EXPECT_EQ(h.sel.geometry_done, 1);
  EXPECT_NEAR(h.sel.elev, 48, 2);
  // Not found within 9000 ms (rank 2): released with the failure mark, class 3 -> 2,
  // and the next candidate (137) chosen in the same step.
  h.Step(9999);
  EXPECT_EQ(h.state, 1);
  h.Step(10000);
  EXPECT_EQ(h.sel.prn, 137);
  EXPECT_EQ(h.sel.cand[h.sel.list_pos[129 - 120]].cls, 2);
  // 137 found strong: tracking, messages keep it.
  h.Strong(137, h.sel.doppler);
  h.Step(11000);
  EXPECT_EQ(h.state, 2);
  h.msgs = 1;
  h.Step(12000);
  EXPECT_EQ(h.state, 2);
  // 12000 ms without messages with DGPS mode 2: given up.
  h.msgs = 0;
  h.Step(13000);
  h.Step(24999);
  EXPECT_EQ(h.state, 2);
  h.Step(25000);
  EXPECT_NE(h.sel.prn, 137);
}

TEST(SbasGeoSel, ConfiguredPrnIsSearchedEvenBelowHorizon) {
  Harness h;
  h.set.sbas_prn = 126;
  h.Step(1000);
  EXPECT_EQ(h.sel.prn, 126);
  EXPECT_EQ(h.state, 1);
  EXPECT_LT(h.sel.elev, 0);
}

TEST(SbasGeoSel, GapKeepsGeoWhenDgpsModeIsNotSbas) {
  Harness h;
  h.set.dgps_mode = 0;
  h.Step(1000);
  h.Strong(129, h.sel.doppler);
  h.Step(2000);
  ASSERT_EQ(h.state, 2);
  h.Step(3000);
  h.Step(30000);
  EXPECT_EQ(h.state, 2);
  EXPECT_EQ(h.sel.prn, 129);
}

TEST(SbasGeoSel, Type0GeoDroppedInNormalModeKeptInTestMode) {
  for (int32_t flag : {1, 0}) {
    Harness h;
    h.set.test_flag = flag;
    h.Step(1000);
    ASSERT_EQ(h.sel.prn, 129);
    h.Strong(129, h.sel.doppler);
    h.Step(2000);
    h.store.type0_geo = 129;
    h.msgs = 1;
    h.Step(3000);
    if (flag == 1)
      EXPECT_NE(h.sel.prn, 129);
    else
      EXPECT_EQ(h.sel.prn, 129);
  }
}

TEST(SbasGeoSel, DopplerMismatchTriggersReacquire) {
  struct Case {
    int offset;
    bool reacq;
  };
  const Case cases[] = {{60, false}, {61, true}, {-61, true}};
  for (const auto& c : cases) {
    Harness h;
    h.Step(1000);
    h.Strong(129, 0);
    h.Step(2000);
    ASSERT_EQ(h.state, 2);
    h.msgs = 1;
    h.sel.window = 10;
    h.raw.ch[12].doppler_q16 = (h.sel.doppler + c.offset) * 65536;
    // Keep the prediction fixed for this step by computing it first.
    const int16_t pred = h.sel.doppler;
    h.cmds.clear();
    h.Step(3000);
    bool reacq = false;
    for (const auto& x : h.cmds) reacq = reacq || x.first == kSbasGeoReacquire;
    EXPECT_EQ(reacq, c.reacq) << c.offset << " pred " << pred;
  }
}

TEST(SbasGeoSel, NoChoiceWithoutAGoodFix) {
  Harness h;
  h.fix.pos_grade = 3;
  h.Step(1000);
  EXPECT_EQ(h.state, 0);
  EXPECT_EQ(h.sel.prn, 0);
  h.fix.pos_grade = 4;
  for (float& c : h.fix.cn0) c = 28.0f;
  h.Step(2000);
  EXPECT_EQ(h.sel.prn, 0);
}

}  // namespace
}  // namespace sbas_geo_test
