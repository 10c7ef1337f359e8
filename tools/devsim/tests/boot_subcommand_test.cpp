// devsim boot on its own small image: the boot order, the registry the model asks for, the
// GPS-ready notice once the engine runs, Tracewatch hidden unless asked for, and the platform's events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/sample_media.h"
#include "ce/sim/screen.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/testsupport/screen_ocr.h"

namespace {

struct BootRun {
  int code = 0;
  std::string out, err;
};

BootRun Boot(std::vector<std::string> args) {
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  args.insert(args.begin(), "boot");
  std::ostringstream out, err;
  BootRun r;
  r.code = set.Main(args, out, err);
  r.out = out.str();
  r.err = err.str();
  return r;
}

size_t At(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  EXPECT_NE(at, std::string::npos) << "missing: " << what;
  return at;
}

TEST(BootSubcommand, ThirtySecondsBootInTheShellsOrder) {
  const auto shot = std::filesystem::temp_directory_path() / ("boot_" + std::to_string(::getpid()) + ".png");
  const BootRun r = Boot({"--seconds", "30", "--shot", "30:" + shot.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string& o = r.out;
  // The boot console's and the supervisor's starts may interleave; each keeps its own order.
  EXPECT_LT(At(o, "start WynShell.exe"), At(o, "start Igniter.exe"));
  EXPECT_LT(At(o, "start Igniter.exe"), At(o, "start Tracewatch.exe"));
  EXPECT_LT(At(o, "start Igniter.exe"), At(o, "start Warden.exe"));
  EXPECT_LT(At(o, "start Igniter.exe"), At(o, "start LumCursor.exe"));
  EXPECT_LT(At(o, "start Warden.exe"), At(o, "start Startdeck.exe"));
  EXPECT_LT(At(o, "start Startdeck.exe"), At(o, "start Positor.exe"));
  EXPECT_LT(At(o, "start Positor.exe"), At(o, "start Phonedeck.exe"));
  EXPECT_LT(At(o, "start Phonedeck.exe"), At(o, "start Contacts.exe"));
  EXPECT_LT(At(o, "start Contacts.exe"), At(o, "Shell>> Warden launched."));
  // Notice 5 (GPS ready) once the engine's Status is 1, and only once.
  const std::string ready = "Shell>> Startdeck notice 5.";
  ASSERT_NE(o.find(ready), std::string::npos) << o;
  EXPECT_EQ(o.find(ready, o.find(ready) + 1), std::string::npos);
  EXPECT_NE(o.find("HKLM\\NVQGPS Status = 1"), std::string::npos);
  // The registry the model asks for.
  for (const char* line : {"HKLM\\Platform Project_Define = 501", "HKLM\\Platform HW_Sku = 1",
                           "HKLM\\Platform ENABLE_BT = 1", "HKLM\\Platform ENABLE_ENT_VIDEO = 1",
                           "HKCU\\ControlPanel\\Language AvailableLangs = 08 00 01 02 03 04 05 06 18"}) {
    EXPECT_NE(o.find(line), std::string::npos) << line;
  }
  // Tracewatch runs hidden, out of a person's way, and still lists Warden's start.
  const size_t windows = At(o, "windows (top first):\n");
  const size_t firstLineEnd = o.find('\n', windows + 21);
  EXPECT_EQ(o.substr(windows + 21, firstLineEnd - windows - 21).find("\"Tracewatch\""), std::string::npos)
      << "not the first window listed";
  EXPECT_NE(o.find(" hidden \"Tracewatch\"", windows), std::string::npos) << o.substr(windows);
  EXPECT_NE(o.find("Tracewatch lists (newest first): "), std::string::npos);
  EXPECT_NE(o.find("WARDEN_LAUNCHED", o.find("Tracewatch lists")), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(shot));
  std::string error;
  const auto image = ce::sim::ReadPng(shot, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->width, 480);
  std::filesystem::remove(shot);
}

TEST(BootSubcommand, PlatformEventsReachTheShell) {
  const BootRun r = Boot({"--seconds", "20", "--image", "fresh", "--hw", "sku=1,bt=0", "--event", "8:usb=mass",
                          "--event", "10:usb=off", "--event", "12:ac=0", "--event", "14:battery=15"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string& o = r.out;
  EXPECT_EQ(o.find("start Phonedeck.exe"), std::string::npos) << "no Bluetooth module";
  EXPECT_LT(At(o, "event usb=mass"), At(o, "Shell>> Startdeck notice 1."));
  EXPECT_LT(At(o, "event usb=off"), At(o, "Shell>> Startdeck notice 2."));
  EXPECT_LT(At(o, "event ac=0"), At(o, "start Unplug.exe"));
  EXPECT_LT(At(o, "event battery=15"), At(o, "Shell>> Startdeck battery icon 5."));
  EXPECT_NE(o.find("USB IN"), std::string::npos) << "Tracewatch lists the cable";
  EXPECT_NE(o.find("HKCU\\ControlPanel\\Backlight BattBrightness = 80"), std::string::npos)
      << "no saved settings on a fresh image: the model's backlight stays";
}

TEST(BootSubcommand, ScriptedTapOnTracewatchsClearButtonEmptiesItsList) {
  const auto script = std::filesystem::temp_directory_path() / ("boot_script_" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(script);
    out << "# clear the watcher's list\ntap 6:34,169\n";
  }
  const BootRun r = Boot({"--seconds", "8", "--watcher", "--script", script.string()});
  std::filesystem::remove(script);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("tap 34,169"), std::string::npos);
  EXPECT_NE(r.out.find("Tracewatch lists (newest first): \n"), std::string::npos) << r.out;
}

// The battery alert of the launcher in front of the power-loss countdown holds the count at 30,
// with the debug watcher running as it does at every boot (it used to take the foreground back).
TEST(BootSubcommand, TheBatteryAlertInFrontHoldsTheCountdownWithTheWatcherRunning) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("boot_alert_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto alert = dir / "alert.png", count = dir / "count.png";
  // The alert shows for 5 s from second 12; power goes at 13, under it.
  const BootRun r = Boot({"--seconds", "21", "--event", "12:battery=5", "--event", "13:ac=0", "--shot",
                          "16:" + alert.string(), "--shot", "20.5:" + count.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("start Tracewatch.exe"), std::string::npos);
  EXPECT_LT(At(r.out, "event ac=0"), At(r.out, "start Unplug.exe"));
  std::string error;
  const auto alertShot = ce::sim::ReadPng(alert, &error);
  ASSERT_TRUE(alertShot) << error;
  const auto alertText = testsupport::OcrText(*alertShot);
  ASSERT_TRUE(alertText);
  EXPECT_NE(alertText->find("Battery"), std::string::npos) << "the alert is in front: " << *alertText;
  const auto countShot = ce::sim::ReadPng(count, &error);
  ASSERT_TRUE(countShot) << error;
  // Unplug's count rectangle: 30 while the alert showed, counting from about second 17 on.
  const auto number = testsupport::OcrText(*countShot, {50, 151, 430, 171}, 4, true);
  ASSERT_TRUE(number);
  const size_t digits = number->find_first_of("0123456789");
  ASSERT_NE(digits, std::string::npos) << "read \"" << *number << "\"";
  const int shown = std::atoi(number->c_str() + digits);
  EXPECT_GE(shown, 25) << "read \"" << *number << "\"";
  EXPECT_LE(shown, 29) << "read \"" << *number << "\"";
  std::filesystem::remove_all(dir);
}

// Boots with `card` in the slot and the script's lines after the taps that reach the video
// player's explorer by second 28: the entertainment tab, Video, the warning's Accept, the
// player's Open.
BootRun BootToVideoExplorer(const std::filesystem::path& card, const std::string& seconds, const std::string& lines) {
  const auto script = card.parent_path() / "video_script.txt";
  std::ofstream(script) << "tap 20:441,103\ntap 22:302,115\ntap 25:143,207\ntap 28:24,90\n" << lines;
  return Boot({"--card", card.string(), "--seconds", seconds, "--script", script.string()});
}

// The explorer's MyMusic groups the sample card's songs by their tags: "Artist" lists the
// artists, and a song of one plays with its title on the player's tag line.
TEST(BootSubcommand, TheVideoPlayersMusicListsTheCardsArtistsAndPlaysASongWithItsTitle) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("boot_tags_" + std::to_string(::getpid()));
  std::string error;
  ASSERT_FALSE(ce::sim::WriteSampleCard(dir / "card", &error).empty()) << error;
  const auto artists = dir / "artists.png", playing = dir / "playing.png";
  // MyMusic, Artist; then "Tone Maker", its third song ("E660 v23.mp3") and the play button.
  const BootRun r =
      BootToVideoExplorer(dir / "card", "41",
                          "tap 31:22,132\ntap 33:99,76\nshot 35:" + artists.string() +
                              "\ntap 36:211,76\ntap 37.5:323,76\ntap 38:418,132\nshot 40:" + playing.string() + "\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const auto list = ce::sim::ReadPng(artists, &error);
  ASSERT_TRUE(list) << error;
  const auto names = testsupport::OcrSparseText(*list, "artists");
  ASSERT_TRUE(names);
  EXPECT_NE(names->find("The Sines"), std::string::npos) << "read \"" << *names << "\"";
  EXPECT_NE(names->find("Tone Maker"), std::string::npos) << "read \"" << *names << "\"";
  const auto player = ce::sim::ReadPng(playing, &error);
  ASSERT_TRUE(player) << error;
  // The tag line: "Title: E660 Tone", where a song without tags shows its file name ("E660 v23").
  const auto tagLine = testsupport::OcrText(*player, {10, 44, 300, 70}, 3, true);
  ASSERT_TRUE(tagLine);
  EXPECT_NE(tagLine->find("Title:"), std::string::npos) << "read \"" << *tagLine << "\"";
  EXPECT_NE(tagLine->find("Tone"), std::string::npos) << "read \"" << *tagLine << "\"";
  std::filesystem::remove_all(dir);
}

// True when the two screenshots differ inside the rectangle (right and bottom exclusive).
bool Moved(const ce::sim::Image& a, const ce::sim::Image& b, int left, int top, int right, int bottom) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (a.At(x, y) != b.At(x, y)) return true;
    }
  }
  return false;
}

// A tapped clip previews in its cell; at its end the highlight moves on and the next clip's
// preview plays, the first one's stopped.
TEST(BootSubcommand, TheVideoExplorersPreviewEndsAndTheNextClipPreviews) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_preview_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "card" / "Video");
  for (const char* name : {"ClipA.mp4", "ClipB.mp4"}) {
    const std::string clip = (dir / "card" / "Video" / name).string();
    ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=10:duration=3 -pix_fmt yuv420p "
                           "-c:v mpeg4 -q:v 3 '" +
                           clip + "'")
                              .c_str()),
              0);
  }
  std::string lines = "tap 30:99,76\n";
  const int at[] = {31, 32, 35, 36};
  for (int t : at) lines += "shot " + std::to_string(t) + ":" + (dir / (std::to_string(t) + ".png")).string() + "\n";
  const BootRun r = BootToVideoExplorer(dir / "card", "37", lines);
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<ce::sim::Image> shots;
  for (int t : at) {
    std::string error;
    const auto shot = ce::sim::ReadPng(dir / (std::to_string(t) + ".png"), &error);
    ASSERT_TRUE(shot) << error;
    shots.push_back(*shot);
  }
  // The grid's first two cells: ClipA's, then ClipB's.
  EXPECT_TRUE(Moved(shots[0], shots[1], 60, 40, 140, 96)) << "ClipA previews";
  EXPECT_FALSE(Moved(shots[2], shots[3], 44, 40, 154, 112)) << "ClipA's preview is over";
  EXPECT_TRUE(Moved(shots[2], shots[3], 156, 40, 266, 112)) << "ClipB previews";
  std::filesystem::remove_all(dir);
}

TEST(BootSubcommand, BadOptionsAreRefused) {
  EXPECT_EQ(Boot({"--script", "/nonexistent/boot_script"}).code, 2);
  EXPECT_EQ(Boot({"--event", "5:usb=maybe"}).code, 2);
  EXPECT_EQ(Boot({"--screen", "640x480"}).code, 2);
  EXPECT_EQ(Boot({"--hw", "sku=3"}).code, 2);
  EXPECT_EQ(Boot({"--image", "old"}).code, 2);
}

}  // namespace
