// Start of a run: control state from the stored fix time, SV list and last fix, and the
// channel plan of the first epoch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/base/engine_context.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_records.h"
#include "engine/base/acq_plan.h"
#include "engine/navdata/ctl_restore.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/navdata/start_restore.h"
#include "engine/solution/nav_fix.h"

namespace {

// Week 1590, 360000 s into the week, in GPS seconds.
constexpr int64_t kNow = 1590LL * 604800 + 360000;

// Loading zero bytes leaves an image without stored records, so a test sees only what it stores
// itself.
std::unique_ptr<NvImage> EmptyStore() {
  auto nv = std::make_unique<NvImage>();
  Nv_Load_From_Bytes(nv.get(), nullptr, 0);
  return nv;
}

struct SpeedCase {
  float speed;       // m/s
  int64_t age;       // s before now
  uint8_t dyn_mode;  // expected (1 = left alone)
  uint8_t recent;
};

TEST(CtlRestore, LastFixSetsDynamicModeAndRecentFlag) {
  // Pairs on either side of a limit fix where the behaviour changes. At 0.5 m/s a fix 10 s old is
  // recent and one 16 s old is not, while at 29.9 m/s even 10 s is not recent. The mode is left
  // alone at 29.9 and set from 30.0 upwards; 515 m/s expects 6 again, not 7.
  const SpeedCase cases[] = {
      {0.5f, 10, 1, 1},  {0.5f, 16, 1, 0},   {29.9f, 10, 1, 0},  {30.0f, 10, 4, 0},
      {50.1f, 10, 5, 0}, {150.1f, 10, 6, 0}, {300.1f, 10, 7, 0}, {515.0f, 10, 6, 0},
  };
  for (const SpeedCase& c : cases) {
    auto nv = EmptyStore();
    NvLastFix lf{static_cast<uint32_t>(kNow - c.age), c.speed, {1.0, 2.0, 3.0}, 1e-7};
    ASSERT_EQ(Nv_Set_Last_Fix(nv.get(), 1, &lf), 1);
    DspCtlState ctl{};
    EngineSettings settings{};
    settings.dyn_mode = 1;
    Ctl_Restore_From_Store(nv.get(), kNow, 0, &ctl, &settings);
    EXPECT_EQ(settings.dyn_mode, c.dyn_mode) << c.speed;
    EXPECT_EQ(ctl.recent_fix, c.recent) << c.speed << " " << c.age;
    EXPECT_EQ(ctl.last_fix_stamp, lf.stamp);
    EXPECT_EQ(ctl.drift, 1e-7);
  }
}

TEST(CtlRestore, AgeClassesAndRestValues) {
  struct Case {
    int64_t age;  // of fix time and SV list; -1: none stored
    uint8_t fix_class;
    uint8_t list_class;
    uint8_t recent;
  };
  // The two classes run in opposite directions: a fresh fix time is 0 and an old one 2, while a
  // fresh SV list is 2 and an old one 0. Ages 1800 and 7200 still belong to the younger class, one
  // second more to the next. Nothing stored gives the same classes as old data.
  for (const Case& c : {Case{-1, 2, 0, 0}, Case{20, 0, 2, 1}, Case{1800, 0, 2, 0}, Case{1801, 1, 1, 0},
                        Case{7200, 1, 1, 0}, Case{7201, 2, 0, 0}}) {
    auto nv = EmptyStore();
    if (c.age >= 0) {
      // Split again into week and seconds for the store: an age of 1800 s becomes week 1590,
      // 358200 s.
      const int64_t t = kNow - c.age;
      ASSERT_EQ(
          Nv_Set_Fix_Time(nv.get(), static_cast<int>(t / 604800), static_cast<double>(t % 604800), 4, 0.0, 99, 1e-7),
          1);
      uint8_t levels[32] = {}, flags[32] = {};
      // Indexes 4 and 11 are SVs 5 and 12. The second is stronger, which is why SV 12 is expected
      // at the head of the list.
      levels[4] = 40;
      flags[4] = 1;
      levels[11] = 45;
      flags[11] = 1;
      ASSERT_EQ(Nv_Set_SV_List(nv.get(), static_cast<int>(t / 604800), static_cast<double>(t % 604800), levels, flags),
                1);
    }
    DspCtlState ctl{};
    ctl.mode_flags_hi = 0x5A;
    // Starts at 1 so that the zero expected below shows the restore has written it.
    ctl.comd26_on = 1;
    EngineSettings settings{};
    EXPECT_EQ(Ctl_Restore_From_Store(nv.get(), kNow, 1, &ctl, &settings), 2);
    EXPECT_EQ(ctl.fix_age_class, c.fix_class) << c.age;
    EXPECT_EQ(ctl.sv_list_age_class, c.list_class) << c.age;
    EXPECT_EQ(ctl.recent_fix, c.recent) << c.age;
    EXPECT_EQ(ctl.sv_list_count, c.age >= 0 ? 2 : 0);
    if (c.age >= 0) {
      EXPECT_EQ(ctl.sv_list[0], 12);
      EXPECT_EQ(ctl.fix_grade, 4u);
    }
    EXPECT_EQ(ctl.chnl_word, kCtlChnlWordStart);
    EXPECT_EQ(ctl.level, 2);
    EXPECT_EQ(ctl.last_code, -1);
    EXPECT_EQ(ctl.state_value, -1);
    EXPECT_EQ(ctl.comd26_on, 0);
    EXPECT_EQ(ctl.mode_flags_hi, 0x5A);  // set by the start-up before the first epoch
  }
  // Time unknown: nothing counts as recent.
  auto nv = EmptyStore();
  // This is the same moment as kNow, so with a known time the fix would be brand new. Passing 0 as
  // the time must still give the oldest class.
  ASSERT_EQ(Nv_Set_Fix_Time(nv.get(), 1590, 360000.0, 4, 0.0, 99, 1e-7), 1);
  DspCtlState ctl{};
  EngineSettings settings{};
  EXPECT_EQ(Ctl_Restore_From_Store(nv.get(), 0, 0, &ctl, &settings), 0);
  EXPECT_EQ(ctl.recent_fix, 0);
  EXPECT_EQ(ctl.fix_age_class, 2);
}

TEST(StartPlan, WindowFromTheRestoredFixAndUsableSvsListed) {
  struct Case {
    double variance;
    uint16_t half;
  };
  // Known position: sigma 1000 m per axis; unknown: beyond the 20500 limit.
  for (const Case& c : {Case{1000000.0, static_cast<uint16_t>(
                                            3 * static_cast<uint32_t>(1000.0 * std::sqrt(2.0) * 5.255035 + 1313.7589))},
                        Case{9999000.0, 65000}}) {
    PositionRestore pos{};
    pos.llh = GeoLLH{0.6, 0.2, 120.0};
    Geo_Conv_LLH_To_ECEF(&pos.llh, &kWgs84Datum, pos.ecef);
    // True for the first case only, as 1000000 is below 2e6 and 9999000 is not.
    pos.known = c.variance < 2e6;
    pos.variance = c.variance;
    const ClockDriftRestore drift{1e-6, 5e-7f};
    auto fix = std::make_unique<NavFix>();
    // Set to non-zero values first, so that the zeros expected afterwards prove the fields were
    // cleared.
    fix->pos_grade = 5;
    fix->new_fix = 1;
    Pos_Put_Restored_Fix(&pos, &drift, fix.get());
    EXPECT_EQ(fix->pos_grade, 0);
    EXPECT_EQ(fix->new_fix, 0);
    EXPECT_EQ(fix->valid, pos.known);
    EXPECT_NEAR(fix->sol.lat, 0.6, 1e-12);
    EXPECT_NEAR(fix->sol.hgt, 120.0, 1e-9);

    NavDataStore nav{};
    std::memset(nav.usable, 1, sizeof nav.usable);
    // Indexes 2 and 30 take out SVs 3 and 31. That leaves 30 candidates, and SV 4 moves up into
    // the third place.
    nav.usable[2] = 0;
    nav.usable[30] = 0;
    auto plan = std::make_unique<AcqSearchPlan>();
    // A filled plan shows up any field the reset fails to write, including those expected to be
    // zero.
    std::memset(plan.get(), 0x5A, sizeof *plan);
    Acq_Reset_Start_Plan(fix.get(), &nav, plan.get());
    // For sigma 1000 the sum is 7431.74 + 1313.76 = 8745.50, cut to 8745 before the multiplication
    // by 3, which gives 26235. A variance of 9999000 leads to about 24814, over the limit, so the
    // fixed 65000 applies.
    EXPECT_EQ(plan->doppler_half, c.half) << c.variance;
    // A drift of 1e-6 at the L1 frequency of 1575.42 MHz is 1575.42 Hz; the centre has the
    // opposite sign and no fraction.
    EXPECT_EQ(plan->doppler_centre, -1575);
    EXPECT_EQ(plan->candidate_count, 30);
    EXPECT_EQ(plan->candidate[0], 1);
    EXPECT_EQ(plan->candidate[2], 4);
    // The end mark must follow directly after the thirtieth candidate.
    EXPECT_EQ(plan->candidate[30], kAcqListEnd);
    EXPECT_EQ(plan->direct_count, 0);
    EXPECT_EQ(plan->direct[0], kAcqListEnd);
    EXPECT_EQ(plan->excluded_count, 2);
    EXPECT_EQ(plan->assign[2], 3);
    EXPECT_EQ(plan->assign[30], 3);
    EXPECT_EQ(plan->used_slots, 0);
    EXPECT_EQ(plan->slot_map[0], -1);
    EXPECT_EQ(plan->slots[0].valid, 0);
  }
}

}  // namespace
