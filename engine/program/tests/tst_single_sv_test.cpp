// Single-SV bench test: start, stage transitions of the per-epoch step and the result bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/base/dbg_registers.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_reports.h"
#include "engine/link/engine_test_cmds.h"
#include "engine/link/tests/link_fixture.h"
#include "engine/program/tst_single_sv.h"
#include "engine/base/acq_plan.h"
#include "engine/base/acq_records.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/dsp_ctl_state.h"

namespace {

using Words = std::vector<uint16_t>;
using Packet = std::pair<uint8_t, Words>;

class SingleSv : public ::testing::Test {
 protected:
  void SetUp() override {
    Dsp_Link_Init(&link, host.Io());
    Acq_Clear_Plan(&plan);
    ctl.chnl_word = kChnlCtrlStart;
    // The start test looks for this PRN again in its third packet.
    sbas.entries[0].prn = 129;
    // The records point at the fixture's own members, so a test that wants fresh state assigns to
    // test or raw in place; the pointers then stay good.
    r = TstRecords{&link, &test, &cfg, &raw, &sbas, &plan, &flags, &ctl, requests};
  }
  // Splits the byte stream the fake host collected into packets. Bytes 2-3 hold the total length,
  // low byte first, byte 4 the identifier, and the 16-bit words run from byte 6 up to the last
  // three bytes. Five words thus make a packet of 6 + 10 + 3 = 19 bytes.
  std::vector<Packet> Sent() const {
    std::vector<Packet> out;
    const auto& w = host.written;
    for (size_t i = 0; i + 9 <= w.size();) {
      const size_t len = w[i + 2] | (w[i + 3] << 8);
      Words words;
      for (size_t k = 6; k + 1 < len - 3; k += 2)
        words.push_back(static_cast<uint16_t>(w[i + k] | (w[i + k + 1] << 8)));
      out.emplace_back(w[i + 4], words);
      i += len;
    }
    return out;
  }
  // Channels 0-8 tracking the test SV at one Doppler with good lock.
  void Tracking(int doppler_hz, uint8_t lock = 50) {
    for (int i = 0; i <= 8; ++i) {
      // The SV is copied from the test state, so test.sv has to be set before this helper is
      // called.
      raw.status[i].sv = test.sv;
      raw.status[i].lock = lock;
      raw.status[i].level = 30;
      // Raw Doppler counts 65536 to the hertz, so -1234 Hz is stored as -80871424.
      raw.meas[i].doppler = doppler_hz * 65536;
    }
  }
  FakeHost host;
  DspLink link;
  TstState test;
  DspCfgWords cfg;
  DspChanRaw raw{};
  DspSbasMsgSet sbas{};
  AcqSearchPlan plan{};
  SvFlagRec flags{};
  DspCtlState ctl{};
  uint8_t requests[32] = {};
  TstRecords r{};
};

// 0 and 33 lie just outside the two ends of the range. The check comes before any write, so
// neither the link nor the state may change.
TEST_F(SingleSv, StartRefusesSvOutOfRange) {
  for (int sv : {0, 33, -1}) {
    EXPECT_EQ(Tst_Start_SV_On(&r, sv), 0) << sv;
  }
  EXPECT_TRUE(host.written.empty());
  EXPECT_EQ(test.active, 0);
}

TEST_F(SingleSv, StartSendsTheTestConfiguration) {
  Dbg_Reset_All();
  // Set to the narrow stage first, so that the 1 expected below must come from the start itself.
  test.stage = 0;
  ASSERT_EQ(Tst_Start_SV_On(&r, 17), 1);
  EXPECT_EQ(test.active, 1);
  EXPECT_EQ(test.sv, 17);
  EXPECT_EQ(test.stage, 1);
  EXPECT_EQ(Dbg_Get_Code(5), 99);
  const auto s = Sent();
  ASSERT_EQ(s.size(), 5u);
  // The last word picks the mode: 1 for the start, 3 when the step narrows the search.
  EXPECT_EQ(s[0], (Packet{5, Words{29, 0, 17, 0, 1}}));
  EXPECT_EQ(s[1], (Packet{4, Words{0xFFFF, 0xFFFF}}));  // every SV requested
  EXPECT_EQ(s[2], (Packet{7, Words{2, 129}}));          // GEO of the first SBAS entry
  EXPECT_EQ(s[3], (Packet{8, Words{13, static_cast<uint16_t>((kChnlCtrlStart & 0xFFF0) | 14)}}));
  EXPECT_EQ(s[4].first, 8);
  EXPECT_EQ(s[4].second[0], 6);
  // The start sets these 32 bytes to 1, so zeros here show that the list was used up while the
  // mask was sent.
  EXPECT_TRUE(std::all_of(requests, requests + 32, [](uint8_t b) { return b == 0; }));
}

// Each row runs one step from a prepared stage. In the last row the restart and the narrowing
// happen in the same step, so both commands are expected and the code phase is 0. In the lock-lost
// row channel 8's lock of 3 is too low to stay narrow and also too far from the others' 50 to
// narrow again, so the step ends wide.
TEST_F(SingleSv, StepStageTransitions) {
  struct Case {
    const char* name;
    uint8_t stage, restart;
    bool tracking;      // channels 0-8 agree on the SV
    uint8_t ref_lock;   // channel 8's lock byte
    int32_t ref_chips;  // channel 8's code phase
    uint8_t want_stage;
    bool restarted;  // the start command went out again
    bool narrowed;   // "COMD" 29 {SV, 3}
    uint16_t window, dwell;
    int32_t chips;
    int16_t doppler;
  } cases[] = {
      {"wide, not yet tracking", 1, 0, false, 50, 0, 1, false, false, 7092, 512, 0, 0},
      {"wide, tracking: narrow", 1, 0, true, 50, 2047, 0, false, true, 42, 15, 0, -1234},
      {"narrow, locked", 0, 0, true, 50, 2047, 0, false, false, 42, 15, 1, -1234},
      {"narrow, lock lost", 0, 0, true, 3, 2047, 1, true, false, 7092, 512, 0, 0},
      {"narrow, restart asked", 0, 1, true, 50, 2047, 0, true, true, 42, 15, 0, -1234},
  };
  for (const Case& c : cases) {
    // Without this, Sent() would also return the packets of earlier rows.
    host.written.clear();
    raw = DspChanRaw{};
    raw.time = 777000;
    test = TstState{};
    test.active = 1;
    test.sv = 9;
    test.stage = c.stage;
    test.restart = c.restart;
    if (c.tracking) Tracking(-1234);
    // Must follow Tracking(), which writes channel 8 as well and would undo the row's lock value.
    raw.status[8].lock = c.ref_lock;
    raw.meas[8].chip_count = c.ref_chips;
    // The flags are indexed by SV minus 1, so this one belongs to SV 9 and the step has to clear
    // it.
    flags.suspect[8] = 1;
    Tst_Step_On(&r);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test.stage, c.want_stage);
    EXPECT_EQ(test.restart, 0);
    const auto s = Sent();
    const bool restarted = std::any_of(s.begin(), s.end(), [](const Packet& p) {
      return p == Packet{5, Words{29, 0, 9, 0, 1}};
    });
    const bool narrowed = std::any_of(s.begin(), s.end(), [](const Packet& p) {
      return p == Packet{5, Words{29, 0, 9, 0, 3}};
    });
    EXPECT_EQ(restarted, c.restarted);
    EXPECT_EQ(narrowed, c.narrowed);
    const CodeTimingRec& e = plan.slots[0];
    EXPECT_EQ(e.valid, 1);
    EXPECT_EQ(e.sv, 9);
    EXPECT_EQ(e.tick, 777000);
    EXPECT_EQ(e.doppler_window, c.window);
    EXPECT_EQ(e.code_window, c.dwell);
    // A raw count of 2047 is reduced to one code period of 1023 chips: 2047 - 2 * 1023 = 1.
    EXPECT_EQ(e.chip_count, c.chips);
    EXPECT_EQ(e.doppler, c.doppler);
    for (int k = 1; k < kAcqSlots; ++k) EXPECT_EQ(plan.slots[k].valid, 0);
    EXPECT_EQ(plan.direct[0], 9);
    EXPECT_EQ(plan.direct[1], kAcqListEnd);
    EXPECT_EQ(plan.candidate[0], kAcqListEnd);
    EXPECT_EQ(plan.doppler_centre, 0);
    // The plan's own half width stays wide even in the narrow rows; only the slot's window shrinks
    // to 42.
    EXPECT_EQ(plan.doppler_half, 7092);
    EXPECT_EQ(flags.suspect[8], 0);
    if (c.window == 42) {
      EXPECT_EQ(test.result_window, 42);
      EXPECT_EQ(test.result_doppler, -1234);
    }
  }
}

