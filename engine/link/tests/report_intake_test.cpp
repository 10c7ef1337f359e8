// Report intake: payload conventions, per-epoch collection and the hand-over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_port.h"
#include "engine/link/dsp_records.h"
#include "engine/base/engine_context.h"
#include "engine/link/tests/link_fixture.h"
#include "engine/stages/epoch_stage_entries.h"

namespace {

class Intake : public ::testing::Test {
 protected:
  void SetUp() override {
    Dsp_Link_Init(&link, host.Io());
    Dsp_Set_Report_Block(&link, &block);
    Dsp_Clear_Reports(&link);
  }
  void Store(uint8_t ch, std::vector<uint8_t> p) {
    Dsp_Store_Report(&link, ch, static_cast<uint32_t>(p.size()), p.data());
    Dsp_Collect_Reports(&link);
  }
  void Timing(uint32_t tick) {
    std::vector<uint8_t> p(10, 0);
    Dsp_Put_U32(p.data(), tick);
    Store(44, p);
  }
  // A channel report of channel n tracking sv, measured with the others of its burst: its code
  // count at period 1000, chip 1000 n (n ms apart).
  void Channel(uint8_t n, uint8_t sv) {
    std::vector<uint8_t> p(48, 0);
    p[0] = n;
    p[1] = sv;
    Dsp_Put_U32(p.data() + 20, 1000u);
    Dsp_Put_U32(p.data() + 24, 1000u * n);
    Store(41, p);
  }
  void Status(uint32_t time) {
    std::vector<uint8_t> p(8, 0);
    Dsp_Put_U32(p.data() + 1, time);
    p[7] = 0x42;
    Store(40, p);
  }
  FakeHost host;
  DspLink link;
  DspReportBlock block{};
  DspTiming timing{};
  DspChanRaw raw{};
  DspSbasMsgSet sbas{};
  DspSubframeSet sub{};
};

}  // namespace

TEST(ReportFields, ThirtyTwoBitValuesComeHighHalfFirst) {
  const uint8_t b[4] = {0x00, 0x01, 0x02, 0x03};
  EXPECT_EQ(Dsp_Get_U32(b), 0x01000302u);
  uint8_t out[4];
  Dsp_Put_U32(out, 0x01000302u);
  EXPECT_EQ(std::memcmp(out, b, 4), 0);
}

TEST_F(Intake, ChannelReportFieldsLandInEntriesAAndB) {
  std::vector<uint8_t> p(48, 0);
  p[0] = 5;   // channel
  p[1] = 17;  // SV
  p[2] = 44;  // level
  p[3] = 40;
  p[4] = 64;  // lock
  Dsp_Put_U16(&p[5], 0x0308);
  Dsp_Put_U16(&p[15], 0x1234);
  p[17] = 5;
  Dsp_Put_U32(&p[20], 12345);
  Dsp_Put_U32(&p[24], 1000000);
  Dsp_Put_U16(&p[28], 0x8000);
  Dsp_Put_U32(&p[30], static_cast<uint32_t>(-1500 * 65536));
  Dsp_Put_U16(&p[42], static_cast<uint16_t>(-300));
  Dsp_Put_U16(&p[44], 0x0007);
  p[46] = 9;
  Status(1000);
  Store(41, p);
  const DspChanMeas& a = block.meas[5];
  const DspChanStatus& b = block.status[5];
  EXPECT_EQ(b.sv, 17);
  EXPECT_EQ(b.level, 44);
  EXPECT_EQ(b.level2, 44);
  EXPECT_EQ(b.lock, 64);
  EXPECT_EQ(b.status_bits, 0x0308);
  EXPECT_EQ(b.lock_c, 0x1234);
  EXPECT_EQ(link.chan_screen_words[5], 0x1234);
  EXPECT_EQ(b.state, 5);
  EXPECT_EQ(b.byte5, -128);  // clamped
  EXPECT_EQ(b.byte10, 9);
  EXPECT_EQ(a.period_count, 12345);
  EXPECT_EQ(a.chip_count, 1000000);
  EXPECT_EQ(a.code_frac, 0x8000);
  EXPECT_EQ(a.doppler, -1500 * 65536);
  EXPECT_EQ(a.freq2, 0x00070000);
  EXPECT_EQ(block.chan_count, 1);
  Timing(2000);
  ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
  EXPECT_EQ(raw.status[5].sv, 17);
  EXPECT_EQ(raw.meas[5].chip_count, 1000000);
  EXPECT_EQ(raw.time, 1000u);
  EXPECT_EQ(raw.status_byte, 0x42);
  EXPECT_EQ(timing.tick, 2000u);
}

