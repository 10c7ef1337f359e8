// The mend of a channel measurement report that lost one byte on the baseband's line: the lost
// byte comes from the check byte, its place from the channel's history (its SV, its transmit
// time running on with the receiver's clock, its Doppler). A frame that cannot be placed beyond
// doubt is dropped; a mend never gives a report other than the one sent.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/code_timing.h"
#include "engine/link/dsp_chan_mend.h"
#include "engine/link/dsp_report_heads.h"
#include "engine/link/tests/chan_report_fixture.h"
#include "engine/link/dsp_link.h"
#include "engine/link/tests/link_fixture.h"
#include "tools/bbsim/bb_scenario.h"

namespace chan_mend_test {

constexpr uint8_t kChannel = 5;
constexpr uint8_t kSv = 17;
constexpr uint32_t kPayloadAt = 6;  // first payload byte of a frame

// The carrier phase of the first report, and one second on: the SV moving away (a Doppler of
// -2000 Hz), the phase runs on 2000 cycles a second.
constexpr int32_t kCarrier0 = 1234567;
constexpr int32_t kCarrier1 = kCarrier0 + 2000;

// A tracked channel's report at transmit time (period, chip), as the simulated baseband fills it.
bbsim::ChanReport Report(int32_t period, int32_t chip, int32_t doppler_hz, int32_t carrier_cycles = kCarrier0) {
  bbsim::ChanReport r;
  r.channel = kChannel;
  r.sv = kSv;
  r.level = 44;
  r.ref_level = 20;
  r.lock = 64;
  r.status_bits = 0x9FE;
  r.state = 5;
  r.lock_a = r.lock_b = r.lock_c = 65535;
  r.lock_d = 32767;
  r.period_count = period;
  r.chip_count = chip;
  r.code_frac = 0x5A3C;
  r.doppler = doppler_hz * 65536 + 0x1234;
  r.carrier_frac = 0x8001;
  r.carrier_cycles = carrier_cycles;
  return r;
}

std::vector<uint8_t> Payload(const bbsim::ChanReport& r) {
  const auto p = bbsim::EncodeChanReport(r);
  return std::vector<uint8_t>(p.begin(), p.end());
}

using chan_report_fixture::DiffersFromSent;
using chan_report_fixture::TrackOf;
using chan_report_fixture::Without;

// A report one second on from the history: the transmit time advanced by 1 s, less the travel
// time's change of an SV moving away at 380 m/s (a Doppler of -2000 Hz): 1.3 chips.
constexpr uint32_t kTime0 = 700000;
constexpr int32_t kPeriod0 = 20000;
constexpr int32_t kChip0 = 1534000;
constexpr int32_t kOneSecondChips = 1023000 - 1;
constexpr int32_t kChipsPerMs = 1023;

TEST(ChanMendRules, AReportFollowsItsChannelsHistoryComesNearOrIsUnrelated) {
  const DspChanTrack track = TrackOf(Payload(Report(kPeriod0, kChip0, -2000)), kTime0);
  // One second on, the chip count wraps into the next period.
  const int32_t chip1 = kChip0 + kOneSecondChips - 1534500;
  struct Row {
    const char* what;
    bbsim::ChanReport r;
    uint32_t time;
    int stand;
  };
  auto with = [](bbsim::ChanReport r, auto edit) {
    edit(r);
    return r;
  };
  const bbsim::ChanReport next = Report(kPeriod0 + 1, chip1, -2001, kCarrier1);
  constexpr int kFollows = kDspChanFollows, kNear = kDspChanNear, kNone = kDspChanUnrelated;
  const int32_t dop_allowed = kDspChanDopplerStepHz + kDspChanDopplerRateHz;  // over 1 s
  auto chips = [&](int32_t n) { return with(next, [n](auto& r) { r.chip_count += n; }); };
  // A Doppler moved by hz, the carrier phase running on at the mean of the two Dopplers.
  auto doppler_hz = [&](int32_t hz) {
    return with(next, [hz](auto& r) {
      r.doppler = (-2000 + hz) * 65536;
      r.carrier_cycles = kCarrier0 + 2000 - hz / 2;
    });
  };
  auto cycles = [&](int32_t n) { return with(next, [n](auto& r) { r.carrier_cycles += n; }); };
  const double carrier_slack = kDspChanCarrierSlackCycles + kDspChanCarrierSlackCyclesPerS3;  // over 1 s
  const Row rows[] = {
      {"the next report", next, kTime0 + 1000, kFollows},
      {"another SV", with(next, [](auto& r) { r.sv = kSv + 1; }), kTime0 + 1000, kNone},
      {"SV 0", with(next, [](auto& r) { r.sv = 0; }), kTime0 + 1000, kNone},
      {"the same time", next, kTime0, kNone},
      {"an epoch earlier", next, kTime0 - 1000, kNone},
      {"a time a second off", next, kTime0 + 2000, kNone},
      {"history too old", Report(kPeriod0 + 7, kChip0 + 1023 * 500, -2001), kTime0 + kDspChanTrackMaxMs + 500, kNone},
      {"a chip back", chips(-1), kTime0 + 1000, kFollows},
      {"two chips on", chips(2), kTime0 + 1000, kNear},
      {"two chips back", chips(-2), kTime0 + 1000, kNear},
      {"30 chips on", chips(30), kTime0 + 1000, kNone},
      {"a millisecond on", chips(kChipsPerMs), kTime0 + 1000, kNear},
      {"a data bit back", chips(-20 * kChipsPerMs), kTime0 + 1000, kNear},
      {"a travel time on", chips(70 * kChipsPerMs), kTime0 + 1000, kNear},
      {"200 ms on", chips(200 * kChipsPerMs), kTime0 + 1000, kNone},
      {"a millisecond and 40 chips on", chips(kChipsPerMs + 40), kTime0 + 1000, kNone},
      {"one period on", with(next, [](auto& r) { r.period_count += 1; }), kTime0 + 1000, kNone},
      {"a chip count past its period",
       with(next,
            [](auto& r) {
              r.period_count -= 1;
              r.chip_count += 1534500;
            }),
       kTime0 + 1000, kNone},
      {"a negative period", with(next, [](auto& r) { r.period_count = -1; }), kTime0 + 1000, kNone},
      {"Doppler at the edge", doppler_hz(dop_allowed - 1), kTime0 + 1000, kFollows},
      {"Doppler beyond", doppler_hz(dop_allowed + 1), kTime0 + 1000, kNear},
      {"Doppler beyond, below", doppler_hz(-dop_allowed - 1), kTime0 + 1000, kNear},
      {"Doppler far beyond", doppler_hz(kDspChanNearFactor * dop_allowed + 1), kTime0 + 1000, kNone},
      {"a Doppler 100 Hz off its carrier phase", with(next, [](auto& r) { r.doppler -= 100 * 65536; }), kTime0 + 1000,
       kNone},
      {"a carrier phase 3 cycles on", cycles(3), kTime0 + 1000, kFollows},
      {"a carrier phase 3 cycles back", cycles(-3), kTime0 + 1000, kFollows},
      {"a carrier phase beyond its slack", cycles(static_cast<int32_t>(carrier_slack) + 2), kTime0 + 1000, kNear},
      {"a carrier phase slipped 30 cycles", cycles(-30), kTime0 + 1000, kNear},
      {"a carrier phase 256 cycles on", cycles(256), kTime0 + 1000, kNone},
      {"a carrier phase that stood still", with(next, [](auto& r) { r.carrier_cycles = kCarrier0; }), kTime0 + 1000,
       kNone},
      {"a carrier phase a millisecond on",
       with(next, [](auto& r) { r.carrier_cycles += static_cast<int32_t>(kCodeL1Hz / 1000); }), kTime0 + 1000, kNone},
  };
  for (const Row& row : rows) {
    DspChanMeas a;
    DspChanStatus b;
    const auto p = Payload(row.r);
    Dsp_Chan_Entries(p.data(), &a, &b);
    EXPECT_EQ(Dsp_Chan_Report_Follows(a, b, track, row.time), row.stand) << row.what;
  }

  // Across the week's end, and across the wrap of the 32-bit tick; no history.
  const DspChanTrack late = TrackOf(Payload(Report(403199, 1534000, -2000)), 0xFFFFFE00u);
  DspChanMeas a;
  DspChanStatus b;
  const auto p = Payload(Report(0, 1534000 + kOneSecondChips - 1534500, -2000, kCarrier1));
  Dsp_Chan_Entries(p.data(), &a, &b);
  EXPECT_EQ(Dsp_Chan_Report_Follows(a, b, late, 0xFFFFFE00u + 1000), kFollows);
  const DspChanTrack none{};
  EXPECT_EQ(Dsp_Chan_Report_Follows(a, b, none, 1000), kNone) << "no history";
}

// Bursts of the simulated baseband fed through the frame layer and the report intake.
class ChanMendLink : public ::testing::Test {
 protected:
  void SetUp() override {
    Dsp_Link_Init(&link, host.Io());
    Dsp_Set_Link_State(&link, kDspLinkRunning);
    Dsp_Set_Report_Block(&link, &block);
  }
  static std::vector<uint8_t> Status(uint32_t time) {
    std::vector<uint8_t> st(8, 0);
    Dsp_Put_U32(&st[1], time);
    return MakeRxFrame(40, st, true);
  }
  static std::vector<uint8_t> Timing(uint32_t tick) {
    std::vector<uint8_t> tm(10, 0);
    Dsp_Put_U32(&tm[0], tick);
    return MakeRxFrame(44, tm, true);
  }
  // One burst: a status report (unless lost) of `status_time`, the frames, a timing report of `tick`.
  void Burst(bool with_status, uint32_t status_time, const std::vector<std::vector<uint8_t>>& frames, uint32_t tick) {
    std::vector<uint8_t> s;
    if (with_status) s = Status(status_time);
    for (const auto& f : frames) s.insert(s.end(), f.begin(), f.end());
    const auto t = Timing(tick);
    s.insert(s.end(), t.begin(), t.end());
    Feed(&link, s);
    Dsp_Process_Frames(&link);
    Dsp_Collect_Reports(&link);
  }
  // Takes the burst's reports; true when channel kChannel's came through. `differs` tells what of
  // it is not `want` (nullptr: both its entries are the ones sent).
  bool Took(const std::vector<uint8_t>& want) {
    EXPECT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
    EXPECT_EQ(raw.status[kOther].sv, kSv + 1) << "the frame after a short one is never lost";
    if (raw.status[kChannel].sv == 0) return false;
    differs = DiffersFromSent(raw.meas[kChannel], raw.status[kChannel], want.data());
    return true;
  }
  const char* differs = nullptr;
  static constexpr uint8_t kOther = 9;
  // Another channel's report of the burst `epoch` seconds after the first: measured at the same
  // moment as kChannel's, its signal 10 ms shorter on its way.
  static std::vector<uint8_t> OtherFrame(int32_t epoch) {
    const int32_t chips = kChip0 + epoch * kOneSecondChips + 10230;
    bbsim::ChanReport r = Report(kPeriod0 + chips / 1534500, chips % 1534500, 300);
    r.channel = kOther;
    r.sv = kSv + 1;
    return MakeRxFrame(kDspChanMeasChannel, Payload(r), true);
  }
  FakeHost host;
  DspLink link;
  DspReportBlock block{};
  DspTiming timing{};
  DspChanRaw raw{};
  DspSbasMsgSet sbas{};
  DspSubframeSet sub{};
};

// A report one byte short after a whole one of its channel, whose status fields stayed or moved
// (a C/N0 that fell, a lock lost, counters restarted): at each place of the frame the report
// comes through as sent, every field of it, or not at all. Losses in the channel, the SV and the
// transmit time's bytes that no run of equal bytes hides are always placed (a zero lost from the
// period count's high bytes could as well be one of the spare zeros before it). The frame after
// it arrives either way.
TEST_F(ChanMendLink, OneLostByteAtEachPlaceGivesTheReportSentOrNothing) {
  const bbsim::ChanReport first = Report(kPeriod0, kChip0, -2000);
  struct Row {
    const char* what;
    void (*edit)(bbsim::ChanReport&);
  };
  const Row rows[] = {
      {"status as before", [](bbsim::ChanReport&) {}},
      {"C/N0 44 to 41", [](bbsim::ChanReport& r) { r.level = 41; }},
      {"lock byte 64 to 0, state 5 to 4",
       [](bbsim::ChanReport& r) {
         r.lock = 0;
         r.state = 4;
       }},
      {"lock counters restarted",
       [](bbsim::ChanReport& r) {
         r.lock_a = 1200;
         r.lock_b = 1180;
         r.lock_c = 900;
       }},
      {"status words changed",
       [](bbsim::ChanReport& r) {
         r.status_bits = 0x9F6;
         r.status_bits2 = 0x10;
       }},
      {"reference level and signed value",
       [](bbsim::ChanReport& r) {
         r.ref_level = 19;
         r.byte5 = -3;
       }},
      {"the value only the trace reads", [](bbsim::ChanReport& r) { r.value18 = 0x1234; }},
  };
  const size_t always[] = {0, 1, 22, 23, 24, 25, 38, 40, 41};
  const auto first_payload = Payload(first);
  int run_places_mended = 0;  // over all rows
  for (const Row& row : rows) {
    bbsim::ChanReport next = Report(kPeriod0 + 1, kChip0 + kOneSecondChips - 1534500, -2001, kCarrier1);
    row.edit(next);
    const auto second = Payload(next);
    const auto frame = MakeRxFrame(kDspChanMeasChannel, second, true);
    uint32_t handed_over = 0;
    int exact = 0;
    bool taken_before = false;
    for (size_t at = 0; at < frame.size(); ++at) {
      SetUp();
      Burst(true, kTime0, {MakeRxFrame(kDspChanMeasChannel, first_payload, true), OtherFrame(0)}, kTime0);
      ASSERT_TRUE(Took(first_payload));
      const uint32_t before = link.chan_frames_mended, ends_before = link.frames_ends_mended;
      const uint32_t heads_before = link.frames_heads_mended;
      Burst(true, kTime0 + 1000, {Without(frame, at), OtherFrame(1)}, kTime0 + 1000);
      const bool taken = Took(second);
      const std::string where = std::string(row.what) + ", lost byte at " + std::to_string(at);
      const bool in_payload = at >= kPayloadAt && at < kPayloadAt + kDspChanMeasPayload;
      // A mark, a length byte, an id byte, the CR or the LF lost: the payload and its check byte
      // came whole.
      const bool head = at <= kDspHeadLostLast;
      const bool ends = at == 4 || at == 5 || at + 2 >= frame.size();
      EXPECT_EQ(link.chan_frames_mended - before, taken && in_payload ? 1u : 0u) << where;
      EXPECT_EQ(link.frames_ends_mended - ends_before, ends ? 1u : 0u) << where;
      EXPECT_EQ(link.frames_heads_mended - heads_before, head ? 1u : 0u) << where;
      // Outside the payload only those leave a frame to take (a lost check byte does not). Inside
      // it, the places the history cannot tell apart are dropped, but one frame gives one answer:
      // a byte lost from a run of equal bytes leaves the frame its neighbour's loss leaves.
      if (!in_payload) {
        EXPECT_EQ(taken, head || ends) << where;
      } else if (at > kPayloadAt && frame[at] == frame[at - 1]) {
        EXPECT_EQ(taken, taken_before) << where << ": the same frame as the byte before lost";
        run_places_mended += taken ? 1 : 0;
      }
      taken_before = taken;
      if (taken && in_payload) ++handed_over;
      if (taken) {
        EXPECT_EQ(differs, nullptr) << where << ": " << differs;
        exact += differs == nullptr && in_payload ? 1 : 0;
      }
      for (size_t f : always) {
        if (at == kPayloadAt + f) {
          EXPECT_TRUE(taken) << where;
        }
      }
    }
    EXPECT_EQ(exact, static_cast<int>(handed_over)) << row.what;
    std::printf("%s: %u of %u payload places mended, %d as sent\n", row.what, handed_over, kDspChanMeasPayload, exact);
  }
  // The places of a run give one reading, not as many readings as the run is long: a loss inside
  // a run is mended where the history vouches for the reading (the trace value's run does).
  EXPECT_GT(run_places_mended, 0) << "no byte lost from a run of equal bytes was mended";
}

// A report one byte short that lost its CR or its LF too is held and mended as one that lost the
// payload byte only: taken where that one is, as sent, or dropped where it is.
TEST_F(ChanMendLink, ALostPayloadByteWithItsCrOrLfIsMendedAsAlone) {
  const auto first = Payload(Report(kPeriod0, kChip0, -2000));
  const auto second = Payload(Report(kPeriod0 + 1, kChip0 + kOneSecondChips - 1534500, -2001, kCarrier1));
  const auto frame = MakeRxFrame(kDspChanMeasChannel, second, true);
  const size_t cr = frame.size() - 2, lf = frame.size() - 1;
  int mended = 0;
  for (size_t at = kPayloadAt; at < kPayloadAt + kDspChanMeasPayload; ++at) {
    bool alone = false;
    for (const size_t end : {frame.size(), cr, lf}) {
      SetUp();
      Burst(true, kTime0, {MakeRxFrame(kDspChanMeasChannel, first, true), OtherFrame(0)}, kTime0);
      ASSERT_TRUE(Took(first));
      const auto cut = end < frame.size() ? Without(Without(frame, end), at) : Without(frame, at);
      Burst(true, kTime0 + 1000, {cut, OtherFrame(1)}, kTime0 + 1000);
      const bool taken = Took(second);
      const std::string where =
          "lost byte at " + std::to_string(at) + (end == cr ? " and the CR" : "") + (end == lf ? " and the LF" : "");
      if (end == frame.size()) {
        alone = taken;
        continue;
      }
      EXPECT_EQ(taken, alone) << where;
      if (taken) {
        EXPECT_EQ(differs, nullptr) << where << ": " << differs;
        ++mended;
      }
    }
  }
  EXPECT_GT(mended, 0);
}

// A report that came whole but for its LF is taken at its burst's timing report when it follows
// its channel's history; the report of the epoch before, which the next burst's first byte would
// complete, does not follow it and is dropped.
TEST_F(ChanMendLink, AReportWholeButForItsLfIsTakenWhenItFollowsItsHistory) {
  const auto first = Payload(Report(kPeriod0, kChip0, -2000));
  const auto second = Payload(Report(kPeriod0 + 1, kChip0 + kOneSecondChips - 1534500, -2001, kCarrier1));
  for (const bool stale : {false, true}) {
    SetUp();
    Burst(true, kTime0, {MakeRxFrame(kDspChanMeasChannel, first, true), OtherFrame(0)}, kTime0);
    ASSERT_TRUE(Took(first));
    const auto& sent = stale ? first : second;
    const auto frame = MakeRxFrame(kDspChanMeasChannel, sent, true);
    const uint32_t before = link.frames_ends_mended;
    Burst(true, kTime0 + 1000, {Without(frame, frame.size() - 1), OtherFrame(1)}, kTime0 + 1000);
    EXPECT_EQ(Took(sent), !stale) << (stale ? "the epoch before" : "this epoch");
    EXPECT_EQ(link.frames_ends_mended - before, stale ? 0u : 1u);
    if (!stale) {
      EXPECT_EQ(differs, nullptr) << differs;
    }
  }
}

// What the mend needs: the burst's time from both its status and its timing report, and a
// history of the same channel and SV.
TEST_F(ChanMendLink, NoMendWithoutATimedBurstOrAHistory) {
  const auto first = Payload(Report(kPeriod0, kChip0, -2000));
  const auto second = Payload(Report(kPeriod0 + 1, kChip0 + kOneSecondChips - 1534500, -2001, kCarrier1));
  const auto short_frame = Without(MakeRxFrame(kDspChanMeasChannel, second, true), kPayloadAt + 23);
  bbsim::ChanReport other_sv = Report(kPeriod0, kChip0, -2000);
  other_sv.sv = kSv + 2;
  struct Row {
    const char* what;
    std::vector<uint8_t> history;  // the whole report of the first burst
    bool status;                   // the second burst's status report arrived
    uint32_t status_time;
    bool mended;
  };
  const Row rows[] = {
      {"a timed burst after a whole report", first, true, kTime0 + 1000, true},
      {"the status report lost", first, false, kTime0 + 1000, false},
      {"a status report of another epoch", first, true, kTime0, false},
      {"a history of another SV", Payload(other_sv), true, kTime0 + 1000, false},
  };
  for (const Row& row : rows) {
    SetUp();
    Burst(true, kTime0, {MakeRxFrame(kDspChanMeasChannel, row.history, true), OtherFrame(0)}, kTime0);
    ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
    const uint32_t before = link.chan_frames_mended;
    Burst(row.status, row.status_time, {short_frame, OtherFrame(1)}, kTime0 + 1000);
    EXPECT_EQ(link.chan_frames_mended - before, row.mended ? 1u : 0u) << row.what;
    EXPECT_EQ(link.short_chan_count, 0u) << row.what;
  }

  // A first burst without its timing report teaches nothing: the next one has no history.
  SetUp();
  std::vector<uint8_t> s = Status(kTime0);
  const auto whole = MakeRxFrame(kDspChanMeasChannel, first, true);
  s.insert(s.end(), whole.begin(), whole.end());
  Feed(&link, s);
  Dsp_Process_Frames(&link);
  Dsp_Collect_Reports(&link);
  uint32_t before = link.chan_frames_mended;
  Burst(true, kTime0 + 1000, {short_frame, OtherFrame(1)}, kTime0 + 1000);
  EXPECT_EQ(link.chan_frames_mended, before);

  // A short frame held when the next burst's status report comes is dropped with its burst.
  SetUp();
  Burst(true, kTime0, {whole, OtherFrame(0)}, kTime0);
  ASSERT_EQ(Dsp_Take_Reports(&link, &timing, &raw, &sbas, &sub), 1);
  Feed(&link, Status(kTime0 + 1000));
  Feed(&link, short_frame);
  Feed(&link, OtherFrame(1));
  Dsp_Process_Frames(&link);
  EXPECT_EQ(link.short_chan_count, 1u);
  const uint32_t dropped = link.frames_dropped;
  before = link.chan_frames_mended;
  Burst(true, kTime0 + 2000, {OtherFrame(2)}, kTime0 + 2000);
  EXPECT_EQ(link.chan_frames_mended, before);
  EXPECT_EQ(link.frames_dropped, dropped + 1);
}

}  // namespace chan_mend_test
