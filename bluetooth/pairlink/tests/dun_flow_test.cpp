// Dial-up against the simulated module in device time: the phone's dial-up profile, a dial on
// the lent "COM2:", the carrier lost, the port taken back and the automatic reconnection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "bluetooth/pairlink/bt_setting_data.h"
#include "bluetooth/pairlink/bt_store.h"
#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/tests/bt_fixture.h"
#include "ce/files.h"
#include "ce/ras.h"
#include "ce/sim/audio.h"
#include "ce/sim/message_boxes.h"

namespace dun_flow_test {
namespace {

using pairlink_test::BtDevice;
using pairlink_test::EventWindow;

constexpr char kScenario[] = R"(
module name="Navigator" address=0018E4000001 firmware="BTM 2.1"
phone address=00112233AABB name="Anna" accept=2,8
modem phone=00112233AABB drop_after=20 drops=1
)";

std::string Profile(const std::string& apn) {
  return "<DUNINFO><CFGVERSION>1</CFGVERSION><PROJECT>NET</PROJECT><NET><VERSION>1</VERSION>"
         "<OPERATORNAME>Op</OPERATORNAME><APN>" +
         apn +
         "</APN><PHONENUMBER>*99#</PHONENUMBER>"
         "<USERNAME>web</USERNAME><PASSWORD>secret</PASSWORD><ATINITSTRING/></NET></DUNINFO>";
}

std::string RegString(const std::u16string& key, const std::u16string& name) {
  auto v = pairlink::GetHklmValue(key, name, 256);
  std::string s;
  if (!v) return s;
  for (size_t i = 0; i + 1 < v->size(); i += 2) {
    const char16_t u = static_cast<char16_t>((*v)[i] | ((*v)[i + 1] << 8));
    if (u == 0) break;
    s.push_back(static_cast<char>(u));
  }
  return s;
}

uint32_t RegDword(const std::u16string& name) {
  auto v = pairlink::GetHklmValue(u"Platform", name, 4);
  return v && v->size() == 4 ? (*v)[0] | (*v)[1] << 8 | (*v)[2] << 16 | (*v)[3] << 24 : 0xFFFFFFFF;
}

size_t CountSounds(BtDevice& dev, const std::u16string& file) {
  const auto log = ce::sim::GetAudioLog(*dev.device);
  return static_cast<size_t>(std::count_if(log.entries.begin(), log.entries.end(),
                                           [&](const auto& e) { return e.path == u"\\ShellDisk\\Shell\\" + file; }));
}

size_t CountDials(BtDevice& dev) {
  const auto cmds = dev.sim->ModemCommands();
  return static_cast<size_t>(std::count(cmds.begin(), cmds.end(), "ATD*99#"));
}

bool PortFree() {
  ce::HANDLE h =
      ce::CreateFile(u"COM2:", ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (h == ce::INVALID_HANDLE_VALUE || h == nullptr) return false;
  ce::CloseHandle(h);
  return true;
}

TEST(PairlinkDialUp, DialsDropsAndReconnects) {
  BtDevice dev("dun", kScenario);
  _BT_SETTING_DATA_ s;
  s.power = 1;
  s.autoReconnect = 1;
  const auto bytes = pairlink::EncodeSettings(s);
  dev.WriteHostFile("ShellDisk/Shell/BtData/BTSettings.dat", std::string(bytes.begin(), bytes.end()));
  dev.WriteHostFile("ShellDisk/Shell/DunInfo0.xml", Profile("internet"));
  dev.WriteHostFile("ShellDisk/Shell/DunInfo1.xml", Profile("in\"ternet"));
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(true);
    ASSERT_TRUE(bt.SetMsgTarget(w.hwnd));
    CDunModem& modem = *bt.GetDunModem();
    EXPECT_EQ(modem.GetDunModemStatus(), DUN_MODEM_IDLE);
    EXPECT_FALSE(modem.IfModemParameterExist());
    EXPECT_FALSE(modem.DoDunDialUp());  // no profile chosen yet

    ASSERT_TRUE(bt.SearchPhone());
    ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_SEARCH_DONE, 0); }, 10000));
    ASSERT_TRUE(bt.ConnectDUNAddress("00112233AABB"));
    ASSERT_TRUE(w.WaitFor([&] { return modem.GetBtDunStatus() == DUN_PROFILE_CONNECTED; }, 5000));
    EXPECT_TRUE(w.Has(BT_EVT_DUN_STATE, 2));
    EXPECT_EQ(bt.GetTransState(), 2);

    // An APN that would change the modem command is never dialled; the port stays lent until
    // the hang-up.
    EXPECT_FALSE(modem.DoDunDialUp(1));
    EXPECT_EQ(modem.GetDunModemStatus(), DUN_MODEM_DIALING)
        << w.Values(BT_EVT_DUN_STATE)[0] << w.Values(BT_EVT_DUN_STATE)[1] << " ts " << bt.GetTransState() << " line "
        << dev.sim->DialUpLineUp() << " hf " << bt.GetHFPState() << " idx " << modem.GetProfileIndex()
        << dev.ReadHostFile("ShellDisk/Shell/BtData/ModemParameterFileIndex");
    for (const std::string& line : dev.sim->ModemCommands()) EXPECT_EQ(line.find("ternet"), std::string::npos) << line;
    EXPECT_TRUE(modem.DoDunHanpUp());
    EXPECT_EQ(modem.GetDunModemStatus(), DUN_MODEM_IDLE);

    ASSERT_TRUE(modem.DoDunDialUp(0));
    EXPECT_EQ(dev.ReadHostFile("ShellDisk/Shell/BtData/ModemParameterFileIndex"), "0\n");
    const auto cmds = dev.sim->ModemCommands();
    ASSERT_GE(cmds.size(), 3u);
    EXPECT_EQ(cmds[cmds.size() - 2], "AT+cgdcont=1,\"ip\",\"internet\"");
    EXPECT_EQ(cmds.back(), "ATD*99#");
    EXPECT_EQ(modem.GetDunModemStatus(), DUN_MODEM_CONNECTED);
    EXPECT_EQ(bt.GetHFPState(), BT_DUN_CONNECTED);
    EXPECT_EQ(RegDword(u"BluetoothStatus"), 7u);
    EXPECT_EQ(RegString(u"Platform", u"ProfileName"), "[DUN]");
    EXPECT_EQ(RegString(u"Platform\\BtTrustList\\LatestConProf", u"0"), "8");
    EXPECT_EQ(CountSounds(dev, u"dundialupok.wav"), 1u);
    EXPECT_FALSE(PortFree());  // the dialer holds it
    ce::RASCONN conn{sizeof(ce::RASCONN), nullptr, {}, 0};
    ce::DWORD connBytes = sizeof conn, connCount = 0;
    ASSERT_EQ(ce::RasEnumConnections(&conn, &connBytes, &connCount), 0u);
    EXPECT_EQ(connCount, 1u);
    ce::RASDIALPARAMS params{};
    params.dwSize = sizeof params;
    std::memcpy(params.szEntryName, u"BT Connection", 13 * 2);
    ASSERT_EQ(ce::RasGetEntryDialParams(nullptr, &params, nullptr), 0u);
    EXPECT_EQ(std::u16string(params.szUserName), u"web");
    EXPECT_FALSE(bt.DownloadPhonebook());  // no command while the port is lent
    EXPECT_FALSE(modem.DoDunDialUp());     // one connection at a time

    // The carrier goes: the watch hangs up, takes the port back and plays sound 2.
    ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_DUN_STATE, 1); }, 30000))
        << dev.sim->LogText() << " now " << ce::GetTickCount() << " line " << dev.sim->DialUpLineUp();
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_ON_NOT_CONNECTED; }, 10000));
    EXPECT_EQ(modem.GetDunModemStatus(), DUN_MODEM_IDLE);
    EXPECT_EQ(CountSounds(dev, u"dundialupfail.wav"), 1u);
    ce::DWORD rasBytes = 0, rasCount = 0;
    EXPECT_EQ(ce::RasEnumConnections(nullptr, &rasBytes, &rasCount), 0u);
    EXPECT_EQ(rasCount, 0u);

    // Five polls later the reconnection connects the dial-up profile and dials again.
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_DUN_CONNECTED; }, 40000)) << dev.sim->LogText();
    EXPECT_EQ(CountDials(dev), 2u);
    EXPECT_EQ(CountSounds(dev, u"dundialupok.wav"), 2u);
    EXPECT_TRUE(bt.GetDunModem()->DoDunHanpUp());
  });
}