TEST_F(Intake, NotReadyUntilTheTimingReport) {
  Status(1000);
  EXPECT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 0);
  Timing(1000);
  EXPECT_EQ(link.epoch_ready, 1);
  EXPECT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
  EXPECT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 0);
}

// The code counts (1.5 s period, chip) of a burst's channel reports. The first row is the burst
// a hot start took after its baseband's reports were held up 3.6 s on a line losing 2 % of them:
// beside four reports of its own epoch, channel 0's came from the epoch after and channel 1's from
// the epoch before, and a fix on all six was 517 m off.
TEST(OtherEpochChannels, AReportOfAnotherEpochIsLeftIdleAndTheRestKeptAsTheyCame) {
  struct Count {
    uint8_t sv;  // 0: the channel is idle
    int32_t period, chip;
    bool kept;
  };
  struct Row {
    const char* what;
    std::vector<Count> counts;
  };
  const Row rows[] = {
      {"the epochs before and after among four",
       {{4, 58062, 1437582, false},
        {7, 58061, 918057, false},
        {0, 0, 0, false},
        {0, 0, 0, false},
        {15, 58062, 405579, true},
        {18, 58062, 396856, true},
        {19, 58062, 414769, true},
        {22, 58062, 412678, true}}},
      // Travel times of 64-89 ms measured, or guessed at 70 ms within a data bit.
      {"one epoch's spread of travel times", {{3, 900, 90000, true}, {5, 900, 65500, true}, {9, 900, 115000, true}}},
      {"one epoch across the week's turn",
       {{3, 403199, 1534000, true}, {5, 0, 20000, true}, {9, 403199, 1500000, true}}},
      {"the shortest epoch (200 ms) apart",
       {{3, 900, 500000, true}, {5, 900, 520000, true}, {9, 900, 500000 + 204600, false}}},
      {"as many of two epochs",
       {{3, 900, 500000, false},
        {5, 900, 510000, false},
        {9, 900, 500000 + 1023000, false},
        {11, 900, 510000 + 1023000, false}}},
      {"one channel", {{3, 900, 500000, true}}},
      {"an idle channel's stale counts count for nothing",
       {{0, 1, 1, false}, {0, 1, 2, false}, {0, 1, 3, false}, {3, 900, 500000, true}, {5, 900, 520000, true}}},
  };
  for (const Row& row : rows) {
    DspChanMeas meas[kDspChannels] = {};
    DspChanStatus status[kDspChannels] = {};
    for (size_t n = 0; n < row.counts.size(); ++n) {
      meas[n].channel = static_cast<uint8_t>(n);
      meas[n].period_count = row.counts[n].period;
      meas[n].chip_count = row.counts[n].chip;
      meas[n].doppler = 1234 * 65536;
      status[n].sv = row.counts[n].sv;
      status[n].level = 44;
    }
    int dropped = 0;
    for (const Count& c : row.counts) dropped += c.sv != 0 && !c.kept ? 1 : 0;
    EXPECT_EQ(Dsp_Drop_Other_Epoch_Channels(meas, status), dropped) << row.what;
    for (size_t n = 0; n < row.counts.size(); ++n) {
      const Count& c = row.counts[n];
      if (c.sv == 0) continue;
      if (c.kept) {
        EXPECT_EQ(status[n].sv, c.sv) << row.what << ", channel " << n;
        EXPECT_EQ(status[n].level, 44) << row.what << ", channel " << n;
        EXPECT_EQ(meas[n].period_count, c.period) << row.what << ", channel " << n;
        EXPECT_EQ(meas[n].chip_count, c.chip) << row.what << ", channel " << n;
        EXPECT_EQ(meas[n].doppler, 1234 * 65536) << row.what << ", channel " << n;
      } else {
        EXPECT_EQ(status[n].sv, 0) << row.what << ", channel " << n << " not left idle";
        EXPECT_EQ(meas[n].chip_count, 0) << row.what << ", channel " << n;
      }
    }
  }
}

