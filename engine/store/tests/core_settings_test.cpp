#include "engine/store/core_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "engine/store/host_info.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_layout.h"
#include "engine/store/nv_records.h"
#include "engine/store/tests/test_engine.h"

namespace {

void Store_User_Datum(NvImage* nv) {
  uint8_t* p = Nv_Record(nv, nvl::kUserDatum);
  const double v[5] = {6378137.0, 298.257223563, 1.0, 2.0, 3.0};
  for (int i = 0; i < 5; ++i) Le_Put_F64(p + 4 + 8 * i, v[i]);
  Nv_Seal(nv, nvl::kUserDatum);
}

}  // namespace

TEST(CoreSetters, RangeChecks) {
  using Set = std::function<int(EngineContext*)>;
  struct Case {
    const char* name;
    Set set;
    int result;
  } cases[] = {
      {"dgps 0", [](EngineContext* c) { return Core_Set_Dgps_Mode(c, 0); }, 1},
      {"dgps 3", [](EngineContext* c) { return Core_Set_Dgps_Mode(c, 3); }, 1},
      {"dgps 4", [](EngineContext* c) { return Core_Set_Dgps_Mode(c, 4); }, 0},
      {"dgps -1", [](EngineContext* c) { return Core_Set_Dgps_Mode(c, -1); }, 0},
      {"flag A 1", [](EngineContext* c) { return Core_Set_Flag_A(c, 1); }, 1},
      {"flag A 2", [](EngineContext* c) { return Core_Set_Flag_A(c, 2); }, 0},
      {"flag B -1", [](EngineContext* c) { return Core_Set_Flag_B(c, -1); }, 0},
      {"prn 0", [](EngineContext* c) { return Core_Set_Sbas_Prn(c, 0); }, 1},
      {"prn 119", [](EngineContext* c) { return Core_Set_Sbas_Prn(c, 119); }, 0},
      {"prn 120", [](EngineContext* c) { return Core_Set_Sbas_Prn(c, 120); }, 1},
      {"prn 138", [](EngineContext* c) { return Core_Set_Sbas_Prn(c, 138); }, 1},
      {"prn 139", [](EngineContext* c) { return Core_Set_Sbas_Prn(c, 139); }, 0},
      {"test flag 1", [](EngineContext* c) { return Core_Set_Sbas_Test_Flag(c, 1); }, 1},
      {"test flag 2", [](EngineContext* c) { return Core_Set_Sbas_Test_Flag(c, 2); }, 0},
      {"rx mode 5", [](EngineContext* c) { return Core_Set_Rx_Mode(c, 5, 200); }, 1},
      {"rx mode 6", [](EngineContext* c) { return Core_Set_Rx_Mode(c, 6, 200); }, 0},
      {"rx mode -1", [](EngineContext* c) { return Core_Set_Rx_Mode(c, -1, 200); }, 0},
      {"datum 0", [](EngineContext* c) { return Core_Set_Datum(c, 0); }, 1},
      {"datum 222", [](EngineContext* c) { return Core_Set_Datum(c, 222); }, 1},
      {"datum 223", [](EngineContext* c) { return Core_Set_Datum(c, 223); }, 0},
      {"datum -1", [](EngineContext* c) { return Core_Set_Datum(c, -1); }, 0},
      {"datum 3 without user datum", [](EngineContext* c) { return Core_Set_Datum(c, 3); }, 0},
      {"datum 3 with user datum",
       [](EngineContext* c) {
         Store_User_Datum(c->nv);
         return Core_Set_Datum(c, 3);
       },
       1},
  };
  for (const auto& c : cases) {
    TestEngine e;
    const EngineSettings before = e.settings;
    EXPECT_EQ(c.set(&e.ctx), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(0, std::memcmp(&before, &e.settings, sizeof before)) << c.name;
    }
  }
}