// The rows sit on both sides of the limits: a spread of 99 Hz passes and 100 fails, lock bytes 4
// apart pass and 5 fail. One weak channel is enough to keep the search wide.
TEST_F(SingleSv, TrackingCheckDecidesTheNarrowing) {
  struct Case {
    const char* name;
    int spread_hz;  // Doppler of channel 8 above the others
    uint8_t lock8;
    uint8_t level4;
    uint8_t want_stage;
  } cases[] = {
      {"agreeing channels", 99, 50, 30, 0},    {"Doppler spread 100 Hz", 100, 50, 30, 1},
      {"lock bytes 5 apart", 0, 45, 30, 1},    {"lock bytes 4 apart", 0, 46, 30, 0},
      {"one channel at level 4", 0, 50, 4, 1}, {"one channel without lock", 0, 0, 30, 1},
  };
  for (const Case& c : cases) {
    // The rows rely on a fresh state being in the wide stage; from the narrow stage a lock of 50
    // would hold stage 0 whatever the spread.
    test = TstState{};
    test.active = 1;
    test.sv = 3;
    raw = DspChanRaw{};
    Tracking(500);
    raw.meas[8].doppler = (500 + c.spread_hz) * 65536;
    raw.status[8].lock = c.lock8;
    raw.status[4].level = c.level4;
    Tst_Step_On(&r);
    EXPECT_EQ(test.stage, c.want_stage) << c.name;
  }
}

