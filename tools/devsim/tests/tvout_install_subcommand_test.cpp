// devsim tvout and devsim install, run as their command lines would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "install/cardgen/card_builder.h"
#include "tools/devsim/device_image.h"
#include "tools/devsim/tests/devsim_run.h"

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
  const auto r = RunDevsim({"install", "--card", card.string(), "--shot", "3:" + shot.string()});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_TRUE(fs::is_regular_file(shot)) << r.out;
  EXPECT_NE(r.out.find("autorun: started \\SDMMC\\Deployer.exe"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Setup: running \\SDMMC\\Tallywise.exe"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Tallywise: \\SDMMC\\shell_crc.txt: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("shell version (the Information applet's): 2.0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("message box \"INSTALL NOW?\" answered 6"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("restarts: 2"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("CRC Check error!"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("digital-TV version: 2.0"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("differs:"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("verified Shell: "), std::string::npos) << r.out;
}

TEST_F(TempFolder, InstallCardWithADamagedPackageInstallsTheOthers) {
  const fs::path card = MakeCard();
  {
    std::fstream cab(card / "dtv.cab", std::ios::in | std::ios::out | std::ios::binary);
    cab.seekg(60);
    const char c = static_cast<char>(cab.get() ^ 0x20);
    cab.seekp(60);
    cab.put(c);
  }
  const auto r = RunDevsim({"install", "--card", card.string()});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("message box \"DTV CRC check of Cab file FAIL!!\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Deployer: \\SDMMC\\dtv.cab CRC checks FAIL"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("Wceload: package \\SDMMC\\dtv.cab"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Wceload: package \\SDMMC\\video.cab"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("digital-TV version: 2.0"), std::string::npos) << r.out;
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
