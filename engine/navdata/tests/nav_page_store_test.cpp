// Page store and the prediction of the next subframe: collection from encoded
// streams, prediction timing, HOW solving, set replacement, image round trip.
#include "engine/navdata/tests/nav_stage_fixture.h"

#include "engine/base/le_bytes.h"
#include "engine/navdata/nav_page_predict.h"
#include "engine/navdata/nav_page_store.h"
#include "engine/navdata/start_restore.h"
#include "engine/navmsg/nav_subframe.h"

namespace nav_page_store_test {
namespace {

constexpr int32_t kTow = 4 * 86400 + 3600;

class NavPageStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!brdc.ok) GTEST_SKIP() << "missing " << GnssData("brdc1820.10n");
    std::memset(ps.get(), 0, sizeof *ps);
    Nav_Init_Page_Store(ps.get());
    rig.env.pages = ps.get();
    rig.rx.time_class = 11;
    rig.rx.tick = 1000;
    rig.env.dsp_tick = 1000;
  }
  static inline Brdc brdc{"brdc1820.10n"};
  std::unique_ptr<NavPageStore> ps = std::make_unique<NavPageStore>();
  NavStageRig rig{1590, kTow};

  // A data page of subframe 4 with the given SV ID.
  static NavEncSubframe Special(int id, uint32_t how, uint32_t fill) {
    uint32_t d[10] = {};
    d[0] = 0x8B0000u;
    d[1] = (how << 7) | (4u << 2);
    d[2] = (1u << 22) | (static_cast<uint32_t>(id) << 16) | (fill & 0xFFFFu);
    for (int n = 3; n < 10; ++n) d[n] = (fill * (n + 1)) & 0xFFFFFFu;
    NavEncSubframe out;
    NavEnc_Finish_Subframe(d, &out);
    return out;
  }

  // Everything an SV's prediction needs, sent by SV `tx`.
  void Collect_All(int tx) {
    const uint32_t how = kTow / 6;
    for (int sv = 1; sv <= 32; ++sv) {
      NavEncEph e = brdc.first[sv - 1];
      if (!e.sv) {
        e = brdc.first[0];
        e.sv = sv;
      }
      NavEncSubframe page;
      NavEnc_Almanac_Page(Alm_From_Eph(e, 86 * 4096), how, &page);
      rig.Epoch({{tx, page, 0}});
    }
    NavEncSubframe sub[3];
    NavEnc_Ephemeris(brdc.first[tx - 1], how, sub);
    rig.Epoch({{tx, sub[0], 0}, {tx, sub[1], 0}, {tx, sub[2], 0}});
    for (int id : {57, 62, 53, 54, 58, 59, 60, 61, 55, 52}) rig.Epoch({{tx, Special(id, how, 0x1234u + id), 0}});
    NavEncIonoUtc p;
    p.wnt = 1590 % 256;
    p.tot = 80;
    NavEncSubframe p18;
    NavEnc_Iono_Utc_Page(p, how, &p18);
    uint8_t h24[24] = {}, h8[8] = {};
    NavEncSubframe p51, p63;
    NavEnc_Health_1_24_Page(86, 1590 % 256, h24, how, &p51);
    NavEnc_Health_25_32_Page(h8, how, &p63);
    rig.Epoch({{tx, p18, 0}, {tx, p51, 0}, {tx, p63, 0}});
  }

  // Receiver time so that the baseband tick `tick` falls at time of week t.
  void At(double t) {
    rig.rx.tow = t;
    rig.rx.tick = 5000;
  }
};

