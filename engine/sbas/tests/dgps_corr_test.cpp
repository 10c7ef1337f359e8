// Differential corrections of the epoch from the DGPS tables and the SBAS results.
#include <gtest/gtest.h>

#include "engine/sbas/dgps_corr.h"

namespace dgps_corr_test {
namespace {

// Channel 0 tracks SV 7, whose per-SV data sits at index 6. Issue 20 there is what an entry's iod
// has to match, and time class 3 passes where class 1 is refused.
struct Fixture {
  DiffCorrArea area{};
  DiffEpochInput in{};
  DiffCorrSet out{};
  Fixture(int mode) {
    Diff_Init_Store(1, &area);
    Diff_Init_Store(2, &area);
    in.dgps_mode = mode;
    in.time_class = 3;
    in.chan_sv[0] = 7;
    in.sv_issue[6] = 20;
  }
  // The parameters are not in the order of the struct: udre comes last here but sits before prc in
  // DgpsCorrEntry.
  void Entry(DgpsCorrEntry* e, int iod, float ref, float prc, float rrc, float udre) {
    *e = DgpsCorrEntry{7, 0, static_cast<int16_t>(iod), udre, prc, rrc, ref, 0.0f};
  }
};

TEST(DgpsCorr, AgeAcrossTheHour) {
  Fixture f(1);
  f.Entry(&f.area.dgps.corr[6], 20, 3590.0f, 2.0f, 0.1f, 1.0f);
  f.in.tow = 7205.0;  // 5 s past the hour
  // Reference times run within the hour: 7205 s is 5 s into it, and 5 - 3590 = -3585 is taken as
  // 15 s across the wrap.
  Pos_Build_Diff_Corr(f.in, &f.area, &f.out);
  EXPECT_FLOAT_EQ(f.area.dgps.corr[6].age, 15.0f);
  ASSERT_EQ(f.out.pr_flag[0], 1);
  // The output age counts tenths of a second, so 15 s becomes 150.
  EXPECT_EQ(f.out.age[0], 150);
  EXPECT_NEAR(f.out.pr_corr[0], 2.0 + 0.1 * 15, 1e-5);
  // Default limit 60 s: ((2 x 15/60 + 1) x 1)^2.
  EXPECT_NEAR(f.out.pr_var[0], 2.25, 1e-5);
  EXPECT_NEAR(f.out.rr_var[0], 0.04, 1e-6);
}

TEST(DgpsCorr, CasesTable) {
  struct Case {
    const char* what;
    uint8_t limit;
    uint8_t time_class;
    // A negative iod_b means that no delta entry is written.
    int iod_a, iod_b;
    float ref_a;
    float want_corr;
    float want_var;
    int flag;
  };
  // With tow 15 a reference of 0 gives age 15 s and -15 gives 30 s, which the 30 s limit already
  // refuses. A shorter limit also raises the variance: (2 x 15/30 + 1)^2 = 4.
  const Case cases[] = {
      {"limit 30 s, age 15 s", 30, 3, 20, -1, 0.0f, 2.0f + 1.5f, 4.0f, 1},
      {"age at the limit is old", 30, 3, 20, -1, -15.0f, 0, 0, 0},
      {"time class 1", 0, 1, 20, -1, 0.0f, 0, 0, 0},
      {"other issue, no delta", 0, 3, 21, -1, 0.0f, 0, 0, 0},
      {"IODE change: both tables summed", 0, 3, 21, 20, 0.0f, 2.0f + 1.5f + 0.5f + 0.15f,
       ((2 * 15 / 60.0f + 1) * 1.0f + (2 * 15 / 60.0f + 1) * 1.0f) * ((2 * 15 / 60.0f + 1) * 2.0f), 1},
  };
  for (const auto& c : cases) {
    Fixture f(1);
    f.in.option_byte = c.limit;
    f.in.time_class = c.time_class;
    f.in.tow = 15.0;
    f.Entry(&f.area.dgps.corr[6], c.iod_a, c.ref_a, 2.0f, 0.1f, 1.0f);
    // The satellite still uses issue 20 while corr holds 21, so the delta entry for issue 20
    // bridges the gap: 3.5 + 0.65 = 4.15 m.
    if (c.iod_b >= 0) f.Entry(&f.area.dgps.delta[6], c.iod_b, 0.0f, 0.5f, 0.01f, 1.0f);
    Pos_Build_Diff_Corr(f.in, &f.area, &f.out);
    EXPECT_EQ(f.out.pr_flag[0], c.flag) << c.what;
    if (c.flag) {
      EXPECT_NEAR(f.out.pr_corr[0], c.want_corr, 1e-4) << c.what;
      // With a delta the two sigmas add before squaring: 1.5 + 1.5 = 3, giving 9, not the 4.5 of a
      // sum of squares.
      if (c.iod_b < 0)
        EXPECT_NEAR(f.out.pr_var[0], c.want_var, 1e-4) << c.what;
      else
        EXPECT_NEAR(f.out.pr_var[0], 3.0f * 3.0f, 1e-4) << c.what;
    }
  }
}

TEST(SbasDiffCorr, FlagATable) {
  struct Case {
    const char* what;
    int32_t flag_a;
    int range, iono;
    int flag;
    float corr;
    float var;
  };
  // A=0 needs both the range and the iono part. A=1 takes what is there: flag 2 marks a range
  // correction without iono, flag 1 one that includes iono.
  const Case cases[] = {
      {"A=0, both", 0, 1, 1, 1, 3.0f - 2.0f, 4.0f + 0.5f},
      {"A=0, no iono", 0, 1, 0, 0, 0, 0},
      {"A=1, no iono", 1, 1, 0, 2, 3.0f, 4.0f},
      {"A=1, iono only", 1, 0, 1, 1, -2.0f, 1.0f},  // variance 0.5 raised to 1.0
      {"A=1, neither", 1, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Fixture f(2);
    f.in.flag_a = c.flag_a;
    SbasChanCorr& cc = f.area.sbas.chan;
    f.area.sbas.chan_sv[0] = 7;
    cc.corr_valid[0] = cc.var_computed[0] = static_cast<uint8_t>(c.range);
    cc.fast_valid[0] = static_cast<uint8_t>(c.range);
    cc.total_corr[0] = 3.0f;
    cc.corr_var[0] = 4.0f;
    cc.rrc[0] = 0.1f;
    cc.rrc_term[0] = 0.02f;
    cc.iono_valid[0] = static_cast<uint8_t>(c.iono);
    cc.iono_corr[0] = -2.0f;
    cc.iono_var[0] = 0.5f;
    EXPECT_EQ(Pos_Build_Diff_Corr(f.in, &f.area, &f.out), 2);
    EXPECT_EQ(f.out.pr_flag[0], c.flag) << c.what;
    EXPECT_EQ(f.out.station, 0);
    if (c.flag) {
      EXPECT_NEAR(f.out.pr_corr[0], c.corr, 1e-5) << c.what;
      EXPECT_NEAR(f.out.pr_var[0], c.var, 1e-5) << c.what;
      // The range rate comes with the range part alone, so the iono-only row has pr_flag 1 but
      // rr_flag 0.
      EXPECT_EQ(f.out.rr_flag[0], c.range) << c.what;
    }
  }
}

TEST(SbasDiffCorr, SmallVarianceRaisedAndChannelMustMatch) {
  Fixture f(2);
  SbasChanCorr& cc = f.area.sbas.chan;
  f.area.sbas.chan_sv[0] = 7;
  cc.corr_valid[0] = cc.var_computed[0] = cc.iono_valid[0] = 1;
  cc.corr_var[0] = 0.2f;
  cc.iono_var[0] = 0.05f;
  Pos_Build_Diff_Corr(f.in, &f.area, &f.out);
  // 0.2 + 0.05 = 0.25 lies below the floor of 1.0.
  EXPECT_FLOAT_EQ(f.out.pr_var[0], 1.0f);
  f.area.sbas.chan_sv[0] = 8;  // the stage's channel holds another SV
  // The same output is reused, so the flag set by the first call has to be cleared by this one.
  Pos_Build_Diff_Corr(f.in, &f.area, &f.out);
  EXPECT_EQ(f.out.pr_flag[0], 0);
  f.in.dgps_mode = 0;
  EXPECT_EQ(Pos_Build_Diff_Corr(f.in, &f.area, &f.out), 0);
  EXPECT_EQ(f.out.pr_flag[0], 0);
}

}  // namespace
}  // namespace dgps_corr_test
