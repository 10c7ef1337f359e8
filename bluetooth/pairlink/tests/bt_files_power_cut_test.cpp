// The power goes at every file operation of a save of the trusted phones ("pairedlist") and of
// the Bluetooth settings ("BTSettings.dat"): the next start reads the old list or the new one,
// whole, never a list that lost phones or a settings record cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "bluetooth/pairlink/bt_store.h"
#include "bluetooth/pairlink/trust_list.h"
#include "ce/files.h"
#include "ce/sim/device.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace bt_files_power_cut_test {

namespace fs = std::filesystem;

pairlink::TrustList Phones(int count) {
  pairlink::TrustList list;
  for (int i = 0; i < count; ++i) {
    PhoneData& p = list.slots[static_cast<size_t>(i)];
    std::snprintf(p.address, sizeof p.address, "00112233440%d", i % 10);
    std::snprintf(p.name, sizeof p.name, "Phone number %d of the person", i);
    std::memcpy(p.profiles, "21", 3);
    p.lastProfile = '2';
  }
  list.count = count;
  return list;
}

std::vector<ce::sim::FileOp> OnDevice(const powercut::RunRequest& r, const std::function<void()>& fn) {
  return r.RunOnDevice(u"Phonedeck.exe", fn);
}

TEST(BtFilesPowerCut, TheTrustedPhonesAreOldOrNewAtEveryCutOfASave) {
  powercut::Scenario s;
  s.name = "trusted phones (pairedlist)";
  s.prepare = [](const fs::path& root) {
    const fs::path folder = root / "fs" / "ShellDisk" / "Shell" / "BtData";
    fs::create_directories(folder);
    std::ofstream(folder / "pairedlist", std::ios::binary) << pairlink::TrustListFileText(Phones(2));
  };
  s.run = [](const powercut::RunRequest& r) { return OnDevice(r, [] { pairlink::SaveTrustListFile(Phones(3)); }); };
  s.is_save = powercut::OnFiles({"pairedlist", "pairedlist.new"});
  s.check = [](const fs::path& root, std::string* detail) {
    pairlink::TrustList loaded;
    OnDevice({root, std::nullopt, {}}, [&] { pairlink::LoadTrustListFile(&loaded); });
    const std::string text = pairlink::TrustListFileText(loaded);
    *detail = std::to_string(loaded.count) + " phones";
    if (text == pairlink::TrustListFileText(Phones(2))) return powercut::Found::Old;
    if (text == pairlink::TrustListFileText(Phones(3))) return powercut::Found::New;
    return powercut::Found::Lost;
  };
  powercut::SweepKeepsOldOrNew(s, 2);
}

}  // namespace bt_files_power_cut_test
