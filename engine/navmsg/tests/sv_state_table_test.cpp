// State table rebuild from the broadcast ephemerides of 2010-07-01 (brdc1820.10n), source
// loading and its failure paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/sv_state_table.h"
#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/tests/data_path.h"

namespace {

// A navigation-data store of the loader's shape.
struct Store {
  uint8_t usable[kNumSv], eph_valid[kNumSv], alm_valid[kNumSv], eph_drop[kNumSv], alm_drop[kNumSv];
  uint8_t eph_state[kNumSv], alm_state[kNumSv];
  RawEphRecord eph[kNumSv];
  RawAlmRecord alm[kNumSv];
  uint32_t alm_mask;
  // Incremented by the two callbacks set in the constructor, so tests can count how often the
  // loader runs each check.
  int ext_checks = 0, aid_checks = 0;
  // Points into this object's own arrays and carries its address as callback context, so a Store
  // must stay where it was built; a copy's view would still refer to the original.
  SvSourceView view{};

  // Starts with every SV usable and marked valid but with both state arrays 0, which means nothing
  // is stored. A test enables a source by filling its record and setting eph_state or alm_state.
  Store() {
    std::memset(usable, 1, sizeof usable);
    std::memset(eph_valid, 1, sizeof eph_valid);
    std::memset(alm_valid, 1, sizeof alm_valid);
    std::memset(eph_drop, 0, sizeof eph_drop);
    std::memset(alm_drop, 0, sizeof alm_drop);
    std::memset(eph_state, 0, sizeof eph_state);
    std::memset(alm_state, 0, sizeof alm_state);
    std::memset(eph, 0, sizeof eph);
    std::memset(alm, 0, sizeof alm);
    alm_mask = 0;
    view = SvSourceView{usable, eph_valid, alm_valid, eph_drop, alm_drop, eph_state, alm_state,
                        eph,    alm,       &alm_mask, this,     nullptr,  nullptr,   nullptr};
    // The lambdas capture nothing and reach the Store through the context pointer.
    view.check_ext_eph = [](void* c, int32_t, const double*, double, int32_t, int32_t) {
      ++static_cast<Store*>(c)->ext_checks;
    };
    view.check_aid_eph = [](void* c, int32_t, const SvEphemeris*, const SvState*, int32_t, int32_t) {
      ++static_cast<Store*>(c)->aid_checks;
    };
  }
};

// A failed ASSERT in a void helper returns from the helper only; the calling test records the
// failure and goes on.
void EncodeEph(const RinexNavEph& r, RawEphRecord* rec) { ASSERT_TRUE(NavEnc_Raw_Eph_From_Rinex(r, 0, rec)); }

// An almanac page of a plausible orbit for SV index sv.
void EncodeAlm(int sv, int week, int toa, double af0, RawAlmRecord* rec) {
  NavEncAlm a;
  a.sv = sv + 1;
  a.e = 0.01;
  a.toa = toa;
  a.sqrt_a = 5153.6;
  a.omega0 = 1.0 + 0.1 * sv;
  a.omega = 0.5;
  a.m0 = 0.2 * sv;
  a.omega_dot = -8e-9;
  a.af0 = af0;
  NavEncSubframe page;
  // The page is encoded as a full subframe and decoded back, so the record gets words in the form
  // a receiver would store.
  NavEnc_Almanac_Page(a, 0, &page);
  SubframeWords sf;
  ASSERT_EQ(NavEnc_Decode_Subframe(page, &sf), 0);
  *rec = RawAlmRecord{};
  rec->week = static_cast<int16_t>(week);
  // The first two subframe words are skipped; the record holds the eight that follow.
  for (int i = 0; i < 8; ++i) rec->words[i] = sf.words[i + 2];
}

constexpr int kWeek = 1590;  // 2010-07-01 is Thursday of GPS week 1590
// Day 4 of the week at 02:00, 352800 s.
constexpr int kTow = 4 * 86400 + 7200;

TEST(SvStateTable, RebuildFromBrdcMatchesDirectStates) {
  if (!HaveGnssData("brdc1820.10n")) GTEST_SKIP() << "missing " << GnssDataFile("brdc1820.10n");
  RinexNavFile nav;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Nav(GnssDataFile("brdc1820.10n"), &nav, &err)) << err;
  Store st;
  // Per SV the healthy record whose toe is nearest the rebuild time.
  const RinexNavEph* pick[kNumSv] = {};
  // The pointers refer to elements of nav.eph, which must therefore not be changed while pick is
  // in use.
  for (const RinexNavEph& r : nav.eph) {
    if (r.prn < 1 || r.prn > kNumSv || r.health != 0) continue;
    const double dt = std::fabs(kTow - r.toe);
    const RinexNavEph*& p = pick[r.prn - 1];
    // p is a reference to the SV's slot, so assigning it updates pick. Both comparisons are
    // strict: a toe of 345600, exactly 7200 s away, is left out, and on a tie the earlier record
    // stays.
    if (dt < 7200 && (!p || dt < std::fabs(kTow - p->toe))) p = &r;
  }
  int loaded = 0;
  for (int sv = 0; sv < kNumSv; ++sv) {
    if (!pick[sv]) continue;
    EncodeEph(*pick[sv], &st.eph[sv]);
    st.eph_state[sv] = 1;
    ++loaded;
  }
  // At least 17 SVs are needed to see the look-ahead sequence wrap below.
  ASSERT_GE(loaded, 20);

