// devsim boot --bt: the phone program on the booting device with the simulated module. The
// launcher's launch requests, taps on the connection page, a scripted ring answered by a tap
// and the mini pad's hang-up; the supervisor mutes the FM transmitter for the call; a call cut
// by the phone's link going is told in words.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/tests/bt_boot_rig.h"
#include "tools/testsupport/row_sample.h"
#include "tools/testsupport/screen_ocr.h"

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
  // The name's UTF-8 bytes, one per unit through the ANSI code page: "\xC3\x84" is stored as U+00C3 U+201E.
  EXPECT_NE(o.find("HKLM\\Platform PhoneName = \"\xC3\x83\xE2\x80\x9Enna\""), std::string::npos) << o;
  EXPECT_NE(o.find("FM_BT_MUTE_START"), std::string::npos) << "the supervisor mutes the FM transmitter for the call";
  EXPECT_NE(o.find("FM_BT_MUTE_END"), std::string::npos);
  EXPECT_NE(o.find("HKLM\\Platform BT_Talking_Status = 0"), std::string::npos);
}

// A phone sends its name in UTF-8: the search list and the launcher's strip show its letters.
TEST(BootBluetooth, APhoneNameWithAccentsReadsRightOnTheListAndTheStrip) {
  ASSERT_TRUE(testsupport::OcrAvailable()) << "tesseract-ocr is missing: run tools/setup.sh";
  const auto dir = std::filesystem::temp_directory_path() / ("boot_bt_name_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "phones.txt") << "phone address=00112233AABB name=\"J\xC3\xBCrgen Gr\xC3\xB6\xC3\x9F"
                                       "enwahn\" accept=2,3,5 profile_chars=21\n";
  const auto list = dir / "list.png", strip = dir / "strip.png";
  std::ofstream(dir / "script.txt") << "event 8:launch=19\n"  // Connect on the communication tab
                                       "tap 10:438,66\n"      // search
                                       "shot 24:"
                                    << list.string() << "\n"
                                    << "tap 25:200,62\n"   // the phone found
                                       "tap 26:438,116\n"  // connect
                                       "tap 28:240,85\n"   // hands-free: back on the launcher
                                       "shot 32:"
                                    << strip.string() << "\n";
  int code = 0;
  const std::string o = Boot(
      {"--seconds", "33", "--bt", (dir / "phones.txt").string(), "--script", (dir / "script.txt").string()}, &code);
  ASSERT_EQ(code, 0) << o;
  std::string error;
  const auto listShot = ce::sim::ReadPng(list, &error);
  const auto stripShot = ce::sim::ReadPng(strip, &error);
  ASSERT_TRUE(listShot && stripShot) << error;
  const auto row = testsupport::OcrText(*listShot, {10, 45, 390, 80}, 3, true, "deu");
  ASSERT_TRUE(row) << "tesseract-ocr-deu is missing: run tools/setup.sh";
  EXPECT_NE(row->find("J\xC3\xBCrgen Gr\xC3\xB6\xC3\x9F"
                      "enwahn"),
            std::string::npos)
      << "read \"" << *row << "\"";
  // The strip's phone-name rectangle, with the ellipsis its width makes.
  const auto name = testsupport::OcrText(*stripShot, {142, 5, 280, 33}, 3, true, "deu");
  ASSERT_TRUE(name);
  EXPECT_NE(name->find("J\xC3\xBCrgen Gr\xC3\xB6"), std::string::npos) << "read \"" << *name << "\"";
  EXPECT_EQ(name->find("\xEF\xBF\xBD"), std::string::npos) << "read \"" << *name << "\"";
  std::filesystem::remove_all(dir);
}

// During a call the mini pad stands over the top strip: the launcher's "Anna [HFP]" and the
// contacts page's title stay whole beside it, read from the screen as a person reads them.
TEST(BootBluetooth, DuringACallThePadLeavesTheTopTextsWhole) {
  ASSERT_TRUE(testsupport::OcrAvailable()) << "tesseract-ocr is missing: run tools/setup.sh";
  const auto dir = std::filesystem::temp_directory_path() / ("boot_bt_pad_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "phones.txt") << "phone address=00112233AABB name=\"Anna\" accept=2,3,5\n"
                                       "ring phone=00112233AABB at=20 caller=0456789\n";
  const auto launcher = dir / "launcher.png", contacts = dir / "contacts.png";
  std::ofstream(dir / "script.txt") << "event 8:launch=19\n"  // Connect on the communication tab
                                       "tap 10:438,66\n"      // search
                                       "tap 25:200,62\n"      // the phone found
                                       "tap 26:438,116\n"     // connect
                                       "tap 28:240,85\n"      // hands-free: back on the launcher
                                       "tap 52:140,220\n"     // answer the ring
                                       "shot 53:"
                                    << launcher.string() << "\n"
                                    << "tap 53.5:440,170\n"  // the communication tab
                                       "tap 55:302,85\n"     // Contacts
                                       "shot 58:"
                                    << contacts.string() << "\n";
  int code = 0;
  const std::string o = Boot(
      {"--seconds", "59", "--bt", (dir / "phones.txt").string(), "--script", (dir / "script.txt").string()}, &code);
  ASSERT_EQ(code, 0) << o;
  // The call goes on to the end: the pad is up at its place.
  EXPECT_NE(o.find("(285,2)-(401,39) topmost \"Bluetooth Callbar\""), std::string::npos) << o;
  std::string error;
  const auto launcherShot = ce::sim::ReadPng(launcher, &error);
  const auto contactsShot = ce::sim::ReadPng(contacts, &error);
  ASSERT_TRUE(launcherShot && contactsShot) << error;
  // The strip from the phone's name to the screen's right edge, the pad included.
  const auto strip = testsupport::OcrText(*launcherShot, {142, 5, 480, 33});
  ASSERT_TRUE(strip);
  EXPECT_NE(strip->find("Anna [HFP]"), std::string::npos) << "read \"" << *strip << "\"";
  const auto title = testsupport::OcrText(*contactsShot, {60, 2, 480, 39});
  ASSERT_TRUE(title);
  EXPECT_NE(title->find("Contacts"), std::string::npos) << "read \"" << *title << "\"";
  std::filesystem::remove_all(dir);
}

// A call ringing, being dialled or in progress whose phone goes (out of range, the link dropped,
// the module restarted) ends with "Connection failed" on the screen; a call the person hangs up
// ends without it. The person connects by taps; the dialled calls are typed on the dial page and
// called (the call goes out at 48.05 s, the phone answers at 53.15 s), the ring comes at 50.7 s.
TEST(BootBluetooth, ACallCutByTheLinkGoingIsToldInWords) {
  ASSERT_TRUE(testsupport::OcrAvailable()) << "tesseract-ocr is missing: run tools/setup.sh";
  constexpr const char* kConnect =
      "tap 16:441,166\n"  // the communication tab
      "tap 18:197,85\n"   // Connect
      "tap 21:438,66\n"   // search
      "tap 36:200,62\n"   // the phone found
      "tap 38:438,116\n"  // connect
      "tap 40:240,85\n";  // hands-free: back on the launcher
  constexpr const char* kDial =
      "tap 44:70,85\n"      // Call: the dial page
      "tap 46:60,112\n"     // 1
      "tap 46.5:116,112\n"  // 2
      "tap 47:172,112\n"    // 3
      "tap 48:440,175\n";   // call
  const std::string phone =
      "module name=\"Navigator\" address=0018E4000001\n"
      "phone address=00112233AABB name=\"Anna\" accept=2,3,5 profile_chars=21\n"
      "dial phone=00112233AABB answer_after=5 hangup_after=30\n";
  const std::string ring = "ring phone=00112233AABB at=10 caller=0456789 ring_for=20\n";
  struct Phase {
    const char* name;
    bool dialled;
    double at;            // device seconds of the fault
    const char* reached;  // the module's report of the call's phase, sent before the fault
  };
  const Phase phases[] = {
      {"ringing", false, 52, "< <H5>"}, {"dialling", true, 50, "< <H4>"}, {"in_progress", true, 56, "< <H6>"}};
  const std::pair<const char*, const char*> faults[] = {{"out_of_range", "out-of-range t=%MS% 20000\n"},
                                                        {"dropped", "disconnect t=%MS%\n"},
                                                        {"restart", "restart t=%MS%\n"}};
  struct Row {
    std::string name, phones, taps, faults;
    const char* reached;
    double shot;
    bool told;
    rowsample::Classes classes;  // the call's phase, the fault
  };
  std::vector<Row> rows;
  for (const Phase& p : phases)
    for (const auto& [fault, script] : faults) {
      std::string f = script;
      f.replace(f.find("%MS%"), 4, std::to_string(static_cast<int>(p.at * 1000)));
      rows.push_back({std::string(p.name) + "_" + fault, p.dialled ? phone : phone + ring,
                      std::string(kConnect) + (p.dialled ? kDial : ""), f, p.reached, p.at + 0.8, true,
                      rowsample::Classes{p.name, fault}});
    }
  // The person's own hang-up on the dial page during the call: no loss to tell.
  rows.push_back({"hung_up", phone, std::string(kConnect) + kDial + "tap 56:340,175\n", "", "< <H6>", 56.8, false,
                  rowsample::Classes{"in_progress", "hung_up"}});
  devsim::test::BtBootRig rig("boot_bt_cut");
  // The sanitizer builds: each phase of the call and each fault, and the hang-up.
  for (const Row& row : rowsample::Sample(rows, [](const Row& r) { return r.classes; })) {
    SCOPED_TRACE(row.name);
    const auto run = rig.Boot(row.name, row.shot + 1, row.phones, row.taps, row.faults, {row.shot});
    ASSERT_EQ(run.shotTexts.size(), 1u);
    ASSERT_NE(run.output.find(row.reached), std::string::npos) << "the call came about\n" << run.output;
    EXPECT_EQ(run.shotTexts[0].find("connection failed") != std::string::npos, row.told) << run.shotTexts[0];
  }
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
