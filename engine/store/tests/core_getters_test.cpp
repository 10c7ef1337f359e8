#include "engine/store/core_getters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/store/tests/test_engine.h"

TEST(CoreGetters, OutputAllowedBySpeedAndHeight) {
  struct Case {
    double v[3];
    double height;
    int allowed;
  } cases[] = {
      {{300, 400, 0}, 100, 1},                           // 500 m/s
      {{515, 0, 0}, 18270, 1},                           // both at their bounds
      {{0, 0, 515.1}, 0, 0},   {{300, 300, 300}, 0, 0},  // 519.6 m/s in 3-D
      {{0, 0, 0}, 18270.5, 0},
  };
  for (const auto& c : cases) {
    TestEngine e;
    e.fake.have_fix = true;
    for (int i = 0; i < 3; ++i) e.fake.fix.vel_ecef[i] = c.v[i];
    e.fake.fix.height = c.height;
    EXPECT_EQ(Core_Is_Output_Allowed(&e.ctx), c.allowed) << c.v[0] << " " << c.height;
  }
  TestEngine none;
  EXPECT_EQ(Core_Is_Output_Allowed(&none.ctx), 1);
}

TEST(CoreGetters, FixReadiness) {
  struct Case {
    const char* name;
    int cls;
    int valid;
    int eph;
    int alm;
    int result;
  } cases[] = {
      {"fix possible", 3, 1, 4, 0, 0},
      {"class 2 with data", 2, 1, 4, 0, 1},
      {"three ephemerides, four almanacs", 5, 1, 3, 4, 1},
      {"class 0", 0, 1, 8, 8, 2},
      {"time not valid", 9, 0, 8, 8, 2},
      {"little data", 5, 1, 3, 3, 2},
  };
  for (const auto& c : cases) {
    TestEngine e;
    e.fake.have_fix = true;
    e.fake.fix.time_class = c.cls;
    e.fake.fix.time_valid = static_cast<uint8_t>(c.valid);
    for (int i = 0; i < c.eph; ++i) e.fake.eph_state[i] = 1;
    for (int i = 0; i < c.alm; ++i) e.fake.alm_state[10 + i] = 1;
    for (int i = 0; i < 32; ++i) e.fake.usable[i] = 1;
    e.fake.usable[31] = 0;
    e.fake.eph_state[31] = 1;  // not usable: not counted
    EXPECT_EQ(Core_Get_Fix_Readiness(&e.ctx), c.result) << c.name;
    EXPECT_EQ(Core_Count_Eph_SVs(&e.ctx), c.eph) << c.name;
  }
}

TEST(CoreGetters, SvViewListsGeoAndTrackedCandidates) {
  TestEngine e;
  e.fake.direct = {5, 40, 7};  // 40 leaves its position empty
  e.fake.cand = {9, 11};
  e.fake.elev[4] = 45;
  e.fake.azim[4] = 270;
  e.fake.elev[6] = -3;
  e.fake.azim[6] = 10;
  e.nv_settings.sbas_on = 1;
  e.fake.geo_prn = 129;
  e.fake.geo_elev = 30.9f;
  e.fake.geo_azim = 187.6f;
  e.fake.have_fix = true;
  e.fake.fix.chan_sv[0] = 9;
  e.fake.fix.chan_state[0] = 4;
  e.fake.fix.chan_sv[1] = 11;
  e.fake.fix.chan_state[1] = 3;  // not above 3
  e.fake.fix.chan_sv[2] = 5;     // not a candidate
  e.fake.fix.chan_state[2] = 8;
  CoreSvView v;
  Core_Get_SV_View(&e.ctx, &v);
  const uint8_t sv[5] = {5, 0, 7, 129, 9};
  const int8_t el[5] = {45, 0, -3, 30, -99};
  const int16_t az[5] = {270, 0, 10, 187, 0};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(v.sv[i], sv[i]) << i;
    EXPECT_EQ(v.elev[i], el[i]) << i;
    EXPECT_EQ(v.azim[i], az[i]) << i;
  }
  for (int i = 5; i < 16; ++i) EXPECT_EQ(v.sv[i], 0) << i;

  e.nv_settings.sbas_on = 0;
  Core_Get_SV_View(&e.ctx, &v);
  EXPECT_EQ(v.sv[3], 9);
}

// The GEO the SBAS selection holds is in view only above the horizon: the selection also tries
// GEOs below it (the GSV listed PRNs 120, 124 and 126 at -52, -30 and -27 degrees) and ones whose
// place it does not know (-99).
TEST(CoreGetters, SvViewListsTheGeoOnlyAboveTheHorizon) {
  const struct {
    float elev;
    bool listed;
  } cases[] = {{30.9f, true},   {0.0f, true},    {90.0f, true},   {-0.4f, false},
               {-27.0f, false}, {-52.0f, false}, {-99.0f, false}, {std::nanf(""), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elev);
    TestEngine e;
    e.fake.direct = {5};
    e.fake.elev[4] = 45;
    e.nv_settings.sbas_on = 1;
    e.fake.geo_prn = 126;
    e.fake.geo_elev = c.elev;
    e.fake.geo_azim = 120.0f;
    CoreSvView v;
    Core_Get_SV_View(&e.ctx, &v);
    EXPECT_EQ(v.sv[0], 5);
    EXPECT_EQ(v.sv[1], c.listed ? 126 : 0);
    if (c.listed) {
      EXPECT_EQ(v.elev[1], static_cast<int8_t>(c.elev));
    }
  }
}

