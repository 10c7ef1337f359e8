// devsim boot with a damaged "ksiPlayFolder.lst": the video player's MyList opened by taps
// shows the lists and clips before the damage, closing the explorer leaves the file as it was,
// and a new list made by taps replaces it while the damaged file stays beside as a backup.
// Each change made by taps (a new list, its name, a clip added, a clip removed) and the
// explorer's closing is stored: the power cut right after it leaves the lists as they were then.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/row_sample.h"
#include "tools/testsupport/screen_ocr.h"

namespace {

namespace fs = std::filesystem;
using devsim::test::ReadFileText;
using devsim::test::RunDevsim;

std::string I32(int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
  return out;
}

std::string Str(const std::string& ascii) {
  std::string out = I32(static_cast<int32_t>(ascii.size()));
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

std::string ListHeader(const std::string& name, int32_t id) { return Str(name) + I32(id) + I32(0) + "\x01" + '\0'; }

std::string Item(const std::string& file) {
  std::string out = Str(file) + Str("\\SDMMC\\Video\\" + file) + std::string(16, '\0') + I32(4) + I32(1);
  out += std::string(5 * 4 + 8 + 4 * 2 + 4 + 2, '\0');
  return out + I32(0) + I32(0) + I32(0) + I32(0);  // four empty tag texts
}

// MyList holding MyList01 (a, b) and MyList02 (c, d); `second` is where MyList02's record starts.
std::string PlayLists(size_t* second) {
  std::string b =
      Str("KSIPLAYLISTFILE_HARBOURS_TIMBERS_LOWELL_914") + I32(3) + ListHeader("MyList", 20) + I32(0) + I32(2);
  b += ListHeader("MyList01", 21) + I32(2) + Item("a.mp4") + Item("b.mp4") + I32(0);
  *second = b.size();
  return b + ListHeader("MyList02", 22) + I32(2) + Item("c.mp4") + Item("d.mp4") + I32(0);
}

// The first row of the explorer's grid: how many of its cells show a folder or a thumbnail.
int FilledCells(const ce::sim::Image& shot) {
  int filled = 0;
  for (int cell = 0; cell < 3; ++cell) {
    int bright = 0;
    for (int y = 48; y < 92; ++y)
      for (int x = 75 + 112 * cell; x < 123 + 112 * cell; ++x) {
        const uint32_t p = shot.At(x, y);
        const int sum = static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
        if (sum > 300) ++bright;
      }
    if (bright > 200) ++filled;
  }
  return filled;
}

// The lists stored under MyList as "name:clip,clip" (the clips' file names, in order), read
// from the scan's "[play lists]" part.
std::vector<std::string> StoredLists(const fs::path& root, const fs::path& card) {
  const auto scan = RunDevsim({"video", "--root", root.string(), "--card", card.string(), "--scan"});
  std::vector<std::string> lists;
  const size_t at = scan.out.find("[play lists]");
  if (at == std::string::npos) return {"(no play lists in the scan: " + scan.err + ")"};
  std::istringstream in(scan.out.substr(at));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    if (line.rfind("    ", 0) == 0) {  // a clip: its path
      if (lists.empty()) continue;
      const std::string path = line.substr(line.find_first_not_of(' '));
      const std::string file = path.substr(path.rfind('\\') + 1);
      lists.back() += (lists.back().back() == ':' ? "" : ",") + file.substr(0, file.find(' '));
    } else if (line.rfind("  ", 0) == 0) {  // a list: its name before " (id"
      const std::string text = line.substr(2);
      lists.push_back(text.substr(0, text.find(" (id")) + ":");
    } else if (!line.empty() && line[0] == '[') {
      break;
    }
  }
  return lists;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
  return out;
}

class PlayListsBootTest : public ::testing::Test {
 protected:
  PlayListsBootTest() {
    fs::create_directories(card_ / "Video");
    const fs::path clip = card_ / "Video" / "a.mp4";
    const std::string make =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=1 -pix_fmt yuv420p "
        "-c:v mpeg4 '" +
        clip.string() + "'";
    made_ = std::system(make.c_str()) == 0;
    for (const char* name : {"b.mp4", "c.mp4", "d.mp4"}) fs::copy_file(clip, card_ / "Video" / name);
  }
  ~PlayListsBootTest() override { fs::remove_all(dir_); }