// Through the intake: the hand-over leaves the report of another epoch idle.
TEST_F(Intake, AChannelReportOfAnotherEpochIsNotHandedOver) {
  auto channel = [&](uint8_t n, uint8_t sv, uint32_t period, uint32_t chip) {
    std::vector<uint8_t> p(48, 0);
    p[0] = n;
    p[1] = sv;
    Dsp_Put_U32(p.data() + 20, period);
    Dsp_Put_U32(p.data() + 24, chip);
    Store(41, p);
  };
  Status(5467);
  channel(0, 4, 58062, 1437582);
  channel(1, 7, 58061, 918057);
  channel(4, 15, 58062, 405579);
  channel(5, 18, 58062, 396856);
  channel(6, 19, 58062, 414769);
  Timing(5467);
  ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
  EXPECT_EQ(raw.time, 5467u);
  const uint8_t want[kDspChannels] = {0, 0, 0, 0, 15, 18, 19};
  for (int n = 0; n < kDspChannels; ++n) EXPECT_EQ(raw.status[n].sv, want[n]) << "channel " << n;
  EXPECT_EQ(raw.meas[6].chip_count, 414769);
}

TEST_F(Intake, WithoutStatusTheRecordTakesTheTickAndIdleChannels) {
  raw.status[2].sv = 9;
  Timing(5000);
  ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
  EXPECT_EQ(raw.time, 5000u);
  EXPECT_EQ(raw.status[2].sv, 0);
  EXPECT_EQ(raw.present, 1);
  EXPECT_EQ(sbas.count, 0);
  EXPECT_EQ(sbas.time, 5000u);
}

// Two bursts that lost their reports at the seam: the first its timing report, the second its
// status report. Which channel reports of the second came decides what the first leaves behind;
// in no case does a channel of the first burst reach the hand-over under the first's status
// time beside the second's channels.
TEST_F(Intake, BurstsThatLostTheirSeamDoNotMixTheirChannels) {
  auto channel = [&](uint8_t n, uint8_t sv) {
    std::vector<uint8_t> p(48, 0);
    p[0] = n;
    p[1] = sv;
    Store(41, p);
  };
  struct Case {
    std::vector<uint8_t> second;  // channels reported in the second burst
  } cases[] = {{{0}}, {{1}}, {{0, 1}}, {{1, 0}}};
  for (const Case& c : cases) {
    SetUp();
    raw = DspChanRaw{};
    Status(1000);
    channel(0, 11);
    channel(1, 12);  // the first burst's timing report is lost
    for (uint8_t n : c.second) channel(n, static_cast<uint8_t>(21 + n));
    Timing(2000);
    ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
    for (int n = 0; n < 16; ++n) EXPECT_NE(raw.status[n].sv, 11 + n) << "channel " << n << " of the first burst";
  }
}

// Which channel reports of a burst reach the hand-over, by what the timing report that closes it
// tells. The engine asked for the burst's tick with "NEXT": every report since the last hand-over
// is this burst's, and a lost status report is stood in for by the tick. Any other tick: a burst
// before it may have lost its timing report, and its reports may be in the block; channels
// without a status report are not measured.
TEST_F(Intake, WhichChannelsAClosingTickKeeps) {
  enum Earlier { kNone, kWithStatus, kWithoutStatus };  // a burst at 1000 that lost its timing report
  struct Case {
    const char* name;
    int asked;        // tick asked for with "NEXT", -1 none
    Earlier earlier;  // its channel 5 (SV 30) is in the block
    int status;       // this burst's status time, -1 lost
    bool kept;        // channels 0 and 3 reach the hand-over, timed 2000
  } cases[] = {
      {"status lost, its tick asked for", 2000, kNone, -1, true},
      {"status lost, nothing asked", -1, kNone, -1, false},
      {"status lost, another tick asked", 3000, kNone, -1, false},
      {"status lost after a burst without timing or status", 1000, kWithoutStatus, -1, false},
      {"status came after a burst without timing", 1000, kWithStatus, 2000, true},
      {"status came, nothing asked", -1, kNone, 2000, true},
      {"status came, its tick asked for", 2000, kNone, 2000, true},
  };
  for (const Case& c : cases) {
    SetUp();
    raw = DspChanRaw{};
    Status(500);
    Channel(7, 40);
    Timing(500);
    ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
    if (c.asked >= 0) Dsp_Send_Comd(&link, nullptr, "NEXT", static_cast<uint32_t>(c.asked));
    if (c.earlier == kWithStatus) Status(1000);
    if (c.earlier != kNone) Channel(5, 30);
    if (c.status >= 0) Status(static_cast<uint32_t>(c.status));
    Channel(0, 11);
    Channel(3, 14);
    Timing(2000);
    ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1) << c.name;
    EXPECT_EQ(raw.time, 2000u) << c.name;
    for (int n = 0; n < 16; ++n) {
      const int sv = c.kept && n == 0 ? 11 : c.kept && n == 3 ? 14 : 0;
      EXPECT_EQ(raw.status[n].sv, sv) << c.name << ", channel " << n;
      if (sv != 0) {
        EXPECT_EQ(raw.meas[n].chip_count, 1000 * n) << c.name << ", channel " << n;
      }
    }
  }
}

