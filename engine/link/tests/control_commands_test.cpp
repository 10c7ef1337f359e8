// Control commands, test commands and the command trace lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/link/dbg_trace_cmd.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/link/engine_test_cmds.h"
#include "engine/link/tests/link_fixture.h"

namespace {

// Drives the link's command senders against a fake host and compares the packets, trace lines,
// posted messages and return values with hand-worked ones. SetUp ties a new link to the host's I/O
// before each test. What a sender writes collects in host.written, and Sent() decodes it from the
// start on each call, so s[0] is the first packet since the test began or since written was
// cleared. A refused call must leave no packet, or the later indices shift. The report text test
// at the end needs no link.
class Control : public ::testing::Test {
 protected:
  void SetUp() override { Dsp_Link_Init(&link, host.Io()); }
  // Group and 16-bit words of the packets written so far.
  std::vector<std::pair<uint8_t, std::vector<uint16_t>>> Sent() const {
    std::vector<std::pair<uint8_t, std::vector<uint16_t>>> out;
    const auto& w = host.written;
    // The step is the packet's own length field, so written must hold whole packets back to back;
    // 9 bytes is a packet without words.
    for (size_t i = 0; i + 9 <= w.size();) {
      const size_t len = w[i + 2] | (w[i + 3] << 8);
      std::vector<uint16_t> words;
      // Words lie between the 6-byte head and the 3 closing bytes. For a length of 13, k takes 6
      // and 8, which gives two words.
      for (size_t k = 6; k + 1 < len - 3; k += 2)
        words.push_back(static_cast<uint16_t>(w[i + k] | (w[i + k + 1] << 8)));
      out.emplace_back(w[i + 4], words);
      i += len;
    }
    return out;
  }
  // Declared before link, so it is destroyed after the link that was given its I/O.
  FakeHost host;
  DspLink link;
};

using Words = std::vector<uint16_t>;

}  // namespace

TEST_F(Control, NextAndComd) {
  Dsp_Send_Comd(&link, nullptr, "NEXT", 0x0001E240);
  Dsp_Send_Comd(&link, nullptr, "COMD", 2);
  const uint32_t args[3] = {30, 5, 0x12345678};
  Dsp_Send_Comd_Args(&link, nullptr, "COMD", 3, args);
  const auto s = Sent();
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].first, 0);
  EXPECT_EQ(s[0].second, (Words{0x0001, 0xE240}));
  EXPECT_EQ(s[1].first, 5);
  EXPECT_EQ(s[1].second, (Words{2}));
  // The first argument goes out as one word, the later ones as two with the high half first: 5
  // becomes 0, 5 and 0x12345678 becomes 0x1234, 0x5678.
  EXPECT_EQ(s[2].second, (Words{30, 0, 5, 0x1234, 0x5678}));
}

