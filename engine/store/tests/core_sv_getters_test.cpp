#include "engine/store/core_sv_getters.h"

#include <gtest/gtest.h>

#include "engine/navdata/core_nav_words.h"
#include "engine/base/dbg_registers.h"
#include "engine/base/chan_meas_set.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/sbas/sbas_store.h"

TEST(CoreSvGetters, ChannelValueAndLockKindBySv) {
  EngineContext ctx{};
  ChanMeasSet meas{};
  ctx.meas = &meas;
  meas.sv[3] = 7;
  meas.meas_word[3] = -321;
  meas.status_bits[3] = 0x0200 | 0x00FF;  // kind 2; low bits ignored
  meas.sv[9] = 12;
  meas.meas_word[9] = 55;
  meas.status_bits[9] = 0x0F00;  // bits 8-9 both set: kind 3
  meas.sv[10] = 30;
  meas.status_bits[10] = 0x0100;
  struct Case {
    int sv;
    int has;
    int16_t value;
    int kind;
  } cases[] = {
      {7, 1, -321, 2}, {12, 1, 55, 3}, {30, 1, 0, 1}, {8, 0, 0, 0},  // not tracked
      {0, 0, 0, 0},                                                  // channel entries with SV 0 are idle, not SV 0
      {33, 0, 0, 0},   {-1, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int16_t v = 99;
    EXPECT_EQ(Core_Get_Chan_Meas_Value(&ctx, c.sv, &v), c.has) << c.sv;
    EXPECT_EQ(v, c.value) << c.sv;
    EXPECT_EQ(Core_Get_Chan_Lock_Kind(&ctx, c.sv), c.kind) << c.sv;
  }
  EngineContext none{};
  int16_t v = 5;
  EXPECT_EQ(Core_Get_Chan_Meas_Value(&none, 7, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(Core_Get_Chan_Lock_Kind(&none, 7), 0);
}

TEST(CoreSvGetters, SvFlagsSetDiagnosticCode) {
  uint8_t flags[32] = {};
  Dbg_Reset_All();
  EXPECT_EQ(Core_Check_SV_Flags(flags), 1);
  EXPECT_EQ(Dbg_Get_Code(5), 0);
  flags[20] = 2;  // only flags equal to 1 count
  EXPECT_EQ(Core_Check_SV_Flags(flags), 1);
  EXPECT_EQ(Dbg_Get_Code(5), 0);
  flags[31] = 1;
  EXPECT_EQ(Core_Check_SV_Flags(flags), 1);
  EXPECT_EQ(Dbg_Get_Code(5), 99);
}

TEST(CoreSvGetters, WeekSecondsFromReceiverTime) {
  struct Case {
    uint8_t valid;
    int cls;
    int16_t week;
    double tow;
    int result;
    int16_t w;
    int32_t s;
  } cases[] = {
      {1, 11, 2300, 345678.9, 0, 2300, 345678},
      {1, 1, 2300, 10.0, 0, 2300, 10},
      {0, 11, 2300, 10.0, -1, 0, 0},      // not valid
      {1, 0, 2300, 10.0, -1, 0, 0},       // class 0: unknown
      {1, 11, 2300, 604800.5, -1, 0, 0},  // outside the week
      {1, 11, 2300, -3.0, -1, 0, 0},
  };
  for (const Case& c : cases) {
    EngineContext ctx{};
    RxTime rx{};
    rx.valid = c.valid;
    rx.time_class = c.cls;
    rx.week = c.week;
    rx.tow = c.tow;
    ctx.rx_time = &rx;
    int16_t w = 1;
    int32_t s = 1;
    EXPECT_EQ(Core_Get_Week_Sec(&ctx, &w, &s), c.result) << c.tow;
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(s, c.s);
  }
  EngineContext none{};
  int16_t w;
  int32_t s;
  EXPECT_EQ(Core_Get_Week_Sec(&none, &w, &s), -1);
}

TEST(CoreSvGetters, GeoPositionThroughTheContext) {
  EngineContext ctx{};
  RxTime rx{};
  SbasStore sbas{};
  ctx.rx_time = &rx;
  ctx.sbas = &sbas;
  sbas.geo.valid = 1;
  sbas.geo.prn = 129;
  sbas.geo.rx_time = 1000;
  sbas.geo.t0 = 3600.0;
  sbas.geo.x = 42164000.0;
  sbas.geo.vx = 2.0f;
  sbas.geo.ax = 0.5f;
  sbas.geo.af0 = 1e-6;
  rx.tick = 5000;
  rx.tow = 86400.0 * 3 + 3610.0;  // 10 s after the message time
  SbasGeoPos p;
  ASSERT_EQ(Sbas_Get_Geo_Pos(&ctx, 129, &p), 1);
  EXPECT_EQ(p.prn, 129);
  EXPECT_DOUBLE_EQ(p.pos[0], 42164000.0 + (2.0 + 0.5 * 10.0 / 2) * 10.0);
  EXPECT_DOUBLE_EQ(p.vel[0], 2.0);
  EXPECT_DOUBLE_EQ(p.af0, 1e-6);
  struct Case {
    int prn;
    uint32_t tick;
    bool store;
  } refused[] = {
      {128, 5000, true},
      {119, 5000, true},
      {139, 5000, true},
      {300, 5000, true},
      {129, 1000 + 43200000, true},  // 12 h old
      {129, 5000, false},            // no store
  };
  for (const Case& c : refused) {
    rx.tick = c.tick;
    ctx.sbas = c.store ? &sbas : nullptr;
    p.prn = 1;
    EXPECT_EQ(Sbas_Get_Geo_Pos(&ctx, c.prn, &p), 0) << c.prn;
    EXPECT_EQ(p.prn, 0);
    EXPECT_EQ(p.pos[0], 0.0);
  }
}

TEST(CoreNavWords, EphemerisAndAlmanacOfTheCurrentContext) {
  EngineContext ctx{};
  NavDataStore nav{};
  ctx.nav = &nav;
  EngineContext* before = Core_Get_Context();
  Core_Set_Context(&ctx);
  nav.eph_state[4] = kEphStateBroadcast;
  nav.eph[4].gps_seconds = 1300000000;
  nav.eph[4].eph.words[0] = 0x8B1234;
  nav.eph_state[5] = kEphStateExtended;  // stored, but not broadcast
  nav.alm_state[8] = 1;
  nav.alm[8].week = 2300;
  nav.alm[8].words[7] = 0xABCDEF;
  struct Case {
    int sv;
    int eph;
    int alm;
  } cases[] = {
      {5, 1, 0}, {6, 0, 0}, {9, 0, 1}, {1, 0, 0}, {0, 0, 0}, {33, 0, 0}, {-7, 0, 0},
  };
  for (const Case& c : cases) {
    RawEphRecord e{};
    RawAlmRecord a{};
    EXPECT_EQ(Core_Get_Eph_Words(c.sv, &e), c.eph) << c.sv;
    EXPECT_EQ(e.gps_seconds, c.eph ? 1300000000 : 0);
    EXPECT_EQ(Core_Get_Alm_Words(c.sv, &a), c.alm) << c.sv;
    EXPECT_EQ(a.week, c.alm ? 2300 : 0);
  }
  RawEphRecord e{};
  ASSERT_EQ(Core_Get_Eph_Words(5, &e), 1);
  EXPECT_EQ(e.eph.words[0], 0x8B1234u);
  ctx.nav = nullptr;  // no store: nothing
  EXPECT_EQ(Core_Get_Eph_Words(5, &e), 0);
  Core_Set_Context(before);
}
