// The start that brings a kept shell back, cut by the power at each of its operations, for each
// state an unfinished installation leaves: the start after the cut still ends with a whole shell,
// digital-TV program and video player, the old ones (or, once the installation was whole, the new
// ones), the person's play lists as they were, and nothing kept aside.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "ce/sim/device.h"
#include "install/common/kept_shell.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace kept_shell_power_cut_test {

namespace fs = std::filesystem;

// Files under the shell disk: path below it to bytes.
using Tree = std::map<std::string, std::string>;

void Plant(const fs::path& disk, const Tree& tree) {
  for (const auto& [path, bytes] : tree) {
    fs::create_directories((disk / path).parent_path());
    std::ofstream(disk / path, std::ios::binary) << bytes;
  }
}

Tree Read(const fs::path& disk) {
  Tree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(disk, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    tree[fs::relative(it->path(), disk).generic_string()] = bytes.str();
  }
  return tree;
}

std::vector<ce::sim::FileOp> Start(const powercut::RunRequest& r) {
  ce::sim::DeviceOptions o;
  o.root = r.root;
  o.clock = ce::sim::ClockMode::Virtual;
  ce::sim::Device device(o);
  r.Apply(device);
  auto process = device.NewProcess(u"platform");
  process->Run([] { install::BringBackKeptShell(); });
  process->Terminate(0);
  return ce::sim::FileOperations(device);
}

const Tree kOldShell = {{"Shell/WynShell.exe", "old entry"},
                        {"Shell/Igniter.exe", "old igniter"},
                        {"Shell/ZOVORad/480X272/a.png", "old picture"},
                        {"Shell/ZUVovud.ini", "[Shell]\nVersion=1.0\n"}};
const Tree kOldDtv = {{"DTV/Dtvtuner.exe", "old tuner"}, {"DTV/version.ini", "1.0"}};
const Tree kOldPlayer = {{"VideoPlayer/Kinolet.exe", "old player"},
                         {"VideoPlayer/Skin/SkinVP.txt", "old skin"},
                         {"VideoPlayer/Filters/ksFltFR.dll", "old filter"}};
// What the person keeps in the player's folder.
const Tree kPlayLists = {{"VideoPlayer/ksiPlayFolder.lst", "the lists"},
                         {"VideoPlayer/ksiPlayFolder.bak", "the lists before"}};
const Tree kNewPlayer = {{"VideoPlayer/Kinolet.exe", "new player"}, {"VideoPlayer/Skin/SkinVP.txt", "new skin"}};
const Tree kNew = {{"Shell/WynShell.exe", "new entry"},
                   {"Shell/Igniter.exe", "new igniter"},
                   {"Shell/ZOVORad/480X272/a.png", "new picture"},
                   {"Shell/ZUVovud.ini", "[Shell]\nVersion=2.0\n"},
                   {"DTV/Dtvtuner.exe", "new tuner"},
                   {"DTV/version.ini", "2.0"}};

// `tree`'s paths moved from one top folder to another ("Shell/" to "Shell.old/").
Tree Moved(const Tree& tree, const std::string& from, const std::string& to) {
  Tree out;
  for (const auto& [path, bytes] : tree) out[path.rfind(from, 0) == 0 ? to + path.substr(from.size()) : path] = bytes;
  return out;
}

Tree Joined(std::initializer_list<Tree> trees) {
  Tree out;
  for (const Tree& t : trees) out.insert(t.begin(), t.end());
  return out;
}

struct StartCase {
  const char* name;
  Tree disk;   // what the cut installation left on the shell disk
  Tree whole;  // what the start must end with
  bool old;    // the old shell (else the new)
};

class KeptShellPowerCut : public testing::TestWithParam<StartCase> {};