TEST(CoreSetters, DgpsModeNeedsFixIntervalOf200) {
  struct Case {
    uint32_t interval;
    int mode;
    int result;
  } cases[] = {
      {150, 2, 0}, {150, 1, 0}, {150, 0, 1}, {199, 3, 0}, {200, 2, 1}, {1000, 1, 1},
  };
  for (const auto& c : cases) {
    TestEngine e;
    e.settings.dgps_mode = c.mode == 0 ? 2 : 0;
    e.fix_rate.fix_interval = c.interval;
    EXPECT_EQ(Core_Set_Dgps_Mode(&e.ctx, c.mode), c.result) << c.interval << " " << c.mode;
    EXPECT_EQ(e.settings.dgps_mode, c.result ? c.mode : (c.mode == 0 ? 2 : 0));
    EXPECT_EQ(e.fake.diff_inits.size(), c.result ? 1u : 0u);
  }
}

TEST(CoreSetters, DgpsModeOneResetsTheRtcmRingSameModeDoesNothing) {
  TestEngine e;
  ASSERT_EQ(Core_Set_Dgps_Mode(&e.ctx, 1), 1);
  EXPECT_EQ(e.fake.rtcm_resets, 1);
  ASSERT_EQ(e.fake.diff_inits, std::vector<int>{1});
  ASSERT_EQ(Core_Set_Dgps_Mode(&e.ctx, 1), 1);
  EXPECT_EQ(e.fake.rtcm_resets, 1);
  EXPECT_EQ(e.fake.diff_inits.size(), 1u);
  ASSERT_EQ(Core_Set_Dgps_Mode(&e.ctx, 2), 1);
  EXPECT_EQ(e.fake.rtcm_resets, 1);
  EXPECT_EQ(e.fake.diff_inits, (std::vector<int>{1, 2}));
}

TEST(CoreSetters, SbasOnClearsGeoSelectionOnlyWhenSwitchedOn) {
  TestEngine e;
  Core_Set_Sbas_On(&e.ctx, 1);
  Core_Set_Sbas_On(&e.ctx, 1);
  EXPECT_EQ(e.fake.geo_clears, 1);
  Core_Set_Sbas_On(&e.ctx, 0);
  EXPECT_EQ(e.settings.sbas_on, 0);
  Core_Set_Sbas_On(&e.ctx, 7);
  EXPECT_EQ(e.fake.geo_clears, 2);
  EXPECT_EQ(e.settings.sbas_on, 1);
}

TEST(CoreSetters, RxModeSendsConfigurationOffOrOn) {
  TestEngine e;
  Core_Set_Rx_Mode(&e.ctx, 0, 200);
  Core_Set_Rx_Mode(&e.ctx, 3, 500);
  Core_Set_Rx_Mode(&e.ctx, 6, 500);
  ASSERT_EQ(e.fake.cfg_sends.size(), 2u);
  EXPECT_EQ(e.fake.cfg_sends[0], (std::pair<int, uint32_t>{0, 200}));
  EXPECT_EQ(e.fake.cfg_sends[1], (std::pair<int, uint32_t>{1, 500}));
  EXPECT_EQ(e.settings.rx_mode, 3u);
}

