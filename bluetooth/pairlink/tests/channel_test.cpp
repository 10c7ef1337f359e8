// The command channel and the response handlers against the simulated module and fed bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bluetooth/pairlink/bt_com_port.h"
#include "bluetooth/pairlink/bt_store.h"
#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/tests/bt_fixture.h"
#include "ce/devices.h"

namespace {

using pairlink_test::BtDevice;
using pairlink_test::EventWindow;

// Takes the low byte of each two-byte unit and keeps zeroes, so a binary value that starts with a
// zero byte can be compared too.
std::string RegText(const std::u16string& key, const std::u16string& name) {
  auto v = pairlink::GetHklmValue(key, name, 256);
  if (!v) return "<missing>";
  std::string s;
  for (size_t i = 0; i + 1 < v->size(); i += 2) s.push_back(static_cast<char>((*v)[i]));
  return s;
}

// The module's log writes other bytes as \xNN.
std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // An escape is four characters, such as \x0D. The step of 3 and the loop's own increment pass
    // over it together.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out.push_back(static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Hands the bytes to the response handling on the calling thread, without the port. The source
// only views `bytes`, which outlives the call.
void Feed(CBT& bt, const std::string& bytes) {
  pairlink::MemoryByteSource src(bytes);
  bt.ProcessStream(src);
}

// Each case builds its own device, so the fault of one case cannot reach the next. The bounds tell
// an answer that came at once from a wait that ran its full second.
TEST(PairlinkChannel, AcknowledgementOutcomes) {
  const struct {
    const char* faults;
    bool result;
    ce::DWORD minMs, maxMs;
  } cases[] = {
      {"", true, 0, 200},
      {"delay-ack cmd=(D ms=1200", false, 1000, 1100},  // too late: the wait ends at 1000 ms
      {"withhold-ack cmd=(D", false, 1000, 1100},
      {"refuse cmd=(D code=1", false, 0, 200},  // "Z": false at once
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.faults);
    BtDevice dev("ack", btsim::BuiltInScenarioText(), c.faults);
    dev.Run([&] {
      CBT bt(true);
      // Taken after the constructor, so the start-up commands do not count towards the measured
      // time.
      const ce::DWORD before = ce::GetTickCount();
      EXPECT_EQ(bt.SetPinCode("1234"), c.result);
      const ce::DWORD took = ce::GetTickCount() - before;
      EXPECT_GE(took, c.minMs);
      EXPECT_LE(took, c.maxMs);
    });
    // The PIN reaches the module in all four cases. A false result tells only that no good
    // acknowledgement came in time, not that the command had no effect.
    EXPECT_EQ(dev.sim->Pin(), "1234");
  }
}

// SetPinCode gives up at 1000 ms and its acknowledgement arrives at 1200 ms, while SetMuteOnOff is
// already waiting. That command's own acknowledgement is withheld, so only the late one can make
// it succeed.
TEST(PairlinkChannel, LateAcknowledgementIsTakenByTheNextCommand) {
  BtDevice dev("late", btsim::BuiltInScenarioText(), "delay-ack cmd=(D ms=1200\nwithhold-ack cmd=(f0)\n");
  dev.Run([&] {
    CBT bt(true);
    EXPECT_FALSE(bt.SetPinCode("1234"));
    EXPECT_TRUE(bt.SetMuteOnOff());  // the module never acknowledged "(f0)"
  });
}

TEST(PairlinkChannel, ModuleRestartAndLostBytes) {
  // The restart at 6 s empties the search list and brings "($)" again; the byte dropped at
  // 8 s is the ">" of the acknowledgement, so "(f0)" times out; the next "<O>" completes the
  // broken response "O<O", whose letter still acknowledges.
  BtDevice dev("restart", btsim::BuiltInScenarioText(), "restart t=6000\ndrop tx t=8000 1\n");
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(true);
    bt.SetMsgTarget(w.hwnd);
    ASSERT_TRUE(bt.SearchPhone());
    ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_SEARCH_DONE, 0); }, 5000));
    ASSERT_EQ(bt.GetPhoneSearched(), 2);
    // Sleeps until 500 ms past the next multiple of 6000: at tick 2500 that is 4000 ms, which ends
    // at 6500, just after the restart.
    ce::Sleep(6000 - ce::GetTickCount() % 6000 + 500);
    EXPECT_EQ(bt.GetPhoneSearched(), 0);
    // The minimum keeps the unsigned subtraction from wrapping when the clock is already past
    // 8100; the sleep is then 0.
    ce::Sleep(8100 - std::min<ce::DWORD>(8100, ce::GetTickCount()));
    EXPECT_FALSE(bt.SetMuteOnOff());
    EXPECT_TRUE(bt.SetMuteOnOff());
  });
  const auto cmds = dev.sim->Commands();
  EXPECT_EQ(std::count(cmds.begin(), cmds.end(), "($)"), 2);
}