TEST_F(NavPageStoreTest, CollectedStreamMakesTheSvCompleteAndPredictsItsNextSubframes) {
  const int tx = 5;
  Collect_All(tx);
  EXPECT_EQ(ps->pred_complete[tx - 1], 1);
  EXPECT_EQ(ps->pred_complete[tx], 0);  // SV 6 sent nothing of its own
  NavPredChan chans[16] = {};
  chans[3] = NavPredChan{static_cast<uint8_t>(tx), 60, 10, 200, 5, 0, 0, 777};
  int8_t elev[32];
  for (auto& e : elev) e = -99;
  NavPredPacket out[kPredMaxSvs];
  // Predict subframes 1-3 (from page 1 subframe 5) and an almanac and the NMCT page.
  struct Want {
    double t;  // receiver time of week at the tick
    int subframe;
    int page;
  };
  for (const Want& w : {Want{kTow - 6 + 3.0, 1, 0}, Want{kTow + 3.0, 2, 0}, Want{kTow + 6 + 3.0, 3, 0},
                        Want{kTow + 12 + 3.0, 4, 0}, Want{kTow + 18 + 3.0, 5, 0}}) {
    At(w.t - 3.0 + 0.5);  // arm near the boundary
    ps->armed = 0;
    EXPECT_EQ(Nav_Send_Subframe_Prediction(ps.get(), &rig.rx, 5000, chans, elev, 0, out), 0);
    EXPECT_EQ(ps->armed, 1);
    At(w.t);
    const int n = Nav_Send_Subframe_Prediction(ps.get(), &rig.rx, 5000, chans, elev, 0, out);
    ASSERT_EQ(n, 1) << w.t;
    EXPECT_EQ(out[0].words[0], tx);
    NavEncSubframe got;
    for (int i = 0; i < 10; ++i) got.words[i] = (uint32_t(out[0].words[3 + 2 * i]) << 16) | out[0].words[4 + 2 * i];
    SubframeWords sf;
    ASSERT_EQ(NavEnc_Decode_Subframe(got, &sf), 0);
    EXPECT_EQ(got.words[1] & 3u, 0u);  // HOW solved: D29 = D30 = 0
    EXPECT_EQ(Nav_Get_Subframe_ID(&sf), w.subframe);
    const int64_t next_start = (static_cast<int64_t>(std::floor(w.t / 6.0)) + 1) * 6;
    EXPECT_EQ(Nav_Get_HOW_TOW(&sf), next_start + 6);
    const uint32_t start_tick = (uint32_t(out[0].words[1]) << 16) | out[0].words[2];
    EXPECT_EQ(start_tick, static_cast<uint32_t>(next_start) * 1000u + 777u);
    if (Nav_Get_Subframe_ID(&sf) <= 3) {
      NavEncSubframe sub[3];
      NavEnc_Ephemeris(brdc.first[tx - 1], kTow / 6, sub);
      SubframeWords want;
      NavEnc_Decode_Subframe(sub[Nav_Get_Subframe_ID(&sf) - 1], &want);
      for (int i = 2; i < 10; ++i) EXPECT_EQ(sf.words[i], want.words[i]) << i;
    }
    EXPECT_EQ(ps->armed, 0);
    // Once per subframe.
    EXPECT_EQ(Nav_Send_Subframe_Prediction(ps.get(), &rig.rx, 5000, chans, elev, 0, out), 0);
  }
}

struct WindowCase {
  double s;
  bool armed;
  int sent;
  bool armed_after;
};

TEST_F(NavPageStoreTest, SendWindowAndArming) {
  Collect_All(7);
  NavPredChan chans[16] = {};
  chans[0] = NavPredChan{7, 60, 10, 200, 5, 0, 0, 0};
  int8_t elev[32];
  for (auto& e : elev) e = -99;
  const WindowCase cases[] = {
      {2.49, true, 0, true},  {2.5, true, 1, false},  {4.0, true, 1, false},  {4.01, true, 0, true},
      {0.99, false, 0, true}, {5.01, false, 0, true}, {3.0, false, 0, false}, {1.5, false, 0, false},
  };
  for (const WindowCase& c : cases) {
    ps->armed = c.armed ? 1 : 0;
    At(kTow + c.s);
    NavPredPacket out[kPredMaxSvs];
    EXPECT_EQ(Nav_Send_Subframe_Prediction(ps.get(), &rig.rx, 5000, chans, elev, 0, out), c.sent) << c.s;
    EXPECT_EQ(ps->armed, c.armed_after ? 1 : 0) << c.s;
  }
  // Class 10 sends nothing.
  ps->armed = 1;
  rig.rx.time_class = 10;
  At(kTow + 3.0);
  NavPredPacket out[kPredMaxSvs];
  EXPECT_EQ(Nav_Send_Subframe_Prediction(ps.get(), &rig.rx, 5000, chans, elev, 0, out), 0);
}