  fs::path ListFile(const fs::path& root) const {
    return root / "fs" / "ShellDisk" / "VideoPlayer" / "ksiPlayFolder.lst";
  }

  // The Video button, the warning accepted, Open, MyList; then `more` taps and the explorer closed.
  devsim::test::DevsimOutput Boot(const fs::path& root, const std::string& more) {
    const fs::path script = root.string() + ".txt";
    std::ofstream(script) << "tap 20:441,103\ntap 22:302,115\ntap 25:143,207\ntap 28:24,90\ntap 31:22,205\n"
                          << more << "tap 41:458,18\n";
    return RunDevsim(
        {"boot", "--seconds", "44", "--root", root.string(), "--card", card_.string(), "--script", script.string()});
  }

  std::vector<std::string> StoredLists(const fs::path& root) const { return ::StoredLists(root, card_); }

  fs::path dir_ = fs::temp_directory_path() / ("play_lists_boot_" + std::to_string(::getpid()));
  fs::path card_ = dir_ / "card";
  bool made_ = false;
};

TEST_F(PlayListsBootTest, ADamagedFileShowsTheListsBeforeTheDamageAndStaysAsItWas) {
  ASSERT_TRUE(made_) << "ffmpeg makes the clips";
  size_t second = 0;
  const std::string whole = PlayLists(&second);
  struct Case {
    const char* name;
    size_t length;
    int lists;       // cells on MyList
    int secondList;  // cells after a double tap on the second cell (still MyList when there is none)
  } const cases[] = {
      {"last_count_cut", whole.size() - 2, 2, 2},
      {"last_clip_cut", whole.size() - 20, 2, 1},
      {"second_header_cut", second + 6, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / c.name;
    fs::create_directories(ListFile(root).parent_path());
    const std::string damaged = whole.substr(0, c.length);
    std::ofstream(ListFile(root), std::ios::binary) << damaged;
    const fs::path lists = dir_ / (std::string(c.name) + "_lists.png");
    const fs::path opened = dir_ / (std::string(c.name) + "_opened.png");
    const auto r =
        Boot(root, "shot 32:" + lists.string() + "\ntap 33:211,70\ntap 33.2:211,70\nshot 35:" + opened.string() + "\n");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string error;
    const auto listsShot = ce::sim::ReadPng(lists, &error);
    const auto openedShot = ce::sim::ReadPng(opened, &error);
    ASSERT_TRUE(listsShot && openedShot) << error;
    EXPECT_EQ(FilledCells(*listsShot), c.lists);
    EXPECT_EQ(FilledCells(*openedShot), c.secondList);
    if (testsupport::OcrAvailable()) {
      std::string names;
      for (int cell = 0; cell < 2; ++cell)
        names +=
            testsupport::OcrLowered(
                testsupport::OcrText(*listsShot, {42 + 112 * cell, 95, 130 + 112 * cell, 111}, 5, true).value_or("")) +
            " ";
      EXPECT_NE(names.find("mylist01"), std::string::npos) << names;
      EXPECT_EQ(names.find("mylist02") != std::string::npos, c.lists == 2) << names;
    }
    const std::string after = ReadFileText(ListFile(root).string());
    EXPECT_TRUE(after == damaged) << "closing the explorer keeps the file: " << after.size() << " bytes now, "
                                  << damaged.size() << " before";
    EXPECT_FALSE(fs::exists(ListFile(root).parent_path() / "ksiPlayFolder.bak"));
  }

  // A new list made by taps on the first root: the lists read and the new one are stored, and the
  // damaged file is kept beside.
  const fs::path root = dir_ / cases[0].name;
  const auto r = Boot(root, "tap 33:458,57\ntap 35:435,172\n");  // New list, Enter
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(ReadFileText((ListFile(root).parent_path() / "ksiPlayFolder.bak").string()) ==
              whole.substr(0, cases[0].length));
  const auto scan = RunDevsim({"video", "--root", root.string(), "--card", card_.string(), "--scan"});
  ASSERT_EQ(scan.code, 0) << scan.err;
  const std::string stored = scan.out.substr(std::min(scan.out.find("[play lists]"), scan.out.size()));
  EXPECT_NE(stored.find("MyList01 (id 21, 2 items)"), std::string::npos) << stored;
  EXPECT_NE(stored.find("MyList02 (id 22, 2 items)"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\\SDMMC\\Video\\d.mp4"), std::string::npos) << stored;
  EXPECT_NE(stored.find("MyList03"), std::string::npos) << stored;
}

// MyList01 says 5 clips and holds a and b; MyList02 (c, d) follows it.
std::string FirstCountPastItsClips() {
  size_t second = 0;
  std::string b = PlayLists(&second);
  const size_t count = b.find(ListHeader("MyList01", 21)) + ListHeader("MyList01", 21).size();
  b[count] = 5;
  return b;
}

// A first save stopped part way leaves only the temporary file; a list made by taps on the next
// run is stored. A cut temporary file is never read in part (a save that did not end is no
// save): the next save keeps it beside as the backup.
TEST_F(PlayListsBootTest, AFirstSaveStoppedPartWayDoesNotStopTheNextSaves) {
  ASSERT_TRUE(made_) << "ffmpeg makes the clips";
  size_t second = 0;
  const std::string whole = PlayLists(&second);
  struct Case {
    const char* name;
    std::string temporary;
    int lists;  // cells on MyList at the next boot
    const char* made;
  } const cases[] = {
      {"temporary_cut_by_2", whole.substr(0, whole.size() - 2), 1, "MyList01"},
      {"temporary_empty", "", 1, "MyList01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / c.name;
    fs::create_directories(ListFile(root).parent_path());
    std::ofstream(ListFile(root).string() + ".new", std::ios::binary) << c.temporary;
    auto r = Boot(root, "tap 33:458,57\ntap 35:435,172\n");  // New list, Enter
    ASSERT_EQ(r.code, 0) << r.err;
    const fs::path lists = dir_ / (std::string(c.name) + "_next_boot.png");
    r = Boot(root, "shot 32:" + lists.string() + "\n");
    ASSERT_EQ(r.code, 0) << r.err;
    std::string error;
    const auto shot = ce::sim::ReadPng(lists, &error);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(FilledCells(*shot), c.lists);
    const auto scan = RunDevsim({"video", "--root", root.string(), "--card", card_.string(), "--scan"});
    const std::string stored = scan.out.substr(std::min(scan.out.find("[play lists]"), scan.out.size()));
    EXPECT_NE(stored.find(c.made), std::string::npos) << stored;
    EXPECT_EQ(stored.find("damaged"), std::string::npos) << stored;
    if (!c.temporary.empty()) {
      EXPECT_EQ(ReadFileText((ListFile(root).parent_path() / "ksiPlayFolder.bak").string()), c.temporary);
    }
  }
}

// A first list whose clip count runs past its clips: MyList shows both lists, and a list made by
// taps is saved with both lists whole; the damaged file stays beside.
TEST_F(PlayListsBootTest, ACountPastTheClipsKeepsTheListsAfterIt) {
  ASSERT_TRUE(made_) << "ffmpeg makes the clips";
  const std::string damaged = FirstCountPastItsClips();
  const fs::path root = dir_ / "count_past";
  fs::create_directories(ListFile(root).parent_path());
  std::ofstream(ListFile(root), std::ios::binary) << damaged;
  const auto before = RunDevsim({"video", "--root", root.string(), "--card", card_.string(), "--scan"});
  EXPECT_NE(before.out.find("damaged file, the lists read from it:\n"), std::string::npos) << before.out;
  EXPECT_NE(before.out.find("MyList02 (id 22, 2 items)"), std::string::npos) << before.out;

  const fs::path lists = dir_ / "count_past_lists.png";
  auto r = Boot(root, "shot 32:" + lists.string() + "\ntap 33:458,57\ntap 35:435,172\n");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string error;
  const auto shot = ce::sim::ReadPng(lists, &error);
  ASSERT_TRUE(shot) << error;
  EXPECT_EQ(FilledCells(*shot), 2);
  EXPECT_TRUE(ReadFileText((ListFile(root).parent_path() / "ksiPlayFolder.bak").string()) == damaged);
  const auto scan = RunDevsim({"video", "--root", root.string(), "--card", card_.string(), "--scan"});
  const std::string stored = scan.out.substr(std::min(scan.out.find("[play lists]"), scan.out.size()));
  EXPECT_EQ(stored.find("damaged"), std::string::npos) << stored;
  EXPECT_NE(stored.find("MyList01 (id 21, 2 items)"), std::string::npos) << stored;
  EXPECT_NE(stored.find("MyList02 (id 22, 2 items)"), std::string::npos) << stored;
  EXPECT_NE(stored.find("\\SDMMC\\Video\\d.mp4"), std::string::npos) << stored;
  EXPECT_NE(stored.find("MyList03"), std::string::npos) << stored;
}

// Save on a damaged file drops the clip whose file is missing, as it does for a whole file.
TEST_F(PlayListsBootTest, SaveOnADamagedFileDropsTheMissingClips) {
  ASSERT_TRUE(made_) << "ffmpeg makes the clips";
  std::string b =
      Str("KSIPLAYLISTFILE_HARBOURS_TIMBERS_LOWELL_914") + I32(3) + ListHeader("MyList", 20) + I32(0) + I32(1);
  b += ListHeader("MyList01", 21) + I32(3) + Item("a.mp4") + Item("gone.mp4") + Item("b.mp4") + I32(0);
  const std::string damaged = b.substr(0, b.size() - 2);
  const fs::path root = dir_ / "save_damaged";
  fs::create_directories(ListFile(root).parent_path());
  std::ofstream(ListFile(root), std::ios::binary) << damaged;
  const auto before = RunDevsim({"video", "--root", root.string(), "--card", card_.string(), "--scan"});
  EXPECT_NE(before.out.find("damaged file"), std::string::npos) << before.out;
  EXPECT_NE(before.out.find("gone.mp4  (missing)"), std::string::npos) << before.out;
  const auto r = Boot(root, "tap 33:458,243\n");  // Save
  ASSERT_EQ(r.code, 0) << r.err;
  const auto scan = RunDevsim({"video", "--root", root.string(), "--card", card_.string(), "--scan"});
  const std::string stored = scan.out.substr(std::min(scan.out.find("[play lists]"), scan.out.size()));
  EXPECT_NE(stored.find("MyList01 (id 21, 2 items)"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("gone.mp4"), std::string::npos) << stored;
  EXPECT_TRUE(ReadFileText((ListFile(root).parent_path() / "ksiPlayFolder.bak").string()) == damaged);
}

// The power goes after each change by taps and after the explorer closes (the device runs on
// 80 s in the last row): the lists stored are those the person saw at the cut, by name. The
// list is named "qw" on the keyboard (the default name is selected: the keys replace it), so a
// name that was not stored shows as the default "MyList01".
TEST_F(PlayListsBootTest, EachChangeByTapsIsStoredBeforeAPowerCut) {
  ASSERT_TRUE(made_) << "ffmpeg makes the clips";
  // The Video button, the warning accepted, Open, My Video, MyList; New list at 33.
  const std::string made =
      "tap 20:441,103\ntap 22:302,115\ntap 25:143,207\ntap 28:24,90\ntap 31:22,205\ntap 33:458,57\n";
  // q, w and Enter on the keyboard.
  const std::string named = made + "tap 34:22,149\ntap 34.3:65,149\ntap 35:435,172\n";
  // The list opened, +, My Video, the third cell's clip (c.mp4) highlighted and added, back to MyList.
  const std::string added = named +
                            "tap 37:95,70\ntap 37.2:95,70\ntap 39:458,97\ntap 41:24,90\ntap 43:319,70\ntap "
                            "44:418,135\ntap 46:22,205\n";
  // The clip highlighted and removed.
  const std::string removed = added + "tap 48:95,70\ntap 49:458,135\n";
  struct Case {
    const char* name;
    std::string taps;
    const char* cut;
    const char* seconds;
    const char* list;  // the stored list's name
    std::vector<std::string> clips;
  } const cases[] = {
      {"new_list", made, "34", "40", "MyList01", {}},
      {"named", named, "37", "40", "qw", {}},
      {"explorer_closed", named + "tap 41:458,18\n", "80", "90", "qw", {}},
      {"clip_added", added, "45", "50", "qw", {"c.mp4"}},
      {"clip_removed", removed, "51", "55", "qw", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / (std::string("cut_") + c.name);
    const fs::path script = root.string() + ".txt";
    std::ofstream(script) << c.taps;
    const auto r = RunDevsim({"boot", "--seconds", c.seconds, "--root", root.string(), "--card", card_.string(),
                              "--script", script.string(), "--power-cut", c.cut});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(std::string("power cut at ") + c.cut + " s"), std::string::npos) << r.out;
    EXPECT_EQ(StoredLists(root), (std::vector<std::string>{std::string(c.list) + ":" + Joined(c.clips)}));
  }
}

// Two power cuts in a row. The first went between removing the old file and renaming the new
// one: only a whole "ksiPlayFolder.lst.new" is left. At the next start the explorer is opened
// and closed by taps, and the power goes inside each operation of that start's save on the
// temporary file (a write keeping none, half or all but one of its bytes): the lists stay.
TEST_F(PlayListsBootTest, TheListsSurviveASecondCutInsideTheNextStartsSave) {
  ASSERT_TRUE(made_) << "ffmpeg makes the clips";
  size_t second = 0;
  const std::string whole = PlayLists(&second);
  struct Cut {
    int op;            // of the operations on the temporary file
    const char* keep;  // bytes a cut write keeps; empty: half
  };
  const std::vector<Cut> cuts = {{1, ""}, {2, ""}, {2, ",keep=0"}, {3, ""}, {3, ",keep=0"}, {4, ""}, {5, ""}};
  // The sanitizer builds: a cut in each operation, and a write keeping half and one keeping none.
  for (const Cut& c : rowsample::Sample(cuts, [](const Cut& c) {
         return rowsample::Classes{"op " + std::to_string(c.op),
                                   std::string(c.keep).empty() ? "half kept" : "none kept"};
       })) {
    const std::string name = "second_cut_" + std::to_string(c.op) + (*c.keep != 0 ? "_none" : "");
    SCOPED_TRACE(name);
    const fs::path root = dir_ / name;
    fs::create_directories(ListFile(root).parent_path());
    std::ofstream(ListFile(root).string() + ".new", std::ios::binary) << whole;
    const fs::path script = root.string() + ".txt";
    std::ofstream(script) << "tap 20:441,103\ntap 22:302,115\ntap 25:143,207\ntap 28:24,90\ntap 31:22,205\n"
                          << "tap 41:458,18\n";
    const auto r = RunDevsim({"boot", "--seconds", "44", "--root", root.string(), "--card", card_.string(), "--script",
                              script.string(), "--power-cut",
                              "op=" + std::to_string(c.op) + ",file=ksiPlayFolder.lst.new" + c.keep});
    ASSERT_EQ(r.code, 0) << r.err;
    const auto scan = RunDevsim({"video", "--root", root.string(), "--card", card_.string(), "--scan"});
    ASSERT_EQ(scan.code, 0) << scan.err;
    const std::string stored = scan.out.substr(std::min(scan.out.find("[play lists]"), scan.out.size()));
    EXPECT_EQ(stored.find("damaged"), std::string::npos)
        << r.out.substr(std::min(r.out.find("power cut"), r.out.size())) << stored;
    EXPECT_NE(stored.find("MyList01 (id 21, 2 items)"), std::string::npos) << stored;
    EXPECT_NE(stored.find("MyList02 (id 22, 2 items)"), std::string::npos) << stored;
  }
}

// A new list on a store with no room: the save fails, the person is told in the shell's box,
// and MyList shows the lists the file keeps, not the new one.
TEST_F(PlayListsBootTest, ANewListOnAFullStoreIsToldAndNotShown) {
  ASSERT_TRUE(made_) << "ffmpeg makes the clips";
  size_t second = 0;
  const std::string whole = PlayLists(&second);
  const fs::path root = dir_ / "full_store";
  fs::create_directories(ListFile(root).parent_path());
  std::ofstream(ListFile(root), std::ios::binary) << whole;
  const fs::path told = dir_ / "full_store_told.png";
  const fs::path shown = dir_ / "full_store_lists.png";
  const fs::path script = root.string() + ".txt";
  std::ofstream(script) << "tap 20:441,103\ntap 22:302,115\ntap 25:143,207\ntap 28:24,90\ntap 31:22,205\n"
                        << "event 32:store=full\ntap 33:458,57\nshot 34:" << told.string()
                        << "\nshot 37:" << shown.string() << "\n";
  const auto r = RunDevsim(
      {"boot", "--seconds", "38", "--root", root.string(), "--card", card_.string(), "--script", script.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string error;
  const auto box = ce::sim::ReadPng(told, &error);
  const auto lists = ce::sim::ReadPng(shown, &error);
  ASSERT_TRUE(box && lists) << error;
  EXPECT_EQ(FilledCells(*lists), 2) << "MyList01 and MyList02, without the list the store had no room for";
  EXPECT_TRUE(ReadFileText(ListFile(root).string()) == whole);
  if (testsupport::OcrAvailable()) {
    const std::string text = testsupport::OcrLowered(testsupport::OcrText(*box).value_or(""));
    EXPECT_NE(text.find("could not be saved"), std::string::npos) << text;
  }
}

// By taps: clips chosen one after another (c, then b, then d) are added as tapped, whatever
// their previews do meanwhile; the highlighted d is the clip removed; then the list itself is
// highlighted on MyList and deleted.
TEST_F(PlayListsBootTest, TheClipTappedIsTheClipAddedOrRemovedAndAListIsDeleted) {
  ASSERT_TRUE(made_) << "ffmpeg makes the clips";
  const fs::path root = dir_ / "chosen";
  // The Video button, the warning accepted, Open, My Video, MyList, New list, Enter; the list
  // opened, +, My Video.
  std::string taps =
      "tap 20:441,103\ntap 22:302,115\ntap 25:143,207\ntap 28:24,90\ntap 31:22,205\ntap 33:458,57\ntap "
      "35:435,172\ntap 37:95,70\ntap 37.2:95,70\ntap 39:458,97\ntap 41:24,90\n";
  // c (third cell), +; b (second), +; d (second row), +; back to MyList.
  taps +=
      "tap 43:319,70\ntap 44:418,135\ntap 45:207,70\ntap 46:418,135\ntap 47:95,147\ntap 48:418,135\ntap 50:22,205\n";
  std::ofstream(root.string() + "_add.txt") << taps;
  auto r = RunDevsim({"boot", "--seconds", "52", "--root", root.string(), "--card", card_.string(), "--script",
                      root.string() + "_add.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(StoredLists(root), (std::vector<std::string>{"MyList01:c.mp4,b.mp4,d.mp4"}));

  // The list opened on MyList, d (third cell) highlighted and deleted.
  const std::string open = "tap 20:441,103\ntap 22:302,115\ntap 25:143,207\ntap 28:24,90\ntap 31:22,205\n";
  std::ofstream(root.string() + "_remove.txt")
      << open << "tap 33:95,70\ntap 33.2:95,70\ntap 35:319,70\ntap 36:458,135\n";
  r = RunDevsim({"boot", "--seconds", "38", "--root", root.string(), "--card", card_.string(), "--script",
                 root.string() + "_remove.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(StoredLists(root), (std::vector<std::string>{"MyList01:c.mp4,b.mp4"}));

  // On MyList the list highlighted: Delete is enabled and deletes it.
  std::ofstream(root.string() + "_delete.txt") << open << "tap 33:95,70\ntap 35:458,132\n";
  r = RunDevsim({"boot", "--seconds", "37", "--root", root.string(), "--card", card_.string(), "--script",
                 root.string() + "_delete.txt"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(StoredLists(root), std::vector<std::string>{});
}

}  // namespace