// Each refused call breaks one rule: length, digits only, no brackets (they delimit the commands),
// a full hexadecimal address, a number that can be dialled. The commands the module saw then prove
// that nothing was sent.
TEST(PairlinkChannel, RefusedParametersSendNothing) {
  BtDevice dev("params");
  dev.Run([&] {
    CBT bt(true);
    EXPECT_FALSE(bt.SetPinCode("12345678"));
    EXPECT_FALSE(bt.SetPinCode("12a4"));
    EXPECT_FALSE(bt.ChangePNDName("Car)(ca"));
    EXPECT_FALSE(bt.ChangePNDName(std::string(65, 'n').c_str()));
    EXPECT_FALSE(bt.ConnectPhoneAddress("00112233AAB"));
    EXPECT_FALSE(bt.ConnectPhoneAddress("00112233AABG"));
    EXPECT_FALSE(bt.Dial("abc"));
    EXPECT_FALSE(bt.Dial(std::string(41, '1').c_str()));
    // A name that is accepted shows that the channel works, so the refusals above came from the
    // parameters and not from a dead link.
    EXPECT_TRUE(bt.ChangePNDName("Car Kit"));
    char name[65] = {};
    EXPECT_TRUE(bt.GetPNDName(name));
    EXPECT_STREQ(name, "Car Kit");
  });
  for (const std::string& c : dev.sim->Commands()) {
    // rfind with position 0 matches only at the start, so this tests the command's prefix.
    EXPECT_NE(c.rfind("(D", 0), 0u) << c;
    EXPECT_NE(c.rfind("(R", 0), 0u) << c;
    EXPECT_NE(c.rfind("(i", 0), 0u) << c;
  }
  EXPECT_EQ(dev.sim->OwnName(), "Car Kit");
}

// The port is never opened and no module is attached: only the buffer's bookkeeping is under test.
TEST(PairlinkChannel, TransmitBufferLimits) {
  BtDevice dev("txbuf", "", "", 0, false);
  dev.Run([&] {
    CBtComPort port;
    const std::u16string name254(254, u'\u00E9'), name255(255, u'x');
    ASSERT_TRUE(port.AppendText(reinterpret_cast<const uint8_t*>("(L3"), 3));
    EXPECT_TRUE(port.AppendUtf16BigEndian(name254.data(), 254));
    // 3 bytes of text and 254 units of 2 bytes make 511. One more byte would reach 512, so the
    // bracket below is refused.
    EXPECT_EQ(port.TxLength(), 511u);
    // U+00E9 goes out with its high byte first.
    EXPECT_EQ(port.TxBuffer()[3], 0x00);
    EXPECT_EQ(port.TxBuffer()[4], 0xE9);
    EXPECT_FALSE(port.AppendText(reinterpret_cast<const uint8_t*>(")"), 1));
    EXPECT_FALSE(port.SendBuffer());  // not open
    // A failed send empties the buffer too, so the next command does not start behind the remains
    // of this one.
    EXPECT_EQ(port.TxLength(), 0u);
    ASSERT_TRUE(port.AppendText(reinterpret_cast<const uint8_t*>("(L3"), 3));
    EXPECT_FALSE(port.AppendUtf16BigEndian(name255.data(), 255));  // would reach 512: left out
    EXPECT_TRUE(port.AppendText(reinterpret_cast<const uint8_t*>(")"), 1));
    // 3 + 1: the refused name left no part of itself in the buffer.
    EXPECT_EQ(port.TxLength(), 4u);
  });
}