// A burst whose timing report was lost is closed when the line falls quiet after it, if its
// status report gave the tick the engine asked for with "NEXT": its channels are measured at that
// tick. Any other burst waits, as before, for a timing report. A timing report of the closed
// burst that still comes (the burst was cut by a stall) is dropped with the channel reports that
// came with it, and the next burst is taken as usual.
TEST_F(Intake, AQuietLineClosesABurstThatLostItsTimingReport) {
  auto quiet = [&] {
    link.line_busy = 1;  // bytes came
    Dsp_Line_Quiet(&link);
    Dsp_Collect_Reports(&link);
  };
  struct Case {
    const char* name;
    uint16_t state;
    int asked;    // tick asked for with "NEXT", -1 none
    int status;   // the burst's status time, -1 lost
    bool timing;  // its timing report came
    bool closed;  // handed over, timed 2000, channels 0 and 3 measured
  } cases[] = {
      {"timing lost, status of the tick asked for", kDspLinkRunning, 2000, 2000, false, true},
      {"timing lost, nothing asked", kDspLinkRunning, -1, 2000, false, false},
      {"timing lost, another tick asked", kDspLinkRunning, 3000, 2000, false, false},
      {"timing and status lost", kDspLinkRunning, 2000, -1, false, false},
      {"timing came", kDspLinkRunning, 2000, 2000, true, true},
      {"timing lost while waking", kDspLinkWaking, 2000, 2000, false, false},
  };
  for (const Case& c : cases) {
    SetUp();
    raw = DspChanRaw{};
    host.posted.clear();
    Dsp_Set_Link_State(&link, kDspLinkRunning);
    Status(1000);
    Channel(7, 40);
    Timing(1000);
    ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
    if (c.asked >= 0) Dsp_Send_Comd(&link, nullptr, "NEXT", static_cast<uint32_t>(c.asked));
    Dsp_Set_Link_State(&link, c.state);
    if (c.status >= 0) Status(static_cast<uint32_t>(c.status));
    Channel(0, 11);
    Channel(3, 14);
    if (c.timing) Timing(2000);
    quiet();
    const bool posted =
        std::find(host.posted.begin(), host.posted.end(), Msg_Code(EngineMsgId::kDspQuiet)) != host.posted.end();
    EXPECT_EQ(posted, c.state == kDspLinkRunning) << c.name;
    ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), c.closed ? 1 : 0) << c.name;
    EXPECT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 0) << c.name << ": handed over twice";
    if (!c.closed) continue;
    EXPECT_EQ(raw.time, 2000u) << c.name;
    EXPECT_EQ(timing.tick, 2000u) << c.name;
    for (int n = 0; n < 16; ++n) {
      const int sv = n == 0 ? 11 : n == 3 ? 14 : 0;
      EXPECT_EQ(raw.status[n].sv, sv) << c.name << ", channel " << n;
    }
  }

  // The closed burst's timing report comes late, behind one more of its channel reports.
  SetUp();
  raw = DspChanRaw{};
  Dsp_Send_Comd(&link, nullptr, "NEXT", 2000);
  Status(2000);
  Channel(0, 11);
  const uint32_t closed = link.bursts_closed_quiet;
  quiet();
  ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
  EXPECT_EQ(raw.status[0].sv, 11);
  EXPECT_EQ(link.bursts_closed_quiet - closed, 1u);
  Channel(5, 16);
  Timing(2000);
  EXPECT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 0) << "the late timing report is dropped";
  Dsp_Send_Comd(&link, nullptr, "NEXT", 3000);
  Status(3000);
  Channel(2, 13);
  Timing(3000);
  ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
  EXPECT_EQ(raw.time, 3000u);
  for (int n = 0; n < 16; ++n) EXPECT_EQ(raw.status[n].sv, n == 2 ? 13 : 0) << "channel " << n;
}

