// The phone's saves on a store with no room, by taps on the booted device: the Bluetooth
// settings changed and the page left, a new phone paired. With room the file takes the change
// and nothing is told; with none the person reads that it was not saved, and the file keeps
// what it held.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tools/devsim/tests/bt_boot_rig.h"
#include "tools/testsupport/screen_ocr.h"

namespace bt_store_full_test {
namespace {

namespace fs = std::filesystem;
using devsim::test::BtBootRig;
using devsim::test::ReadFileText;

const fs::path kBtData = fs::path("fs") / "ShellDisk" / "Shell" / "BtData";
const std::string kPhones =
    "module name=\"Navigator\" address=0018E4000001\n"
    "phone address=00112233AABB name=\"Anna\" accept=2,3,5 profile_chars=21\n";
// The module on, auto answer off after 3 s; and one phone trusted before.
const std::string kOldSettings("\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00", 16);
const std::string kOldTrusted = "0011223344CC|Bert||2\n";

struct Case {
  const char* name;
  bool full;           // the store fills up just after the taps begin
  const char* file;    // in BtData
  std::string taps;    // without the store's event
  double shot;         // while the page's alert shows
  const char* told;    // what the alert says, lower case
  std::string stored;  // the file afterwards
};

TEST(BtStoreFull, ASaveWithNoRoomIsToldAndTheFileKeepsWhatItHeld) {
  BtBootRig rig("bt_store_full");
  fs::create_directories(fs::path(rig.Seed()) / kBtData);
  std::ofstream(fs::path(rig.Seed()) / kBtData / "BTSettings.dat", std::ios::binary) << kOldSettings;
  std::ofstream(fs::path(rig.Seed()) / kBtData / "pairedlist", std::ios::binary) << kOldTrusted;
  // The communication tab, Settings, auto answer on, back (the page applies and saves).
  const std::string settingsTaps = "tap 16:441,166\ntap 18:91,180\ntap 20:405,141\ntap 21:30,19\n";
  // The communication tab, Connect, search, the phone found, connect, hands-free.
  const std::string pairingTaps =
      "tap 16:441,166\ntap 18:197,85\ntap 21:438,66\ntap 36:200,62\ntap 38:438,116\ntap 40:240,85\n";
  std::string newSettings = kOldSettings;
  newSettings[2] = 1;
  const Case cases[] = {
      {"settings with room", false, "BTSettings.dat", settingsTaps, 21.5, nullptr, newSettings},
      {"settings, store full", true, "BTSettings.dat", settingsTaps, 21.5, "settings not saved", kOldSettings},
      {"pairing with room", false, "pairedlist", pairingTaps, 41.5, nullptr, "00112233AABB|Anna||2\n" + kOldTrusted},
      {"pairing, store full", true, "pairedlist", pairingTaps, 41.5, "paired phones not saved", kOldTrusted},
  };
  const bool read = testsupport::OcrAvailable();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string taps = (c.full ? std::string("event 17:store=full\n") : std::string()) + c.taps;
    const BtBootRig::Run run =
        rig.Boot(c.name[0] == 's' ? "settings" : "pairing", c.shot + 3, kPhones, taps, "", {c.shot}, read ? 1 : 0);
    EXPECT_EQ(ReadFileText((run.root / kBtData / c.file).string()), c.stored);
    if (!read) continue;
    if (c.told != nullptr) {
      EXPECT_NE(run.screenText.find(c.told), std::string::npos) << run.screenText;
    } else {
      EXPECT_EQ(run.screenText.find("not saved"), std::string::npos) << run.screenText;
    }
  }
}

}  // namespace
}  // namespace bt_store_full_test
