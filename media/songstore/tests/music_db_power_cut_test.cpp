// The power goes at every file operation of a music database save: a start that finds new songs
// on the card scans it and writes "_MusicENGLISH.db", its check data and the copy under the
// plain name. The next start lists every song on the card: the database is read whole or
// rebuilt by a scan, never read cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "media/songstore/tests/music_db_fixture.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace songstore {
namespace music_db_power_cut_test {

namespace fs = std::filesystem;
using test::FakeFreeSpace;

std::vector<ce::sim::FileOp> OnDevice(const powercut::RunRequest& r, const std::function<void()>& fn) {
  return r.RunOnDevice(u"music", fn, u"\\ShellDisk\\Shell\\Tunedeck.exe");
}

void Songs(const fs::path& root, int from, int to) {
  for (int i = from; i < to; ++i) {
    const std::string title = "Song " + std::to_string(100 + i);
    test::WriteHostFile(root / "fs" / "SDMMC" / "Music" / (std::to_string(i) + ".mp3"),
                        std::string(200, '\xFF') + test::Id3v1(title, "Artist", "Album"));
  }
}

// The titles a start of the player lists, with the card's free space as it is now.
std::vector<std::string> Listed(const fs::path& root, uint64_t cardFree) {
  std::vector<std::string> titles;
  powercut::RunRequest r{root, std::nullopt, {}};
  FakeFreeSpace free;
  free.free["\\SDMMC"] = cardFree;
  OnDevice(r, [&] {
    CMusicDatabase db;
    db.SetFreeSpaceSource(&free);
    db.PrepareDatabase();
    for (int32_t i = 0; i < db.m_ItemCount; ++i) titles.push_back(test::Narrow(db.Item(i)->m_strTitle));
  });
  std::sort(titles.begin(), titles.end());
  return titles;
}

TEST(MusicDbPowerCut, EverySongIsListedAfterACutAtEveryOperationOfASave) {
  constexpr int kOld = 6;
  constexpr int kAdded = 4;
  constexpr uint64_t kFreeBefore = 9000000;
  constexpr uint64_t kFreeAfter = 8000000;  // the added songs took room: the check data differ
  std::vector<std::string> oldTitles;
  std::vector<std::string> allTitles;
  powercut::Scenario s;
  s.name = "music database (card)";
  s.prepare = [&](const fs::path& root) {
    fs::create_directories(root / "fs" / "MyFlashDisk");
    fs::create_directories(root / "fs" / "ShellDisk" / "Shell");
    Songs(root, 0, kOld);
    oldTitles = Listed(root, kFreeBefore);  // the stored database of the old songs
    Songs(root, kOld, kOld + kAdded);
  };
  s.run = [&](const powercut::RunRequest& r) {
    FakeFreeSpace free;
    free.free["\\SDMMC"] = kFreeAfter;
    return OnDevice(r, [&] {
      CMusicDatabase db;
      db.SetFreeSpaceSource(&free);
      db.PrepareDatabase();
      if (!r.cut) {
        allTitles.clear();
        for (int32_t i = 0; i < db.m_ItemCount; ++i) allTitles.push_back(test::Narrow(db.Item(i)->m_strTitle));
        std::sort(allTitles.begin(), allTitles.end());
      }
    });
  };
  s.is_save = powercut::OnFiles(
      {"_MusicENGLISH.db", "_MusicENGLISH.db~", "_MusicCheck.dc", "_MusicCheck.dc~", "_Music.db", "_Music.db~"});
  s.check = [&](const fs::path& root, std::string* detail) {
    const std::vector<std::string> first = Listed(root, kFreeAfter);
    // A start after that one trusts what the first wrote.
    const std::vector<std::string> second = Listed(root, kFreeAfter);
    *detail = std::to_string(first.size()) + " then " + std::to_string(second.size()) + " songs";
    if (first.size() == kOld + kAdded && first == second && first == allTitles) return powercut::Found::New;
    return powercut::Found::Lost;
  };
  powercut::SweepKeepsOldOrNew(s, 2);
  EXPECT_EQ(oldTitles.size(), static_cast<size_t>(kOld));
}

}  // namespace music_db_power_cut_test
}  // namespace songstore
