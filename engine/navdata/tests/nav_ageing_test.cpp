// Ageing of stored navigation data, intake from assistance and from the store
// of extended ephemerides, and the page-cycle tracking.
#include "engine/navdata/tests/compact_eph_builder.h"
#include "engine/navdata/tests/nav_stage_fixture.h"

#include "engine/navmsg/nav_subframe.h"

namespace nav_ageing_test {
namespace {

// Checks how stored navigation data leaves the receiver's tables, how assistance and predicted
// ephemerides enter them, and how the position in the page cycle is followed. Each case sets up a
// rig at a chosen week, second and time quality. It then either calls a single step directly or
// runs a whole epoch, and compares the working tables with the non-volatile image. Time stamps
// decide most outcomes, so the cases sit on both sides of each limit.
class NavAgeingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!brdc.ok) GTEST_SKIP() << "missing " << GnssData("brdc1820.10n");
  }
  static inline Brdc brdc{"brdc1820.10n"};
  NavStageRig rig{1590, 4 * 86400 + 3600};
};

enum Item { kEph, kAlm, kIono, kUtc };
struct AgeCase {
  Item item;
  // Limits are inclusive: 86400 s for ephemerides, 7862400 s (91 days) for almanacs and 2419200 s
  // (28 days) for ionosphere and UTC. A stamp may lie up to 15 s in the future.
  int64_t age;  // now - stored time (negative: in the future)
  bool kept;
  // Set by a stamp too far in the future on an ephemeris or almanac; merely old data, or a future
  // ionosphere or UTC stamp, does not raise it.
  bool cautious;
};

TEST_F(NavAgeingTest, StoredDataAgesOut) {
  const AgeCase cases[] = {
      {kEph, 86400, true, false}, {kEph, 86401, false, false},   {kEph, -15, true, false},
      {kEph, -16, false, true},   {kAlm, 7862400, true, false},  {kAlm, 7862401, false, false},
      {kAlm, -16, false, true},   {kIono, 2419200, true, false}, {kIono, 2419201, false, false},
      {kIono, -16, false, false}, {kUtc, 2419201, false, false}, {kUtc, -16, false, false},
  };
  for (const AgeCase& c : cases) {
    NavStageRig r{1590, 4 * 86400 + 3600};
    const int64_t now = r.Now();
    const int32_t t = static_cast<int32_t>(now - c.age);
    switch (c.item) {
      case kEph:
        r.nav.eph[4] = Expected_Raw(brdc.first[4], 600);
        r.nav.eph[4].gps_seconds = t;
        r.nav.eph_state[4] = kEphStateBroadcast;
        r.nav.eph_valid[4] = 1;
        // The image gets the same record, so the check after ageing can tell whether the stored
        // copy went as well. Otherwise a dropped set could return from the store.
        ASSERT_EQ(Nv_Put_Eph(r.nv.get(), 5, 0, &r.nav.eph[4]), 1);
        break;
      case kAlm:
        r.nav.alm[4].gps_seconds = t;
        r.nav.alm[4].week = 1590;
        r.nav.alm_state[4] = r.nav.alm_valid[4] = 1;
        ASSERT_EQ(Nv_Put_Alm(r.nv.get(), 5, 0, &r.nav.alm[4]), 1);
        break;
      case kIono:
        r.nav.iono.gps_seconds = t;
        r.nav.iono_valid = 1;
        break;
      case kUtc:
        r.nav.utc.gps_seconds = t;
        r.nav.utc_valid = 1;
        break;
    }
    Nav_Age_Data(&r.st, &r.env, &r.nav, now, r.rx.tick);
    bool kept = false;
    switch (c.item) {
      case kEph:
        kept = r.nav.eph_state[4] == kEphStateBroadcast;
        if (!kept) {
          EXPECT_EQ(r.nav.eph[4].gps_seconds, 0);
          EXPECT_EQ(Nv_Get_Eph(r.nv.get(), 5, nullptr), 0);  // cleared in the store too
          // The issue number is forgotten along with the set, so nothing still refers to the
          // dropped ephemeris.
          EXPECT_EQ(r.st.current_iod[4], kIodNone);
        }
        break;
      case kAlm:
        kept = r.nav.alm_state[4] == 1;
        if (!kept) {
          EXPECT_EQ(Nv_Get_Alm(r.nv.get(), 5, nullptr), 0);
        }
        break;
      case kIono:
        kept = r.nav.iono_valid;
        break;
      case kUtc:
        kept = r.nav.utc_valid;
        break;
    }
    EXPECT_EQ(kept, c.kept) << c.item << " " << c.age;
    EXPECT_EQ((r.engine_flags & kEngineFlagCautious) != 0, c.cautious) << c.item << " " << c.age;
  }
}

