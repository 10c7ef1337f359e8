// devsim boot --bt: the phone program on the booting device with the simulated module. The
// launcher's launch requests, taps on the connection page, a scripted ring answered by a tap
// and the mini pad's hang-up; the supervisor mutes the FM transmitter for the call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/devsim/devsim_cli.h"

namespace boot_bluetooth_test {

namespace {

std::string Boot(std::vector<std::string> args, int* code) {
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  args.insert(args.begin(), "boot");
  std::ostringstream out, err;
  *code = set.Main(args, out, err);
  return out.str() + err.str();
}

size_t At(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << "missing: " << what;
  return at;
}

TEST(BootBluetooth, ConnectRingAnswerAndHangUpOnThePad) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_bt_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "phones.txt") << "module name=\"Navigator\" address=0018E4000001\n"
                                       "phone address=00112233AABB name=\"\xC3\x84nna\" accept=2,3,5 profile_chars=21\n"
                                       "ring phone=00112233AABB at=20 caller=0456789 ring_for=20\n";
  std::ofstream(dir / "script.txt") << "event 6:launch=5\n"   // the music player is open
                                       "event 8:launch=19\n"  // Connect on the communication tab
                                       "tap 10:438,66\n"      // search
                                       "tap 25:200,62\n"      // the phone found
                                       "tap 26:438,116\n"     // connect
                                       "tap 28:240,85\n"      // hands-free
                                       "tap 52:140,220\n"     // answer the ring
                                       "tap 56:305,20\n";     // the mini pad's hang-up
  int code = 0;
  const std::string o = Boot(
      {"--seconds", "60", "--bt", (dir / "phones.txt").string(), "--script", (dir / "script.txt").string()}, &code);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(code, 0) << o;
  EXPECT_LT(At(o, "start Phonedeck.exe"), At(o, "start Callbar.exe"));
  const size_t log = At(o, "Bluetooth module log:");
  EXPECT_LT(log, At(o, "> (R00112233AABB2)"));
  EXPECT_LT(At(o, "< <H5>"), At(o, "> (a)"));
  EXPECT_LT(At(o, "> (a)"), At(o, "> (h)"));
  EXPECT_NE(o.find("HKLM\\Platform ProfileName = \"[HFP]\""), std::string::npos);
  EXPECT_NE(o.find("HKLM\\Platform PhoneName = \"\xC3\x84nna\""), std::string::npos) << "printed as UTF-8";
  EXPECT_NE(o.find("FM_BT_MUTE_START"), std::string::npos) << "the supervisor mutes the FM transmitter for the call";
  EXPECT_NE(o.find("FM_BT_MUTE_END"), std::string::npos);
  EXPECT_NE(o.find("HKLM\\Platform BT_Talking_Status = 0"), std::string::npos);
}

TEST(BootBluetooth, ABadScenarioIsRefused) {
  int code = 0;
  Boot({"--bt", "/nonexistent/phones.txt"}, &code);
  EXPECT_EQ(code, 2);
  Boot({"--event", "5:launch=x"}, &code);
  EXPECT_EQ(code, 2);
}

}  // namespace

}  // namespace boot_bluetooth_test
