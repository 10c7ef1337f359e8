// Satellite-state refresh: when the table is rebuilt, which SVs are refreshed,
// continuity, extended ephemerides checked against the almanac, near SVs.
#include "engine/navdata/tests/nav_stage_fixture.h"

#include "engine/base/chan_meas_set.h"
#include "engine/navdata/sv_state_refresh.h"

namespace sv_state_refresh_test {
namespace {

constexpr int32_t kTow = 4 * 86400 + 3600;

// SetUp puts the broadcast ephemerides straight into the store, skipping reception, so each test
// starts with fresh data for the SVs in the file. The input record holds pointers to trx, elev,
// disable and early, so a test changes those members and the next Step sees it.
class SvRefreshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!brdc.ok) GTEST_SKIP() << "missing " << GnssData("brdc1820.10n");
    for (int sv = 1; sv <= 32; ++sv) {
      if (!brdc.first[sv - 1].sv) continue;
      rig.nav.eph[sv - 1] = Expected_Raw(brdc.first[sv - 1], kTow / 6);
      rig.nav.eph[sv - 1].gps_seconds = 1590 * 604800 + kTow;
      rig.nav.eph_state[sv - 1] = kEphStateBroadcast;
    }
    links = SvSourceLinks{rig.slots.get(), rig.nv.get(), rig.aid.get()};
    trx = TimeRxSample{1, 1590, double(kTow), 5};
    for (auto& e : elev) e = 30;
    in = SvRefreshIn{&trx, nullptr, 1, 100000, 0, elev, 1, disable, &early};
  }
  // Static, so the navigation file is read once for all tests, while the rig and the table are new
  // for each test.
  static inline Brdc brdc{"brdc1820.10n"};
  NavStageRig rig{1590, kTow};
  SvSourceLinks links{};
  TimeRxSample trx{};
  int8_t elev[32];
  uint8_t disable[32] = {};
  uint8_t early = 0;
  SvRefreshIn in{};
  SvRefreshState vis{};
  SvCurrentTime src{};
  std::unique_ptr<SvStateTable> table = std::make_unique<SvStateTable>();

  // The time moves by dt and accumulates over calls. The week is not carried, so steps must stay
  // inside it.
  void Step(double dt) {
    trx.tow += dt;
    Sv_Update_State_Table(&vis, &src, &in, &rig.nav, &links, table.get());
  }
};

TEST_F(SvRefreshTest, FirstCallBuildsThenRefreshesFew) {
  Step(0);
  ASSERT_EQ(vis.any_state, 1);
  int with_state = 0;
  for (const SvState& s : table->sv) with_state += s.source_kind == kSvSourceEphemeris;
  EXPECT_GT(with_state, 25);
  EXPECT_EQ(vis.tow, kTow);
  const SvState before = table->sv[4];
  Step(1);  // one second later: nothing is due yet, the oldest state may be picked
  EXPECT_EQ(vis.tow, kTow + 1);
  Step(30);  // ages pass the 25 s threshold: states are refreshed with continuity
  // SV 5 was built at the first call and is 31 s old here. One refresh in the two steps raises the
  // sequence by 1; a second one at the one-second step would make it 2.
  const SvState& after = table->sv[4];
  EXPECT_EQ(after.source_kind, kSvSourceEphemeris);
  EXPECT_NE(after.ref_tow, before.ref_tow);
  EXPECT_EQ(after.continuity_var, 0.0f);
  EXPECT_EQ(after.update_seq, before.update_seq + 1);
}

struct AgeCase {
  int16_t week;
  int32_t tow;
  int16_t sv_age;
  int rebuild;
  int32_t elapsed;
};

