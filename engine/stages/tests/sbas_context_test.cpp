// The SBAS stage and GEO selection on the engine context: the views taken from
// the engine's records, the whole real log replayed through Sbas_Run_Epoch,
// the GEO record in the non-volatile store and the selection's skip rules.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <limits>

#include "engine/link/dsp_records.h"
#include "engine/store/nv_records.h"
#include "engine/link/tests/link_fixture.h"
#include "engine/sbas/dgps_corr.h"
#include "engine/stages/sbas_views.h"
#include "engine/stages/tests/sbas_engine_scene.h"

namespace {

// ---- views ----

TEST(SbasViews, FixViewTakesClockFreeTimeAndAccuracies) {
  // tow is the solution's receive time and bias the receiver clock error in seconds. The GPS time
  // expected in the view is tow minus bias, while rx_tow keeps the bias in, so the two columns
  // differ just when bias is not 0.
  struct Case {
    double tow, bias, want_gps, want_rx;
  };
  // In the second row 0.0005 - 0.001 gives -0.0005, which must come out as 604799.9995 and not as
  // a negative time. The NaN row asks for 0 in both times, so that no NaN reaches the SBAS code.
  const Case cases[] = {
      {108000.0, 0.001, 107999.999, 108000.0},
      {0.0005, 0.001, 604799.9995, 0.0005},  // bias across the week start
      {604800.5, 0.0, 0.5, 0.5},             // renormalised into the week
      {std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    NavFix f{};
    f.valid = 1;
    f.fix_mode = 3;
    f.pos_grade = 5;
    f.vel_grade = 4;
    f.sol.tow = c.tow;
    f.sol.clk_bias = c.bias;
    f.acc[NAV_ACC_HORIZ] = 11;
    f.acc[NAV_ACC_VERT] = 22;
    f.acc[NAV_ACC_CLK] = 33;
    f.acc[NAV_ACC_SPEED] = 0.5f;
    f.acc[NAV_ACC_DRIFT] = 0.7f;
    f.chan_state[3] = 300;  // out of the byte's range
    f.chan_state[4] = -2;
    f.chan_cn0[2] = 45;
    SbasFixView v;
    Sbas_Fill_Fix_View(f, &v);
    EXPECT_NEAR(v.tow, c.want_gps, 1e-6) << c.tow;
    EXPECT_NEAR(v.rx_tow, c.want_rx, 1e-6) << c.tow;
    EXPECT_EQ(v.h_acc, 11);
    EXPECT_EQ(v.v_sd, 22);
    EXPECT_EQ(v.cb_acc, 33);
    EXPECT_EQ(v.speed_acc, 0.5f);
    EXPECT_EQ(v.drift_acc, 0.7f);
    // The view's channel states are held at the ends of a byte instead of wrapping: a plain cast
    // would turn 300 into 44 and -2 into 254, both plausible states.
    EXPECT_EQ(v.chan_state[3], 255);
    EXPECT_EQ(v.chan_state[4], 0);
    EXPECT_EQ(v.cn0[2], 45.0f);
    EXPECT_EQ(v.vel_grade, 4);
  }
}

TEST(SbasViews, MessageBatchKeepsThreeAndEveryField) {
  DspSbasMsgSet set{};
  // The copy has to be bounded by the three entries of the batch, not by this count.
  set.count = 5;  // more than the intake ever holds
  set.time = 777;
  for (int i = 0; i < 3; ++i) {
    DspSbasEntry& e = set.entries[i];
    e.valid = 1;
    e.byte1 = static_cast<uint8_t>(10 + i);
    // The middle entry carries the error mark and must still arrive, in its place and with the
    // mark: the batch passes bad messages on and does not close the gap.
    e.error = i == 1;
    e.prn = static_cast<uint8_t>(129 + i);
    e.time = 1000u + i;
    e.type = static_cast<uint8_t>(2 + i);
    // The pattern depends on both byte position and entry, so shifted bytes or swapped entries
    // fail the compare. The largest value is 26 * 7 + 2 = 184, which still fits a byte.
    for (int k = 0; k < 27; ++k) e.msg[k] = static_cast<uint8_t>(k * 7 + i);
  }
  SbasMsgBatch b;
  Sbas_Fill_Msg_Batch(set, &b);
  EXPECT_EQ(b.count, 3);
  // The batch tick comes from the set's own time (777), while each rx_time below comes from its
  // entry (1000 and up); the distinct values show up a mix of the two.
  EXPECT_EQ(b.tick, 777u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(b.msg[i].valid, 1);
    EXPECT_EQ(b.msg[i].error, i == 1 ? 1 : 0);
    EXPECT_EQ(b.msg[i].geo_prn, 129 + i);
    EXPECT_EQ(b.msg[i].rx_time, 1000u + i);
    EXPECT_EQ(b.msg[i].type, 2 + i);
    EXPECT_EQ(std::memcmp(b.msg[i].data, set.entries[i].msg, 27), 0);
  }
}

TEST(SbasViews, ChannelStatusAndGeoReport) {
  DspChanRaw raw{};
  raw.status[12].sv = 129;
  raw.status[12].level = 64;
  raw.status[12].state = 5;
  raw.status[12].lock_a = 6000;
  // Doppler is a fixed-point value with 16 fraction bits, so the check below divides by 65536 to
  // get -1234 back, sign included.
  raw.meas[12].doppler = -1234 * 65536;
  // Byte 2 is the reported PRN; bytes 3 and 4 are the count, low byte first, so 0x34, 0x12 reads
  // as 0x1234.
  const uint8_t block[10] = {0, 0, 137, 0x34, 0x12, 0, 0, 0, 0, 0};
  SbasChanRawView v;
  Sbas_Fill_Chan_Raw_View(raw, 4242, block, &v);
  EXPECT_EQ(v.tick, 4242u);
  EXPECT_EQ(v.ch[12].prn, 129);
  EXPECT_EQ(v.ch[12].level, 64);
  EXPECT_EQ(v.ch[12].state, 5);
  EXPECT_EQ(v.ch[12].lock_time, 6000u);
  EXPECT_EQ(v.ch[12].doppler_q16 / 65536, -1234);
  EXPECT_EQ(v.new_geo_report, 1);
  EXPECT_EQ(v.rep_prn, 137);
  EXPECT_EQ(v.rep_count, 0x1234);
  // The same view is filled again without a block, so the flag left at 1 by the first call has to
  // be cleared, not just left unset.
  Sbas_Fill_Chan_Raw_View(raw, 4243, nullptr, &v);
  EXPECT_EQ(v.new_geo_report, 0);
}

TEST(SbasViews, GeoRecordThroughTheStore) {
  NvImage nv{};
  // The values are compared exactly after the round trip, so the record must hold positions as
  // doubles: -32416946.5 does not fit the 24-bit mantissa of a float.
  const double pos[3] = {-32416946.5, 26955102.25, -11481.6};
  const float vel[3] = {0.5f, -1.25f, 3.0f};
  NvSbasGeo rec;
  Sbas_Nv_Geo_To_Record(129, 900000000u, pos, vel, &rec);
  ASSERT_EQ(Nv_Set_Sbas_Geo(&nv, &rec), 1);
  NvSbasGeo back{};
  ASSERT_EQ(Nv_Get_Sbas_Geo(&nv, 129, &back), 1);
  SbasNvGeo g;
  ASSERT_EQ(Sbas_Nv_Geo_From_Record(back, &g), 1);
  EXPECT_EQ(g.stamp, 900000000u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(g.pos[i], pos[i]);
    EXPECT_EQ(g.vel[i], vel[i]);
  }
  // A record whose values are not numbers is no position.
  back.word[1] = std::bit_cast<uint32_t>(std::numeric_limits<float>::infinity());
  // The velocity words hold the bit patterns of floats, so an infinity can sit in a record that is
  // otherwise sound. g still holds the good position from above, and the refusal must also clear
  // it.
  EXPECT_EQ(Sbas_Nv_Geo_From_Record(back, &g), 0);
  EXPECT_EQ(g.pos[0], 0.0);
  // The velocity is made finite again first, so the refusal that follows can come just from the
  // NaN in the position.
  back.word[1] = 0;
  back.value[2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(Sbas_Nv_Geo_From_Record(back, &g), 0);
}

TEST(SbasViews, GeoSettings) {
  EngineSettings s{};
  s.sbas_on = 1;
  s.sbas_test_flag = 0;
  s.sbas_prn = 126;
  s.dgps_mode = 2;
  s.dyn_mode = 7;
  s.doppler_mismatch = 1;
  s.turn_flag = 1;
  s.vehicle_flag = 1;
  SbasGeoSettings g;
  Sbas_Fill_Geo_Settings(s, &g);
  EXPECT_EQ(g.sbas_on, 1);
  EXPECT_EQ(g.test_flag, 0);
  EXPECT_EQ(g.sbas_prn, 126);
  EXPECT_EQ(g.dgps_mode, 2);
  EXPECT_EQ(g.dyn_mode, 7);
  EXPECT_EQ(g.mismatch_flag + g.turn_flag + g.vehicle_flag, 3);
}

// ---- the stage on the context with the real log ----

struct Firsts {
  // Second of the replay at which each kind of data was first seen, or -1 while it has not been. A
  // kind that stays at -1 fails the lower bounds checked after the loop.
  int mask = -1, fast = -1, lt = -1, iono = -1, full = -1;
};

// Latches the first second: later calls leave the slot alone, so it may be called in each epoch in
// which the data is present.
void Mark(int* slot, int sec) {
  if (*slot < 0) *slot = sec;
}

// The parameter is the PRN of the GEO whose messages are taken from the log.
class SbasContextReplay : public ::testing::TestWithParam<int> {};

TEST_P(SbasContextReplay, CorrectionsArriveAfterMinutes) {
  const int geo = GetParam();
  EngineScene sc;
  if (!sc.Load()) GTEST_SKIP() << "data missing under " << NAV_DATA_DIR << "/gnss";
  Firsts f;
  DiffCorrSet corr{};
  int corrected_end = 0;
  for (int sec = 0; sec <= 240; ++sec) {
    // Epoch has to come first, since it fills the records that the stage reads. Its cursor into
    // the log moves forward, so the seconds must be replayed in rising order.
    sc.Epoch(sec, geo);
    Sbas_Run_Epoch(&sc.ctx);
    const SbasStore& s = *sc.ctx.sbas;
    if (s.mask.iodp != kSbasNone) Mark(&f.mask, sec);
    for (int c = 0; c < kSbasChannels; ++c) {
      if (s.chan.fast_valid[c]) Mark(&f.fast, sec);
      if (s.chan.lt_valid[c]) Mark(&f.lt, sec);
      if (s.chan.iono_valid[c]) Mark(&f.iono, sec);
    }
    // What the solution receives from the epoch's corrections.
    DiffEpochInput in{};
    in.dgps_mode = 2;
    in.time_class = 9;
    in.tow = sc.rx.tow;
    // The scene fills channels 0 to 8; the other seven keep satellite number 0.
    for (int c = 0; c < 16; ++c) in.chan_sv[c] = sc.meas.sv[c];
    DiffCorrArea area{};
    // The builder works on a copy of the store, so nothing it changes there is carried into the
    // next epoch of the stage.
    area.sbas = s;
    Pos_Build_Diff_Corr(in, &area, &corr);
    int corrected = 0;
    for (int c = 0; c < 16; ++c) corrected += corr.pr_flag[c] == 1;
    if (corrected > 0) Mark(&f.full, sec);
    // Overwritten in each epoch, so after the loop it holds the count for second 240, as corr
    // holds that epoch's corrections.
    corrected_end = corrected;
  }
  std::printf(
      "GEO %d through the context: mask %d s, fast %d s, long-term %d s, iono %d s, corrected %d s, "
      "channels corrected at the end %d\n",
      geo, f.mask, f.fast, f.lt, f.iono, f.full, corrected_end);
  // Minutes, as in a real receiver: the mask within its cycle, fast corrections
  // after the mask, type 7 and type 10, ionospheric delays after the IGP masks.
  EXPECT_GE(f.mask, 10);
  EXPECT_LT(f.mask, 60);
  EXPECT_GT(f.fast, 30);
  EXPECT_LT(f.fast, 120);
  // f.mask is at least 10 here, so this also fails when no long-term correction ever turned up and
  // f.lt is still -1.
  EXPECT_GE(f.lt, f.mask);
  EXPECT_GT(f.iono, 120);
  EXPECT_LT(f.iono, 240);
  // A channel counts as corrected no sooner than the first ionospheric delay, the last of the
  // parts to arrive.
  EXPECT_GE(f.full, f.iono);
  EXPECT_GE(corrected_end, 5);
  for (int c = 0; c < 9; ++c) {
    if (corr.pr_flag[c] != 1) continue;
    EXPECT_LT(std::fabs(corr.pr_corr[c]), 30.0f) << "channel " << c;
    EXPECT_GE(corr.pr_var[c], 1.0f);
  }
  // The long-term corrections matched the IODE of the ephemeris in force.
  int lt_channels = 0;
  for (int c = 0; c < 9; ++c) lt_channels += sc.ctx.sbas->chan.lt_valid[c];
  EXPECT_GE(lt_channels, 3);
  // The type 9 message was kept in the non-volatile store with its GPS time.
  NvSbasGeo rec{};
  ASSERT_EQ(Nv_Get_Sbas_Geo(&sc.nv, static_cast<uint8_t>(geo), &rec), 1);
  // The replay covers 107965 to 107965 + 240 = 108205 s of the week, and the stamp must lie in
  // that span. It counts whole GPS seconds from week 0, so the week's 604800 s multiples are
  // added.
  EXPECT_GT(rec.stamp, kSceneWeek * 604800u + 107965u);
  EXPECT_LE(rec.stamp, kSceneWeek * 604800u + 108205u);
  float nom[3];
  ASSERT_EQ(Sbas_Get_Geo_Nominal(static_cast<uint8_t>(geo), nom), 1);
  // Straight-line distance between the stored and the nominal position; the limit of 2.0e5 m is
  // 200 km.
  const double d = std::hypot(rec.value[0] - nom[0], rec.value[1] - nom[1], rec.value[2] - nom[2]);
  EXPECT_LT(d, 2.0e5) << "stored GEO position far from the nominal slot";
}

INSTANTIATE_TEST_SUITE_P(BothGeos, SbasContextReplay, ::testing::Values(129, 137));

TEST(SbasContext, MissingRecordsDoNothing) {
  EngineContext ctx{};
  Sbas_Run_Epoch(&ctx);  // nothing bound
  Sbas_Run_Geo_Sel(&ctx);
  Dgps_Take_Rtcm(&ctx);
  EngineSettings set{};
  set.dgps_mode = 2;
  ctx.settings = &set;
  // Binding gives the context its SBAS store, so the next run gets past the missing store and
  // meets the missing message set. The mask must then still be unset.
  Sbas_Bind_Records(&ctx);
  Sbas_Run_Epoch(&ctx);  // no message set
  EXPECT_EQ(ctx.sbas->mask.iodp, kSbasNone);
}

// ---- the GEO selection on the context ----

class GeoSelContext : public ::testing::Test {
 protected:
  // The link is initialised before its ports, and a first epoch is laid down so that the position,
  // satellites and times the selection reads are there. A skip here keeps the test body from
  // running.
  void SetUp() override {
    if (!sc.Load()) GTEST_SKIP() << "data missing under " << NAV_DATA_DIR << "/gnss";
    Dsp_Link_Init(Dsp_Get_Link(), host.Io());
    Dsp_Init_Ports(Dsp_Get_Link());
    Dsp_Get_Cfg_Words()->mode_flags = 0;
    sc.Epoch(0, 129);
  }
  // The configuration words are reached through a global getter and outlive the fixture, so flags
  // set by one test would otherwise leak into the next.
  void TearDown() override { Dsp_Get_Cfg_Words()->mode_flags = 0; }
  // Group 7 commands written to the link since the last call, as word lists.
  size_t Written() {
    // Returns the growth since the last call and moves the mark. Calling it and dropping the
    // result therefore sets a new starting point.
    const size_t n = host.written.size() - seen;
    seen = host.written.size();
    return n;
  }
  FakeHost host;
  size_t seen = 0;
  EngineScene sc;
};

TEST_F(GeoSelContext, SkipsInStandbyAndUnderTheModeFlags) {
  struct Case {
    int32_t run_state;
    uint8_t mode_flags;
    bool runs;
  };
  // The rows show that run state 9 blocks the selection, as does either of the two lowest mode
  // bits, alone or together. Bits 0x04 and 0x80 do not.
  const Case cases[] = {{9, 0, false},   {5, 0x01, false}, {5, 0x02, false}, {5, 0x03, false},
                        {5, 0x80, true}, {5, 0x04, true},  {5, 0, true}};
  uint32_t tick = 5000000;
  for (const Case& c : cases) {
    // Without this a choice made in one case would still stand in the next, and the checks for PRN
    // 0 and state 0 would depend on the order of the rows.
    Sbas_Clear_Ctx_Geo_Sel(&sc.ctx);
    sc.ctx.run_state = static_cast<RunState>(c.run_state);
    Dsp_Get_Cfg_Words()->mode_flags = c.mode_flags;
    // Both times move on by 1000 per case, because the selection does not run twice for the same
    // report time.
    sc.raw.time = sc.timing.tick = tick += 1000;
    sc.settings.sbas_prn = 129;
    Written();
    Sbas_Run_Geo_Sel(&sc.ctx);
    const SbasGeoSel& sel = *sc.ctx.sbas_geo_sel;
    if (c.runs) {
      EXPECT_EQ(sc.ctx.sbas_geo_state, 1) << c.run_state << "/" << int(c.mode_flags);
      EXPECT_EQ(sel.prn, 129);
      EXPECT_EQ(sel.geometry_done, 1);
      EXPECT_GT(Written(), 0u) << "a start-search command goes to the baseband";
    } else {
      EXPECT_EQ(sc.ctx.sbas_geo_state, 0) << c.run_state << "/" << int(c.mode_flags);
      EXPECT_EQ(sel.prn, 0);
      EXPECT_EQ(Written(), 0u);
    }
  }
}

TEST_F(GeoSelContext, GeoStatusBlockTakenOncePerReport) {
  DspLink* link = Dsp_Get_Link();
  // Bytes 2 to 4 are the block layout used by the channel view: PRN, then the count with its low
  // byte first.
  link->raw.ch48[2] = 129;
  link->raw.ch48[3] = 4;
  link->raw.ch48[4] = 0;
  link->event_bits |= kEvtCh48Sbas;
  sc.settings.sbas_on = 0;  // no choice: only the report is taken
  Sbas_Run_Geo_Sel(&sc.ctx);
  EXPECT_EQ(sc.ctx.sbas_geo_sel->rep_prn, 129);
  EXPECT_EQ(sc.ctx.sbas_geo_sel->rep_count, 4);
  EXPECT_EQ(link->event_bits & kEvtCh48Sbas, 0);
  // Same report again: the step does not run and a new block waits.
  link->raw.ch48[3] = 9;
  link->event_bits |= kEvtCh48Sbas;
  Sbas_Run_Geo_Sel(&sc.ctx);
  // raw.time was not moved between the two calls, so the count stays 4 although the block now says
  // 9, and the event bit stays set for a later run.
  EXPECT_EQ(sc.ctx.sbas_geo_sel->rep_count, 4);
  EXPECT_NE(link->event_bits & kEvtCh48Sbas, 0);
}

TEST_F(GeoSelContext, StoredGeoRecordAgesIntoItsSourceCode) {
  // GPS seconds of the scene's receiver time.
  const uint32_t now = kSceneWeek * 604800u + 107965u;
  struct Case {
    uint32_t age;
    int code;
  };
  // The ages sit on both sides of the limit: at 1799 s the record still counts as fresh (code 3),
  // at 1800 s it does not (code 2). The code is seen below through the candidate's class.
  for (const Case& c : {Case{0, 3}, Case{1799, 3}, Case{1800, 2}, Case{90000, 2}}) {
    const double pos[3] = {-32416946.0, 26955102.0, -11481.6};
    const float vel[3] = {0, 0, 0};
    NvSbasGeo rec;
    Sbas_Nv_Geo_To_Record(129, now - c.age, pos, vel, &rec);
    ASSERT_EQ(Nv_Set_Sbas_Geo(&sc.nv, &rec), 1);
    sc.settings.sbas_prn = 129;
    Sbas_Clear_Ctx_Geo_Sel(&sc.ctx);
    // A new report time for each case, without which the selection would skip the step after the
    // first one.
    sc.raw.time += 1000;
    Sbas_Run_Geo_Sel(&sc.ctx);
    const SbasGeoSel& sel = *sc.ctx.sbas_geo_sel;
    ASSERT_EQ(sel.prn, 129);
    // Code 3 promotes the candidate to class 4; code 2 leaves the class the list gave it.
    const SbasGeoCand& cand = sel.cand[sel.list_pos[129 - kSbasFirstGeo]];
    EXPECT_EQ(cand.cls, c.code == 3 ? 4 : 3) << c.age;
    EXPECT_EQ(sel.live, 0);
    EXPECT_GT(sel.elev, 20.0f) << c.age;  // MSAS seen from Japan
  }
}

}  // namespace
