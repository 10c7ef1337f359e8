// A hands-free session against the simulated module in device time: power on, search,
// connect, a dial with extension digits, an answered and an unanswered ring.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bluetooth/pairlink/bt_store.h"
#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/tests/bt_fixture.h"
#include "ce/devices.h"
#include "ce/sim/hardware.h"

namespace {

using pairlink_test::BtDevice;
using pairlink_test::EventWindow;

// The times keep the calls apart: the dialled call is over before the first ring at 30, and that
// ring is answered and hung up long before the second at 60. The second phone accepts only one
// profile and serves the search alone.
constexpr char kScenario[] = R"(
module name="Navigator" address=0018E4000001 firmware="BTM 2.1"
phone address=00112233AABB name="Anna's phone" accept=2,3,5 profile_chars=21
phone address=0022446688CC name="Office" accept=2
dial phone=00112233AABB answer_after=3 hangup_after=8
ring phone=00112233AABB at=30 caller=0456789 ring_for=20
ring phone=00112233AABB at=60 caller=0999111 ring_for=10
)";

// Reads the value as little-endian UTF-16 and keeps the low byte of each unit, enough for the
// ASCII texts compared here. It stops at the terminator, and "<missing>" tells an absent value
// from an empty one.
std::string RegString(const std::u16string& key, const std::u16string& name) {
  auto v = pairlink::GetHklmValue(key, name, 256);
  if (!v) return "<missing>";
  std::string s;
  for (size_t i = 0; i + 1 < v->size(); i += 2) {
    const char16_t u = static_cast<char16_t>((*v)[i] | ((*v)[i + 1] << 8));
    if (u == 0) break;
    s.push_back(static_cast<char>(u));
  }
  return s;
}

// The list numbers as the test below uses them: 0 missed, 1 dialled, 2 answered, 3 all calls
// together.
std::string Item(CBT& bt, int list, int i) {
  char buf[40] = {};
  return bt.GetCallListItem(list, i, buf, sizeof buf) ? std::string(buf) : std::string("<none>");
}

