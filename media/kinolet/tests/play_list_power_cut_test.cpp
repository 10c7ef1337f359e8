// The power goes at every file operation of a play-list save ("ksiPlayFolder.lst"): the first
// save, a later save over a file, and Save (which drops missing clips). The next start reads
// the lists the person had before the save or the ones saved, whole, never some of them.
#include <gtest/gtest.h>

#include <iostream>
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

// Two cuts in a row: the power goes inside each operation of a later save, and at the next
// start inside each operation of that start's own save (the lists it read saved again, with or
// without one more list). Every pair of cuts leaves the lists of before the first save or of
// after it, or those plus the list the second save added, whole.
class PlayListTwoCuts : public testing::TestWithParam<int> {};

TEST_P(PlayListTwoCuts, TheListsSurviveACutInsideTheNextStartsSave) {
  const int added = GetParam();
  constexpr int kClips = 12;
  const auto is_save = powercut::OnFiles({"ksiPlayFolder.lst", "ksiPlayFolder.lst.new", "ksiPlayFolder.bak"});
  std::string old_lists;
  std::string new_lists;
  const auto base = [&](const fs::path& root) {
    WriteClips(root, kClips);
    fs::create_directories(root / "fs" / "ShellDisk" / "VideoPlayer");
    OnDevice(powercut::RunRequest{root, std::nullopt, {}}, [&] {
      CUserPlayList before(u"MyList");
      Fill(before, 3, kClips, "old");
      ASSERT_TRUE(before.SaveToFolder(nullptr));
      CUserPlayList loaded;
      loaded.LoadFromFolder(nullptr);
      old_lists = Describe(loaded);
    });
  };
  const auto first_save = [&](const powercut::RunRequest& r) {
    return OnDevice(r, [&] {
      CUserPlayList lists(u"MyList");
      lists.LoadFromFolder(nullptr);
      Fill(lists, 2, kClips, "new");
      lists.SaveToFolder(nullptr);
      if (!r.cut) {
        CUserPlayList reread;
        reread.LoadFromFolder(nullptr);
        new_lists = Describe(reread);
      }
    });
  };
  // The first save's operations, from an uncut run.
  std::vector<ce::sim::FileOp> first_ops;
  {
    powercut::TempRoot root;
    base(root.path());
    for (const auto& op : first_save(powercut::RunRequest{root.path(), std::nullopt, {}}))
      if (is_save(op)) first_ops.push_back(op);
  }
  ASSERT_GE(first_ops.size(), 3u);
  for (const ce::sim::FileOp& first : first_ops) {
    std::string read_before;
    std::string saved_after;
    powercut::Scenario s;
    s.name = "play lists: cut in the save's " + std::string(ce::sim::FileOpKindName(first.kind)) + " of " + first.path +
             ", then in the next start's save";
    s.prepare = [&](const fs::path& root) {
      base(root);
      ce::sim::PowerCutPlan cut;
      cut.op = first.index;
      first_save(powercut::RunRequest{root, cut, {}});
    };
    s.run = [&](const powercut::RunRequest& r) {
      return OnDevice(r, [&] {
        CUserPlayList lists(u"MyList");
        lists.LoadFromFolder(nullptr);
        read_before = Describe(lists);
        Fill(lists, added, kClips, "third");
        saved_after = Describe(lists);
        lists.SaveToFolder(nullptr);
      });
    };
    s.is_save = is_save;
    s.check = [&](const fs::path& root, std::string* detail) {
      std::string seen;
      OnDevice(powercut::RunRequest{root, std::nullopt, {}}, [&] {
        CUserPlayList lists;
        if (lists.LoadFromFolder(nullptr) || lists.GetChildCount() > 0) seen = Describe(lists);
      });
      if (read_before != old_lists && read_before != new_lists) {
        *detail = "the second start read:\n" + read_before;
        return powercut::Found::Lost;
      }
      if (seen == saved_after) return powercut::Found::New;
      if (seen == read_before) return powercut::Found::Old;
      *detail = "found:\n" + seen;
      return powercut::Found::Lost;
    };
    const powercut::SweepTable t = powercut::Sweep(s);
    std::cout << t.Print();
    EXPECT_GE(t.Tried(), 3u);
    EXPECT_EQ(t.Lost(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, PlayListTwoCuts, testing::Values(0, 1), [](const testing::TestParamInfo<int>& i) {
  return i.param == 0 ? std::string("same_lists") : std::string("one_more_list");
});

}  // namespace play_list_power_cut_test
}  // namespace kinolet