TEST_F(SingleSv, StepDoesNothingWhenInactive) {
  // An active step clears the whole plan first, so this mark survives only if the step returns
  // before that.
  plan.slots[3].valid = 1;
  Tst_Step_On(&r);
  EXPECT_EQ(plan.slots[3].valid, 1);
  EXPECT_TRUE(host.written.empty());
}

TEST(SingleSvResults, InactiveTestGivesNothing) {
  TstState t;
  DspChanRaw raw{};
  int32_t chan[16];
  std::fill(chan, chan + 16, 5);
  uint8_t out[16];
  // The outputs start non-zero, which shows that they are cleared even when the test is inactive.
  std::fill(out, out + 16, 0xAA);
  int32_t dop = 7;
  EXPECT_EQ(Tst_Get_Results_From(&t, &raw, chan, 1, out, &dop), 0);
  EXPECT_TRUE(std::all_of(out, out + 16, [](uint8_t b) { return b == 0; }));
  EXPECT_EQ(dop, 0);
}

TEST(SingleSvResults, WideStageReportsChannelsZeroToEight) {
  TstState t;
  t.active = 1;
  t.stage = 1;
  DspChanRaw raw{};
  raw.meas[0].doppler = -2500 * 65536;
  raw.meas[8].doppler = 99 * 65536;
  // Values above 2 lose 3, so 3 gives 0 and 17 gives 14. Channels 9-15 would give 5 each, yet
  // their bytes must stay 0 in this stage.
  const int32_t chan[16] = {0, 1, 2, 3, 4, 5, 17, 9, 12, 8, 8, 8, 8, 8, 8, 8};
  uint8_t out[16];
  int32_t dop = 0;
  EXPECT_EQ(Tst_Get_Results_From(&t, &raw, chan, 1, out, &dop), 0);  // bytes 9-15 stay 0
  const uint8_t want[16] = {0, 1, 2, 0, 1, 2, 14, 6, 9, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(std::equal(out, out + 16, want));
  // The wide stage takes the Doppler from channel 0; channel 8 holds 99 Hz to expose a mix-up.
  EXPECT_EQ(dop, -2500);
}

TEST(SingleSvResults, NarrowStageFillsAllBytes) {
  TstState t;
  t.active = 1;
  t.stage = 0;
  DspChanRaw raw{};
  raw.meas[0].doppler = -2500 * 65536;
  // The extra 100 is a fraction of a hertz and must be cut off.
  raw.meas[8].doppler = 1500 * 65536 + 100;
  // Channels 8-15 give bytes 5, 9, 6, 9, 6, 7, 8, 10 after the reduction by 3.
  const int32_t chan[16] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 12, 9, 12, 9, 10, 11, 13};
  for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
    uint8_t out[16];
    int32_t dop = 0;
    EXPECT_EQ(Tst_Get_Results_From(&t, &raw, chan, seed, out, &dop), 1) << seed;
    EXPECT_EQ(dop, 1500);
    const uint8_t tail[8] = {5, 9, 6, 9, 6, 7, 8, 10};
    EXPECT_TRUE(std::equal(out + 8, out + 16, tail));
    EXPECT_EQ(out[7], 9);  // 9 and 6 twice each among bytes 8-14: the first wins
    // Bytes 0-6 are bytes 9-15 placed by a step of 6 from some start r.
    bool placed = false;
    for (int r = 0; r < 7 && !placed; ++r) {
      bool ok = true;
      // A step of 6 modulo 7 walks backwards through the seven places. With r = 0, bytes 9 to 15
      // land at 0, 6, 5, 4, 3, 2, 1.
      for (int j = 0; j <= 6; ++j) ok = ok && out[(r + 6 * j) % 7] == out[j + 9];
      placed = ok;
    }
    EXPECT_TRUE(placed) << seed;
  }
}

TEST(SingleSvResults, ZeroChannelFails) {
  TstState t;
  t.active = 1;
  t.stage = 0;
  DspChanRaw raw{};
  // The 3 on channel 11 is reduced to 0, and one zero byte is enough to fail the whole result.
  const int32_t chan[16] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 12, 9, 3, 9, 10, 11, 13};  // channel 11 gives 0
  uint8_t out[16];
  int32_t dop = 0;
  EXPECT_EQ(Tst_Get_Results_From(&t, &raw, chan, 3, out, &dop), 0);
}

}  // namespace