TEST_F(NavPageStoreTest, EndOfWeekWrapsToSubframe1Page1AndHowZero) {
  Collect_All(9);
  NavPredChan chans[16] = {};
  chans[0] = NavPredChan{9, 60, 10, 200, 5, 0, 0, 0};
  int8_t elev[32];
  for (auto& e : elev) e = -99;
  ps->armed = 1;
  At(604800.0 - 6 + 3.0);  // subframe 5 page 25 of the last frame of the week
  NavPredPacket out[kPredMaxSvs];
  ASSERT_EQ(Nav_Send_Subframe_Prediction(ps.get(), &rig.rx, 5000, chans, elev, 0, out), 1);
  NavEncSubframe got;
  for (int i = 0; i < 10; ++i) got.words[i] = (uint32_t(out[0].words[3 + 2 * i]) << 16) | out[0].words[4 + 2 * i];
  SubframeWords sf;
  ASSERT_EQ(NavEnc_Decode_Subframe(got, &sf), 0);
  EXPECT_EQ(Nav_Get_Subframe_ID(&sf), 1);
  EXPECT_EQ(Nav_Get_HOW_TOW(&sf), 6);  // next start 0: the HOW counts the subframe after it
  EXPECT_EQ((uint32_t(out[0].words[1]) << 16) | out[0].words[2], 0u);

  // The last subframe of the week carries HOW count 0.
  ps->armed = 1;
  At(604800.0 - 12 + 3.0);
  ASSERT_EQ(Nav_Send_Subframe_Prediction(ps.get(), &rig.rx, 5000, chans, elev, 0, out), 1);
  for (int i = 0; i < 10; ++i) got.words[i] = (uint32_t(out[0].words[3 + 2 * i]) << 16) | out[0].words[4 + 2 * i];
  ASSERT_EQ(NavEnc_Decode_Subframe(got, &sf), 0);
  EXPECT_EQ(Nav_Get_HOW_TOW(&sf), 0);
  EXPECT_EQ(Nav_Get_Subframe_ID(&sf), 5);
}

TEST_F(NavPageStoreTest, EncodedHowSolvesItsLastBitsAndWord3IsNotInverted) {
  for (uint32_t how = 0; how < 400; ++how) {
    uint32_t d[10];
    d[0] = 0x8B0000u | (how & 0xFFFFu);
    d[1] = (how << 7) | (((how % 5) + 1) << 2);
    for (int n = 2; n < 10; ++n) d[n] = (0x9E3779u * (how + n)) & 0xFFFFFFu;
    uint32_t tx[10];
    Nav_Encode_Subframe(d, tx);
    ASSERT_EQ(tx[1] & 3u, 0u) << how;
    EXPECT_EQ((tx[2] >> 6) & 0xFFFFFFu, d[2]);  // not inverted
    uint32_t d29 = 0, d30 = 0;
    for (int n = 0; n < 10; ++n) {
      uint32_t data = 0;
      ASSERT_EQ(Nav_Check_Word(d29, d30, tx[n], &data), 1) << how << " " << n;
      if (n != 1) {
        EXPECT_EQ(data, d[n]);
      }
      d29 = (tx[n] >> 1) & 1u;
      d30 = tx[n] & 1u;
    }
  }
}