TEST_F(Intake, FourthSbasBlockIsIgnored) {
  for (uint8_t i = 0; i < 4; ++i) {
    std::vector<uint8_t> p(35, 0);
    Dsp_Put_U32(&p[1], 100u + i);
    p[5] = static_cast<uint8_t>(0x80 | (i + 1));
    p[6] = static_cast<uint8_t>(120 + i);
    Store(46, p);
  }
  EXPECT_EQ(block.sbas_count, 3);
  EXPECT_EQ(block.sbas_time, 100u);
  Timing(1000);
  ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
  EXPECT_EQ(sbas.count, 3);
  EXPECT_EQ(sbas.entries[2].prn, 122);
  EXPECT_EQ(sbas.entries[2].type, 3);
  EXPECT_EQ(sbas.entries[2].error, 1);
}

TEST_F(Intake, SbasMessageBitsMoveUpOneNibble) {
  std::vector<uint8_t> p(35, 0);
  p[7] = 0xFA;  // low nibble A is the message's first nibble
  for (int w = 0; w < 13; ++w) Dsp_Put_U16(&p[9 + 2 * w], static_cast<uint16_t>(0x1234 + w));
  Store(46, p);
  const DspSbasEntry& e = block.sbas[0];
  EXPECT_EQ(e.msg[0], 0xA1);
  EXPECT_EQ(e.msg[1], 0x23);
  EXPECT_EQ(e.msg[2], 0x41);
  EXPECT_EQ(e.msg[3], 0x23);
  EXPECT_EQ(e.msg[26], 0x00 | ((0x1234 + 12) & 0xF) << 4);
}

TEST_F(Intake, TimingWhileWakingPostsHotRestartNotEpochReady) {
  Dsp_Set_Link_State(&link, kDspLinkWaking);
  Timing(1000);
  EXPECT_EQ(Dsp_Get_Link_State(&link), kDspLinkRunning);
  ASSERT_EQ(host.posted.size(), 1u);
  EXPECT_EQ(host.posted[0], Msg_Code(EngineMsgId::kReinit));
  EXPECT_EQ(link.epoch_ready, 0);
}

TEST_F(Intake, EarlierStatusTimeRequestsRestartButIsStored) {
  Status(5000);
  Timing(5000);
  Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub);
  EXPECT_EQ(link.run_restart_req, 0);
  Status(4000);
  Timing(6000);
  Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub);
  EXPECT_EQ(link.run_restart_req, 1);
  EXPECT_EQ(raw.time, 4000u);
}

TEST_F(Intake, TickWrapIsNotAStepBack) {
  Timing(0xFFFFFF00u);
  Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub);
  link.run_restart_req = 0;
  Timing(0x00000100u);
  Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub);
  EXPECT_EQ(link.run_restart_req, 0);
}

// A tick that steps away from the host's clock is refused once; the next report settles whether
// it was damage (the run goes on) or a baseband that started again (the run restarts).
class IntakeWithClock : public Intake {
 protected:
  void SetUp() override {
    host.clock = true;
    Intake::SetUp();
  }
};

