// The power goes at every file operation of a play-list save ("ksiPlayFolder.lst"): the first
// save, a later save over a file, and Save (which drops missing clips). The next start reads
// the lists the person had before the save or the ones saved, whole, never some of them.
#include <gtest/gtest.h>

#include <string>

#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "media/kinolet/library/user_play_list.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace kinolet {
namespace play_list_power_cut_test {

namespace fs = std::filesystem;

std::vector<ce::sim::FileOp> OnDevice(const powercut::RunRequest& r, const std::function<void()>& fn) {
  return r.RunOnDevice(u"Kinolet.exe", fn, test::kProgram);
}

// The lists as a person sees them: names, then each clip's path, nested.
std::string Describe(const CMediaList& list, int depth = 0) {
  std::string out = std::string(static_cast<size_t>(depth), ' ') + test::Narrow(list.GetName()) + "\n";
  for (int32_t i = 0; i < list.GetListItemCount(); ++i)
    out += std::string(static_cast<size_t>(depth), ' ') + "- " + test::Narrow(list.GetListItem(i)->GetPath()) + "\n";
  for (int32_t i = 0; i < list.GetChildCount(); ++i) out += Describe(*list.GetChild(i), depth + 1);
  return out;
}

// `lists` play lists of `clips` clips each, under the root list.
void Fill(CUserPlayList& root, int lists, int clips, const std::string& tag) {
  for (int l = 0; l < lists; ++l) {
    auto* list = new CUserPlayList(u"List" + std::u16string(tag.begin(), tag.end()) + char16_t(u'A' + l), &root);
    root.InsertChild(list, -1);
    for (int c = 0; c < clips; ++c) {
      const std::string path = "\\SDMMC\\clip" + std::to_string(c) + ".mp4";
      list->AddFile(std::u16string(path.begin(), path.end()).c_str());
    }
  }
}

void WriteClips(const fs::path& root, int clips) {
  const fs::path card = root / "fs" / "SDMMC";
  fs::create_directories(card);
  for (int c = 0; c < clips; ++c) std::ofstream(card / ("clip" + std::to_string(c) + ".mp4")) << "clip";
}

struct SaveCase {
  const char* name;
  bool file_before;   // a later save: the lists were saved once already
  bool only_present;  // the Save button: drops clips whose file is gone
};

class PlayListPowerCut : public testing::TestWithParam<SaveCase> {};

TEST_P(PlayListPowerCut, TheListsAreOldOrNewAtEveryCut) {
  const SaveCase& c = GetParam();
  constexpr int kClips = 12;
  std::string old_lists;
  std::string new_lists;
  powercut::Scenario s;
  s.name = std::string("play lists: ") + c.name;
  s.prepare = [&](const fs::path& root) {
    WriteClips(root, kClips);
    fs::create_directories(root / "fs" / "ShellDisk" / "VideoPlayer");
    powercut::RunRequest r{root, std::nullopt, {}};
    OnDevice(r, [&] {
      CUserPlayList before(u"MyList");
      if (c.file_before) {
        Fill(before, 3, kClips, "old");
        ASSERT_TRUE(before.SaveToFolder(nullptr));
      }
      CUserPlayList loaded;
      loaded.LoadFromFolder(nullptr);
      old_lists = c.file_before ? Describe(loaded) : "";
    });
    // Save drops the clips whose file is gone.
    if (c.only_present) fs::remove(root / "fs" / "SDMMC" / "clip0.mp4");
  };
  s.run = [&](const powercut::RunRequest& r) {
    return OnDevice(r, [&] {
      CUserPlayList lists(u"MyList");
      lists.LoadFromFolder(nullptr);
      Fill(lists, 2, kClips, "new");
      const bool saved = c.only_present ? lists.SaveValidToFolder(nullptr) : lists.SaveToFolder(nullptr);
      if (!r.cut) {
        EXPECT_TRUE(saved);
        CUserPlayList reread;
        reread.LoadFromFolder(nullptr);
        new_lists = Describe(reread);
      }
    });
  };
  s.is_save = powercut::OnFiles({"ksiPlayFolder.lst", "ksiPlayFolder.lst.new", "ksiPlayFolder.bak"});
  s.check = [&](const fs::path& root, std::string* detail) {
    std::string seen;
    powercut::RunRequest r{root, std::nullopt, {}};
    OnDevice(r, [&] {
      CUserPlayList lists;
      const bool whole = lists.LoadFromFolder(nullptr);
      seen = whole || lists.GetChildCount() > 0 ? Describe(lists) : "";
      // A second start, after the person saved again, finds the file whole.
      if (!seen.empty() && !whole) *detail = "read a damaged file; ";
    });
    *detail += std::to_string(std::count(seen.begin(), seen.end(), '\n')) + " lines";
    if (seen == new_lists) return powercut::Found::New;
    if (seen == old_lists) return powercut::Found::Old;
    *detail += ":\n" + seen;
    return powercut::Found::Lost;
  };
  powercut::SweepKeepsOldOrNew(s, 2);
}

INSTANTIATE_TEST_SUITE_P(Saves, PlayListPowerCut,
                         testing::Values(SaveCase{"first save", false, false}, SaveCase{"later save", true, false},
                                         SaveCase{"Save button", true, true}),
                         [](const testing::TestParamInfo<SaveCase>& i) {
                           std::string n = i.param.name;
                           for (char& ch : n)
                             if (ch == ' ') ch = '_';
                           return n;
                         });

}  // namespace play_list_power_cut_test
}  // namespace kinolet
