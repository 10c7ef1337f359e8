// devsim applet: the page started by its launch code, a scripted tap and a screenshot; the
// setting left by the exit button is there again on a second run on the same root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/testsupport/screen_ocr.h"

namespace {

using AppletRun = devsim::DevsimRun;

AppletRun Applet(std::vector<std::string> args) {
  args.insert(args.begin(), "applet");
  return devsim::RunBuiltin(args);
}

TEST(AppletSubcommand, ASettingLeftByTheExitButtonIsKeptOnTheNextRun) {
  const auto dir = std::filesystem::temp_directory_path() / ("applet_cmd_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string root = (dir / "root").string();
  const std::string first = (dir / "first.png").string(), second = (dir / "second.png").string();
  {
    std::ofstream script(dir / "on.txt");
    script << "# the transmitter on, then out by the exit button\n"
           << "tap 14:100,55\nshot 15:" << first << "\ntap 16:10,10\n";
  }
  AppletRun r = Applet({"Volume", "--root", root, "--seconds", "18", "--script", (dir / "on.txt").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("start Volume.exe"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("end Volume.exe (0)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("HKCU\\ControlPanel\\Volume FMTrans = 1"), std::string::npos) << r.out;
  r = Applet({"volume", "--root", root, "--seconds", "15", "--shot", "14:" + second});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("HKCU\\ControlPanel\\Volume FMTrans = 1"), std::string::npos) << r.out;
  std::string error;
  const auto a = ce::sim::ReadPng(first, &error);
  const auto b = ce::sim::ReadPng(second, &error);
  ASSERT_TRUE(a && b) << error;
  EXPECT_EQ(ce::sim::CountDifferentPixels(*a, *b), 0) << "the page shows the transmitter on again";
  std::filesystem::remove_all(dir);
}

// On a store with no room the Volume page's backup fails when the exit button is tapped: a box
// says the settings were not saved, and the next start has them as they were kept.
TEST(AppletSubcommand, ABackupWithNoRoomIsToldWhenThePageIsLeft) {
  const auto dir = std::filesystem::temp_directory_path() / ("applet_full_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string root = (dir / "root").string();
  const std::string told = (dir / "told.png").string();
  AppletRun r = Applet({"Volume", "--root", root, "--seconds", "18", "--store-full", "--tap", "14:100,55", "--tap",
                        "16:10,10", "--shot", "17:" + told});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("HKCU\\ControlPanel\\Volume FMTrans = 1"), std::string::npos) << "applied: " << r.out;
  std::string error;
  const auto box = ce::sim::ReadPng(told, &error);
  ASSERT_TRUE(box) << error;
  if (testsupport::OcrAvailable()) {
    const std::string text = testsupport::OcrLowered(testsupport::OcrText(*box).value_or(""));
    EXPECT_NE(text.find("could not be saved"), std::string::npos) << text;
  }
  r = Applet({"Volume", "--root", root, "--seconds", "15"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("HKCU\\ControlPanel\\Volume FMTrans = 0"), std::string::npos) << "as kept: " << r.out;
  std::filesystem::remove_all(dir);
}

// After the default boot the backlight has the brightness of the model's level, and the
// Brightness page opens there: its knob at that level, its preview lit.
TEST(AppletSubcommand, TheBrightnessPageOpensAtTheImagesLevel) {
  const auto shot = std::filesystem::temp_directory_path() / ("applet_light_" + std::to_string(::getpid()) + ".png");
  const AppletRun r = Applet({"Brightness", "--seconds", "15", "--shot", "14:" + shot.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("HKCU\\ControlPanel\\Backlight BattBrightness = 80\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("backlight brightness applied: 80\n"), std::string::npos) << r.out;
  std::string error;
  const auto image = ce::sim::ReadPng(shot.string(), &error);
  std::filesystem::remove(shot);
  ASSERT_TRUE(image) << error;
  auto channel = [&](int x, int y, int shift) { return (image->At(x, y) >> shift) & 0xFF; };
  EXPECT_GT(channel(100, 50, 0), 150u) << "the preview's sky is lit";
  // The knob's sun at level 4 of 0-6.
  EXPECT_GT(channel(303, 246, 16), 150u);
  EXPECT_GT(channel(303, 246, 8), 130u);
}

// A confirmed GPS reset restarts the device: the run goes on through the new start-up, the GPS
// fixes again, and the run ends with its report; the GPS report's reader starts again with the
// device and its rows show the fixes coming back.
TEST(AppletSubcommand, AConfirmedGpsResetRestartsTheDeviceAndTheRunGoesOn) {
  const auto tmp = std::filesystem::temp_directory_path();
  const auto shot = tmp / ("applet_reset_" + std::to_string(::getpid()) + ".png");
  const auto report = tmp / ("applet_reset_" + std::to_string(::getpid()) + ".csv");
  // The GPS-reset button, then Yes in the confirm box.
  AppletRun r = Applet({"Reset", "--seconds", "60", "--tap", "14:235,90", "--tap", "15:144,208", "--shot",
                        "44:" + shot.string(), "--gps-report", report.string()});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  // Rows read after the restart (16 s), one a fix (quality 1).
  std::ifstream csv(report);
  std::string line;
  std::getline(csv, line);
  int after = 0, fixes_after = 0;
  while (std::getline(csv, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string v; std::getline(fields, v, ',');) f.push_back(v);
    if (f.size() < 5 || std::stod(f[0]) < 20.0) continue;
    ++after;
    if (f[4] == "1") ++fixes_after;
  }
  std::filesystem::remove(report);
  EXPECT_GE(after, 35) << "the report stops at the restart";
  EXPECT_GT(fixes_after, 0);
  EXPECT_NE(r.out.find("restart (clean)"), std::string::npos) << r.out;
  // The device's start-up runs again after the restart, and the report follows the run.
  const size_t ended = r.out.find("end Warden.exe (terminated)");
  ASSERT_NE(ended, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("start Warden.exe", ended), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("registry after the boot:"), std::string::npos) << r.out;
  // The baseband restarts with the device: the engine boots it again and fixes.
  EXPECT_EQ(r.out.find("baseband boot ended"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Startdeck notice 5", ended), std::string::npos) << "GPS ready again\n" << r.out;
  EXPECT_NE(r.out.find("engine status at the end: 1\n"), std::string::npos) << r.out;
  std::string error;
  const auto image = ce::sim::ReadPng(shot.string(), &error);
  ASSERT_TRUE(image.has_value()) << error;
  std::filesystem::remove(shot);
}

TEST(AppletSubcommand, AnUnknownOrMissingNameIsRefused) {
  AppletRun r = Applet({"Calculator"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("unknown applet"), std::string::npos) << r.err;
  r = Applet({"--seconds", "1"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("name the applet"), std::string::npos) << r.err;
}

}  // namespace