  SvRefreshState vis{};
  SvCurrentTime src{};
  SvStateTable table{};
  // The 0.4 s fraction is there to show that the rebuild works on whole seconds: vis.tow must
  // equal kTow.
  const TimeRxSample rx{1, kWeek, kTow + 0.4, 8};
  const uint8_t disable[kNumSv] = {};
  uint8_t early = 0;
  Sv_Build_State_Table(&vis, &src, &rx, nullptr, 50000, &st.view, disable, 1, &early, &table);
  EXPECT_EQ(vis.any_state, 1);
  EXPECT_EQ(vis.week, kWeek);
  EXPECT_EQ(vis.tow, kTow);
  EXPECT_EQ(early, 0);  // tick beyond the first two seconds

  // Staggered look-ahead: 15, 14, ..., 0, then 15 again for the 17th ephemeris SV.
  int n = 0;
  for (int sv = 0; sv < kNumSv; ++sv) {
    const SvState& s = table.sv[sv];
    if (!pick[sv]) {
      EXPECT_EQ(s.source_kind, kSvSourceNone) << sv;
      EXPECT_EQ(s.continuity_var, kSvContinuityUnconfirmed);
      continue;
    }
    const int off = 15 - (n % 16);
    ++n;
    // Age is negative because the state's reference time lies ahead of the current time by off
    // seconds.
    EXPECT_EQ(vis.age[sv], -off) << sv;
    ASSERT_EQ(s.source_kind, kSvSourceEphemeris) << sv;
    EXPECT_EQ(s.sv, sv + 1);
    EXPECT_EQ(s.ref_tow, kTow + off);
    EXPECT_EQ(s.update_seq, 0);
    EXPECT_EQ(s.continuity_var, kSvContinuityUnconfirmed);
    // The same state computed directly from the decoded ephemeris.
    SvEphemeris eph{};
    ASSERT_EQ(Nav_Decode_Eph_Words(kWeek, kTow, &st.eph[sv], &eph), 1);
    eph.sv = static_cast<uint8_t>(sv + 1);
    SvState direct{};
    Sv_Calc_State(1, 0, kWeek, kTow + off, &eph, &direct);
    for (int c = 0; c < 3; ++c) {
      // Exact equality is intended: the same decode and calculation on the same inputs must give
      // identical doubles, so no tolerance is allowed.
      EXPECT_EQ(s.pos[c], direct.pos[c]);
      EXPECT_EQ(s.vel[c], direct.vel[c]);
    }
    EXPECT_EQ(s.clock_bias, direct.clock_bias);
    EXPECT_EQ(s.range_var, direct.range_var);
    EXPECT_EQ(st.eph_valid[sv], 0);  // consumed by the loader
  }
  // Each loaded ephemeris must reach both checks exactly once.
  EXPECT_EQ(st.ext_checks, loaded);
  EXPECT_EQ(st.aid_checks, loaded);
}

TEST(SvStateTable, AlmanacOffsetsAndCheckMask) {
  Store st;
  for (int sv = 0; sv < 24; ++sv) {
    // The toa 147456 is 36 x 4096.
    EncodeAlm(sv, kWeek, 147456, 1e-5, &st.alm[sv]);
    st.alm_state[sv] = 1;
  }
  st.alm[3].words[2] |= 0x01;  // SV 4: signal health bits not zero
  st.eph_state[5] = 2;         // SV 6: extended ephemeris that fails to decode (all words 0)
  SvRefreshState vis{};
  SvCurrentTime src{};
  SvStateTable table{};
  const TimeRxSample rx{1, kWeek, static_cast<double>(kTow), 8};
  const uint8_t disable[kNumSv] = {};
  uint8_t early = 0;
  Sv_Build_State_Table(&vis, &src, &rx, nullptr, 1500, &st.view, disable, 1, &early, &table);
  EXPECT_EQ(early, 1);
  // Almanac look-ahead 60, 57, ..., 3, then 59.
  const int expect[24] = {60, 57, 54, 51, 48, 45, 42, 39, 36, 33, 30, 27, 24, 21, 18, 15, 12, 9, 6, 3, 59, 56, 53, 50};
  for (int sv = 0; sv < 24; ++sv) {
    EXPECT_EQ(table.sv[sv].source_kind, kSvSourceAlmanac) << sv;
    EXPECT_EQ(vis.age[sv], -expect[sv]) << sv;
  }
  // The failed extended ephemeris was dropped and the almanac used instead.
  EXPECT_EQ(st.eph_state[5], 0);
  EXPECT_EQ(st.eph_drop[5], 1);
  // Cross-check bits: almanac states of SVs without ephemeris (SV 6 lost its own) and with
  // healthy signal bits.
  uint32_t want = 0;
  // Gives 0xFFFFF7. Index 3 is missing from the mask only; the loop above still expects an almanac
  // state for it.
  for (int sv = 0; sv < 24; ++sv)
    if (sv != 3) want |= 1u << sv;
  EXPECT_EQ(st.alm_mask, want);
}

