// Outlier search among channels on extended ephemerides.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/solution/pos_ext_eph_screen.h"
#include "engine/solution/pos_meas_model.h"

namespace pos_ext_eph_screen_test {
namespace {

struct MarkCase {
  const char* name;
  std::vector<double> v;     // sorted, descending
  std::vector<uint8_t> ext;  // empty: all extended
  uint32_t epochs;
  double mean;
  std::vector<int> marked;
};

// The mean is an input of its own and need not be that of v, so one list can be tried under
// different limits. With 1200 followed by 900, a mean of 300 marks the first, while a mean of 2000
// asks for more than 20 * 900 = 18000 and marks nothing. In the late phase {140, 130, 40, ...} has
// its step between 130 and 40, 90 and so above 60, which marks both values ahead of it.
TEST(PosExtEphScreen, MarkingBySortedResiduals) {
  const MarkCase cases[] = {
      // Early phase (epoch counter below 5).
      {"40 times the next and above 1000", {40000, 1000, 900, 800, 700}, {}, 0, 8680, {0}},
      {"1200 and 900, mean 300: 900 above the mean", {1200, 900, 60, 60, 60, 60, 60, 0}, {}, 0, 300, {0}},
      {"mean 2000 or more needs the factor 20", {1200, 900, 60, 60, 60}, {}, 0, 2000, {}},
      {"1000 m is not above 1000", {1200, 1100, 1000, 50}, {}, 4, 837.5, {}},
      {"twice the next with a small mean", {3000, 1400, 1300, 100, 100, 100}, {}, 0, 1950, {0}},
      {"the walk goes on over large residuals", {5000, 4800, 1500, 50, 50, 50}, {}, 0, 2100, {0, 1, 2}},
      {"a broadcast SV is passed over but marked with the ones above",
       {50000, 30000, 1000, 900, 800},
       {0, 1, 1, 1, 1},
       0,
       16540,
       {0, 1}},
      {"nothing marked from position 6 on", {9000, 8000, 7000, 6000, 5000, 4000, 3000, 100, 100}, {}, 0, 4689, {}},
      {"last pair: the larger one", {25000, 1000}, {}, 0, 13000, {0}},
      {"last pair below 20 times", {15000, 1000}, {}, 0, 8000, {}},
      // From the fifth epoch on.
      {"above 150 while 7 or more remain", {400, 200, 100, 40, 30, 20, 10, 5}, {}, 5, 100.6, {0, 1}},
      {"then above 50 and 20 over the mean", {160, 120, 110, 30, 25, 20, 15, 10, 5}, {}, 5, 55, {0, 1, 2}},
      {"then a step of more than 60", {140, 130, 40, 35, 30, 25, 20}, {}, 5, 60, {0, 1}},
      {"six usable: only the step", {140, 130, 40, 35, 30, 25}, {}, 7, 66.7, {0, 1}},
      {"five usable: nothing", {140, 130, 40, 35, 30}, {}, 7, 75, {}},
      {"small and even residuals", {30, 28, 25, 20, 15, 12, 10, 8}, {}, 5, 18.5, {}},
  };
  for (const MarkCase& c : cases) {
    double v[16] = {};
    uint8_t ext[16] = {};
    for (size_t p = 0; p < c.v.size(); ++p) {
      v[p] = c.v[p];
      ext[p] = c.ext.empty() ? 1 : c.ext[p];
    }
    uint8_t mark[16];
    // The non-zero fill shows up entries the function leaves unwritten: all 16 are read back
    // below, so those past the end of the list must be cleared too.
    std::memset(mark, 0xAA, sizeof mark);
    Pos_Mark_Ext_Eph_Outliers(v, ext, static_cast<int>(c.v.size()), c.epochs, c.mean, mark);
    std::vector<int> got;
    for (int p = 0; p < 16; ++p)
      if (mark[p]) got.push_back(p);
    EXPECT_EQ(got, c.marked) << c.name;
  }
}

// Channels 0.. with the given residuals, all usable, on SVs 1.. with extended ephemerides
// unless listed as broadcast.
struct Scene {
  PosNavData nav{};
  PosState st{};
  PosEpochWork w{};
  // The records start zeroed, so first_fix_tick is 0, meaning no fix yet, until a test sets it.
  Scene(const std::vector<float>& resid, uint32_t epochs) {
    st.xeph_epochs = epochs;
    for (size_t ch = 0; ch < resid.size(); ++ch) {
      w.sv[ch] = static_cast<uint8_t>(ch + 1);
      // State 2 stands for an extended ephemeris here; a test writes 1 to make the channel
      // broadcast.
      nav.eph_state[ch] = 2;
      w.eph_state_mask = static_cast<uint16_t>(w.eph_state_mask | (1u << ch));
      w.pr_set.modelled[ch] = 1;
      w.pr_set.usable[ch] = 1;
      w.pr_set.residual[ch] = resid[ch];
      // The total is the sum of base and extra, 80 + 20. Code that raises a variance has to add
      // the same amount to total_var and extra to keep this true.
      w.pr_set.total_var[ch] = 100.0f;
      w.pr_set.var[ch].base = 80.0f;
      w.pr_set.var[ch].extra = 20.0f;
    }
    // The counts must agree with the flags set above, so a test that clears a usable flag by hand
    // lowers usable_count as well.
    w.pr_set.usable_count = static_cast<uint8_t>(resid.size());
    w.pr_set.modelled_count = w.pr_set.usable_count;
    nav.ext_eph_flag = 1;
  }
};

// Ranking goes by absolute value: 40000 comes first and 900 next, over 44 times smaller, so the
// mark at sorted position 0 has to be carried back to channel 1. The values left, 900 and below,
// are under the 1000 m limit and stay.
TEST(PosExtEphScreen, EarlyOutlierIsDroppedWhateverItsSign) {
  Scene s({100.0f, -40000.0f, 900.0f, -800.0f, 700.0f}, 0);
  s.nav.eph_state[0] = 1;  // a broadcast SV stays whatever happens
  s.st.first_fix_tick = 1;
  Pos_Screen_Ext_Eph(&s.nav, 0, &s.st, &s.w);
  // The mean is taken before anything is dropped, over all five channels, the outlier and the
  // broadcast SV included: 42500 / 5 = 8500.
  EXPECT_NEAR(s.st.mean_abs_residual, 42500.0f / 5.0f, 1e-3f);
  EXPECT_EQ(s.w.pr_set.usable[1], 0);
  EXPECT_EQ(s.w.pr_set.usable_count, 4);
  for (int ch : {0, 2, 3, 4}) EXPECT_EQ(s.w.pr_set.usable[ch], 1) << ch;
}

// Here a large residual costs the channel its weight rather than its place: the variance jumps to
// 3e8 or 3e6 but the channel stays usable. Both limits are exclusive, as 70 leaves the variance at
// 100.
TEST(PosExtEphScreen, LatePhaseRaisesUnmarkedLargeResiduals) {
  struct Case {
    const char* name;
    uint8_t eph_mask_bit;  // the channel's state comes from an ephemeris
    float r;               // residual of channel 4
    float total;
  } cases[] = {
      {"above 150", 1, 151.0f, 3e8f},
      {"above 70", 1, 71.0f, 3e6f},
      {"70 and below", 1, 70.0f, 100.0f},
      {"state not from an ephemeris", 0, 151.0f, 100.0f},
  };
  for (const Case& c : cases) {
    // Five channels: too few for the late marking walks.
    Scene s({10.0f, 12.0f, 8.0f, 9.0f, c.r}, 5);
    if (!c.eph_mask_bit) s.w.eph_state_mask = static_cast<uint16_t>(s.w.eph_state_mask & ~(1u << 4));
    s.st.first_fix_tick = 1;
    Pos_Screen_Ext_Eph(&s.nav, 0, &s.st, &s.w);
    EXPECT_FLOAT_EQ(s.w.pr_set.total_var[4], c.total) << c.name;
    // The rise in the total, c.total - 100, must appear in extra on top of its 20; with no rise it
    // stays at 20.
    EXPECT_FLOAT_EQ(s.w.pr_set.var[4].extra, 20.0f + c.total - 100.0f) << c.name;
    EXPECT_EQ(s.w.pr_set.usable[4], 1) << c.name;
  }
}

// The age limits are exclusive: 864000 s is exactly 10 days and still gets the smaller addition,
// and 518400 s, 6 days, gets none. Epoch counter 5 still inflates though the late marking rules
// already apply at 5, so the two phases do not end together.
TEST(PosExtEphScreen, OldNavigationDataInflateAllRangesBeforeTheFirstFix) {
  struct Case {
    const char* name;
    int64_t time_diff;  // s
    uint32_t epochs;
    uint32_t first_fix_tick;
    float add;
  } cases[] = {
      {"more than 10 days", 864001, 0, 0, 40000.0f},
      {"10 days", 864000, 0, 0, 10000.0f},
      {"more than 6 days", 518401, 5, 0, 10000.0f},
      {"6 days", 518400, 0, 0, 0.0f},
      {"a negative difference counts as unsigned", -1, 0, 0, 40000.0f},
      {"from the sixth epoch on", 864001, 6, 0, 0.0f},
      {"after the first fix", 864001, 0, 1000, 0.0f},
  };
  for (const Case& c : cases) {
    Scene s({10.0f, 12.0f, 8.0f, 9.0f}, c.epochs);
    s.w.pr_set.usable[3] = 0;  // a modelled channel that is not usable grows too
    s.w.pr_set.usable_count = 3;
    s.st.first_fix_tick = c.first_fix_tick;
    Pos_Screen_Ext_Eph(&s.nav, c.time_diff, &s.st, &s.w);
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_FLOAT_EQ(s.w.pr_set.total_var[ch], 100.0f + c.add) << c.name << " channel " << ch;
      EXPECT_FLOAT_EQ(s.w.pr_set.var[ch].extra, 20.0f + c.add) << c.name << " channel " << ch;
    }
    // Channel 4 was never modelled, so its zero variance must not grow.
    EXPECT_FLOAT_EQ(s.w.pr_set.total_var[4], 0.0f) << c.name;  // no measurement
  }
}

// The screening is reached here through Pos_Check_Meas_Consistency, with an outlier and old data
// at once and no first fix.
TEST(PosExtEphScreen, RunsInTheConsistencyPasses) {
  Scene s({100.0f, -40000.0f, 900.0f, -800.0f, 700.0f}, 0);
  s.w.acc[2] = 1000.0f;  // no good previous fix
  PosModelCounts counts{};
  counts.eph_used = 5;
  PosModelArgs args{};
  args.fix_interval_ms = 1000;
  args.time_diff = 864001;
  ChanMeasSet cms{};
  SvAzElTable azel{};
  PosEngineEnv env{};
  Pos_Check_Meas_Consistency(&counts, &args, &s.nav, &cms, &azel, &s.st, &s.w, &env);
  // One call counts as one epoch, however many passes it makes.
  EXPECT_EQ(s.st.xeph_epochs, 1u);
  EXPECT_EQ(s.w.pr_set.usable[1], 0);
  EXPECT_EQ(s.w.pr_set.usable[0], 1);
  // The addition is made once per call: 100 + 40000 = 40100, where a second one would give 80100.
  EXPECT_FLOAT_EQ(s.w.pr_set.total_var[0], 40100.0f);
}

}  // namespace
}  // namespace pos_ext_eph_screen_test
