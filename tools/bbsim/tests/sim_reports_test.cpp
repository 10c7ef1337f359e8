// Epoch reports of the simulator as the engine receives them, and the fault script reader.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/link/dsp_boot.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/navmsg/word_parity.h"
#include "tools/bbsim/bb_faults.h"
#include "tools/bbsim/bb_wire.h"
#include "tools/bbsim/bbsim.h"
#include "tools/bbsim/tests/scenario_link.h"

namespace {
constexpr uint32_t kHowCount = 12348;  // 5n + 3: the count after a subframe 3

// One tracked channel with a subframe and an SBAS block, to carry known values end to end.
class OneSatellite : public bbsim::Scenario {
 public:
  void Epoch(uint32_t tick, const bbsim::EngineRequests& req, bbsim::EpochReports* out) override {
    last_mask = req.sv_mask;
    requests = req.chan_assign;
    out->status_time = tick;
    out->status_byte = 3;
    bbsim::ChanReport c;
    c.channel = 6;
    c.sv = 23;
    c.level = 41;
    c.lock = 64;
    c.state = 5;
    c.period_count = 302400;
    // A period is 1.5 s, or 1534500 chips at 1.023 MHz, so this is the last chip of a period.
    c.chip_count = 1534499;
    // Negative with a nonzero low half: -153681927 has 0xFFF9 in its low 16 bits and -2346 in the
    // high ones, so a lost sign or swapped halves would change the value.
    c.doppler = -2345 * 65536 - 7;
    c.carrier_cycles = -123456789;
    c.byte5 = 300;
    out->channels.push_back(c);
    bbsim::SubframeReport s;
    s.channel = 6;
    s.byte1 = 23;  // its SV
    // A subframe 3 as broadcast: the preamble, the HOW's count that of the next subframe (a frame
    // starts on a count that is a multiple of five), the HOW's and word 10's last two bits solved
    // for D29 = D30 = 0.
    s.words[0] = 0x8Bu << 16;
    s.words[1] = (kHowCount << 7) | (3u << 2);
    s.words[9] = 0;
    uint32_t d29 = 0, d30 = 0;
    for (size_t i = 0; i < s.words.size(); ++i) {
      // Both words start with their last two bits at zero. In the GPS parity equations the four
      // settings of those bits give the four D29/D30 pairs, so at most three increments reach 00
      // and none carries into the bits above, where the HOW has its subframe ID.
      if (i == 1 || i == 9) {
        while ((Nav_Calc_Parity(d29, d30, s.words[i]) & 3u) != 0) ++s.words[i];
      }
      const uint32_t parity = Nav_Calc_Parity(d29, d30, s.words[i]);
      d29 = (parity >> 1) & 1u;
      d30 = parity & 1u;
    }
    out->subframes.push_back(s);
    bbsim::SbasReport m;
    // The SBAS block is stamped 500 before the tick and the subframes 20 before it, so the engine
    // cannot mix up the two times unnoticed.
    m.time = tick - 500;
    m.prn = 124;
    m.type = 9;
    for (int i = 0; i < 26; ++i) m.msg[i] = static_cast<uint8_t>(0x11 * (i % 15) + 1);
    // The first 26 bytes hold 208 of the message's 212 data bits; the last four fill the upper
    // half of this byte and its lower half stays zero.
    m.msg[26] = 0xB0;
    out->sbas.push_back(m);
    out->subframe_time = tick - 20;
    out->timing_value = 0xCAFEBABE;
    out->timing_word = 0x4321;
  }
  // What the engine had asked for at the latest epoch; each call of Epoch overwrites both fields.
  uint32_t last_mask = 0;
  std::vector<bbsim::ChanRequest> requests;
};

// The boot must succeed for every test that uses the link.
struct Booted : ScenarioLink {
  // The ASSERT macros of gtest return from the function and cannot stand in a constructor, so a
  // failed boot is recorded here but the test body still runs.
  explicit Booted(std::shared_ptr<bbsim::Scenario> sc) : ScenarioLink(std::move(sc)) { EXPECT_TRUE(booted); }
};

}  // namespace