TEST_F(NavPageStoreTest, NewUtcReferenceReplacesTheOlderSet) {
  auto page18 = [](int wnt, int tot) {
    NavEncIonoUtc p;
    p.wnt = wnt % 256;
    p.tot = tot;
    NavEncSubframe out;
    NavEnc_Iono_Utc_Page(p, kTow / 6, &out);
    return out;
  };
  rig.Epoch({{1, page18(1590, 10), 0}});
  rig.Epoch({{2, page18(1590, 20), 0}});
  ASSERT_EQ(ps->utc_set_index[0], 0);
  ASSERT_EQ(ps->utc_set_index[1], 1);
  EXPECT_EQ(ps->utc_ref_time[0], 1590 * 604800 + 10 * 4096);
  rig.Epoch({{3, page18(1590, 30), 0}});
  EXPECT_EQ(ps->utc_set_index[2], 0);  // replaced the older set 0
  EXPECT_EQ(ps->utc_set_index[0], kPageNone);
  EXPECT_EQ(ps->utc_set_index[1], 1);
  rig.Epoch({{4, page18(1590, 5), 0}});  // older than both: not kept
  EXPECT_EQ(ps->utc_set_index[3], kPageNone);
}

TEST_F(NavPageStoreTest, SubframeWithWordErrorsIsNeverCollected) {
  NavEncSubframe sub[3];
  NavEnc_Ephemeris(brdc.first[4], kTow / 6, sub);
  rig.Epoch({{5, sub[0], 1u << 8}});
  EXPECT_EQ(ps->eph_present[4][0], 0);
  EXPECT_EQ(ps->last_collect_time, 0);
  rig.Epoch({{5, sub[0], 0}});
  EXPECT_EQ(ps->eph_present[4][0], 1);
  EXPECT_EQ(ps->eph_block[4], (kTow - 6) / 7200);
}

TEST_F(NavPageStoreTest, SavedImageRestoresTheStore) {
  Collect_All(11);
  auto copy = std::make_unique<NavPageStore>();
  Nav_Restart_Page_Store(copy.get(), rig.nv.get());
  EXPECT_EQ(copy->armed, 1);
  Nav_Mark_Pred_Complete(copy.get());
  EXPECT_EQ(copy->pred_complete[10], 1);
  EXPECT_EQ(std::memcmp(copy->alm, ps->alm, sizeof ps->alm), 0);
  EXPECT_EQ(std::memcmp(copy->eph[10].sf, ps->eph[10].sf, sizeof ps->eph[10].sf), 0);
  EXPECT_EQ(std::memcmp(copy->special, ps->special, sizeof ps->special), 0);
  EXPECT_EQ(copy->utc_ref_time[0], ps->utc_ref_time[0]);
  EXPECT_EQ(copy->eph_block[10], ps->eph_block[10]);
  // A page record with a bad checksum is ignored.
  rig.nv->bytes[nvl::kNavPage.offset + 100] ^= 0x55;
  auto bad = std::make_unique<NavPageStore>();
  Nav_Restart_Page_Store(bad.get(), rig.nv.get());
  EXPECT_EQ(bad->alm_set_index[10], kPageNone);
  EXPECT_EQ(bad->special_present[0], 0);
}

