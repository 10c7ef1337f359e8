/*
 * Checks that Pos_Set_Dyn_Model turns a dynamic mode and a high-noise flag into the noise,
 * speed-ceiling and time-constant terms of a PosDynModel, and may change the caller's height mode.
 * Pos_Init_State is then checked for the settings it leaves in a PosState, including a model built
 * for the mode it was given. The cases share no state, as each starts from its own records.
 */
#include "engine/solution/pos_dyn_model.h"

#include <gtest/gtest.h>

#include "engine/solution/pos_epoch_work.h"

TEST(PosDynModel, LooseModelAboveMode12) {
  // 13 is the first mode past the last table row tested, 12, and 255 is the uint8_t limit, so both
  // ends of the fallback range are covered.
  for (int mode : {13, 255}) {
    PosDynModel d{};
    uint8_t hm = 1;
    Pos_Set_Dyn_Model(static_cast<uint8_t>(mode), 0, &d, &hm);
    EXPECT_EQ(hm, 2);
    EXPECT_FLOAT_EQ(d.speed_term, 0.1f);
    EXPECT_FLOAT_EQ(d.time_off_factor, 0.5f);
    EXPECT_FLOAT_EQ(d.clk_drift_noise, 10000.0f);
    EXPECT_FLOAT_EQ(d.clk_bias_noise, 1e12f);
    EXPECT_FLOAT_EQ(d.horiz_vel_noise, 1e10f);
    EXPECT_FLOAT_EQ(d.vert_vel_noise, 1e10f);
    EXPECT_FLOAT_EQ(d.speed_ceiling, 1e6f);
    EXPECT_FLOAT_EQ(d.ceiling_over_tc, 1e6f);
    EXPECT_FLOAT_EQ(d.inv_time_const, 1.0f);
  }
}

struct DynCase {
  uint8_t mode, high_noise;
  float horiz, vert, ceiling, inv_tc, drift, toff;
  uint8_t height_mode_after;  // starting from 1
};

// The two mode 4 rows differ only in high_noise: it raises drift from 0.005 to 0.05 and toff from
// 0.002 to 0.5, leaving the velocity terms alone.
TEST(PosDynModel, TableRows) {
  const DynCase cases[] = {
      {4, 0, 0.1f, 0.05f, 9.0f, 1.0f / 36.0f, 0.005f, 0.002f, 1},
      {4, 1, 0.1f, 0.05f, 9.0f, 1.0f / 36.0f, 0.05f, 0.5f, 1},
      {5, 0, 0.1f, 0.1f, 25.0f, 1.0f / 16.0f, 0.005f, 0.002f, 2},
      {0, 1, 0.04f, 0.02f, 0.0125f, 1.0f / 49.0f, 0.05f, 0.5f, 1},
      {12, 0, 800.0f, 800.0f, 409600.0f, 1.0f, 0.005f, 0.002f, 2},
  };
  for (const DynCase& c : cases) {
    PosDynModel d{};
    uint8_t hm = 1;
    Pos_Set_Dyn_Model(c.mode, c.high_noise, &d, &hm);
    SCOPED_TRACE(int(c.mode));
    EXPECT_FLOAT_EQ(d.horiz_vel_noise, c.horiz);
    EXPECT_FLOAT_EQ(d.vert_vel_noise, c.vert);
    EXPECT_FLOAT_EQ(d.speed_ceiling, c.ceiling);
    EXPECT_FLOAT_EQ(d.inv_time_const, c.inv_tc);
    // The product is stored beside its factors and must match them: mode 4 gives 9 / 36 = 0.25.
    EXPECT_FLOAT_EQ(d.ceiling_over_tc, c.ceiling * c.inv_tc);
    EXPECT_FLOAT_EQ(d.clk_drift_noise, c.drift);
    EXPECT_FLOAT_EQ(d.time_off_factor, c.toff);
    EXPECT_FLOAT_EQ(d.clk_bias_noise, 0.023f);
    EXPECT_EQ(hm, c.height_mode_after);
  }
}

TEST(PosDynModel, InitStateRequestsResetReason1) {
  PosState st;
  Pos_Init_State(&st, 123.5, 1, 5, 3);
  EXPECT_EQ(st.reset.flag, 1);
  EXPECT_EQ(Reset_Code(st.reset.reason), 1);
  EXPECT_EQ(st.elev_mask, 5);
  EXPECT_EQ(st.chan_limit, 16);
  EXPECT_EQ(st.min_pr_level, 12);
  EXPECT_EQ(st.min_dr_level, 30);
  EXPECT_EQ(st.height_mode, 2);
  EXPECT_EQ(st.elapsed_limit, 4000);
  EXPECT_EQ(st.dyn_mode, 3);
  EXPECT_FLOAT_EQ(st.dyn.clk_drift_noise, 0.05f);  // high-noise flag 1
  EXPECT_DOUBLE_EQ(st.hold.height, 123.5);
  EXPECT_FLOAT_EQ(st.hold.height_acc, 1000.0f);
  EXPECT_FLOAT_EQ(st.hold.speed_acc, 9999000.0f);
  EXPECT_EQ(st.window_chan, 20);
  EXPECT_EQ(st.sel_countdown, 5);
  EXPECT_EQ(st.stats_hold, 1);
  EXPECT_EQ(st.resid_countdown, 2);
  EXPECT_EQ(st.first_fix_tick, 0u);
}

// An invalid height doubles the accuracy figure, and going from mode 4 to 5 triples it: 1000
// becomes 2000, 3000 or, with both, 6000 m.
TEST(PosDynModel, InitHoldHeightAccuracyByValidityAndMode) {
  struct {
    uint8_t valid, mode;
    float acc;
  } cases[] = {{1, 4, 1000.0f}, {1, 5, 3000.0f}, {0, 4, 2000.0f}, {0, 5, 6000.0f}};
  for (auto& c : cases) {
    PosState st;
    Pos_Init_State(&st, 0.0, c.valid, 0, c.mode);
    EXPECT_FLOAT_EQ(st.hold.height_acc, c.acc);
  }
}

TEST(PosEpochWorkRecord, ZeroInitialisable) {
  PosEpochWork w{};
  EXPECT_EQ(w.pr_set.avail_count, 0);
  EXPECT_EQ(w.excluded_chan, 0);
}
