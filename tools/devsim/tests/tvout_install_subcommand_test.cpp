// devsim tvout and devsim install, run as their command lines would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ce/sim/screen.h"
#include "install/cardgen/card_builder.h"
#include "tools/devsim/device_image.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/screen_ocr.h"

namespace devsim::test {
namespace {

namespace fs = std::filesystem;

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("devsim_tvinstall_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The install card of the default image, made as the build makes it.
  fs::path MakeCard() {
    std::string error;
    const fs::path image = CachedImage("configured", &error);
    EXPECT_FALSE(image.empty()) << error;
    cardgen::CardOptions o;
    o.imageFs = image / "fs";
    o.out = dir_ / "card";
    EXPECT_EQ(cardgen::BuildCard(o), "");
    return o.out;
  }
  fs::path dir_;
};

TEST_F(TempFolder, TvoutForwardsTapsAndClosesOnTheUnitsSuspend) {
  std::ofstream(dir_ / "unit.txt") << "link up at=300\nsuspend at=2500\n";
  const auto r = RunDevsim({"tvout", "--script", (dir_ / "unit.txt").string(), "--tap", "479,271"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("> $td254254\\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("> $tu254254\\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("< $suspend\\n"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("! link up"), r.out.find("< $suspend\\n")) << "the unit's log is in the order of its times";
  EXPECT_NE(r.out.find("display escapes 101: 4 4 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 0\nbridge closed by itself at 25"), std::string::npos) << r.out;
}

TEST_F(TempFolder, TvoutRefusesABadScript) {
  std::ofstream(dir_ / "unit.txt") << "link sideways at=3\n";
  const auto r = RunDevsim({"tvout", "--script", (dir_ / "unit.txt").string(), "--image", "none"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("line 1"), std::string::npos) << r.err;
}

TEST_F(TempFolder, InstallCardRunsTheWholeRoad) {
  const fs::path card = MakeCard();
  const fs::path shot = dir_ / "installing.png";
  const auto r = RunDevsim({"install", "--card", card.string(), "--shot", "2.5:" + shot.string()});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_TRUE(fs::is_regular_file(shot)) << r.out;
  EXPECT_NE(r.out.find("autorun: started \\SDMMC\\Deployer.exe"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Setup: running \\SDMMC\\Tallywise.exe"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Tallywise: \\SDMMC\\shell_crc.txt: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("shell version (the Information applet's): 2.0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("message box \"INSTALL NOW?\" answered 6"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3000 ms: restart 1\n4500 ms: restart 2\n"), std::string::npos) << "a shot moves no restart";
  EXPECT_NE(r.out.find("restarts: 2"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("CRC Check error!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("digital-TV version: 2.0"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("differs:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("verified Shell: "), std::string::npos) << r.out;
}

// A damaged package, whichever it is, is found before anything is deleted: the running shell
// stays whole, the box names the package, and the device does not restart.
TEST_F(TempFolder, InstallCardWithADamagedPackageLeavesTheShellWhole) {
  const fs::path card = MakeCard();
  const struct {
    const char* cab;
    const char* box;
  } cases[] = {{"shell.cab", "Shell CRC check of Cab file FAIL!!"}, {"dtv.cab", "DTV CRC check of Cab file FAIL!!"}};
  for (const auto& c : cases) {
    const fs::path damaged = dir_ / "damaged";
    fs::remove_all(damaged);
    fs::copy(card, damaged, fs::copy_options::recursive);
    {
      std::fstream cab(damaged / c.cab, std::ios::in | std::ios::out | std::ios::binary);
      cab.seekg(60);
      const char b = static_cast<char>(cab.get() ^ 0x20);
      cab.seekp(60);
      cab.put(b);
    }
    const auto r = RunDevsim({"install", "--card", damaged.string(), "--seconds", "30"});
    ASSERT_EQ(r.code, 0) << c.cab << r.err << r.out;
    EXPECT_NE(r.out.find(std::string("message box \"") + c.box + "\""), std::string::npos) << c.cab << r.out;
    EXPECT_NE(r.out.find(std::string("Deployer: \\SDMMC\\") + c.cab + " CRC checks FAIL"), std::string::npos)
        << c.cab << r.out;
    EXPECT_EQ(r.out.find("INSTALL NOW?"), std::string::npos) << c.cab << r.out;
    EXPECT_NE(r.out.find("restarts: 0"), std::string::npos) << c.cab << r.out;
    EXPECT_NE(r.out.find("files installed by the package installer: 0"), std::string::npos) << c.cab << r.out;
    EXPECT_NE(r.out.find("the shell is in place at the end"), std::string::npos) << c.cab << r.out;
    EXPECT_EQ(r.out.find("shell version (the Information applet's): 2.0"), std::string::npos) << c.cab << r.out;
  }
}

// Deployer's status line as a person sees it: a frame whose top, sides and bottom are whole
// (the bottom may be the edge of a message box in front of it), and nothing of an earlier, taller
// text under it.
std::string FrameFault(const ce::sim::Image& shot) {
  auto black = [&](int x, int y) { return (shot.At(x, y) & 0xFFFFFF) == 0; };
  auto dark = [&](int x, int y) {
    const uint32_t p = shot.At(x, y);
    return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 200;
  };
  auto blackRow = [&](int y) {
    for (int x = 0; x < shot.width; ++x) {
      if (!black(x, y)) return false;
    }
    return true;
  };
  if (!blackRow(0)) return "no top edge";
  int bottom = 1;
  while (bottom < shot.height && !blackRow(bottom)) ++bottom;
  if (bottom == shot.height) return "no bottom edge";
  for (int y = 0; y <= bottom; ++y) {
    if (!black(0, y) || !black(shot.width - 1, y)) return "a side broken at y " + std::to_string(y);
  }
  for (int y = bottom + 1; y < std::min(bottom + 8, shot.height); ++y) {
    for (int x = 1; x < shot.width - 1; ++x) {
      if (dark(x, y)) return "a stub under the frame at " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return {};
}

// The status line's frame at both sizes: the title, the question after the checks, a failed
// check with its box; after the failed check the device goes on with the shell it has.
TEST_F(TempFolder, InstallStatusLineKeepsItsWholeFrameAndAFailedCheckBootsTheShell) {
  const fs::path card = MakeCard();
  const fs::path damaged = dir_ / "damaged";
  fs::copy(card, damaged, fs::copy_options::recursive);
  {
    std::fstream cab(damaged / "dtv.cab", std::ios::in | std::ios::out | std::ios::binary);
    cab.seekg(60);
    const char b = static_cast<char>(cab.get() ^ 0x20);
    cab.seekp(60);
    cab.put(b);
  }
  for (const char* screen : {"480x272", "320x240"}) {
    SCOPED_TRACE(screen);
    const fs::path title = dir_ / "title.png", asking = dir_ / "asking.png", failed = dir_ / "failed.png",
                   after = dir_ / "after.png";
    auto good = RunDevsim({"install", "--card", card.string(), "--screen", screen, "--seconds", "8", "--shot",
                           "0.5:" + title.string(), "--shot", "1.5:" + asking.string()});
    ASSERT_EQ(good.code, 0) << good.err << good.out;
    auto bad = RunDevsim({"install", "--card", damaged.string(), "--screen", screen, "--seconds", "12", "--shot",
                          "1.2:" + failed.string(), "--shot", "11:" + after.string()});
    ASSERT_EQ(bad.code, 0) << bad.err << bad.out;
    for (const fs::path& p : {title, asking, failed}) {
      std::string error;
      const auto shot = ce::sim::ReadPng(p.string(), &error);
      ASSERT_TRUE(shot) << error;
      EXPECT_EQ(FrameFault(*shot), "") << p.filename();
    }
    // The old shell runs on: its launcher fills the screen.
    EXPECT_NE(bad.out.find("boot: started \\ShellDisk\\Shell\\WynShell.exe"), std::string::npos) << bad.out;
    std::string error;
    const auto launcher = ce::sim::ReadPng(after.string(), &error);
    ASSERT_TRUE(launcher) << error;
    int lit = 0;
    for (const uint32_t p : launcher->argb) lit += (p & 0xFFFFFF) != 0 ? 1 : 0;
    EXPECT_GT(lit, static_cast<int>(launcher->argb.size()) / 2) << "the screen is not black";
  }
}

// Two runs of the same card give the same lines and the same screens, whatever the host's
// pace, at both screen sizes, and end on the installed device's launcher. A shot at the first
// restart's own instant shows the screen as it stood when that time came, before the restart.
TEST_F(TempFolder, InstallRunsAreTheSameByteForByteAndEndOnTheLauncher) {
  const fs::path card = MakeCard();
  const fs::path asking = dir_ / "asking.png", atRestart = dir_ / "at_restart.png", launcher = dir_ / "launcher.png";
  for (const char* screen : {"480x272", "320x240"}) {
    std::vector<std::string> outs, pngs;
    for (int run = 0; run < 2; ++run) {
      const auto r =
          RunDevsim({"install", "--card", card.string(), "--screen", screen, "--shot", "2:" + asking.string(), "--shot",
                     "3:" + atRestart.string(), "--shot", "30:" + launcher.string()});
      ASSERT_EQ(r.code, 0) << screen << r.err << r.out;
      outs.push_back(r.out);
      for (const fs::path& shot : {asking, atRestart, launcher}) {
        std::ifstream in(shot, std::ios::binary);
        pngs.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        fs::remove(shot);
      }
    }
    EXPECT_EQ(outs[0], outs[1]) << screen;
    EXPECT_EQ(pngs[0], pngs[3]) << screen;
    EXPECT_EQ(pngs[1], pngs[4]) << screen;
    EXPECT_EQ(pngs[2], pngs[5]) << screen;
    EXPECT_EQ(pngs[1], pngs[0]) << screen << ": the shot at the restart's instant shows the screen before it";
    EXPECT_NE(outs[0].find("3000 ms: shot " + atRestart.string() + "\n3000 ms: restart 1\n4500 ms: restart 2\n"),
              std::string::npos)
        << screen << outs[0];
    EXPECT_NE(outs[0].find("boot: started \\ShellDisk\\Shell\\WynShell.exe"), std::string::npos) << outs[0];
    std::ofstream(launcher, std::ios::binary).write(pngs[2].data(), static_cast<std::streamsize>(pngs[2].size()));
    std::string error;
    const auto image = ce::sim::ReadPng(launcher, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width, std::string(screen) == "480x272" ? 480 : 320) << screen;
    if (!testsupport::OcrAvailable()) continue;
    const auto text = testsupport::OcrText(*image);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Navigation"), std::string::npos) << screen << ": " << *text;
  }
}

// The supervisor's own check decides: a mode that starts nothing, or a program whose CRC is not
// the header's, starts nothing. A shot after the run's end still lands.
TEST_F(TempFolder, InstallCardThatTheAutorunCheckRefusesStartsNothing) {
  const fs::path card = MakeCard();
  std::ifstream in(card / "Deployer.exe", std::ios::binary);
  const std::vector<uint8_t> deployer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(deployer.size(), 512u);
  std::vector<uint8_t> other = deployer;
  other[100] ^= 1;
  const struct {
    const char* what;
    std::vector<uint8_t> header;
  } cases[] = {{"mode 3", cardgen::AutorunHeader(3, "\\SDMMC\\Deployer.exe", deployer)},
               {"another program's CRC", cardgen::AutorunHeader(1, "\\SDMMC\\Deployer.exe", other)}};
  for (const auto& c : cases) {
    std::ofstream(card / "AUTORUN.INF", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.header.data()), static_cast<std::streamsize>(c.header.size()));
    const fs::path late = dir_ / "late.png";
    fs::remove(late);
    const auto r = RunDevsim({"install", "--card", card.string(), "--seconds", "5", "--shot", "8:" + late.string()});
    EXPECT_EQ(r.code, 1) << c.what << r.out;
    EXPECT_NE(r.out.find("the card's autorun started nothing"), std::string::npos) << c.what << r.out;
    EXPECT_EQ(r.out.find("Deployer:"), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find("restarts: 0"), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find("8000 ms: shot"), std::string::npos) << c.what << r.out;
    EXPECT_TRUE(fs::is_regular_file(late)) << c.what;
  }
}

// A listed file that fails the check: "CRC Check error!" is shown, its OK ends the check, and
// the installation goes on to its restart; the device starts its shell.
TEST_F(TempFolder, InstallCardWhoseFileFailsTheCheckGoesOnAfterTheMessage) {
  const fs::path card = MakeCard();
  std::ifstream in(card / "shell_crc.txt", std::ios::binary);
  const std::string list((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string listed = "\\ShellDisk\\Shell\\Warden.exe";
  const size_t at = list.find(" " + listed + "\n");
  ASSERT_NE(at, std::string::npos) << list;
  std::string wrongCrc = list;
  wrongCrc[at - 1] = wrongCrc[at - 1] == '0' ? '1' : '0';
  std::string missing = list;
  missing.replace(at + 1, listed.size(), "\\ShellDisk\\Shell\\Gone.exe");
  const struct {
    const char* what;
    std::string list;
  } cases[] = {{"a wrong CRC", wrongCrc}, {"a missing file", missing}};
  for (const auto& c : cases) {
    std::ofstream(card / "shell_crc.txt", std::ios::binary | std::ios::trunc) << c.list;
    const auto r = RunDevsim({"install", "--card", card.string(), "--seconds", "20"});
    EXPECT_EQ(r.code, 0) << c.what << r.out;
    EXPECT_NE(r.out.find("message box \"CRC Check error!\" answered 1"), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find("Tallywise: \\SDMMC\\shell_crc.txt: "), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find("restarts: 2"), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find("the shell is in place at the end"), std::string::npos) << c.what << r.out;
    EXPECT_NE(r.out.find("digital-TV version: 2.0"), std::string::npos) << c.what << r.out;
  }
}

// The install card put in again on a running device: the supervisor's autorun starts the
// Deployer the card names, which asks before replacing the shell (answered No here).
TEST_F(TempFolder, TheInstallCardPutInARunningDeviceStartsDeployer) {
  const fs::path card = MakeCard();
  const auto r = RunDevsim(
      {"boot", "--card", card.string(), "--seconds", "15", "--event", "10:card=out", "--event", "12:card=in"});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  const size_t in = r.out.find("card=in");
  ASSERT_NE(in, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("start Deployer.exe", in), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("message box \"INSTALL NOW?\" caption \"Deployer\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("start Deployer.exe"), r.out.find("start Deployer.exe", in)) << "not before the card is in";
}

TEST_F(TempFolder, InstallRefusesACardHoldingALink) {
  const fs::path card = MakeCard();
  fs::create_symlink("/etc/hostname", card / "extra.cab");
  const auto r = RunDevsim({"install", "--card", card.string()});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("link"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace devsim::test