// The receiver finds its week in the set it completes: subframes collected before were stored
// without a receive time. The set the navigation message stores goes to the store with its time,
// and the next start takes only a set with one. The page store's saves after that keep it, and a
// subframe that comes again with the time known dates the collection (in both stores).
TEST_F(NavPageStoreTest, ASetCompletedAsTheWeekIsFoundKeepsItsTimeInTheStore) {
  struct Case {
    const char* what;
    bool time_known;  // before the set's subframes come
    bool sent_again;  // the set's subframe 1 comes again in the next frame
  };
  const Case cases[] = {
      {"week found in the set", false, false},
      {"week found in the set, subframe 1 again", false, true},
      {"time known before", true, false},
  };
  const int sv = 5;
  const NavEncEph& eph = brdc.first[sv - 1];
  ASSERT_EQ(eph.sv, sv);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavStageRig r{1590, kTow};
    auto pages = std::make_unique<NavPageStore>();
    std::memset(pages.get(), 0, sizeof *pages);
    Nav_Init_Page_Store(pages.get());
    r.env.pages = pages.get();
    r.rx.time_class = 11;
    r.rx.valid = c.time_known ? 1 : 0;
    r.Feed_Eph(eph, kTow / 6);
    ASSERT_EQ(r.rx.valid, 1);
    ASSERT_EQ(r.nav.eph_state[sv - 1], kEphStateBroadcast);
    const int32_t set_time = r.nav.eph[sv - 1].gps_seconds;
    ASSERT_GT(set_time, 0);
    int32_t want = set_time;
    r.Epoch({});  // the next epoch saves the page store
    if (c.sent_again) {
      NavEncSubframe sub[3];
      NavEnc_Ephemeris(eph, kTow / 6 + 5, sub);
      r.rx.tow += 30;
      r.Epoch({{sv, sub[0], 0}});
      want = static_cast<int32_t>(r.Now());
      EXPECT_EQ(pages->eph[sv - 1].time, want);
    }
    RawEphRecord rec{};
    ASSERT_EQ(Nv_Get_Eph(r.nv.get(), sv, &rec), 1);
    EXPECT_EQ(rec.gps_seconds, want);
    EXPECT_EQ(std::memcmp(rec.eph.words, r.nav.eph[sv - 1].eph.words, sizeof rec.eph.words), 0);
    // What the next start restores.
    auto restored = std::make_unique<NavDataStore>();
    std::memset(restored.get(), 0, sizeof *restored);
    Nav_Restore_Store(restored.get(), r.nv.get());
    EXPECT_EQ(restored->eph_state[sv - 1], kEphStateBroadcast);
    EXPECT_EQ(restored->eph[sv - 1].gps_seconds, want);
  }
}

TEST_F(NavPageStoreTest, AgeingByBlockAndWeek) {
  NavEncSubframe sub[3];
  NavEnc_Ephemeris(brdc.first[4], kTow / 6, sub);
  rig.Epoch({{5, sub[0], 0}});
  ASSERT_EQ(ps->eph_present[4][0], 1);
  rig.rx.tow = kTow + 7200;  // the next two-hour block
  Nav_Age_Page_Store(ps.get(), &rig.rx);
  EXPECT_EQ(ps->eph_present[4][0], 0);
  EXPECT_EQ(ps->eph_block[4], kPageNone);
  rig.rx.week = 1591;  // more than a week without collection
  ps->special_present[0] = 1;
  Nav_Age_Page_Store(ps.get(), &rig.rx);
  EXPECT_EQ(ps->special_present[0], 0);
  EXPECT_EQ(ps->last_collect_time, 0);
}

TEST_F(NavPageStoreTest, PickTakesStrongChannelsThenHighestElevation) {
  NavPredChan chans[16] = {};
  int8_t elev[32];
  for (auto& e : elev) e = -99;
  for (int c = 0; c < 16; ++c) chans[c].sv = static_cast<uint8_t>(c + 1);
  chans[2] = NavPredChan{3, 49, 4, 100, 0, 0, 0, 0};  // strong
  chans[4] = NavPredChan{5, 48, 4, 100, 0, 0, 0, 0};  // status too low
  elev[9] = 80;
  elev[6] = 40;
  elev[7] = 40;
  elev[20] = 90;  // not on a channel
  elev[11] = -1;
  uint8_t picked[kPredMaxSvs], chan[kPredMaxSvs];
  const int n = Nav_Pick_Pred_SVs(chans, elev, picked, chan);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(picked[0], 3);
  EXPECT_EQ(picked[1], 10);
  EXPECT_EQ(picked[2], 7);
  EXPECT_EQ(picked[3], 8);
  EXPECT_EQ(chan[1], 9);
}

}  // namespace
}  // namespace nav_page_store_test