TEST_P(KeptShellPowerCut, TheNextStartEndsWithAWholeShell) {
  const StartCase& c = GetParam();
  powercut::Scenario s;
  s.name = std::string("start after an installation cut: ") + c.name;
  s.prepare = [&](const fs::path& root) { Plant(root / "fs" / "ShellDisk", c.disk); };
  s.run = Start;
  // The start after the cut start: it goes on with what the cut left.
  s.check = [&](const fs::path& root, std::string* detail) {
    Start({root, std::nullopt, {}});
    const Tree seen = Read(root / "fs" / "ShellDisk");
    *detail = std::to_string(seen.size()) + " files";
    if (seen != c.whole) return powercut::Found::Lost;
    return c.old ? powercut::Found::Old : powercut::Found::New;
  };
  const powercut::SweepTable t = powercut::Sweep(s, powercut::CutBudget(50));
  std::cout << t.Print();
  // The uncut start must end with the same shell: the sweep's listing run counts as "new".
  EXPECT_NE(t.uncut, powercut::Found::Lost) << t.uncut_detail;
  EXPECT_EQ(t.Lost(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    States, KeptShellPowerCut,
    testing::Values(
        StartCase{
            "entry program set aside before the first restart",
            Joined({Moved(kOldShell, "Shell/WynShell.exe", "Shell/WynShell.exe.old"), kOldDtv, kOldPlayer, kPlayLists}),
            Joined({kOldShell, kOldDtv, kOldPlayer, kPlayLists}), true},
        StartCase{
            "the video-player folder set aside, the others not yet",
            Joined({kOldShell, kOldDtv, Moved(Joined({kOldPlayer, kPlayLists}), "VideoPlayer/", "VideoPlayer.old/")}),
            Joined({kOldShell, kOldDtv, kOldPlayer, kPlayLists}), true},
        StartCase{"the digital-TV and video-player folders set aside, the shell not yet",
                  Joined({kOldShell, Moved(kOldDtv, "DTV/", "DTV.old/"),
                          Moved(Joined({kOldPlayer, kPlayLists}), "VideoPlayer/", "VideoPlayer.old/")}),
                  Joined({kOldShell, kOldDtv, kOldPlayer, kPlayLists}), true},
        StartCase{"half the new shell installed",
                  Joined({Moved(kOldShell, "Shell/", "Shell.old/"),
                          Moved(kOldDtv, "DTV/", "DTV.old/"),
                          Moved(Joined({kOldPlayer, kPlayLists}), "VideoPlayer/", "VideoPlayer.old/"),
                          {{"Shell/WynShell.exe", "new entry"}, {"Shell/Igniter.exe", "new ig"}}}),
                  Joined({kOldShell, kOldDtv, kOldPlayer, kPlayLists}), true},
        StartCase{"half the new player installed",
                  Joined({Moved(kOldShell, "Shell/", "Shell.old/"),
                          Moved(kOldDtv, "DTV/", "DTV.old/"),
                          Moved(Joined({kOldPlayer, kPlayLists}), "VideoPlayer/", "VideoPlayer.old/"),
                          kNew,
                          {{"VideoPlayer/Kinolet.exe", "new player"}, {"VideoPlayer/Skin/SkinVP.txt", "new"}}}),
                  Joined({kOldShell, kOldDtv, kOldPlayer, kPlayLists}), true},
        StartCase{"the new player whole, the play lists half copied into it",
                  Joined({Moved(kOldShell, "Shell/", "Shell.old/"),
                          Moved(kOldDtv, "DTV/", "DTV.old/"),
                          Moved(Joined({kOldPlayer, kPlayLists}), "VideoPlayer/", "VideoPlayer.old/"),
                          kNew,
                          kNewPlayer,
                          {{"VideoPlayer/ksiPlayFolder.bak", "the lists before"},
                           {"VideoPlayer/ksiPlayFolder.lst", "the l"}}}),
                  Joined({kOldShell, kOldDtv, kOldPlayer, kPlayLists}), true},
        StartCase{"the new shell whole, the old one being removed",
                  Joined({kNew,
                          kNewPlayer,
                          kPlayLists,
                          {{"VideoPlayer/Filters/ksFltFR.dll", "old filter"}},
                          Moved(kOldDtv, "DTV/", "DTV.old/"),
                          Moved({{"Shell/Igniter.exe", "old igniter"}}, "Shell/", "Shell.drop/"),
                          Moved({{"VideoPlayer/ksiPlayFolder.lst", "the lists"}}, "VideoPlayer/", "VideoPlayer.old/")}),
                  Joined({kNew, kNewPlayer, kPlayLists, {{"VideoPlayer/Filters/ksFltFR.dll", "old filter"}}}), false}),
    [](const testing::TestParamInfo<StartCase>& i) {
      std::string n = i.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace kept_shell_power_cut_test