TEST(PairlinkHandlers, FedResponses) {
  // The scenario has a module but no phones, so the calls and devices seen below come from the fed
  // bytes alone.
  BtDevice dev("fed", "module name=\"Navigator\"\n");
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(true);
    bt.SetMsgTarget(w.hwnd);
    ASSERT_EQ(bt.GetHFPState(), BT_ON_NOT_CONNECTED);

    // Caller identity: 19 characters or more leave the old one, the event still comes.
    Feed(bt, "<N555><N0123456789012345678>");
    char id[20] = {};
    ASSERT_TRUE(bt.GetCallId(id, sizeof id));
    EXPECT_STREQ(id, "555");
    EXPECT_EQ(w.Values(BT_EVT_CALLER_ID).size(), 2u);

    // "DA" outside a search is ignored; "H7" and "H9" change nothing; "<>" does nothing.
    Feed(bt, "<DA001122334455><H7><H9><>");
    EXPECT_EQ(bt.GetPhoneSearched(), 0);
    EXPECT_TRUE(w.Values(BT_EVT_DEVICE_FOUND).empty());
    EXPECT_EQ(bt.GetHFPState(), BT_ON_NOT_CONNECTED);

    // A ring that stops unanswered: missed and all lists.
    Feed(bt, "<H3><R><N0456><H5><H3>");
    char item[24] = {};
    ASSERT_TRUE(bt.GetCallListItem(0, 0, item, sizeof item));
    EXPECT_STREQ(item, "0456");
    ASSERT_TRUE(bt.GetCallListItem(3, 0, item, sizeof item));
    EXPECT_STREQ(item, "0456");
    EXPECT_EQ(dev.ReadHostFile("ShellDisk/Shell/BtData/missed"), "0456\r");

    // 21 devices answer: the 21st is ignored.
    ASSERT_TRUE(bt.SearchPhone());
    std::string found;
    for (int i = 0; i < 21; ++i) {
      char a[13];
      // Ten zeroes and a two-digit index give the 12 characters of an address; the device at index
      // 19 is the last one kept.
      std::snprintf(a, sizeof a, "0000000000%02d", i);
      found += std::string("<DA") + a + ">";
    }
    Feed(bt, found);
    ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_SEARCH_DONE, 0); }, 20000));
    EXPECT_EQ(bt.GetPhoneSearched(), 20);
    EXPECT_EQ(w.Values(BT_EVT_DEVICE_FOUND).size(), 20u);
    PhoneData p{};
    ASSERT_TRUE(bt.GetPhoneListEntry(19, &p));
    EXPECT_STREQ(p.address, "000000000019");
    EXPECT_STREQ(p.name, "000000000019");  // no name: the address stands in
    EXPECT_FALSE(bt.GetPhoneListEntry(20, &p));

    // Power read as off while connected: state 0, events 0 and 14 with 0, search result emptied.
    Feed(bt, "<H3>");
    ASSERT_EQ(bt.GetHFPState(), BT_HFP_CONNECTED);
    uint32_t off = 0;
    // Switches the power off behind the library's back. Its state stays connected until
    // GetPowerOnOff reads the switch.
    ce::KernelIoControl(ce::IOCTL_HAL_BT_POWER, &off, 4, nullptr, 0, nullptr);
    // Clears the earlier events so that the comparisons below see only those of the power loss.
    w.events.clear();
    EXPECT_FALSE(bt.GetPowerOnOff());
    EXPECT_EQ(bt.GetHFPState(), BT_POWER_OFF);
    EXPECT_EQ(bt.GetPhoneSearched(), 0);
    EXPECT_EQ(w.Values(BT_EVT_HFP_STATE), (std::vector<intptr_t>{0}));
    EXPECT_EQ(w.Values(BT_EVT_DUN_STATE), (std::vector<intptr_t>{0}));
    // Built with a count because a "\0" literal would turn into an empty string.
    EXPECT_EQ(RegText(u"Platform", u"BluetoothStatus").substr(0, 1), std::string(1, '\0'));
    // Searching while off: refused, "LatConnProfile" still written.
    EXPECT_FALSE(bt.SearchPhone());
    EXPECT_EQ(RegText(u"Platform", u"LatConnProfile").substr(0, 1), "0");
  });
}

TEST(PairlinkTrustedPhones, DeleteFirstOfThree) {
  BtDevice dev("trust");
  dev.WriteHostFile("ShellDisk/Shell/BtData/pairedlist",
                    "00112233AABB|Anna|21|2\n0022446688CC|Office|11|2\n0033557799DD|Car|11|3\n");
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(true);
    bt.SetMsgTarget(w.hwnd);
    ASSERT_EQ(bt.GetTrustPhoneNo(), 3);
    PhoneData p{};
    ASSERT_TRUE(bt.GetTrustPhoneListEntry(2, &p));
    EXPECT_EQ(p.paired, 1);
    EXPECT_TRUE(bt.DeleteTrustListEntry(0));
    EXPECT_FALSE(bt.DeleteTrustListEntry(5));
    // The phones behind the deleted one move down a place. The registry copy follows: entry 1 now
    // holds the third phone and entry 2, no longer used, is emptied.
    EXPECT_EQ(bt.GetTrustPhoneNo(), 2);
    ASSERT_TRUE(bt.GetTrustPhoneListEntry(0, &p));
    EXPECT_STREQ(p.name, "Office");
    EXPECT_TRUE(w.Has(BT_EVT_TRUST_LIST, 0));
    EXPECT_EQ(RegText(u"Platform\\BtTrustList\\Address", u"1"), "0033557799DD");
    EXPECT_EQ(RegText(u"Platform\\BtTrustList\\Address", u"2"), "");
  });
  EXPECT_NE(dev.CommandIndex("(ca)"), -1);
  EXPECT_EQ(dev.ReadHostFile("ShellDisk/Shell/BtData/pairedlist"), "0022446688CC|Office|11|2\n0033557799DD|Car|11|3\n");
}