// The calls into the library run inside the simulated phone process. The module's log, the files
// and the audio and hardware records are checked after Run has returned, when the whole session is
// in them.
TEST(PairlinkCallFlow, SearchConnectDialAndRings) {
  BtDevice dev("callflow", kScenario);
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(true);
    ASSERT_TRUE(bt.SetMsgTarget(w.hwnd));
    // A handle that is no window is refused and the earlier target stays in force: the events
    // awaited below still reach `w`.
    EXPECT_FALSE(bt.SetMsgTarget(ce::HWND{12345}));
    EXPECT_EQ(bt.GetHFPState(), BT_ON_NOT_CONNECTED);
    // The address and the firmware text come from the scenario's module line, so the start-up has
    // already asked the module for them.
    EXPECT_EQ(RegString(u"Platform", u"BTMacAddress"), "0018E4000001");
    char fw[20] = {};
    EXPECT_TRUE(bt.GetFirmwareId(fw, sizeof fw));
    EXPECT_STREQ(fw, "BTM 2.1");

    // The search finds both phones and names them.
    ASSERT_TRUE(bt.SearchPhone());
    ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_SEARCH_DONE, 0); }, 10000));
    ASSERT_EQ(bt.GetPhoneSearched(), 2);
    PhoneData p{};
    ASSERT_TRUE(bt.GetPhoneListEntry(0, &p));
    EXPECT_STREQ(p.address, "00112233AABB");
    EXPECT_STREQ(p.name, "Anna's phone");
    ASSERT_TRUE(bt.GetPhoneListEntry(1, &p));
    EXPECT_STREQ(p.name, "Office");
    EXPECT_EQ(w.Values(BT_EVT_DEVICE_FOUND).size(), 2u);

    // Hands-free connect: trusted list, its file and registry copy, PhoneName.
    ASSERT_TRUE(bt.ConnectPhone(0));
    // Waits on the state rather than on an event, since WaitFor pumps the window's messages on
    // each round anyway.
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 5000));
    EXPECT_EQ(bt.GetTrustPhoneNo(), 1);
    EXPECT_EQ(bt.GetPhoneSearched(), 1);  // the trusted phone left the search list
    EXPECT_EQ(RegString(u"Platform\\BtTrustList\\Address", u"0"), "00112233AABB");
    EXPECT_EQ(RegString(u"Platform\\BtTrustList\\LatestConProf", u"0"), "2");
    EXPECT_EQ(RegString(u"Platform", u"PhoneName"), "Anna's phone");
    EXPECT_EQ(RegString(u"Platform", u"ProfileName"), "[HFP]");
    ASSERT_TRUE(bt.SendGetProfile("00112233AABB"));
    ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_TRUST_PROFILES, 0); }, 2000));
    char name[65] = {};
    EXPECT_TRUE(bt.GetNowConnectPhoneName(name, sizeof name));
    EXPECT_STREQ(name, "Anna's phone");

    // Dial with a pause: digits first, the extension after the far end answers.
    ASSERT_TRUE(bt.Dial("0123p456"));
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_CALL_ACTIVE; }, 6000));
    // The three digits after the pause arrive at the module as tones, and only once the call is
    // active.
    ASSERT_TRUE(w.WaitFor([&] { return dev.sim->Dtmf().size() == 3; }, 3000));
    // Nobody hangs up here: the scenario's hangup_after ends the call, and the state falls back to
    // connected.
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 12000));
    // The lists keep the number as it was typed, pause and extension included.
    EXPECT_EQ(Item(bt, 1, 0), "0123p456");
    EXPECT_EQ(Item(bt, 3, 0), "0123p456");

    // A ring with caller id, answered here, then hung up here.
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_INCOMING_RING; }, 40000));
    char id[20] = {};
    ASSERT_TRUE(bt.GetCallId(id, sizeof id));
    EXPECT_STREQ(id, "0456789");
    ASSERT_TRUE(bt.AnswerPhone());
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_CALL_ACTIVE; }, 2000));
    ASSERT_TRUE(bt.HangPhone());
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 2000));
    EXPECT_EQ(Item(bt, 2, 0), "0456789");

    // A ring nobody answers enters "missed".
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_INCOMING_RING; }, 40000));
    // The ring stops by itself after ring_for=10, hence the 15 seconds.
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 15000));
    EXPECT_EQ(bt.GetCallListNo(0), 1);
    EXPECT_EQ(Item(bt, 0, 0), "0999111");
    // The list of all calls has the newest first: the missed ring, the answered one, then the
    // dialled number.
    EXPECT_EQ(Item(bt, 3, 0), "0999111");
    EXPECT_EQ(Item(bt, 3, 1), "0456789");
    EXPECT_EQ(Item(bt, 3, 2), "0123p456");

    const std::vector<intptr_t> states = w.Values(BT_EVT_HFP_STATE);
    // In order: 2, 3 for the connect; 4, 6, 3 for the dialled call; 5, 6, 3 for the answered ring;
    // 5, 3 for the missed one.
    const std::vector<intptr_t> expected = {2, 3, 4, 6, 3, 5, 6, 3, 5, 3};
    ASSERT_GE(states.size(), expected.size());
    // Only the tail is compared, so states posted before the connect do not matter.
    EXPECT_EQ(std::vector<intptr_t>(states.end() - static_cast<long>(expected.size()), states.end()), expected);
  });

  // The module saw "H2" between the connect and "H3"; the dial went out without the extension.
  const std::string log = dev.sim->LogText();
  if (std::getenv("BTSIM_LOG") != nullptr) std::fputs(log.c_str(), stdout);
  const size_t connect = log.find("> (R00112233AABB2)");
  const size_t h2 = log.find("< <H2>");
  const size_t h3 = log.find("< <H3>");
  ASSERT_NE(connect, std::string::npos);
  EXPECT_LT(connect, h2);
  EXPECT_LT(h2, h3);
  const int dial = dev.CommandIndex("(i0123)");
  ASSERT_GE(dial, 0);
  // Each extension digit is a command of its own. The searches start at the dial, and a missing
  // command gives -1, which fails the comparison below.
  const int g4 = dev.CommandIndex("(g4)", dial), g5 = dev.CommandIndex("(g5)", dial),
            g6 = dev.CommandIndex("(g6)", dial);
  EXPECT_TRUE(g4 > dial && g5 > g4 && g6 > g5) << log;
  EXPECT_EQ(dev.sim->Dtmf(), (std::vector<char>{'4', '5', '6'}));
  // One line per phone: address, name, profile characters and the profile last used, here 2 for
  // hands-free.
  EXPECT_EQ(dev.ReadHostFile("ShellDisk/Shell/BtData/pairedlist"), "00112233AABB|Anna's phone|21|2\n");

  // Line-in routing and sounds.
  const ce::sim::AudioState audio = ce::sim::GetAudioState(*dev.device);
  auto count = [&](uint32_t code) { return std::count(audio.commands.begin(), audio.commands.end(), code); };
  // These are lower bounds, so additional switching of the line-in does not fail the test.
  EXPECT_GE(count(ce::WAV_LINE_IN_HANDSFREE), 4);
  EXPECT_GE(count(ce::WAV_LINE_IN_OFF), 3);
  bool connectSound = false;
  for (const auto& e : ce::sim::GetAudioLog(*dev.device).entries)
    if (e.path == u"\\ShellDisk\\Shell\\beconnection.wav") connectSound = true;
  EXPECT_TRUE(connectSound);
  // Power went through the platform's switch: off, then on.
  std::vector<uint32_t> power;
  for (const auto& c : ce::sim::GetHardwareState(*dev.device).calls)
    if (c.code == ce::IOCTL_HAL_BT_POWER) power.push_back(c.value);
  // Compares the full list of power calls, so one switch too many fails as well.
  EXPECT_EQ(power, (std::vector<uint32_t>{0, 1}));
}

}  // namespace