TEST(SimReports, ScenarioValuesReachTheEngineRecords) {
  auto sc = std::make_shared<OneSatellite>();
  Booted b(sc);
  uint8_t list[32] = {};
  list[22] = list[3] = 1;
  uint8_t mode = 0;
  Dsp_Send_SV_Mask(&b.link, list, 0, &mode);
  Dsp_Send_Comd(&b.link, nullptr, "NEXT", 0);
  DspChanAssign a{23, 0x00012345, -2345, 500, 156, 0x80, 0x0101};
  Dsp_Send_Chan_Assign(&b.link, &a);
  DspTiming t{};
  DspChanRaw raw{};
  DspSbasMsgSet sbas{};
  DspSubframeSet sub{};
  ASSERT_TRUE(b.NextEpoch());
  EXPECT_TRUE(sc->requests.empty());  // not in effect before the end-of-epoch command
  ASSERT_EQ(Dsp_Take_Reports(&b.link, &t, &raw, &sbas, &sub), 1);
  Dsp_Send_Cmd(&b.link, DspGroup::kEpochEnd, {});
  ASSERT_TRUE(b.NextEpoch());
  ASSERT_EQ(sc->requests.size(), 1u);
  EXPECT_EQ(sc->requests[0].sv, 23);
  EXPECT_EQ(sc->requests[0].code_phase, 0x00012345u);
  EXPECT_EQ(sc->requests[0].doppler, -2345);
  EXPECT_EQ(sc->requests[0].window, 500);
  EXPECT_EQ(sc->requests[0].dwell, 156);
  EXPECT_EQ(sc->requests[0].mode, 0x80);
  EXPECT_EQ(sc->requests[0].flags, 0x0101);
  ASSERT_EQ(Dsp_Take_Reports(&b.link, &t, &raw, &sbas, &sub), 1);
  EXPECT_EQ(sc->last_mask, (1u << 22) | (1u << 3));
  const DspChanStatus& st = raw.status[6];
  const DspChanMeas& m = raw.meas[6];
  EXPECT_EQ(st.sv, 23);
  EXPECT_EQ(st.level, 41);
  EXPECT_EQ(st.lock, 64);
  EXPECT_EQ(st.state, 5);
  // The scenario gave 300, which a byte cannot hold; 127 means it was capped on the way, where
  // plain truncation would have left 44.
  EXPECT_EQ(st.byte5, 127);
  EXPECT_EQ(m.period_count, 302400);
  EXPECT_EQ(m.chip_count, 1534499);
  EXPECT_EQ(m.doppler, -2345 * 65536 - 7);
  EXPECT_EQ(m.carrier_cycles, -123456789);
  EXPECT_EQ(raw.status_byte, 3);
  EXPECT_EQ(raw.time, t.tick);
  EXPECT_EQ(t.value, 0xCAFEBABEu);
  EXPECT_EQ(t.word, 0x4321);
  ASSERT_EQ(sub.present, 1);
  EXPECT_EQ(sub.time, t.tick - 20);
  EXPECT_EQ(sub.entries[6].present, 1);
  EXPECT_EQ(Nav_Get_Subframe_ID(sub.entries[6].words), 3u);
  // The HOW counts in units of six seconds: 12348 gives 74088 s, the start of the subframe after
  // this one.
  EXPECT_EQ(Nav_Get_HOW_TOW(sub.entries[6].words), kHowCount * 6);
  ASSERT_EQ(sbas.count, 1);
  EXPECT_EQ(sbas.entries[0].prn, 124);
  EXPECT_EQ(sbas.entries[0].type, 9);
  EXPECT_EQ(sbas.time, t.tick - 500);
  for (int i = 0; i < 26; ++i) EXPECT_EQ(sbas.entries[0].msg[i], 0x11 * (i % 15) + 1) << i;
  EXPECT_EQ(sbas.entries[0].msg[26], 0xB0);
}

