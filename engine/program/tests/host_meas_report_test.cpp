// Measurement report: RMS error code, code-phase split, time modulo and the channel rules.
#include <gtest/gtest.h>

#include "engine/base/core_links.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/program/host_meas_report.h"
#include "engine/base/acq_plan.h"
#include "engine/acq/acq_stage.h"
#include "engine/solution/nav_fix.h"

namespace {

TEST(MeasReportCodes, RmsExponentAndMantissa) {
  // Expected codes from the 44.031 pseudorange RMS error table (index 8y + x).
  struct Case {
    uint32_t r;  // 0.1 mm
    uint8_t e, m;
  } cases[] = {
      {0, 0, 0},       {4999, 0, 0},    {7000, 0, 4},     {9374, 0, 7},        {9375, 1, 0},
      {10500, 1, 1},   {12000, 1, 2},   {600000, 7, 0},   {700000, 7, 1},      {1110000, 7, 6},
      {1119999, 7, 6}, {1120000, 7, 7}, {50000000, 7, 7}, {0xFFFFFFFFu, 7, 7},
  };
  for (const Case& c : cases) {
    uint8_t e = 99, m = 99;
    Host_Calc_RMS_Code(c.r, &e, &m);
    EXPECT_EQ(e, c.e) << c.r;
    EXPECT_EQ(m, c.m) << c.r;
  }
}

TEST(MeasReportCodes, CodePhaseWrapsIntoOneCode) {
  struct Case {
    int64_t p;
    uint16_t whole, frac;
  } cases[] = {
      {0, 0, 0},       {1023, 0, 1023},       {1024, 1, 0},     {-1, 1022, 1023},
      {1047552, 0, 0}, {1047551, 1022, 1023}, {-1047552, 0, 0}, {2 * 1047552 + 1025, 1, 1},
  };
  for (const Case& c : cases) {
    uint16_t w = 0, f = 0;
    Host_Split_Code_Phase(c.p, &w, &f);
    EXPECT_EQ(w, c.whole) << c.p;
    EXPECT_EQ(f, c.frac) << c.p;
  }
  // Channel code phase: chips within the 1.5 s period folded into one code, fraction 2^-16 chip.
  EXPECT_EQ(Host_Chan_Code_Phase(1023 * 5 + 3, 0x8000), 3 * 1024 + 512);
  EXPECT_EQ(Host_Chan_Code_Phase(-1, 0), 1022 * 1024);
}

TEST(MeasReportCodes, TimeOfWeekModulo) {
  struct Case {
    double tow, bias;
    uint32_t ms;
  } cases[] = {
      {100.0, 0.5, 99500},   {14400.0, 0.0, 0},    {14399.9994, 0.0, 14399999},
      {28800.25, 0.0, 250},  {0.2, 0.5, 14399700},  // 604799.7 s after the week wrap
      {604799.9996, 0.0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Host_Meas_Time_Ms(c.tow, c.bias), c.ms) << c.tow;
}

class MeasReportBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.rx_time = &rx;
    ctx.chan_raw = &raw;
    ctx.settings = &settings;
    ctx.search_plan = &plan;
    ctx.fix = &fix;
    ctx.links = &links;
    Acq_Clear_Plan(&plan);
    rx.valid = 1;
    rx.time_class = 5;
    rx.tow = 200000.0;
    rx.tick = 50000;
    raw.time = 50000;
  }
  // A tracking channel that qualifies (grade 17).
  void Good(int c, uint8_t sv, int32_t chips, int doppler_hz) {
    DspChanStatus& s = raw.status[c];
    s.sv = sv;
    s.level = 40;
    s.ref_level = 40;
    s.lock = 60;
    s.lock_a = 5000;
    s.lock_b = 5000;
    s.lock_c = 5000;
    s.state = 5;
    s.status_bits = 0x888;
    raw.meas[c].chip_count = chips;
    raw.meas[c].doppler = doppler_hz * 65536;
  }
  EngineContext ctx{};
  RxTime rx{};
  DspChanRaw raw{};
  EngineSettings settings{};
  AcqSearchPlan plan{};
  NavFix fix{};
  CoreLinks links{};
  MeasReport out{};
};

TEST_F(MeasReportBuild, NeedsAValidTimeOfClassThree) {
  Good(0, 4, 100, 0);
  rx.time_class = 2;
  EXPECT_EQ(Host_Build_Meas_Report(&ctx, 0, &out), 0);  // no report without time, whatever the minimum
  EXPECT_EQ(out.count, 0);
  EXPECT_EQ(out.time_valid, 0);
  EXPECT_EQ(Host_Build_Meas_Report(&ctx, 1, &out), 0);
  rx.time_class = 3;
  EXPECT_EQ(Host_Build_Meas_Report(&ctx, 1, &out), 1);
  EXPECT_EQ(out.time_valid, 1);
}