TEST_F(Control, CommandTraceLinesAndTheirSum) {
  Dsp_Send_Comd(&link, nullptr, "NEXT", 123456);
  const uint32_t args[3] = {29, 7, 1};
  Dsp_Send_Comd_Args(&link, nullptr, "COMD", 3, args);
  ASSERT_EQ(host.traces.size(), 2u);
  EXPECT_EQ(host.traces[0].substr(0, 15), "\r\n#NEXT 123456 ");
  EXPECT_EQ(host.traces[1].substr(0, 28), "\r\n#COMD 29       7       1 &");
  // '&' carries the 8-bit sum from the tag up to the closing blank.
  for (const std::string& t : host.traces) {
    const size_t amp = t.find('&');
    ASSERT_NE(amp, std::string::npos);
    unsigned sum = 0;
    // Index 3 skips CR, LF and '#', so the sum starts at the tag's first letter.
    for (size_t i = 3; i < amp; ++i) sum += static_cast<uint8_t>(t[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum & 0xFF);
    EXPECT_EQ(t.substr(amp + 1), std::string(hex) + "\r\n");
  }
}

TEST_F(Control, ChannelControlLevels) {
  uint16_t word = kChnlCtrlStart;
  Dsp_Set_Chnl_Ctrl(&link, &word, 1);
  EXPECT_EQ(word, 0x1D56);
  // A new level replaces the old one's bits instead of adding to them: going from 0x1D56 to 0x1D50
  // clears bits 1 and 2.
  Dsp_Set_Chnl_Ctrl(&link, &word, 3);
  EXPECT_EQ(word, 0x1D50);
  Dsp_Set_Chnl_Ctrl(&link, &word, 9);
  EXPECT_EQ(word, 0x1D5E);
  const auto s = Sent();
  EXPECT_EQ(s[1].second, (Words{13, 0x1D50}));
  EXPECT_TRUE(host.traces.empty());  // no port carries the CHNLCTRL flag
}

TEST_F(Control, ReceiverConfiguration) {
  DspCfgWords cfg;
  cfg.mode_flags = 0x01;
  Dsp_Send_Cfg(&link, &cfg, 1, 500);
  EXPECT_EQ(cfg.config, 0xA812);
  Dsp_Send_Cfg(&link, &cfg, 0, 500);
  // Only bit 0x0002 follows the third argument: 1 gives 0xA812, 0 gives 0xA810.
  EXPECT_EQ(cfg.config, 0xA810);
  Dsp_Send_Cfg_Test(&link, &cfg);
  const auto s = Sent();
  EXPECT_EQ(s[0].second, (Words{6, 0xA812, 500, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(s[2].second, (Words{6, 0xA814, 0xA814, 0, 0}));
}

TEST_F(Control, ScreeningBitKeepsTheOtherBits) {
  DspCfgWords cfg;
  cfg.screen_word = 0x0002;  // set at the start of the run
  Dsp_Send_Screen_Bits(&link, &cfg, 0x0001, 1);
  EXPECT_EQ(cfg.screen_word, 0x0003);
  // Clearing works on the kept word, 0x0003 without 0x0001, and the whole resulting word is sent,
  // not just the changed bit.
  Dsp_Send_Screen_Bits(&link, &cfg, 0x0001, 0);
  EXPECT_EQ(cfg.screen_word, 0x0002);
  const auto s = Sent();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].first, 8);
  EXPECT_EQ(s[0].second, (Words{16, 0x0003}));
  EXPECT_EQ(s[1].second, (Words{16, 0x0002}));
}

TEST_F(Control, SvMaskRules) {
  uint8_t list[32] = {};
  uint8_t mode = 0;
  EXPECT_EQ(Dsp_Send_SV_Mask(&link, list, 0, &mode), -1);
  list[0] = list[31] = 1;
  EXPECT_EQ(Dsp_Send_SV_Mask(&link, list, 0, &mode), 0x80000001);
  // The call uses up the entries it reads, so the list has to be filled again before each further
  // case.
  EXPECT_EQ(list[0], 0);
  list[4] = 1;
  EXPECT_EQ(Dsp_Send_SV_Mask(&link, list, 1, &mode), 0);  // all-SV flag with one SV: cleared
  list[4] = list[5] = 1;
  EXPECT_EQ(Dsp_Send_SV_Mask(&link, list, 1, &mode), 0x30);
  EXPECT_EQ(mode, 3);
  const auto s = Sent();
  // Entries 0 and 31 set bits 0 and 31, sent high half first. That this is packet 0 also shows
  // that the empty list, answered with -1, sent nothing.
  EXPECT_EQ(s[0].second, (Words{0x8000, 0x0001}));
  EXPECT_EQ(s[1].second, (Words{0, 0}));
}

TEST_F(Control, ChannelProgrammeEncoders) {
  DspChanHeader h{-200, 2500, 0x11223344, 0x55667788, 3};
  Dsp_Send_Chan_Header(&link, &h);
  DspChanAssign a{12, 0x000A0B0C, -1234, 500, 156, 0x85, 0x101};
  Dsp_Send_Chan_Assign(&link, &a);
  const uint8_t svs[3] = {5, 9, 30};
  Dsp_Send_Search_List(&link, 0, svs, 3, 129);
  Dsp_Send_Search_List(&link, 1, svs, 2, 0);
  const auto s = Sent();
  EXPECT_EQ(s[0].second, (Words{0xFF38, 0, 2500, 0x1122, 0x3344, 0x5566, 0x7788, 3}));
  // byte 0 SV, bytes 1-4 code phase high half first, 5-6 Doppler, 7-8 window, 9-10 dwell, 11 mode, 12-13 flags
  const std::vector<uint8_t> want = {12, 0x0A, 0x00, 0x0C, 0x0B, 0x2E, 0xFB, 0xF4, 0x01, 0x9C, 0x00, 0x85, 0x01, 0x01};
  std::vector<uint8_t> got;
  // Splitting each word low byte first restores the order on the wire: code phase 0x000A0B0C reads
  // 0A 00 0C 0B, and Doppler -1234, or 0xFB2E, reads 2E FB.
  for (uint16_t w : s[1].second) {
    got.push_back(static_cast<uint8_t>(w));
    got.push_back(static_cast<uint8_t>(w >> 8));
  }
  EXPECT_EQ(got, want);
  // The second word counts the words after it: 129 and three SVs make 4. In the next packet the
  // two SVs alone make 2, and the last argument, 0, does not appear.
  EXPECT_EQ(s[2].second, (Words{0, 4, 129, 5, 9, 30}));
  EXPECT_EQ(s[3].second, (Words{1, 2, 5, 9}));
}

TEST_F(Control, RestartSendsResetThriceAndStopsTheOutputPump) {
  int calls[4] = {};
  DspRestartHooks hooks;
  hooks.user = calls;
  hooks.store_fix_rate = [](void* u) { ++static_cast<int*>(u)[0]; };
  hooks.request_restart = [](void* u) { ++static_cast<int*>(u)[1]; };
  // Keeps the kind passed in rather than a count, so calls[2] is expected to equal the 3 given to
  // Dsp_Restart.
  hooks.clear_store = [](void* u, int kind) { static_cast<int*>(u)[2] = kind; };
  hooks.save_store = [](void* u) { ++static_cast<int*>(u)[3]; };
  Dsp_Restart(&link, 3, &hooks);
  const auto s = Sent();
  ASSERT_EQ(s.size(), 3u);
  for (const auto& p : s) EXPECT_EQ(p.second, (Words{4}));
  EXPECT_EQ(calls[0], 1);
  EXPECT_EQ(calls[2], 3);
  EXPECT_EQ(calls[3], 1);
  // Drops the three reset packets, so that the check below sees only what Dsp_Send_Comd2 writes.
  host.written.clear();
  Dsp_Send_Comd2(&link);
  EXPECT_TRUE(host.written.empty());  // nothing goes out until the ports are set up again
}

TEST_F(Control, Status15) {
  // 0xFFFF is the answer until a report has been stored; afterwards it is bytes 2 and 3, low byte
  // first.
  EXPECT_EQ(Dsp_Get_Status15(&link), 0xFFFF);
  const uint8_t sk15[4] = {15, 0, 0x34, 0x12};
  Dsp_Store_Report(&link, 47, 4, sk15);
  EXPECT_EQ(Dsp_Get_Status15(&link), 0x1234);
}

TEST_F(Control, TestCommands) {
  DspChanRaw raw{};
  raw.status[2].sv = 7;
  raw.status[13].sv = 9;
  // 399 is refused and 400 accepted below with the same SV, so 400 is the lowest value taken.
  EXPECT_EQ(Tst_Start_Doppler(&link, &raw, 7, 399), 0);
  EXPECT_EQ(Tst_Start_Doppler(&link, &raw, 7, 30001), 0);
  EXPECT_EQ(Tst_Start_Doppler(&link, &raw, 9, 1000), 0);  // channel 13
  EXPECT_TRUE(host.written.empty());
  EXPECT_EQ(Tst_Start_Doppler(&link, &raw, 7, 400), 1);
  EXPECT_EQ(Tst_Start_SV2(&link, 33), 0);
  EXPECT_EQ(Tst_Start_SV2(&link, 4), 1);
  const auto s = Sent();
  // The SV is sent as the index of its status entry: SV 7 sits in entry 2, hence 2 and not 7.
  EXPECT_EQ(s[0].second, (Words{30, 0, 2, 0, 400}));
  EXPECT_EQ(s[1].second, (Words{32, 0, 4, 0, 1}));
  EXPECT_EQ(Nav_Is_Health_OK(20), 0);
  EXPECT_EQ(Nav_Is_Health_OK(22), 1);
  EXPECT_EQ(Nav_Is_Health_OK(99), 0);
}

TEST_F(Control, TestStopPostsColdRestartOnlyWhenActive) {
  TstState t;
  EXPECT_EQ(Tst_Stop(&link, &t), 0);
  EXPECT_TRUE(host.posted.empty());
  t.active = 1;
  EXPECT_EQ(Tst_Stop(&link, &t), 1);
  ASSERT_EQ(host.posted.size(), 1u);
  EXPECT_EQ(host.posted[0], Msg_Code(EngineMsgId::kReinit));
  EXPECT_EQ(t.active, 0);
}

TEST_F(Control, TrackingCheck) {
  DspChanRaw raw{};
  for (int i = 0; i <= 8; ++i) {
    raw.status[i].lock = 50;
    raw.status[i].level = 30;
    // The value sits in the upper 16 bits, so channels 0 to 8 hold 1000 to 1008 in whole units,
    // close enough together to pass.
    raw.meas[i].doppler = (1000 + i) * 65536;
  }
  EXPECT_EQ(Tst_Check_Tracking(&raw), 1);
  raw.meas[8].doppler = 1100 * 65536;
  EXPECT_EQ(Tst_Check_Tracking(&raw), 0);
  // Puts channel 8 back in range first, so that only the lock of 45 on channel 3 can fail the
  // check.
  raw.meas[8].doppler = 1000 * 65536;
  raw.status[3].lock = 45;
  EXPECT_EQ(Tst_Check_Tracking(&raw), 0);
}

TEST(ReportText, CloseReport) {
  char text[32] = "$PNVQ,1,2";
  ASSERT_EQ(Dbg_Close_Report(text, sizeof text), 1);
  unsigned x = 0;
  // The check is the XOR of the characters after '$' and before '*'.
  for (const char* p = "PNVQ,1,2"; *p; ++p) x ^= static_cast<uint8_t>(*p);
  char want[32];
  std::snprintf(want, sizeof want, "$PNVQ,1,2*%02X\r\n", x);
  EXPECT_STREQ(text, want);
  char empty[4] = "";
  EXPECT_EQ(Dbg_Close_Report(empty, sizeof empty), 0);
  // The text fills 9 characters and the terminator; '*', two digits, CR and LF would need 15 bytes
  // in all.
  char tight[10] = "$PNVQ,1,2";
  EXPECT_EQ(Dbg_Close_Report(tight, sizeof tight), 0);  // no room for the check: left alone
  EXPECT_STREQ(tight, "$PNVQ,1,2");
}