TEST(SvLoadSource, RefusalsAndFailures) {
  struct Case {
    const char* name;
    uint8_t eph_state, alm_state, usable, disabled;
    double af0;
    int32_t kind;
    // The columns separate two outcomes. A refused source (disabled, not usable, or state 2) keeps
    // its stored state and sets no drop flag, while an almanac that fails to decode has its state
    // cleared and its drop flag set.
    uint8_t alm_state_after, alm_drop_after;
  } cases[] = {
      {"nothing stored", 0, 0, 1, 0, 1e-5, kSvSourceNone, 0, 0},
      {"almanac", 0, 1, 1, 0, 1e-5, kSvSourceAlmanac, 1, 0},
      {"disabled", 0, 1, 1, 1, 1e-5, kSvSourceNone, 1, 0},
      {"not usable", 0, 1, 0, 0, 1e-5, kSvSourceNone, 1, 0},
      {"almanac state 2 is not a source", 0, 2, 1, 0, 1e-5, kSvSourceNone, 2, 0},
      {"clock terms both zero", 0, 1, 1, 0, 0.0, kSvSourceNone, 0, 1},
  };
  for (const Case& c : cases) {
    Store st;
    const int sv = 7;
    // The record is encoded even for the "nothing stored" case, so there the zero state alone must
    // keep it from being used.
    EncodeAlm(sv, kWeek, 147456, c.af0, &st.alm[sv]);
    st.eph_state[sv] = c.eph_state;
    st.alm_state[sv] = c.alm_state;
    st.usable[sv] = c.usable;
    uint8_t disable[kNumSv] = {};
    disable[sv] = c.disabled;
    SvCurrentTime src{0, kTow, kWeek, 99};
    SvEphemeris eph{};
    Sv_Load_Source(sv, &src, disable, &st.view, &eph);
    EXPECT_EQ(src.source_kind, c.kind) << c.name;
    EXPECT_EQ(st.alm_state[sv], c.alm_state_after) << c.name;
    EXPECT_EQ(st.alm_drop[sv], c.alm_drop_after) << c.name;
    if (c.kind == kSvSourceAlmanac) {
      // SV numbers are one-based while the array index is zero-based: index 7 is SV 8. The
      // almanac's toa becomes the toe of the converted ephemeris.
      EXPECT_EQ(eph.sv, sv + 1);
      EXPECT_EQ(eph.toe, 147456);
    }
  }
  // Out-of-range SV index: nothing happens.
  Store st;
  SvCurrentTime src{0, kTow, kWeek, 5};
  SvEphemeris eph{};
  const uint8_t disable[kNumSv] = {};
  Sv_Load_Source(32, &src, disable, &st.view, &eph);
  EXPECT_EQ(src.source_kind, kSvSourceNone);
}

TEST(SvStateAtOffset, WeekRolloverAndNoTime) {
  Store st;
  EncodeAlm(0, kWeek, 147456, 1e-5, &st.alm[0]);
  st.alm_state[0] = 1;
  SvRefreshState vis{};
  SvCurrentTime src{0, 604790, kWeek, 0};
  const uint8_t disable[kNumSv] = {};
  SvState out{};
  // Only an almanac is stored, so the 60 s look-ahead applies and not the 15 s one: 604790 + 60 =
  // 604850, which is 50 s into the next week.
  Sv_Calc_State_At_Offset(0, 15, 60, &out, &src, &vis, disable, &st.view);
  EXPECT_EQ(out.ref_week, kWeek + 1);
  EXPECT_EQ(out.ref_tow, 50);
  // 604740 + 60 = 604800, and only a sum above the week length rolls over.
  src.tow = 604740;  // exactly the end of the week stays
  Sv_Calc_State_At_Offset(0, 15, 60, &out, &src, &vis, disable, &st.view);
  EXPECT_EQ(out.ref_week, kWeek);
  EXPECT_EQ(out.ref_tow, 604800);

  // Without a usable time the rebuild only clears the table.
  SvStateTable table{};
  // Stale values are planted so that the checks below prove the table was cleared, not merely left
  // untouched.
  table.sv[0].source_kind = kSvSourceEphemeris;
  table.sv[0].update_seq = 7;
  const TimeRxSample rx{0, 0, 0.0, 0};
  uint8_t early = 0;
  Sv_Build_State_Table(&vis, &src, &rx, nullptr, 0, &st.view, disable, 1, &early, &table);
  EXPECT_EQ(table.sv[0].source_kind, kSvSourceNone);
  EXPECT_EQ(table.sv[0].update_seq, 0);
  EXPECT_EQ(vis.any_state, 0);
  // The tick is 0, yet the flag stays 0, unlike the earlier rebuild at tick 1500 with a usable
  // time.
  EXPECT_EQ(early, 0);
}

}  // namespace