TEST_F(MeasReportBuild, ChannelRules) {
  Good(0, 4, 100, 0);
  Good(1, 0, 100, 0);   // idle
  Good(2, 33, 100, 0);  // SV out of range
  Good(3, 7, 100, 0);
  raw.status[3].level = 11;  // carrier-to-noise not above 11
  Good(4, 8, 100, 0);
  raw.status[4].lock_a = 1499;  // too short a track
  Good(5, 9, 100, 0);
  raw.status[5].status_bits = 0x00A;  // grade 10: still above 8
  Good(6, 10, 100, 0);
  raw.status[6].status_bits = 0;  // grade 2
  ASSERT_EQ(Host_Build_Meas_Report(&ctx, 2, &out), 1);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.entries[0].sv, 4);
  EXPECT_EQ(out.entries[1].sv, 9);
  EXPECT_EQ(Host_Build_Meas_Report(&ctx, 3, &out), 0);
}

TEST_F(MeasReportBuild, CodePhaseTimeAndDoppler) {
  rx.clock_bias = 1e-6;  // 1047 units of 1/1024 chip
  raw.time = 50040;      // report 40 ms after the time's tick
  Good(0, 4, 1023 * 7 + 3, 1200);
  raw.meas[0].code_frac = 0x8000;  // 3.5 chips
  Good(1, 5, 0, -800);
  Good(2, 6, 0, 7000);
  // SV 4 and 5 are predicted 100 Hz below their measurement: the common term is 100 Hz.
  plan.slot_map[3] = 0;
  plan.slots[0] = CodeTimingRec{};
  plan.slots[0].valid = 1;
  plan.slots[0].sv = 4;
  plan.slots[0].doppler = 1100;
  plan.slot_map[4] = 1;
  plan.slots[1].valid = 1;
  plan.slots[1].sv = 5;
  plan.slots[1].doppler = -900;
  ASSERT_EQ(Host_Build_Meas_Report(&ctx, 3, &out), 1);
  EXPECT_EQ(out.tow_ms, 12800040u);  // 200000000 ms less 1 us rounds back; mod 14400000, 40 ms on
  const MeasReportEntry& a = out.entries[0];
  // p = 1047552 - 3584 - 1047 = 1042921 = 1018 chips + 489.
  EXPECT_EQ(a.whole_chips, 1018);
  EXPECT_EQ(a.frac_chips, 489);
  EXPECT_EQ(a.doppler, 1100 * 5);
  EXPECT_EQ(a.cn0, 40);
  EXPECT_EQ(out.entries[1].doppler, -900 * 5);
  // 7000 - 100 Hz is beyond 6500 Hz: the entry stays but its carrier-to-noise is 0; its
  // Doppler term saturates instead of wrapping.
  EXPECT_EQ(out.entries[2].cn0, 0);
  EXPECT_EQ(out.entries[2].doppler, 32767);
  for (int i = 0; i < 3; ++i) {
    EXPECT_LE(out.entries[i].rms_exp, 7);
    EXPECT_LE(out.entries[i].rms_mant, 7);
    EXPECT_EQ(out.entries[i].multipath, 0);
  }
}

TEST_F(MeasReportBuild, FixCheckEmptiesTheReport) {
  // A fix ready (readiness 0): four SVs with ephemeris and a valid fix of class 3 or more.
  links.sv_usable = [](const EngineContext*, int) { return 1; };
  links.eph_state = [](const EngineContext*, int sv) { return sv <= 4 ? 1 : 0; };
  links.fix_view = [](const EngineContext*, CoreFixView* v) {
    *v = CoreFixView{};
    v->time_class = 5;
    v->time_valid = 1;
    return 1;
  };
  static uint32_t first_fix;
  links.first_fix_tick = [](const EngineContext*) { return first_fix; };
  for (int c = 0; c < 4; ++c) Good(c, static_cast<uint8_t>(c + 1), 100, 0);
  struct Case {
    const char* name;
    uint32_t first;
    float hdop;
    int want;
  } cases[] = {
      {"no first fix", 0, 1.0f, 0},
      {"first fix 499 ms ago", 50000 - 499, 1.0f, 0},
      {"first fix 500 ms ago", 50000 - 500, 1.0f, 1},
      {"HDOP 5.1", 10000, 5.1f, 0},
      {"HDOP 5.0", 10000, 5.0f, 1},
  };
  for (const Case& c : cases) {
    first_fix = c.first;
    fix.dop[NAV_DOP_H] = c.hdop;
    EXPECT_EQ(Host_Build_Meas_Report(&ctx, 4, &out), c.want) << c.name;
    EXPECT_EQ(out.count, c.want == 1 ? 4 : 0) << c.name;
  }
}

}  // namespace