// With the table built at 1000 s, elapsed times from -10 to 100 s keep it, and -11, 101 or two
// weeks force a rebuild. One state that has already reached 450 s forces it too, even when just 1
// s has passed, while 449 does not.
TEST_F(SvRefreshTest, TableAgeDecidesTheRebuild) {
  const AgeCase cases[] = {
      {1590, 1000 + 100, 0, 0, 100}, {1590, 1000 + 101, 0, 1, 0}, {1590, 1000 - 10, 0, 0, -10},
      {1590, 1000 - 11, 0, 1, 0},    {1592, 1000, 0, 1, 0},       {1590, 1000 + 1, 450, 1, 1},
      {1590, 1000 + 1, 449, 0, 1},
  };
  for (const AgeCase& c : cases) {
    SvRefreshState v{};
    v.any_state = 1;
    v.week = 1590;
    v.tow = 1000;
    v.age[3] = c.sv_age;
    auto t = std::make_unique<SvStateTable>();
    // The aged entry needs a source, because a state without one is cleared instead of aged, as
    // the last block shows.
    t->sv[3].source_kind = kSvSourceEphemeris;
    SvCurrentTime s{0, c.tow, c.week, 0};
    EXPECT_EQ(Sv_Check_Table_Age(&s, &v, t.get(), disable, &rig.nav), c.rebuild) << c.week << " " << c.tow;
    if (!c.rebuild) {
      EXPECT_EQ(s.elapsed, c.elapsed);
    }
  }
  // The next week: 604795 -> 3 is 8 s.
  SvRefreshState v{};
  v.any_state = 1;
  v.week = 1590;
  v.tow = 604795;
  auto t = std::make_unique<SvStateTable>();
  SvCurrentTime s{0, 3, 1591, 0};
  EXPECT_EQ(Sv_Check_Table_Age(&s, &v, t.get(), disable, &rig.nav), 0);
  EXPECT_EQ(s.elapsed, 8);
  // A state whose source went away is cleared, not aged.
  t->sv[0].source_kind = kSvSourceEphemeris;
  // Clearing moves the sequence by 2, not by the 1 of a normal refresh, so a reader can tell that
  // the state was interrupted.
  rig.nav.eph_state[0] = 0;
  v.age[0] = 100;
  s = SvCurrentTime{0, 5, 1591, 0};
  Sv_Check_Table_Age(&s, &v, t.get(), disable, &rig.nav);
  EXPECT_EQ(t->sv[0].source_kind, kSvSourceNone);
  EXPECT_EQ(t->sv[0].update_seq, 2);
  EXPECT_EQ(v.age[0], 0);
}

TEST_F(SvRefreshTest, OverLimitDropsTheLowestReasonsFirst) {
  // The ephemerides from SetUp would all be candidates, so the store is emptied and only the six
  // SVs set up below compete.
  std::memset(&rig.nav, 0, sizeof rig.nav);
  std::memset(rig.nav.usable, 1, sizeof rig.nav.usable);
  auto t = std::make_unique<SvStateTable>();
  SvRefreshState v{};
  // Reasons 1, 1, 2, 3, 4, 4 for SVs 1-6.
  t->sv[0].source_kind = t->sv[1].source_kind = kSvSourceEphemeris;
  v.age[0] = v.age[1] = 30;
  t->sv[2].source_kind = kSvSourceAlmanac;
  v.age[2] = 200;
  rig.nav.eph_state[3] = kEphStateBroadcast;
  rig.nav.alm_state[4] = rig.nav.alm_state[5] = 1;
  SvCurrentTime s{1, 0, 1590, 0};
  uint8_t sel[32];
  // Six candidates meet a limit of four. Those with reasons 1, 1, 2 and 3 stay, and the two with
  // the highest number, SVs 5 and 6, are dropped.
  EXPECT_EQ(Sv_Select_Refresh(&s, &v, t.get(), &rig.nav, rig.slots.get(), elev, disable, &early, sel), 4);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(sel[i], i < 4 ? 1 : 0) << i;
  // The early-start flag lifts the limit once.
  early = 1;
  EXPECT_EQ(Sv_Select_Refresh(&s, &v, t.get(), &rig.nav, rig.slots.get(), elev, disable, &early, sel), 6);
  // The flag moves from 1 to 2 once used, which keeps the limit from being lifted again at the
  // next call.
  EXPECT_EQ(early, 2);
  // A marked SV is selected and its mark cleared.
  Nav_Set_SV_Mark(rig.slots.get(), 20);
  early = 0;
  Sv_Select_Refresh(&s, &v, t.get(), &rig.nav, rig.slots.get(), elev, disable, &early, sel);
  EXPECT_EQ(Nav_Is_SV_Marked(rig.slots.get(), 20), 0);
}

TEST_F(SvRefreshTest, ContinuityOfConsecutiveEphemerisStates) {
  auto t = std::make_unique<SvStateTable>();
  t->sv[0].source_kind = kSvSourceEphemeris;
  t->sv[0].ref_week = 1590;
  t->sv[0].ref_tow = 1000;
  // After 255 the expected next sequence number is 5, not 0 as a plain byte wrap would give.
  t->sv[0].update_seq = 255;
  // The allowed gap is not symmetric: 450 s forward is still continuous, but backward the last
  // accepted value is 449 s.
  for (int32_t dt : {-449, 450, -450, 451}) {
    SvState n{};
    n.source_kind = kSvSourceEphemeris;
    SvCurrentTime s{0, 1000 + dt, 1590, 1};
    Sv_Set_Continuity(0, &n, &vis, &s, t.get());
    EXPECT_EQ(n.update_seq, 5);
    EXPECT_EQ(n.continuity_var, (dt >= -449 && dt <= 450) ? 0.0f : kSvContinuityUnconfirmed) << dt;
  }
}

