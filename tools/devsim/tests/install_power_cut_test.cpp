// The power goes at every file operation of an installation from the card (`devsim install`: the
// "INSTALL NOW?" step, the restart, the packages, the copy of the person's files, the restart):
// the next start finds a whole shell, digital-TV program and video player, the old ones or the
// new ones, never a half installed one or none, with the person's play lists as they were, and
// boots to a launcher that answers a tap. A start with the card goes on with the installation
// and ends with the new ones; a start without it brings the old ones back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include "ce/sim/device.h"
#include "install/cardgen/card_builder.h"
#include "install/common/kept_shell.h"
#include "media/kinolet/library/user_play_list.h"
#include "tools/devsim/device_image.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/power_cut_sweep.h"
#include "tools/testsupport/row_sample.h"

namespace devsim::test {
namespace install_power_cut_test {

namespace fs = std::filesystem;

// The shell, digital-TV and video-player folders: device path (upper case) to bytes.
using Tree = std::map<std::string, std::string>;

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

Tree ReadTree(const fs::path& root) {
  Tree tree;
  for (const char* folder : {"Shell", "DTV", "VideoPlayer"}) {
    const fs::path top = root / "fs" / "ShellDisk" / folder;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      std::string device = "\\" + fs::relative(it->path(), root / "fs").string();
      for (char& c : device)
        if (c == '/') c = '\\';
      tree[Upper(device)] = ReadFileText(it->path().string());
    }
  }
  return tree;
}

// The paths the card's CRC lists name (the files of the new shell, digital-TV program and video
// player).
std::vector<std::string> CardFiles(const fs::path& card) {
  std::vector<std::string> files;
  for (const char* list : {"shell_crc.txt", "dtv_crc.txt", "video_crc.txt"}) {
    std::ifstream in(card / list);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t space = line.find(' ');
      if (space != std::string::npos) files.push_back(Upper(line.substr(space + 1)));
    }
  }
  return files;
}

// The person's play lists, saved by the video explorer's own code: two lists of clips on the card.
void SavePlayLists(const fs::path& root, const std::vector<std::u16string>& names) {
  powercut::RunRequest{root, std::nullopt, {}}.RunOnDevice(
      u"Kinolet.exe",
      [&] {
        kinolet::CUserPlayList lists(u"MyList");
        for (const std::u16string& name : names) {
          auto* list = new kinolet::CUserPlayList(name, &lists);
          lists.InsertChild(list, -1);
          for (const char16_t* clip : {u"\\MyFlashDisk\\Clips\\a.mp4", u"\\MyFlashDisk\\Clips\\b.mp4"}) {
            EXPECT_TRUE(list->AddFile(clip));
          }
        }
        EXPECT_TRUE(lists.SaveToFolder(nullptr));
      },
      u"\\ShellDisk\\VideoPlayer\\Kinolet.exe");
}

// What the platform does first at a start without the card (as `devsim boot` does).
void PlatformStart(const fs::path& root) {
  ce::sim::DeviceOptions o;
  o.root = root;
  o.clock = ce::sim::ClockMode::Virtual;
  ce::sim::Device device(o);
  auto process = device.NewProcess(u"platform");
  process->Run([] { install::BringBackKeptShell(); });
  process->Terminate(0);
}

// The launcher answers: the entertainment tab, then the photo album's button, starts the album.
bool LauncherAnswers(const fs::path& root, const fs::path& shot, std::string* detail) {
  const auto r = RunDevsim({"boot", "--root", root.string(), "--seconds", "26", "--shot", "20:" + shot.string(),
                            "--tap", "21:441,103", "--tap", "24:197,120"});
  const size_t photo = r.out.find("start Pictarn.exe");
  const bool shown = fs::exists(shot) && fs::file_size(shot) > 0;
  if (r.code == 0 && photo != std::string::npos && shown) return true;
  *detail += "; the booted device did not answer (code " + std::to_string(r.code) + ") " + r.err;
  return false;
}