TEST(CoreGetters, SvViewFullDirectListLeavesNoRoom) {
  TestEngine e;
  for (int i = 1; i <= 20; ++i) e.fake.direct.push_back(static_cast<uint8_t>(i));
  e.nv_settings.sbas_on = 1;
  e.fake.geo_prn = 129;
  CoreSvView v;
  Core_Get_SV_View(&e.ctx, &v);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(v.sv[i], i + 1);
}

TEST(CoreGetters, TcxoDoppler) {
  struct Case {
    const char* name;
    uint32_t first_fix;
    int grade;
    double drift;
    float sigma;
    bool restored;
    uint32_t stamp;
    int result;
    int16_t offset;
    uint16_t unc;
  } cases[] = {
      // 1e-6 s/s is -1575.42 Hz; 3 x 10 m/s x 5.255 Hz per m/s = 157.65 Hz.
      {"from the fix", 5000, 5, 1e-6, 10.0f, false, 0, 1, -1575, 157},
      {"no first fix, restored", 0, 5, 1e-6, 10.0f, true, 1300000000u, 1, 3150, 789},
      {"drift too large", 5000, 5, 5e-6, 10.0f, false, 0, 0, 0, 3947},
      {"sigma too large", 5000, 5, 1e-6, 300.0f, false, 0, 0, 0, 3947},
      {"grade 3", 5000, 3, 1e-6, 10.0f, false, 0, 0, 0, 3947},
      {"restored without time", 0, 5, 1e-6, 10.0f, true, 619315200u, 0, 0, 3947},
  };
  for (const auto& c : cases) {
    TestEngine e;
    e.fake.first_fix = c.first_fix;
    e.fake.have_fix = true;
    e.fake.fix.pos_grade = c.grade;
    e.fake.fix.vel_grade = 5;
    e.fake.fix.clock_drift = c.drift;
    e.fake.fix.drift_sigma = c.sigma;
    e.fake.restored = c.restored;
    e.fake.restored_drift = -2e-6;
    e.fake.restored_stamp = c.stamp;
    int16_t off = 99;
    uint16_t unc = 99;
    EXPECT_EQ(Core_Get_TCXO_Dopp(&e.ctx, &off, &unc), c.result) << c.name;
    EXPECT_EQ(off, c.offset) << c.name;
    EXPECT_EQ(unc, c.unc) << c.name;
  }
}

TEST(CoreGetters, FixTimeLessClockBiasCrossesTheWeek) {
  TestEngine e;
  e.fake.have_fix = true;
  e.fake.fix.week = 2300;
  e.fake.fix.tow = 0.25;
  e.fake.fix.clock_bias = 0.5;
  e.fake.fix.time_error = 299.792458f;  // 1 microsecond of range
  e.fake.fix.tick = 4242;
  int16_t week = 0;
  double tow = 0, unc = 0;
  uint32_t tick = 0;
  ASSERT_EQ(Time_Get_Fix_Time(&e.ctx, &week, &tow, &unc, &tick), 1);
  EXPECT_EQ(week, 2299);
  EXPECT_DOUBLE_EQ(tow, 604799.75);
  EXPECT_NEAR(unc, 1e-6, 1e-12);
  EXPECT_EQ(tick, 4242u);
  EXPECT_EQ(Time_Get_Fix_Time(&e.ctx, nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(CoreGetters, SingleValuesAndRange) {
  TestEngine e;
  e.fake.have_fix = true;
  e.fake.fix.three_sv_count = 3;
  e.fake.fix.geometry_byte = 2;
  e.fake.fix.start_check_state = 1;
  e.fake.fix.start_check_result = 1;
  e.fake.fixed_geometry = 1;
  e.fake.start_check = 1;
  e.fake.sol_byte = 6;
  e.fake.first_fix = 12345;
  e.settings.dyn_mode = 7;
  e.settings.sbas_test_flag = 1;
  EXPECT_EQ(Core_Get_Hold_Count(&e.ctx), 3);
  EXPECT_EQ(Core_Get_Fix_Byte(&e.ctx), 2);
  uint8_t st = 0, res = 0;
  Core_Get_Aid_Kind(&e.ctx, &st, &res);
  EXPECT_EQ(st, 1);
  EXPECT_EQ(res, 1);
  EXPECT_EQ(Core_Get_Low_Acc_Flag(&e.ctx), 1);
  EXPECT_EQ(Core_Get_Start_Check(&e.ctx), 1);
  EXPECT_EQ(Core_Get_Sol_Byte(&e.ctx), 6);
  uint32_t ttff = 0;
  EXPECT_EQ(Core_Get_TTFF(&e.ctx, &ttff), 12345u);
  EXPECT_EQ(ttff, 12345u);
  uint8_t dyn = 0;
  uint32_t flag = 0;
  Core_Get_Dyn_Mode(&e.ctx, &dyn);
  Core_Get_Sbas_Test_Flag(&e.ctx, &flag);
  EXPECT_EQ(dyn, 7);
  EXPECT_EQ(flag, 1u);
  EXPECT_EQ(Core_Get_TCXO_Range(&e.ctx), 2000u);
  e.fake.tcxo_ppb = 2500;
  EXPECT_EQ(Core_Get_TCXO_Range(&e.ctx), 4000u);
  e.rx.week = 2300;
  e.rx.tow = 100.9;
  EXPECT_EQ(Time_Get_GPS_Seconds(&e.ctx), 2300LL * 604800 + 100);
}