TEST_F(SvRefreshTest, ExtendedEphemerisFarFromItsAlmanacIsDropped) {
  Step(0);
  const int sv = 6;
  // The almanac puts the SV elsewhere along its orbit.
  NavEncEph e = brdc.first[sv - 1];
  e.m0 += 0.01;
  NavEncSubframe page;
  NavEnc_Almanac_Page(Alm_From_Eph(e, 86 * 4096), kTow / 6, &page);
  SubframeWords sf;
  uint16_t m;
  Receive_Subframe(page, &sf, &m);
  // Page words 3 to 10 sit at indexes 2 to 9 of the received subframe, while the almanac record
  // starts at word 3, hence the shift by 2.
  for (int w = 0; w < 8; ++w) rig.nav.alm[sv - 1].words[w] = sf.words[2 + w];
  rig.nav.alm[sv - 1].week = 1590;
  rig.nav.alm_state[sv - 1] = rig.nav.alm_valid[sv - 1] = 1;
  // Only the state is relabelled; the orbit words are still the broadcast ones, so the mismatch
  // comes from the shifted almanac alone.
  rig.nav.eph_state[sv - 1] = kEphStateExtended;
  Step(1);
  // A failed check must do four things: request the drop, mark the slot store with an orbit
  // change, fall back to the almanac in the table, and leave a record for this SV in the saved
  // store.
  EXPECT_EQ(rig.nav.eph_drop_req[sv - 1], 1);
  EXPECT_EQ(Nav_Get_SV_Change_Kind(rig.slots.get(), sv), kSlotKindOrbit);
  EXPECT_EQ(table->sv[sv - 1].source_kind, kSvSourceAlmanac);
  uint32_t bad = 0;
  EXPECT_EQ(Nv_Get_Long_Eph_Time(rig.nv.get(), sv, &bad), 1);
  // Checked once per almanac.
  rig.nav.eph_drop_req[sv - 1] = 0;
  Step(1);
  // The ephemeris is still labelled extended and the almanac is unchanged, so a repeated request
  // would mean the check ran twice.
  EXPECT_EQ(rig.nav.eph_drop_req[sv - 1], 0);
}

TEST_F(SvRefreshTest, NeighbourTable) {
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(kSvNeighbours[14][k], 0);
    EXPECT_EQ(kSvNeighbours[31][k], 0);
  }
  EXPECT_EQ(kSvNeighbours[0][0], 31);
  EXPECT_EQ(kSvNeighbours[30][7], 22);
  EXPECT_EQ(kSvNeighbours[15][0], 25);
}

TEST_F(SvRefreshTest, NearSvsOfTheStrongestChannel) {
  auto t = std::make_unique<SvStateTable>();
  for (int i = 0; i < 30; ++i) {
    t->sv[i].source_kind = kSvSourceEphemeris;
    // 7 and 30 share no factor, so the 30 SVs get distinct places 1000 m apart on one axis. SV 4
    // sits at 21000, with equal distances on its two sides, which is why the order check accepts
    // ties.
    t->sv[i].pos[0] = 1000.0 * ((i * 7) % 30);
  }
  auto meas = std::make_unique<ChanMeasSet>();
  std::memset(meas.get(), 0, sizeof *meas);
  meas->sv[2] = 4;
  meas->lock_byte[2] = 64;
  meas->level[2] = 40;
  meas->sv[5] = 9;
  meas->lock_byte[5] = 64;
  meas->level[5] = 40;  // equal level: the first channel stays
  uint8_t list[16];
  int32_t n = 0;
  ASSERT_EQ(Acq_Find_Near_SVs(1, 3, t.get(), meas.get(), list, &n), 1);
  ASSERT_EQ(n, 16);
  double last = -1;
  for (int k = 0; k < n; ++k) {
    // The reference SV is at distance 0 from itself and would lead the list if it were not left
    // out.
    EXPECT_NE(list[k], 4);
    const double d = std::fabs(t->sv[list[k] - 1].pos[0] - t->sv[3].pos[0]);
    EXPECT_GE(d, last);
    last = d;
  }
  EXPECT_EQ(Acq_Find_Near_SVs(1, 2, t.get(), meas.get(), list, &n), 0);
  EXPECT_EQ(n, 0);
  meas->level[2] = meas->level[5] = 34;
  EXPECT_EQ(Acq_Find_Near_SVs(1, 3, t.get(), meas.get(), list, &n), 0);
}

}  // namespace
}  // namespace sv_state_refresh_test
