#include "engine/store/core_fix_getters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/solution/nav_fix.h"

namespace {

struct FixCtx {
  EngineContext ctx{};
  NavFix fix{};
  FixCtx() { ctx.fix = &fix; }
};

}  // namespace

TEST(CoreFixGetters, NoFixRecordReadsZero) {
  EngineContext ctx{};
  double clock[2] = {1, 1};
  float acc[3] = {1, 1, 1}, vel[3] = {1, 1, 1}, t = 1, s = 1, c = 1, vz = 1, sa = 1;
  EXPECT_EQ(Core_Get_Fix_Clock(&ctx, clock, acc), 0);
  EXPECT_EQ(Core_Get_Fix_Velocity(&ctx, vel, &t), 0);
  EXPECT_EQ(Core_Get_Fix_Misc(&ctx, &s, &c, &vz, &t, &sa), 0);
  for (float v : {acc[0], acc[1], acc[2], vel[0], vel[1], vel[2], t, s, c, vz, sa}) EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(clock[0], 0.0);
  EXPECT_EQ(clock[1], 0.0);
  CoreFixSummary sum;
  CoreChanSummary chans;
  EXPECT_EQ(Core_Get_Fix_Summary(&ctx, &sum), 0);
  EXPECT_EQ(Core_Get_Chan_Summary(&ctx, &chans), 0);
  EXPECT_EQ(sum.pos_grade, 0);
  EXPECT_EQ(chans.sv[0], 0);
}

TEST(CoreFixGetters, ClockFiguresInNanoseconds) {
  FixCtx f;
  f.fix.sol.clk_bias = 1.25e-3;
  f.fix.sol.clk_drift = -2.0e-7;
  f.fix.acc[NAV_ACC_CLK] = 30.0f;  // m
  f.fix.acc[NAV_ACC_TIME] = 300.0f;
  f.fix.acc[NAV_ACC_DRIFT] = 2.0f;  // m/s
  double clock[2];
  float acc[3];
  ASSERT_EQ(Core_Get_Fix_Clock(&f.ctx, clock, acc), 1);
  EXPECT_DOUBLE_EQ(clock[0], 1.25e-3);
  EXPECT_DOUBLE_EQ(clock[1], -2.0e-7);
  EXPECT_NEAR(acc[0], 100.069227, 1e-4);  // 30 m is 100 ns
  EXPECT_NEAR(acc[1], 1000.69227, 1e-3);
  EXPECT_NEAR(acc[2], 6.6712818, 1e-5);
}

TEST(CoreFixGetters, VelocityAndMiscFigures) {
  FixCtx f;
  f.fix.sol.vel[0] = 12.5;
  f.fix.sol.vel[1] = -3.25;
  f.fix.sol.vel[2] = 0.75;
  f.fix.sol.heading = 271.5f;
  f.fix.out_speed = 12.9f;
  f.fix.acc[NAV_ACC_TIME] = 42.0f;
  f.fix.acc[NAV_ACC_SPEED] = 0.4f;
  float vel[3], time_acc;
  ASSERT_EQ(Core_Get_Fix_Velocity(&f.ctx, vel, &time_acc), 1);
  EXPECT_EQ(vel[0], 12.5f);
  EXPECT_EQ(vel[1], -3.25f);
  EXPECT_EQ(vel[2], 0.75f);
  EXPECT_EQ(time_acc, 42.0f);
  float speed, course, vz, t, sa;
  ASSERT_EQ(Core_Get_Fix_Misc(&f.ctx, &speed, &course, &vz, &t, &sa), 1);
  EXPECT_EQ(speed, 12.9f);
  EXPECT_EQ(course, 271.5f);
  EXPECT_EQ(vz, 0.75f);
  EXPECT_EQ(t, 42.0f);
  EXPECT_EQ(sa, 0.4f);
}

TEST(CoreFixGetters, SummaryScalesAndHoldsAccuracyWords) {
  FixCtx f;
  f.fix.sol.lat = 0.5 / 57.29577951308232;  // 0.5 degrees
  f.fix.sol.lon = -120.25 / 57.29577951308232;
  f.fix.sol.hgt = -12.345;
  f.fix.sol.vel_ned[0] = 1.5;
  f.fix.sol.vel_ned[2] = -0.25;
  f.fix.pos_grade = 5;
  f.fix.vel_grade = 4;
  f.fix.valid = 1;
  f.fix.sol.time_class = 11;
  f.fix.chan_used[2] = f.fix.chan_used[7] = f.fix.chan_used[15] = 1;
  f.fix.acc[NAV_ACC_NORTH] = 3.25f;
  f.fix.acc[NAV_ACC_SPEED] = 0.57f;
  f.fix.acc[NAV_ACC_3D] = NAV_ACC_MAX;      // too large for a word
  f.fix.acc[NAV_ACC_VERT] = std::nanf("");  // not a number
  f.fix.acc[NAV_ACC_EAST] = -1.0f;
  CoreFixSummary s;
  ASSERT_EQ(Core_Get_Fix_Summary(&f.ctx, &s), 1);
  EXPECT_NEAR(s.lat, 5000000, 1);
  EXPECT_NEAR(s.lon, -1202500000, 1);
  EXPECT_EQ(s.height, -1234);
  EXPECT_EQ(s.vel_ned[0], 1500);
  EXPECT_EQ(s.vel_ned[2], -250);
  EXPECT_EQ(s.pos_grade, 5);
  EXPECT_EQ(s.vel_grade, 4);
  EXPECT_EQ(s.valid, 1);
  EXPECT_EQ(s.sv_used, 3);
  EXPECT_EQ(s.time_class, 11);
  EXPECT_EQ(s.acc[0], 32);  // dm
  EXPECT_EQ(s.acc[1], 0);   // negative held at 0
  EXPECT_EQ(s.acc[3], 0);   // NaN reads 0
  EXPECT_EQ(s.acc[4], 65535);
  EXPECT_EQ(s.acc[7], 56);  // cm/s
}

TEST(CoreFixGetters, ChanSummaryCopiesEveryChannel) {
  FixCtx f;
  f.fix.source_byte = 3;
  for (int c = 0; c < 16; ++c) {
    f.fix.chan_sv[c] = static_cast<uint8_t>(c + 1);
    f.fix.chan_state[c] = c % 6;
    f.fix.smooth_level[c] = static_cast<uint8_t>(30 + c);
    f.fix.chan_level2[c] = static_cast<uint8_t>(100 + c);
    f.fix.chan_lock[c] = static_cast<int16_t>(-c);
    f.fix.chan_used[c] = c & 1;
  }
  CoreChanSummary s;
  ASSERT_EQ(Core_Get_Chan_Summary(&f.ctx, &s), 1);
  EXPECT_EQ(s.source_byte, 3);
  for (int c = 0; c < 16; ++c) {
    EXPECT_EQ(s.sv[c], c + 1);
    EXPECT_EQ(s.state[c], c % 6);
    EXPECT_EQ(s.level[c], 30 + c);
    EXPECT_EQ(s.chan_byte[c], 100 + c);
    EXPECT_EQ(s.lock[c], -c);
    EXPECT_EQ(s.used[c], c & 1);
  }
}