TEST(SimReports, EpochBurstOrderStatusFirstTimingLast) {
  Booted b(std::make_shared<OneSatellite>());
  std::vector<uint8_t> tap;
  b.wire->SetTap(&tap);
  ASSERT_TRUE(b.NextEpoch());
  std::vector<int> channels;
  // Walks block by block: two fixed bytes, a little-endian 16-bit length, then the channel. The
  // length covers the whole block, header included, so a wrong one would miss the next 0x04 0x24
  // and fail the asserts.
  for (size_t i = 0; i + 9 <= tap.size();) {
    ASSERT_EQ(tap[i], 0x04);
    ASSERT_EQ(tap[i + 1], 0x24);
    const size_t len = tap[i + 2] | (tap[i + 3] << 8);
    channels.push_back(tap[i + 4]);
    i += len;
  }
  EXPECT_EQ(channels, (std::vector<int>{40, 41, 43, 46, 42, 44}));
}

TEST(SimReports, EmptySkyKeepsTheEngineFedAndSleepStopsIt) {
  Booted b(std::make_shared<bbsim::EmptySky>());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(b.NextEpoch()) << i;
  Dsp_Send_Comd0(&b.link);
  EXPECT_FALSE(b.NextEpoch());
  Dsp_Set_Link_State(&b.link, kDspLinkWaking);
  Dsp_Send_Comd2(&b.link);
  // Drops what was posted up to here, so a kReinit found below must have come after the wake-up
  // command.
  b.wire->ClearPosted();
  b.link.epoch_ready = 0;
  b.wire->Advance(1500);
  // The wake-up timing report: hot restart asked for, link running again.
  EXPECT_EQ(Dsp_Get_Link_State(&b.link), kDspLinkRunning);
  bool reinit = false;
  for (uint16_t id : b.wire->Posted()) reinit |= id == Msg_Code(EngineMsgId::kReinit);
  EXPECT_TRUE(reinit);
}

TEST(SimReports, RegisterReadAndLinkCheckWhileRunning) {
  Booted b(std::make_shared<bbsim::EmptySky>());
  Dsp_Send_Cmd(&b.link, DspGroup::kConfig, {12, 0x0042});
  b.wire->Advance(20);
  EXPECT_EQ(b.link.raw.ch20_flag, 1);
  // The reply repeats the requested 0x0042 in its first word and carries the value in the second,
  // two bytes on.
  EXPECT_EQ(Dsp_Get_U16(b.link.raw.ch20), 0x0042);
  EXPECT_EQ(Dsp_Get_U16(b.link.raw.ch20 + 2), 0x5A42);
  b.wire->SetAutoIntake(false);
  EXPECT_EQ(Dsp_Check_Link(&b.link), bbsim::kStageRunning);
}

TEST(SimReports, ResetCommandReturnsToTheBootRom) {
  Booted b(std::make_shared<bbsim::EmptySky>());
  // Only the state after the third command is checked, so the test does not settle how many resets
  // are needed.
  for (int i = 0; i < 3; ++i) Dsp_Send_Cmd(&b.link, DspGroup::kComd, {kComdReset});
  EXPECT_EQ(b.sim.BootStage(), bbsim::kStageRom);
  EXPECT_EQ(b.sim.Baud(), 38400u);
  // A new boot brings it up again.
  Dsp_Init_Ports(&b.link);
  DspBootState boot;
  DspBootConfig cfg;
  EXPECT_EQ(BootDsp(&b.link, &boot, &cfg), kBootDone);
}

TEST(FaultScript, ReadsEveryKindAndRejectsBadLines) {
  std::vector<bbsim::Fault> f;
  std::string err;
  // Blank lines and comments, whole or trailing, add no entry. The faults keep the order of the
  // script: 1 is the corrupt line, 4 withhold-ack, 5 the reset by stage, 7 the loss.
  ASSERT_TRUE(bbsim::ParseFaultScript(
      "# comment\n\ndrop tx t=100 5\ncorrupt rx b=200 1  # one byte\ndelay tx t=0 150\nmute rx t=10 20\n"
      "withhold-ack 22 2\nreset stage=5\nreset t=900\nlose tx t=0 10\n",
      &f, &err))
      << err;
  ASSERT_EQ(f.size(), 8u);
  EXPECT_EQ(f[7].kind, bbsim::Fault::Kind::Lose);
  EXPECT_EQ(f[7].amount, 10u);
  EXPECT_EQ(f[1].kind, bbsim::Fault::Kind::Corrupt);
  EXPECT_TRUE(f[1].by_byte);
  EXPECT_FALSE(f[1].tx);
  EXPECT_EQ(f[4].amount, 2u);
  EXPECT_EQ(f[5].stage, 5);
  // Among the refused lines are a missing amount, an unknown direction, a negative time, loss
  // rates outside 1 to 1000 and a length on a loss that starts at a byte offset.
  for (const char* bad : {"drop tx t=100", "drop up t=1 2", "delay rx t=0 5", "mute tx b=3 4", "reset b=5",
                          "withhold-ack x", "drop tx t=-1 2", "corrupt tx t=1 0", "lose tx t=0 1001", "lose tx t=0 0",
                          "lose tx b=0 10 500", "lose tx t=0 10 0", "mute tx t=0 10 5", "teleport"}) {
    std::vector<bbsim::Fault> g;
    EXPECT_FALSE(bbsim::ParseFaultScript(bad, &g, &err)) << bad;
    EXPECT_NE(err.find("line 1"), std::string::npos);
  }
}