TEST_F(IntakeWithClock, ATickThatStepsAwayFromTheHostClockIsRefusedOnce) {
  struct Report {
    uint32_t tick, host_ms;
    bool taken;
  };
  struct Case {
    const char* name;
    std::vector<Report> after;  // reports after ticks 61000..63000 at host 61000..63000
    bool restart;               // a step back reaches the run
  };
  const Case cases[] = {
      {"tick damaged forward", {{128000, 64000, false}, {65000, 65000, true}, {66000, 66000, true}}, false},
      {"tick damaged back", {{0xFFFFEA61u, 64000, false}, {65000, 65000, true}}, false},
      {"damaged twice in a row", {{128000, 64000, false}, {0x80004000u, 65000, false}, {66000, 66000, true}}, false},
      {"baseband started again", {{200, 64000, false}, {1200, 65000, true}}, true},
      {"report read 9 s late", {{64000, 73000, true}, {65000, 73010, true}}, false},
      {"ten minutes of silence", {{663000, 663000, true}}, false},
  };

  for (const Case& c : cases) {
    SetUp();
    link.run_restart_req = 0;
    timing = DspTiming{};
    raw = DspChanRaw{};
    for (uint32_t k = 61; k <= 63; ++k) {
      host.now_ms = 1000 * k;
      Timing(1000 * k);
      ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1) << c.name;
    }
    uint32_t last_taken = timing.tick;
    for (const Report& r : c.after) {
      host.now_ms = r.host_ms;
      Status(r.tick);
      Timing(r.tick);
      EXPECT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), r.taken ? 1 : 0) << c.name << " " << r.tick;
      if (r.taken) last_taken = r.tick;
    }
    EXPECT_EQ(timing.tick, last_taken) << c.name;
    EXPECT_EQ(link.run_restart_req, c.restart ? 1 : 0) << c.name;
  }
}

TEST_F(Intake, SubframesOfTwoChannelsFillTwoEntries) {
  for (uint8_t ch : {3, 7}) {
    std::vector<uint8_t> p(46, 0);
    p[0] = ch;
    Dsp_Put_U32(&p[6 + 4], (100800u / 6) << 7 | (4u << 2));  // HOW: TOW count, subframe 4
    Dsp_Put_U32(&p[6 + 8], 0x3A0000u);                       // page SV ID 58
    Store(43, p);
  }
  std::vector<uint8_t> t(9, 0);
  Dsp_Put_U32(&t[1], 777);
  Store(42, t);
  Timing(1000);
  ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
  EXPECT_EQ(sub.present, 1);
  EXPECT_EQ(sub.time, 777u);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(sub.entries[i].present, (i == 3 || i == 7) ? 1 : 0) << i;
  EXPECT_EQ(Nav_Get_Subframe_ID(sub.entries[7].words), 4u);
  EXPECT_EQ(Nav_Get_HOW_TOW(sub.entries[7].words), 100800u);
  EXPECT_EQ(Nav_Get_Page_SV_ID(sub.entries[7].words), 58u);
}

// Subframes whose subframe-time report was lost, or whose timing reports were lost until the
// channel's next subframe came: each subframe is handed over once, oldest first, none lost.
TEST_F(Intake, NoSubframeIsLostWithTheReportsAroundIt) {
  const auto subframe = [this](uint8_t ch, uint32_t id) {
    std::vector<uint8_t> p(46, 0);
    p[0] = ch;
    p[3] = static_cast<uint8_t>(ch + 1);
    Dsp_Put_U32(&p[6 + 4], (1000u + id) << 7 | (id << 2));  // HOW: TOW count and subframe ID
    Store(43, p);
  };
  const auto hand_over = [this](uint32_t tick) {
    Timing(tick);
    EXPECT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
    std::vector<int> ids(16, 0);
    for (int i = 0; i < 16; ++i) {
      if (sub.entries[i].present) ids[i] = static_cast<int>(Nav_Get_Subframe_ID(sub.entries[i].words));
      sub.entries[i].present = 0;  // read by the navigation stage
    }
    return ids;
  };
  // Without a subframe-time report: handed over with the burst's tick for their time.
  subframe(2, 1);
  auto ids = hand_over(1000);
  EXPECT_EQ(ids[2], 1);
  EXPECT_EQ(sub.time, 1000u);
  // The timing reports lost between two subframes of channel 2 (and one of channel 5).
  subframe(2, 2);
  subframe(5, 2);
  subframe(2, 3);
  ids = hand_over(8000);
  EXPECT_EQ(ids[2], 2);
  EXPECT_EQ(ids[5], 2);
  ids = hand_over(9000);
  EXPECT_EQ(ids[2], 3);
  EXPECT_EQ(ids[5], 0);
  EXPECT_EQ(sub.time, 9000u);
  ids = hand_over(10000);
  EXPECT_EQ(ids[2], 0);
  // With its subframe-time report, as ever.
  subframe(2, 4);
  std::vector<uint8_t> t(9, 0);
  Dsp_Put_U32(&t[1], 10900);
  Store(42, t);
  ids = hand_over(11000);
  EXPECT_EQ(ids[2], 4);
  EXPECT_EQ(sub.time, 10900u);
}