// A broadcast set more than half its fit interval past its toc (2 h, 3 h with the fit flag) is dropped
// on a time good to seconds, here and in the store: a set kept from a run hours before. Its toc
// is taken in the week nearest now, across the week's turn too. On a poorer time nothing goes.
TEST_F(NavAgeingTest, BroadcastSetPastItsFitIsDropped) {
  constexpr int kWeek = 1590;
  // The week turn rows need the nearest week. With toc 597600 and now 1, the toc belongs to the
  // week before, and the set is 1 - 597600 + 604800 = 7201 s past it, one second too many. With
  // toc 0 and now 601200, the toc is 3600 s ahead and the set stays.
  const struct {
    const char* name;
    int toc;     // s of week
    double now;  // s of week
    int fit_flag;
    int time_class;
    bool kept;
  } cases[] = {
      {"2 h after its toc", 3600, 3600 + 7200, 0, 5, true},
      {"2 h 1 s after its toc", 3600, 3600 + 7201, 0, 5, false},
      {"3 h before its toc", 10800, 10800 - 10800, 0, 5, true},
      {"3 h 24 m after, a restart's store", 0, 12240, 0, 9, false},
      {"3 h after, fit flag", 3600, 3600 + 10800, 1, 5, true},
      {"3 h 1 s after, fit flag", 3600, 3600 + 10801, 1, 5, false},
      {"toc of the next week, sent before the turn", 0, 604800 - 3600, 0, 5, true},
      {"toc of the last week, 1 h after the turn", 604800 - 3600, 3600, 0, 5, true},
      {"toc of the last week, 2 h 1 s after the turn", 604800 - 7200, 1, 0, 5, false},
      {"past its fit on a time good to 60 s", 3600, 3600 + 7201, 0, 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NavStageRig r{kWeek, c.now, c.time_class};
    NavEncEph e = brdc.first[4];
    e.toc = e.toe = c.toc;
    e.fit_flag = c.fit_flag;
    r.nav.eph[4] = Expected_Raw(e, 600);
    // Stamped with the current time, so the one-day age limit cannot be what drops the set; the
    // toc alone decides.
    r.nav.eph[4].gps_seconds = static_cast<int32_t>(r.Now());
    r.nav.eph_state[4] = kEphStateBroadcast;
    r.nav.eph_valid[4] = 1;
    ASSERT_EQ(Nv_Put_Eph(r.nv.get(), 5, 0, &r.nav.eph[4]), 1);
    // A whole epoch without any subframe, so no newly received data can replace the set.
    r.Epoch({});
    EXPECT_EQ(r.nav.eph_state[4] == kEphStateBroadcast, c.kept);
    EXPECT_EQ(Nv_Get_Eph(r.nv.get(), 5, nullptr) == 1, c.kept);
  }
}

TEST_F(NavAgeingTest, NothingAgesWithoutTime) {
  rig.nav.eph_state[0] = kEphStateBroadcast;
  rig.nav.eph[0].gps_seconds = 1000;
  // A time of 0 means unknown. Taken literally, the stamp of 1000 would lie in the future and the
  // set would be dropped.
  Nav_Age_Data(&rig.st, &rig.env, &rig.nav, 0, rig.rx.tick);
  EXPECT_EQ(rig.nav.eph_state[0], kEphStateBroadcast);
}

TEST_F(NavAgeingTest, ZeroStampTakesTheTimeOfTheTick) {
  rig.nav.eph_state[0] = kEphStateBroadcast;
  rig.nav.eph[0].gps_seconds = 0;
  Nav_Age_Data(&rig.st, &rig.env, &rig.nav, rig.Now(), 100000);
  // The tick counts milliseconds, so 100000 puts the stamp 100 s before now. An unstamped set is
  // thus dated back to tick 0 instead of being dropped as decades old.
  EXPECT_EQ(rig.nav.eph[0].gps_seconds, rig.Now() - 100);
}

TEST_F(NavAgeingTest, ExtendedEphemerisIsRefreshedWhenLessThan120sOfLifeRemain) {
  const uint32_t slot0 = 1590u * 604800u + 4 * 86400;
  for (int i = 0; i < 2; ++i) {
    Nav_Put_Slot_Time(rig.slots.get(), i, slot0 + kEphSlotSpacing * i);
    const CompactEph ce = Compact_From(brdc.first[1]);
    Nav_Put_Slot_SV(rig.slots.get(), i, 2, &ce);
  }
  const int64_t now = rig.Now();
  // Fetched while none is held.
  Nav_Take_Ext_Eph(&rig.st, &rig.env, &rig.nav, now);
  ASSERT_EQ(rig.nav.eph_state[1], kEphStateExtended);
  EXPECT_EQ(rig.nav.eph[1].gps_seconds, static_cast<int32_t>(slot0));
  EXPECT_EQ(rig.nav.usable[1], 1);
  // Life 120 s: kept; 119 s: a prediction for now + 120 (the next slot) is fetched.
  const int64_t span = Nav_Get_Eph_Life(0, &rig.nav.eph[1]) - rig.nav.eph[1].gps_seconds;
  EXPECT_EQ(span, brdc.first[1].fit_flag ? 21600 : 14400);
  for (int64_t life : {120, 119}) {
    // Sets the stamp back until the life ends exactly 120 or 119 s after now.
    rig.nav.eph[1].gps_seconds = static_cast<int32_t>(now + life - span);
    const int32_t before = rig.nav.eph[1].gps_seconds;
    Nav_Take_Ext_Eph(&rig.st, &rig.env, &rig.nav, now);
    if (life == 120) {
      EXPECT_EQ(rig.nav.eph[1].gps_seconds, before);
    } else {
      // Now is one hour into slot 0, and 120 s later is still inside it, so the new fetch brings
      // the stamp of slot 0 again.
      EXPECT_EQ(rig.nav.eph[1].gps_seconds, static_cast<int32_t>(slot0));
    }
  }
  // A broadcast ephemeris is never replaced.
  rig.nav.eph_state[1] = kEphStateBroadcast;
  // A stamp this old would trigger a fetch for an extended set; the broadcast state alone protects
  // it.
  rig.nav.eph[1].gps_seconds = 5;
  Nav_Take_Ext_Eph(&rig.st, &rig.env, &rig.nav, now);
  EXPECT_EQ(rig.nav.eph[1].gps_seconds, 5);
}

TEST_F(NavAgeingTest, AidedEphemerisUsableFlagByKind) {
  for (int kind : {1, 2}) {
    NavStageRig r{1590, 4 * 86400 + 3600};
    NavEncEph e = brdc.first[3];
    // All six health bits set, which marks the SV as unhealthy.
    e.health = 0x3F;
    RawEphRecord rec = Expected_Raw(e, 600);
    rec.gps_seconds = static_cast<int32_t>(r.Now() - 60);
    Nav_Pack_Eph_Short(&rec, &r.aid->eph[3]);
    r.aid->eph_state[3] = static_cast<uint8_t>(kind);
    Nav_Take_Eph_Aid(&r.st, &r.env, &r.nav, r.Now());
    EXPECT_EQ(r.nav.eph_state[3], kind);
    EXPECT_EQ(r.nav.eph_origin[3], kEphOriginAiding);
    EXPECT_EQ(r.nav.usable[3], kind == 1 ? 0 : 1) << kind;  // unhealthy: result 1 applies it
    EXPECT_EQ(r.nav.ext_aid_count, kind == 2 ? 1 : 0);
    // Kind 1 is also written to the image, as broadcast data would be. Kind 2 is a prediction: it
    // stays out of the image, is counted in ext_aid_count and is usable despite the health bits.
    EXPECT_EQ(Nv_Get_Eph(r.nv.get(), 4, nullptr), kind == 1 ? 1 : 0);
  }
}

TEST_F(NavAgeingTest, AidingExclusionAndOlderRecordsAreIgnored) {
  RawEphRecord rec = Expected_Raw(brdc.first[3], 600);
  rec.gps_seconds = static_cast<int32_t>(rig.Now() - 60);
  Nav_Pack_Eph_Short(&rec, &rig.aid->eph[3]);
  rig.aid->eph_state[3] = 1;
  // Bit 3 stands for SV 4, the one offered here, so its record must not be taken although it is
  // fresh.
  rig.nav.aid_exclude_mask = 1u << 3;
  Nav_Take_Eph_Aid(&rig.st, &rig.env, &rig.nav, rig.Now());
  EXPECT_EQ(rig.nav.eph_state[3], kEphStateNone);

  IonoParams newer{};
  newer.gps_seconds = static_cast<int32_t>(rig.Now() - 10);
  newer.alpha[0] = 7;
  rig.aid->iono = newer;
  rig.aid->iono_input = 1;
  rig.nav.iono.gps_seconds = static_cast<int32_t>(rig.Now() - 5);  // stored one is newer
  // Even with no valid set held, the newer stamp of the stored one keeps the assistance out. The
  // stamps are compared whatever the flag says.
  rig.nav.iono_valid = 0;
  Nav_Take_Iono_Aid(&rig.env, &rig.nav, rig.Now());
  EXPECT_EQ(rig.nav.iono_valid, 0);
  // With the stored stamp now older, the same offer is taken without being set again, so the first
  // refusal did not use it up.
  rig.nav.iono.gps_seconds = static_cast<int32_t>(rig.Now() - 5000);
  Nav_Take_Iono_Aid(&rig.env, &rig.nav, rig.Now());
  EXPECT_EQ(rig.nav.iono_valid, 1);
  EXPECT_EQ(rig.nav.iono.alpha[0], 7);
}

TEST_F(NavAgeingTest, PageCycleStaysStillWithoutTheFlags) {
  uint8_t rx_mode = 1;
  // The rig keeps a pointer to this local, so it must live through the epochs below, and the later
  // change of meas_time reaches the next epoch by itself.
  NavPageCycleIn in{1000.0, 1000, 10, &rx_mode};
  rig.env.page_cycle = &in;
  NavEncSubframe tx;
  NavEnc_Almanac_Page(Alm_From_Eph(brdc.first[0], 8192), 600, &tx);
  for (int i = 0; i < 40; ++i) rig.Epoch({{2, tx, 0}});
  EXPECT_EQ(rig.nav.frame_clock, 0);
  EXPECT_EQ(rig.nav.page_counter, 0);

  // With the test byte: waiting, then started by a subframe 1 after a subframe 5.
  rig.env.test_byte = 1;
  rig.Epoch({});
  // 254 stands for waiting and 255 for a subframe 5 seen. The subframe 1 that follows starts the
  // count at 1.
  EXPECT_EQ(rig.nav.frame_clock, 254);
  rig.Epoch({{2, tx, 0}});  // SV 1's almanac page is in subframe 5
  EXPECT_EQ(rig.nav.frame_clock, 255);
  NavEncSubframe sub[3];
  NavEnc_Ephemeris(brdc.first[0], 600, sub);
  rig.Epoch({{1, sub[0], 0}});
  EXPECT_EQ(rig.nav.frame_clock, 1);
  // The count rises by one per epoch and runs from 1 to 30, so thirty epochs bring it back to
  // where it began.
  for (int i = 0; i < 30; ++i) rig.Epoch({});
  EXPECT_EQ(rig.nav.frame_clock, 1);  // 31 wraps to 1
  // 5 s before the end of the week the cycle is given up: the count returns to 0 and the mode
  // byte, set to 1 at the start, is cleared.
  in.meas_time = 604795.0;
  rig.Epoch({});
  EXPECT_EQ(rig.nav.frame_clock, 0);
  EXPECT_EQ(rx_mode, 0);
}

}  // namespace
}  // namespace nav_ageing_test