TEST(FaultScript, LossRateDropsThatShareOfBytesInOneDirection) {
  for (const uint32_t permille : {10u, 250u, 1000u}) {
    std::vector<bbsim::Fault> f;
    std::string err;
    ASSERT_TRUE(bbsim::ParseFaultScript("lose tx b=100 " + std::to_string(permille) + "\n", &f, &err)) << err;
    // The loss starts at byte 100, which leaves 100000 bytes exposed. At 10 per mille about 1000
    // of them should go, and the tolerance of 0.005 accepts 500 to 1500.
    std::vector<uint8_t> bytes(100100, 0x55);
    bbsim::ApplyByteFaults(f, true, 0, 0, &bytes);
    const double lost = 100100.0 - static_cast<double>(bytes.size());
    EXPECT_NEAR(lost / 100000.0, permille / 1000.0, 0.005) << permille;
    std::vector<uint8_t> other(1000, 0x55);
    bbsim::ApplyByteFaults(f, false, 0, 0, &other);
    EXPECT_EQ(other.size(), 1000u);
  }
}

TEST(FaultScript, ALossWithALengthEndsThen) {
  std::vector<bbsim::Fault> f;
  std::string err;
  ASSERT_TRUE(bbsim::ParseFaultScript("lose rx t=1000 500 2000\n", &f, &err)) << err;
  EXPECT_EQ(f[0].length_ms, 2000u);
  // The window is half open: 1000 + 2000 = 3000, so 2999 still loses bytes and 3000 does not. At
  // 500 per mille, 1000 bytes are enough that some loss is practically certain inside it.
  for (const auto& [ms, lossy] : std::vector<std::pair<uint64_t, bool>>{
           {999, false}, {1000, true}, {2999, true}, {3000, false}, {60000, false}}) {
    std::vector<uint8_t> bytes(1000, 0x55);
    bbsim::ApplyByteFaults(f, false, ms, 0, &bytes);
    EXPECT_EQ(bytes.size() < 1000u, lossy) << ms;
  }
}

TEST(FaultScript, ByteFaultsByOffsetAndTime) {
  std::vector<bbsim::Fault> f;
  std::string err;
  ASSERT_TRUE(bbsim::ParseFaultScript("drop tx b=3 2\ncorrupt tx t=50 1\n", &f, &err));
  std::vector<uint8_t> a = {0, 1, 2, 3, 4, 5};
  // At 10 ms the corruption set for 50 ms is not yet in force; the drop takes two bytes from
  // offset 3, the values 3 and 4.
  bbsim::ApplyByteFaults(f, true, 10, 0, &a);
  EXPECT_EQ(a, (std::vector<uint8_t>{0, 1, 2, 5}));
  std::vector<uint8_t> b = {7, 8};
  // Offset 6 counts the bytes fed in before, not the four that survived, so the drop's range is
  // past. One byte is corrupted by inverting it: 7 becomes 0xF8 and 8 stays.
  bbsim::ApplyByteFaults(f, true, 60, 6, &b);
  EXPECT_EQ(b, (std::vector<uint8_t>{static_cast<uint8_t>(~7), 8}));
  std::vector<uint8_t> c = {7, 8};
  bbsim::ApplyByteFaults(f, false, 60, 6, &c);  // other direction untouched
  EXPECT_EQ(c, (std::vector<uint8_t>{7, 8}));
}
