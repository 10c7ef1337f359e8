// The same hands-free session against the standalone simulator on a real pseudo-terminal:
// "COM2:" is backed by the terminal and the device runs on the real clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/tests/bt_fixture.h"
#include "ce/sim/serial_ports.h"
#include "tools/testsupport/pty_peer.h"

namespace pty_call_test {
namespace {

using pairlink_test::EventWindow;
namespace fs = std::filesystem;

// The first ring lasts long enough to be answered; the second stops after 2 and is left alone, so
// that it ends up as a missed call.
constexpr char kScenario[] = R"(
phone address=00112233AABB name="Anna" accept=2,5
dial phone=00112233AABB answer_after=1 hangup_after=2
ring phone=00112233AABB at=6 caller=0456789 ring_for=20
ring phone=00112233AABB at=12 caller=0999111 ring_for=2
)";

// A file that cannot be opened gives an empty string, which then fails the search for the dial
// command.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PairlinkPty, CallThroughTheStandaloneSimulator) {
  const std::string exe = std::string(NAV_BINARY_DIR) + "/tools/btsim/btsim";
  if (access(exe.c_str(), X_OK) != 0) GTEST_SKIP() << "simulator program not built: " << exe;
  const fs::path work = pairlink_test::FreshRoot("pty");
  fs::create_directories(work);
  const fs::path scenario = work / "scenario.txt", link = work / "btlink", log = work / "commands.log";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // simulator starts.
  std::ofstream(scenario) << kScenario;

  // Started before the device, whose port is tied to the link, and declared outside the block
  // below so that it outlives the device.
  const testsupport::PtyPeer phone(exe, link, {"--scenario", scenario.string(), "--log", log.string()});
  ASSERT_TRUE(phone.Ready());

  {
    ce::sim::DeviceOptions o;
    o.root = work / "device";
    o.clock = ce::sim::ClockMode::Real;
    ce::sim::Device device(o);
    fs::create_directories(device.FileSystemRoot() / "ShellDisk" / "Shell" / "BtData");
    _BT_SETTING_DATA_ s;
    s.power = 1;
    const auto bytes = pairlink::EncodeSettings(s);
    // The settings must be in place before CBT is created: power is 1, and the test waits for the
    // module to be on without switching it on. The record is 16 bytes, four fields of four bytes.
    std::ofstream(device.FileSystemRoot() / "ShellDisk/Shell/BtData/BTSettings.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), 16);
    ASSERT_TRUE(ce::sim::ConfigureSerialPort(device, "COM2", ce::sim::SerialBackend::Tty(link.string())));
    // This process hides the outer `phone`, the simulator, until the block ends.
    auto phone = device.NewProcess(u"Phonedeck");
    phone->Run([&] {
      EventWindow w;
      w.Create();
      CBT bt(true);
      bt.SetMsgTarget(w.hwnd);
      ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_ON_NOT_CONNECTED; }, 3000));
      ASSERT_TRUE(bt.SearchPhone());
      ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_SEARCH_DONE, 0); }, 5000));
      ASSERT_EQ(bt.GetPhoneSearched(), 1);
      ASSERT_TRUE(bt.ConnectPhone(0));
      ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 3000));
      // The 'p' splits the string: 0123 is dialled, and 4, 5 and 6 follow as single commands, as
      // the log check at the end confirms.
      ASSERT_TRUE(bt.Dial("0123p456"));
      ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_CALL_ACTIVE; }, 3000));
      ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 4000));
      ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_INCOMING_RING; }, 8000));
      ASSERT_TRUE(bt.AnswerPhone());
      // Waiting for the active state first ensures that the next wait for a ring cannot be met by
      // the call just answered.
      ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_CALL_ACTIVE; }, 2000));
      ASSERT_TRUE(bt.HangPhone());
      ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_INCOMING_RING; }, 10000));
      // Real time: the state changes before the handler has written the missed call.
      ASSERT_TRUE(w.WaitFor([&] { return bt.GetCallListNo(0) == 1; }, 5000));
      char item[24] = {};
      ASSERT_TRUE(bt.GetCallListItem(0, 0, item, sizeof item));
      EXPECT_STREQ(item, "0999111");
      // The answered call is in list 2, the missed one in list 0.
      ASSERT_TRUE(bt.GetCallListItem(2, 0, item, sizeof item));
      EXPECT_STREQ(item, "0456789");
    });
  }
  const std::string commands = ReadAll(log);
  const size_t dial = commands.find("> (i0123)");
  ASSERT_NE(dial, std::string::npos) << commands;
  const size_t g4 = commands.find("> (g4)", dial), g5 = commands.find("> (g5)", dial),
               g6 = commands.find("> (g6)", dial);
  // npos is the largest value, so this order together with a g6 that was found means that all
  // three were found after the dial command.
  EXPECT_TRUE(g4 != std::string::npos && g4 < g5 && g5 < g6 && g6 != std::string::npos) << commands;
  // With an error code, a failed clean-up does not throw and cannot fail the test.
  std::error_code ec;
  fs::remove_all(work, ec);
}

}  // namespace
}  // namespace pty_call_test