class InstallPowerCut : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new powercut::TempRoot();
    std::string error;
    const fs::path image = CachedImage("configured", &error);
    ASSERT_FALSE(image.empty()) << error;
    // The new shell: the image's, a version later, with a file of its own in each folder.
    const fs::path newImage = dir_->path() / "new";
    fs::create_directories(newImage);
    fs::copy(image / "fs" / "ShellDisk", newImage / "ShellDisk", fs::copy_options::recursive);
    std::ofstream(newImage / "ShellDisk" / "Shell" / "NewOnly.txt") << "new shell\n";
    std::ofstream(newImage / "ShellDisk" / "DTV" / "new.dat") << "new tuner data\n";
    // The new player: every text of it changed (a cut inside its package leaves some of them
    // old, some new), and a file of its own.
    for (const auto& e : fs::recursive_directory_iterator(newImage / "ShellDisk" / "VideoPlayer")) {
      if (e.is_regular_file() && (e.path().extension() == ".txt" || e.path().extension() == ".reg")) {
        std::ofstream(e.path(), std::ios::app | std::ios::binary) << "\r\n";
      }
    }
    std::ofstream(newImage / "ShellDisk" / "VideoPlayer" / "new.dat") << "new player data\n";
    cardgen::CardOptions o;
    o.imageFs = newImage;
    o.out = dir_->path() / "card";
    o.version = "3.0";
    ASSERT_EQ(cardgen::BuildCard(o), "");
    // The device before: booted once on the default image, with a file of the old shell's own.
    const fs::path before = dir_->path() / "before";
    const auto r = RunDevsim({"boot", "--root", before.string(), "--seconds", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::ofstream(before / "fs" / "ShellDisk" / "Shell" / "OldOnly.txt") << "old shell\n";
    std::ofstream(before / "fs" / "ShellDisk" / "DTV" / "old.dat") << "old tuner data\n";
    // The person's play lists: saved once ("ksiPlayFolder.bak" keeps that file), then again
    // with a list more; and a file of the old player's own that the new package does not bring.
    const fs::path player = before / "fs" / "ShellDisk" / "VideoPlayer";
    std::ofstream(player / "old.dat") << "old player data\n";
    fs::create_directories(before / "fs" / "MyFlashDisk" / "Clips");
    for (const char* clip : {"a.mp4", "b.mp4"}) std::ofstream(before / "fs" / "MyFlashDisk" / "Clips" / clip) << "clip";
    SavePlayLists(before, {u"Holiday"});
    fs::copy_file(player / "ksiPlayFolder.lst", player / "ksiPlayFolder.bak");
    SavePlayLists(before, {u"Holiday", u"Birthday"});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path Card() { return dir_->path() / "card"; }
  static fs::path Before() { return dir_->path() / "before"; }

  static powercut::TempRoot* dir_;
};
powercut::TempRoot* InstallPowerCut::dir_ = nullptr;

// One sweep over the installation: `is_save` chooses the operations to cut in.
powercut::SweepTable SweepInstallation(const fs::path& card, const fs::path& before, const std::string& name,
                                       std::function<bool(const ce::sim::FileOp&)> is_save, size_t fast) {
  const Tree oldTree = ReadTree(before);
  EXPECT_TRUE(oldTree.count(Upper("\\ShellDisk\\Shell\\OldOnly.txt")));
  const std::string playerFolder = Upper("\\ShellDisk\\VideoPlayer\\");
  // What the person keeps in the player's folder, as it was before the installation.
  Tree playLists;
  for (const char* file : {"ksiPlayFolder.lst", "ksiPlayFolder.bak"}) {
    const std::string path = playerFolder + Upper(file);
    if (oldTree.count(path)) playLists[path] = oldTree.at(path);
  }
  EXPECT_EQ(playLists.size(), 2u);
  const std::vector<std::string> cardFiles = CardFiles(card);
  EXPECT_GT(cardFiles.size(), 100u);
  Tree newTree;  // filled by the uncut run: the card's files as installed, and the player's kept
  size_t checks = 0;

  powercut::Scenario s;
  s.name = name;
  s.prepare = [&](const fs::path& root) { fs::copy(before, root, fs::copy_options::recursive); };
  s.run = [&](const powercut::RunRequest& r) {
    const auto out = RunDevsim(r.DevsimArgs({"install", "--card", card.string()}));
    if (!r.cut) {
      EXPECT_EQ(out.code, 0) << out.err << out.out;
      const Tree installed = ReadTree(r.root);
      for (const std::string& f : cardFiles) {
        if (installed.count(f)) newTree[f] = installed.at(f);
      }
      EXPECT_EQ(newTree.size(), cardFiles.size()) << "every listed file installed";
      // Every file of the old player that the package did not bring is there, as it was.
      for (const auto& [path, bytes] : oldTree) {
        if (path.rfind(playerFolder, 0) != 0 || newTree.count(path)) continue;
        EXPECT_TRUE(installed.count(path) && installed.at(path) == bytes) << path << " not kept";
        if (installed.count(path)) newTree[path] = installed.at(path);
      }
    }
    return r.Operations();
  };
  s.is_save = std::move(is_save);
  s.sampled = true;
  // What a start finds on `root`, with the card or without it.
  auto look = [&](const fs::path& root, bool withCard, std::string* detail) {
    if (withCard) {
      const auto out = RunDevsim({"install", "--card", card.string(), "--root", root.string()});
      if (out.code != 0) *detail += "the start with the card failed: " + out.err + "; ";
      *detail += "with the card: ";
    } else {
      PlatformStart(root);
      *detail += "without the card: ";
    }
    Tree seen = ReadTree(root);
    seen.erase(Upper("\\ShellDisk\\Shell\\Dummy.txt"));  // Deployer's empty flush file
    // Files neither shell holds are the new shell's own writes at its start.
    for (auto it = seen.begin(); it != seen.end();) {
      it = oldTree.count(it->first) || newTree.count(it->first) ? std::next(it) : seen.erase(it);
    }
    bool lost = false;
    for (const char16_t* aside : {install::kKeptShellFolder, install::kKeptDtvFolder, install::kKeptVideoFolder,
                                  install::kDroppedShellFolder}) {
      std::string folder;
      for (char16_t c : std::u16string(aside).substr(1)) folder.push_back(c == u'\\' ? '/' : static_cast<char>(c));
      if (fs::exists(root / "fs" / folder)) {
        *detail += "left after the start: " + folder + "; ";
        lost = true;
      }
    }
    for (const auto& [path, bytes] : playLists) {
      if (!seen.count(path) || seen.at(path) != bytes) {
        *detail += "play lists not as they were: " + path + "; ";
        lost = true;
      }
    }
    size_t fromOld = 0, fromNew = 0;
    for (const auto& [path, bytes] : seen) {
      fromOld += oldTree.count(path) && oldTree.at(path) == bytes;
      fromNew += newTree.count(path) && newTree.at(path) == bytes;
    }
    *detail += std::to_string(seen.size()) + " files, " + std::to_string(fromOld) + " of " +
               std::to_string(oldTree.size()) + " old, " + std::to_string(fromNew) + " of " +
               std::to_string(newTree.size()) + " new; ";
    if (lost) return powercut::Found::Lost;
    if (seen == newTree) return powercut::Found::New;
    // With the card the installation goes on to its end.
    return seen == oldTree && !withCard ? powercut::Found::Old : powercut::Found::Lost;
  };
  // Every cut: a start without the card (the row's old or new). Every other cut also: a start
  // with the card on a copy of what the cut left, which must end with the new installation.
  s.check = [&](const fs::path& root, std::string* detail) {
    const size_t row = checks++;
    if (row % 2 == 1) {
      const fs::path other = root.parent_path() / "with-card";
      fs::copy(root, other, fs::copy_options::recursive);
      if (look(other, true, detail) != powercut::Found::New) return powercut::Found::Lost;
    }
    const powercut::Found found = look(root, false, detail);
    // A few rows boot the device to its launcher and tap it.
    if (row % 3 == 0 && !LauncherAnswers(root, root / "launcher.png", detail)) return powercut::Found::Lost;
    return found;
  };
  // The whole sweep: 50 cuts spread over the installation's operations.
  return powercut::Sweep(s, std::min<size_t>(powercut::CutBudget(fast), 50));
}

// Every operation after the device's own programs are in place: Deployer, the package installer,
// Setup, Tallywise, the platform's starts and the registry's flushes around the restarts.
TEST_F(InstallPowerCut, EveryCutLeavesAWholeShellOldOrNewThatBoots) {
  const powercut::SweepTable t = SweepInstallation(
      Card(), Before(), "installation from the card",
      [](const ce::sim::FileOp& op) { return op.program != "installer"; }, 6);
  std::cout << t.Print();
  EXPECT_EQ(t.uncut, powercut::Found::New) << t.uncut_detail;
  EXPECT_EQ(t.Lost(), 0u);
  if (rowsample::Sampling()) return;  // the sanitizer builds' sample holds each kind of operation, not each outcome
  EXPECT_GE(t.Tried(), 6u);
  EXPECT_GE(t.Old(), 1u);
}

// The moves that swap the shells (the entry program set aside before the first restart, the old
// folders set aside, the kept shell dropped): a cut in each of them and in the operation after it
// (the state the move left), in the fast run too; and a cut in the copy of each play-list file
// from the kept video-player folder into the new one.
TEST_F(InstallPowerCut, EachMoveOfTheShellsLeavesAWholeShell) {
  auto isMove = [](const ce::sim::FileOp& op) {
    return op.program == "Deployer.exe" && op.kind == ce::sim::FileOpKind::Rename &&
           op.path.rfind("\\ShellDisk\\", 0) == 0;
  };
  auto isPlayListCopy = [](const ce::sim::FileOp& op) {
    return op.program == "Deployer.exe" && op.kind == ce::sim::FileOpKind::Copy &&
           op.path.rfind("\\ShellDisk\\VideoPlayer.old\\ksiPlayFolder.", 0) == 0;
  };
  // Asked about the listing run's operations in their order.
  auto afterMove = std::make_shared<bool>(false);
  const powercut::SweepTable t = SweepInstallation(
      Card(), Before(), "the shells' moves",
      [isMove, isPlayListCopy, afterMove](const ce::sim::FileOp& op) {
        const bool pick = isMove(op) || isPlayListCopy(op) || *afterMove;
        *afterMove = isMove(op);
        return pick;
      },
      50);
  std::cout << t.Print();
  EXPECT_EQ(t.uncut, powercut::Found::New) << t.uncut_detail;
  EXPECT_EQ(t.Lost(), 0u);
  if (rowsample::Sampling()) return;  // the sanitizer builds' sample holds each kind of operation, not each outcome
  EXPECT_GE(t.Tried(), 6u);
  EXPECT_GE(t.Old(), 1u);
  EXPECT_GE(t.New(), 1u);
}

}  // namespace install_power_cut_test
}  // namespace devsim::test