TEST(CoreSetters, SvDisableClearsUsableFlagsAndStoresThem) {
  TestEngine e;
  uint8_t dis[32] = {};
  dis[4] = 1;
  dis[31] = 9;
  ASSERT_EQ(Core_Set_SV_Disable(&e.ctx, dis), 1);
  EXPECT_EQ(0, std::memcmp(e.settings.sv_disable, dis, 32));
  uint8_t usable[32] = {};
  ASSERT_EQ(Nv_Get_SV_Usable(&e.nv, usable), 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(usable[i], dis[i] ? 0 : 1) << i;
}

TEST(CoreSetters, FixIntervalLoadAndTimingChecks) {
  struct Case {
    const char* name;
    uint8_t rate;
    uint32_t a, on, cycle;
    float h, v;
    int result;
  } cases[] = {
      // Sum with all rates 1: 60+75+41+76+65+258+50 = 625 bytes per fix.
      {"200 ms, load 3125", 1, 200, 0, 0, 0, 0, 1},     {"50 ms, load 12500", 1, 50, 0, 0, 0, 0, 0},
      {"55 ms, load 11363", 1, 55, 0, 0, 0, 0, 1},      {"54 ms, load 11574", 1, 54, 0, 0, 0, 0, 0},
      {"no sentences at 1 ms", 0, 1, 0, 0, 0, 0, 1},    {"interval 0", 0, 0, 0, 0, 0, 0, 0},
      {"on below interval", 1, 1000, 999, 0, 0, 0, 0},  {"on equal", 1, 1000, 1000, 0, 0, 0, 1},
      {"cycle below on", 1, 1000, 5000, 4000, 0, 0, 0}, {"cycle below interval", 1, 1000, 0, 500, 0, 0, 0},
      {"periodic", 1, 1000, 5000, 60000, 50, 80, 1},    {"negative h", 1, 1000, 0, 0, -1, 0, 0},
      {"negative v", 1, 1000, 0, 0, 0, -0.5f, 0},       {"NaN h", 1, 1000, 0, 0, NAN, 0, 0},
  };
  for (const auto& c : cases) {
    TestEngine e;
    std::memset(e.settings.output_rates, c.rate, 7);
    e.settings.fix_interval = 777;
    EXPECT_EQ(Core_Set_Fix_Interval(&e.ctx, c.a, c.on, c.cycle, c.h, c.v), c.result) << c.name;
    EXPECT_EQ(e.settings.fix_interval, c.result ? c.a : 777u) << c.name;
    if (c.result) {
      EXPECT_EQ(e.settings.on_time, c.on);
      EXPECT_EQ(e.settings.cycle_time, c.cycle);
      EXPECT_EQ(e.settings.h_limit, c.h);
      EXPECT_EQ(e.settings.v_limit, c.v);
    }
  }
}

TEST(CoreReset, ReappliesStoredSettingsInOrder) {
  TestEngine e;
  e.ctx.run_state = RunState::kNormal;
  e.fix_rate.fix_interval = 1000;
  NvSettings& n = e.nv_settings;
  n.dgps_mode = 2;
  n.sbas_on = 1;
  const uint8_t rates[7] = {1, 2, 3, 4, 5, 6, 7};
  std::memcpy(n.output_rates, rates, 7);
  n.option_byte = 30;
  n.flag_a = 1;
  n.flag_b = 5;  // refused: stays as it was
  n.sbas_prn = 129;
  n.sbas_test_flag = 1;
  n.rx_mode = 2;
  n.datum = 223;  // refused
  n.byte9 = 4;
  e.settings.flag_b = 1;
  e.settings.datum = 17;
  e.ast.mode = 2;
  e.ast.time_check = 0;
  Core_Reset_Context(&e.ctx);
  EXPECT_EQ(e.ctx.run_state, RunState::kWaitFirst);
  EXPECT_EQ(Core_Get_Context(), &e.ctx);
  EXPECT_EQ(e.settings.dgps_mode, 2);
  EXPECT_EQ(e.settings.sbas_on, 1);
  EXPECT_EQ(0, std::memcmp(e.settings.output_rates, rates, 7));
  EXPECT_EQ(e.settings.option_byte, 30);
  EXPECT_EQ(e.settings.flag_a, 1u);
  EXPECT_EQ(e.settings.flag_b, 1u);
  EXPECT_EQ(e.settings.sbas_prn, 129);
  EXPECT_EQ(e.settings.sbas_test_flag, 1u);
  EXPECT_EQ(e.settings.rx_mode, 2u);
  EXPECT_EQ(e.settings.datum, 17u);
  EXPECT_EQ(e.settings.byte9, 4);
  ASSERT_EQ(e.fake.cfg_sends.size(), 1u);
  EXPECT_EQ(e.fake.cfg_sends[0], (std::pair<int, uint32_t>{1, 200}));
  EXPECT_EQ(e.fake.epoch_clears, 1);
  EXPECT_EQ(e.fake.cfg_word_resets, 1);
  EXPECT_EQ(e.fake.step_clears, 1);
  EXPECT_EQ(e.fake.geo_clears, 2);  // switched on, then the reset's own clear
  EXPECT_EQ(e.ast.mode, 0);
  EXPECT_EQ(e.ast.time_check, 1);
  EXPECT_EQ(e.ast.enabled, 0xFFFF);
}

TEST(HostInfo, SettingsRoundTripThroughMessage1005Fields) {
  TestEngine e;
  Core_Set_Context(&e.ctx);
  struct Case {
    uint32_t test_flag, flag_a, flag_b, off, a_off, b_on;
  } cases[] = {
      {1, 0, 0, 0, 1, 0},
      {0, 1, 1, 1, 0, 1},
  };
  for (const auto& c : cases) {
    e.settings.dgps_mode = 2;
    e.settings.option_byte = 45;
    e.settings.sbas_prn = 124;
    e.settings.sbas_test_flag = c.test_flag;
    e.settings.flag_a = c.flag_a;
    e.settings.flag_b = c.flag_b;
    HostSettings h{};
    ASSERT_EQ(Host_Get_Info(kHostInfoSettings, &h), 0);
    EXPECT_EQ(h.dgps_mode, 2);
    EXPECT_EQ(h.settings_byte, 45);
    EXPECT_EQ(h.sbas_prn, 124);
    EXPECT_EQ(h.test_mode_off, c.off);
    EXPECT_EQ(h.flag_a_off, c.a_off);
    EXPECT_EQ(h.flag_b_on, c.b_on);
    // Message 1005 applies flag := (test_mode_off == 0), flag A := (flag_a_off == 0), flag B := (flag_b_on != 0).
    EXPECT_EQ(h.test_mode_off == 0 ? 1u : 0u, c.test_flag);
    EXPECT_EQ(h.flag_a_off == 0 ? 1u : 0u, c.flag_a);
    EXPECT_EQ(h.flag_b_on != 0 ? 1u : 0u, c.flag_b);
  }
}

TEST(HostInfo, FixParamsInputRoomVersionAndTypes) {
  TestEngine e;
  Core_Set_Context(&e.ctx);
  e.settings.fix_interval = 500;
  e.settings.datum = 12;
  e.fake.elev_mask = -7;
  HostFixParams p{};
  ASSERT_EQ(Host_Get_Info(kHostInfoFixParams, &p), 0);
  EXPECT_EQ(p.fix_interval_ms, 500u);
  EXPECT_EQ(p.datum_index, 12);
  EXPECT_EQ(p.elevation_mask_deg, -7);

  uint16_t room[2] = {};
  ASSERT_EQ(Host_Get_Info(kHostInfoInputRoom, room), 0);
  EXPECT_EQ(room[0], 0xFFFF);
  EXPECT_EQ(room[1], 4000);

  char version[64];
  ASSERT_EQ(Host_Get_Info(kHostInfoVersion, version), 0);
  const std::string v(version);
  const std::string body = "PNVQ705,Q-core_2.1,0823,KOR_VER_09062600QLM 01";
  uint8_t x = 0;
  for (char ch : body) x ^= static_cast<uint8_t>(ch);
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
  EXPECT_EQ(v, "$" + body + tail);

  for (int type : {0, 1003, 1004}) EXPECT_EQ(Host_Get_Info(type, &p), 0) << type;
  for (int type : {1, 4, 9, 1005, -1}) EXPECT_EQ(Host_Get_Info(type, &p), -1) << type;
}