TEST(PairlinkContactExchange, PushesAListedCardInThreeParts) {
  BtDevice dev("push");
  // 300 characters once its two line feeds are CR LF.
  const std::string card = "BEGIN:VCARD\nN:(Smith)\n" + std::string(276, 'x');
  dev.WriteHostFile("ShellDisk/Shell/BtData/card.vcf", card);
  // The first name points out of the folder. It must be passed over without stopping the card
  // listed after it.
  dev.WriteHostFile("ShellDisk/Shell/BtData/VCardFiles.txt", "..\\outside.vcf\r\ncard.vcf\r\n");
  dev.WriteHostFile("ShellDisk/outside.vcf", "BEGIN:VCARD\n");
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(true);
    ASSERT_TRUE(bt.ConnectPhoneAddress("00112233AABB"));
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 5000));
    // The event is shared by its name, so setting it here asks the library for a push the way
    // another process would.
    ce::HANDLE send = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EVENT_SENDCONTACTS");
    ce::SetEvent(send);
    ASSERT_TRUE(w.WaitFor([&] { return dev.CommandIndex("(qo)") != -1; }, 10000));
    ce::CloseHandle(send);
  });
  std::vector<std::string> pushes;
  for (const std::string& c : dev.sim->Commands())
    if (c.rfind("(+", 0) == 0 || c.rfind("(-", 0) == 0) pushes.push_back(Unescape(c));
  ASSERT_EQ(pushes.size(), 3u);
  // Two characters open the command, 128 carry the card, and "=)" closes a part that has more to
  // follow. The last part closes with ")" alone.
  EXPECT_EQ(pushes[0].size(), 2 + 128 + 2u);
  EXPECT_EQ(pushes[0].substr(pushes[0].size() - 2), "=)");
  EXPECT_EQ(pushes[1].rfind("(-", 0), 0u);
  EXPECT_EQ(pushes[1].size(), 2 + 128 + 2u);
  EXPECT_EQ(pushes[2].size(), 2 + 44 + 1u);
  // The first line with its CR LF is 13 characters, behind the 2 that open the command. Round
  // brackets in the card become square ones, as they would end the command early.
  EXPECT_EQ(pushes[0].find("N:[Smith]"), 2 + 13u);
  // A card that was sent is removed, while the file outside the folder is left alone.
  EXPECT_FALSE(dev.HostFileExists("ShellDisk/Shell/BtData/card.vcf"));
  EXPECT_TRUE(dev.HostFileExists("ShellDisk/outside.vcf"));
  ASSERT_EQ(dev.sim->PushedCards().size(), 1u);
}

TEST(PairlinkSettings, DefaultsAndThePowerRule) {
  // The -1 leaves out the settings file, so the first reads meet a missing file. They return the
  // defaults and leave an empty file behind.
  BtDevice dev("settings", "", "", -1, false);
  dev.Run([&] {
    CBTSettingData s;
    EXPECT_FALSE(s.GetBtPowerOn());
    EXPECT_EQ(s.GetAutoAnswerTime(), 3);
    EXPECT_EQ(s.GetContactsOrder(), 0);
    EXPECT_TRUE(dev.HostFileExists("ShellDisk/Shell/BtData/BTSettings.dat"));
    EXPECT_EQ(dev.ReadHostFile("ShellDisk/Shell/BtData/BTSettings.dat").size(), 0u);

    _BT_SETTING_DATA_ d;
    d.power = 0;
    d.autoReconnect = 1;
    d.autoAnswerTime = 7;
    ASSERT_TRUE(s.SetSettingData(&d));
    // The caller's record is changed too: with the power off, automatic reconnection is forced to
    // 0 before saving.
    EXPECT_EQ(d.autoReconnect, 0);
    EXPECT_FALSE(s.IfAutoReconnect());
    s.SetAutoReconnect(true);  // the power rule belongs to SetSettingData only
    EXPECT_TRUE(s.IfAutoReconnect());
    EXPECT_EQ(pairlink::GetHklmValue(u"Platform", u"BTPowerSetting", 4), std::vector<uint8_t>{0});
  });
  const std::string file = dev.ReadHostFile("ShellDisk/Shell/BtData/BTSettings.dat");
  ASSERT_EQ(file.size(), 16u);
  // Byte 4 is the reconnect flag set by SetAutoReconnect after the power rule had cleared it, so
  // that call writes the file as well. Byte 8 still holds the answer time of 7.
  EXPECT_EQ(file[4], 1);
  EXPECT_EQ(file[8], 7);
}

}  // namespace