TEST_F(Intake, BrokenChannelIndexIsSkipped) {
  std::vector<uint8_t> p(48, 0);
  p[0] = 4;
  p[1] = 12;
  Dsp_Store_Report(&link, 41, 48, p.data());
  link.raw.ch41[4][0] = 6;  // stored under 4 but says 6
  Dsp_Collect_Reports(&link);
  EXPECT_EQ(block.chan_count, 0);
  EXPECT_EQ(block.status[4].sv, 0);
  EXPECT_EQ(link.raw.ch41_pending, 0);
}

TEST_F(Intake, TimingClearsChannelBuffersButKeepsChannel48) {
  std::vector<uint8_t> s48 = {1, 2, 130, 4, 5, 6, 7, 8, 9, 10};
  Store(48, s48);
  EXPECT_EQ(link.event_bits & 0x0D0C, 0x0D0C);
  Store(20, {1, 2, 3, 4});
  Timing(1000);
  EXPECT_EQ(link.raw.ch20_flag, 0);
  EXPECT_EQ(link.raw.ch48[2], 130);
}

TEST(DspRecords, BindIntoTheContext) {
  EngineContext ctx{};
  Dsp_Bind_Records(&ctx);
  ASSERT_NE(ctx.timing, nullptr);
  ASSERT_NE(ctx.chan_raw, nullptr);
  ASSERT_NE(ctx.subframes, nullptr);
  ASSERT_NE(ctx.sbas_msgs, nullptr);
  EXPECT_NE(Dsp_Get_Link()->reports, nullptr);
  EXPECT_EQ(Dsp_Get_Cfg_Words()->config, 0xA810);
}

TEST(DspRecords, InitReportsPointsAnotherContextKeepingTheRecords) {
  EngineContext first{};
  Dsp_Bind_Records(&first);
  first.timing->tick = 4242;
  first.chan_raw->status[3].sv = 17;
  EngineContext second{};
  Dsp_Init_Reports(&second, 0);
  EXPECT_EQ(second.timing, first.timing);
  EXPECT_EQ(second.chan_raw, first.chan_raw);
  EXPECT_EQ(second.subframes, first.subframes);
  EXPECT_EQ(second.sbas_msgs, first.sbas_msgs);
  EXPECT_EQ(second.timing->tick, 4242u);  // not cleared
  EXPECT_EQ(second.chan_raw->status[3].sv, 17);
  Dsp_Init_Reports(nullptr, 0);  // nothing to point at
}

// The engine may have missed epochs since its last "NEXT" (their status and timing reports both
// lost): a burst that lost its timing report is closed at the quiet line by its status time when
// that time agrees with the host's clock as the last timing report taken did; a status time that
// steps away from it (damaged) closes nothing.
TEST_F(IntakeWithClock, AQuietLineClosesABurstOnAStatusTimeThatAgreesWithTheClock) {
  const struct {
    const char* name;
    uint32_t status_time;
    bool closed;
  } cases[] = {
      {"two epochs missed", 64000, true},
      {"status time damaged forward", 128000, false},
      {"status time damaged back", 2000, false},
  };
  for (const auto& c : cases) {
    SetUp();
    raw = DspChanRaw{};
    host.now_ms = 61000;
    Status(61000);
    Timing(61000);
    ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
    Dsp_Send_Comd(&link, nullptr, "NEXT", 62000);
    host.now_ms = 64000;  // the bursts of 62000 and 63000 lost whole
    Status(c.status_time);
    Channel(2, 9);
    link.line_busy = 1;
    Dsp_Line_Quiet(&link);
    Dsp_Collect_Reports(&link);
    ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), c.closed ? 1 : 0) << c.name;
    if (c.closed) {
      EXPECT_EQ(raw.time, c.status_time) << c.name;
      EXPECT_EQ(raw.status[2].sv, 9) << c.name;
    }
  }
}