// Dropping the dial-up link pulses the release line: the phone's profile goes and the module
// reports it, so the pages see the link down.
TEST(PairlinkDialUp, TheReleaseLineDropsTheProfile) {
  BtDevice dev("dunrelease", kScenario);
  dev.Run([&] {
    EventWindow w;
    w.Create();
    CBT bt(true);
    ASSERT_TRUE(bt.SetMsgTarget(w.hwnd));
    ASSERT_TRUE(bt.SearchPhone());
    ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_SEARCH_DONE, 0); }, 10000));
    ASSERT_TRUE(bt.ConnectDUNAddress("00112233AABB"));
    ASSERT_TRUE(w.WaitFor([&] { return bt.GetDunModem()->GetBtDunStatus() == DUN_PROFILE_CONNECTED; }, 5000));
    ASSERT_TRUE(dev.sim->DialUpLineUp());
    bt.DisconnectDUN();
    ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_DUN_STATE, 1); }, 5000)) << dev.sim->LogText();
    EXPECT_FALSE(dev.sim->DialUpLineUp());
    EXPECT_EQ(bt.GetDunModem()->GetBtDunStatus(), 1);
  });
}

// The phone goes while the dialer holds the port (before the modem's first answer, while it waits
// for the dial's CONNECT, at the instant the CONNECT would come): the line watch sees the line
// fall and asks for the hang-up, which the dial does when it returns. The dial fails within its
// own 120 s call set-up limit, no box waits for anyone, and the library has its port again: the
// module answers a search afterwards.
TEST(PairlinkDialUp, APhoneGoneDuringTheDialFailsItAndTheLibraryKeepsItsPort) {
  constexpr char kModem[] = R"(
module name="Navigator" address=0018E4000001 firmware="BTM 2.1"
phone address=00112233AABB name="Anna" accept=2,8
modem phone=00112233AABB
)";
  // Where the dial's commands fall, from a run without a fault.
  uint64_t atAt = 0, atdAt = 0;
  auto dial = [&](BtDevice& dev, bool* dialled, uint32_t* dialMs) {
    dev.WriteHostFile("ShellDisk/Shell/DunInfo0.xml", Profile("internet"));
    dev.Run([&] {
      EventWindow w;
      w.Create();
      CBT bt(true);
      ASSERT_TRUE(bt.SetMsgTarget(w.hwnd));
      ASSERT_TRUE(bt.SearchPhone());
      ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_SEARCH_DONE, 0); }, 10000));
      ASSERT_TRUE(bt.ConnectDUNAddress("00112233AABB"));
      ASSERT_TRUE(w.WaitFor([&] { return bt.GetDunModem()->GetBtDunStatus() == DUN_PROFILE_CONNECTED; }, 5000));
      const uint32_t start = ce::GetTickCount();
      *dialled = bt.GetDunModem()->DoDunDialUp(0);
      *dialMs = ce::GetTickCount() - start;
      bt.DisconnectDUN();  // as the dial page does after a failure
      EXPECT_EQ(bt.GetDunModem()->GetDunModemStatus(), DUN_MODEM_IDLE);
      const size_t found = dev.sim->Commands().size();
      ASSERT_TRUE(bt.SearchPhone()) << "the port is not back";
      EXPECT_TRUE(w.WaitFor([&] { return dev.sim->Commands().size() > found && !bt.GetSearchStatus(); }, 10000));
    });
  };
  {
    BtDevice dev("dunclean", kModem);
    bool dialled = false;
    uint32_t ms = 0;
    dial(dev, &dialled, &ms);
    ASSERT_TRUE(dialled);
    for (const btsim::LogEntry& e : dev.sim->Log()) {
      if (e.fromDevice && e.text == "AT" && atAt == 0) atAt = e.deviceMs;
      if (e.fromDevice && e.text == "ATD*99#") atdAt = e.deviceMs;
    }
    ASSERT_TRUE(atAt != 0 && atdAt != 0);
  }
  const struct {
    const char* verb;
    const char* tail;
  } faults[] = {{"disconnect", ""}, {"out-of-range", " 20000"}, {"restart", ""}};
  for (const auto& f : faults)
    for (uint64_t at : {atAt + 1, atdAt + 200, atdAt + 500}) {
      const std::string script = std::string(f.verb) + " t=" + std::to_string(at) + f.tail + "\n";
      SCOPED_TRACE(script);
      BtDevice dev("dungone", kModem, script);
      std::vector<std::u16string> boxes;
      ce::sim::MessageBoxScript script_(*dev.device,
                                        [&](const ce::sim::MessageBoxRecord& r) { boxes.push_back(r.text); });
      bool dialled = true;
      uint32_t ms = 0;
      dial(dev, &dialled, &ms);
      EXPECT_FALSE(dialled) << dev.sim->LogText();
      EXPECT_LE(ms, 3000u + 120000u + 1000u);  // the modem's first answer and the call set-up limit
      EXPECT_TRUE(boxes.empty()) << "a box: " << std::string(boxes[0].begin(), boxes[0].end());
      EXPECT_EQ(CountSounds(dev, u"dundialupok.wav"), 0u);
    }
}

// The chosen profile number is stored whatever the dial's outcome; -1 changes nothing.
TEST(PairlinkDialUp, StoresTheProfileIndex) {
  BtDevice dev("dunindex");
  dev.WriteHostFile("ShellDisk/Shell/DunInfo3.xml", Profile("internet"));
  dev.Run([&] {
    CBT bt(false);
    CDunModem& modem = *bt.GetDunModem();
    EXPECT_FALSE(modem.DoDunDialUp(3));  // the module is off: no modem answers
    EXPECT_EQ(dev.ReadHostFile("ShellDisk/Shell/BtData/ModemParameterFileIndex"), "3\n");
    EXPECT_FALSE(modem.DoDunDialUp(-1));
    EXPECT_FALSE(modem.DoDunDialUp(4));  // no such file
    EXPECT_EQ(modem.GetProfileIndex(), 3);
    EXPECT_EQ(dev.ReadHostFile("ShellDisk/Shell/BtData/ModemParameterFileIndex"), "3\n");
  });
  dev.Run([&] {
    CBT again(false);  // the index is read back at construction
    EXPECT_EQ(again.GetDunModem()->GetProfileIndex(), 3);
  });
}

}  // namespace
}  // namespace dun_flow_test
