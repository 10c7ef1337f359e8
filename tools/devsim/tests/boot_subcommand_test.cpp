// devsim boot on its own small image: the boot order, the registry the model asks for, the
// GPS-ready notice once the engine runs, Tracewatch hidden unless asked for, and the platform's events.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ce/sim/power_cut.h"
#include "ce/sim/sample_media.h"
#include "ce/sim/screen.h"
#include "tools/devsim/device_image.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/testsupport/screen_ocr.h"

namespace {

using BootRun = devsim::DevsimRun;

BootRun Boot(std::vector<std::string> args) {
  args.insert(args.begin(), "boot");
  return devsim::RunBuiltin(args);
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

// The line where two outputs part, or empty when they are the same.
std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return {};
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const size_t start = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
  auto line = [start](const std::string& s) { return s.substr(start, s.find('\n', start) - start); };
  return "\"" + line(a) + "\" against \"" + line(b) + "\"";
}

// One scenario prints the same bytes in every run: the devsim program run once alone, then three
// times at once beside a thread that keeps a core busy, so that the host schedules each run
// differently; the device's own order must not follow the host's.
TEST(BootSubcommand, RunsOfOneScenarioPrintTheSameBytes) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("boot_repeat_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto run = [&](int i) {
    const std::string command = std::string(NAV_BINARY_DIR) + "/tools/devsim/devsim boot --seconds 30 >" +
                                (dir / ("out" + std::to_string(i))).string() + " 2>&1";
    return std::system(command.c_str());
  };
  auto output = [&](int i) {
    std::ifstream in(dir / ("out" + std::to_string(i)), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  ASSERT_EQ(run(0), 0) << output(0);
  std::atomic<bool> stop{false};
  std::thread busy([&stop] {
    volatile uint64_t spins = 0;
    while (!stop.load(std::memory_order_relaxed)) spins = spins + 1;
  });
  int codes[3] = {};
  std::vector<std::thread> runs;
  for (int i = 1; i <= 3; ++i) runs.emplace_back([&, i] { codes[i - 1] = run(i); });
  for (std::thread& t : runs) t.join();
  stop = true;
  busy.join();
  const std::string first = output(0);
  EXPECT_NE(first.find("windows (top first):"), std::string::npos) << first;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(codes[i - 1], 0) << output(i);
    EXPECT_EQ(FirstDifference(first, output(i)), "") << "run " << i;
  }
  std::filesystem::remove_all(dir);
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
// with the debug watcher running as it does at every boot (the watcher does not take the foreground).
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

// Unplug over a damaged background picture: the countdown erases to a plain background, so each
// number replaces the one before instead of being drawn over it.
TEST(BootSubcommand, UnplugsCountReplacesItselfWithoutItsBackgroundPicture) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_unplug_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ASSERT_EQ(devsim::InstallImage("configured", dir), "");
  const auto picture = dir / "fs" / "ShellDisk" / "Shell" / "ZOVORad" / "480X272" / "480X272BackGround.png";
  ASSERT_TRUE(std::filesystem::exists(picture));
  std::filesystem::resize_file(picture, 100);  // the header and a cut chunk
  const auto first = dir / "first.png", later = dir / "later.png";
  const BootRun r = Boot({"--root", dir.string(), "--seconds", "31", "--event", "16:ac=0", "--shot",
                          "16.6:" + first.string(), "--shot", "30:" + later.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_LT(At(r.out, "event ac=0"), At(r.out, "start Unplug.exe"));
  std::string error;
  const auto firstShot = ce::sim::ReadPng(first, &error);
  const auto laterShot = ce::sim::ReadPng(later, &error);
  ASSERT_TRUE(firstShot && laterShot) << error;
  // The count's rectangle: lit pixels of one number ("17" lights fewer than "30"), not of all
  // numbers so far (those cover the first one's).
  auto lit = [](const ce::sim::Image& image) {
    int n = 0;
    for (int y = 151; y < 171; ++y)
      for (int x = 50; x < 430; ++x) n += (image.At(x, y) & 0xFFFFFFu) != 0;
    return n;
  };
  EXPECT_GT(lit(*firstShot), 0);
  EXPECT_LT(lit(*laterShot), lit(*firstShot));
  if (testsupport::OcrAvailable()) {
    const auto number = testsupport::OcrText(*laterShot, {50, 151, 430, 171}, 4, true);
    ASSERT_TRUE(number);
    // About 17 (tesseract reads the second digit of this one poorly): a number in the tens.
    const size_t digits = number->find_first_of("0123456789");
    ASSERT_NE(digits, std::string::npos) << "read \"" << *number << "\"";
    EXPECT_EQ((*number)[digits], '1') << "read \"" << *number << "\"";
  }
  std::filesystem::remove_all(dir);
}

// Without a readable string table no program serves the texts: the launcher still comes up at
// once, with empty captions, and keeps its heartbeats, so the supervisor never restarts it.
TEST(BootSubcommand, WithoutAReadableStringTableTheLauncherComesUpAndStays) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_strings_" + std::to_string(::getpid()));
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "missing");
    std::filesystem::remove_all(dir);
    ASSERT_EQ(devsim::InstallImage("configured", dir), "");
    const auto table = dir / "fs" / "ShellDisk" / "Shell" / "StringTable.xml";
    ASSERT_TRUE(std::filesystem::exists(table));
    if (damaged) {
      std::filesystem::resize_file(table, 3000);  // cut in the middle of an element
    } else {
      std::filesystem::remove(table);
    }
    const auto shot = dir / "launcher.png";
    const BootRun r = Boot({"--root", dir.string(), "--seconds", "100", "--shot", "60:" + shot.string()});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string& o = r.out;
    const size_t first = At(o, "start Startdeck.exe");
    EXPECT_EQ(o.find("start Startdeck.exe", first + 1), std::string::npos) << "restarted:\n" << o;
    EXPECT_EQ(o.find("end Startdeck.exe"), std::string::npos);
    std::string error;
    const auto image = ce::sim::ReadPng(shot, &error);
    ASSERT_TRUE(image) << error;
    size_t lit = 0;
    for (uint32_t p : image->argb) lit += (p & 0xFFFFFFu) != 0;
    EXPECT_GT(lit, image->argb.size() / 2) << "the launcher's page shows";
  }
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

namespace {

// What "devsim video --scan" prints of the play lists stored under a kept device root.
std::string RunDevsimVideoScan(const std::filesystem::path& root) {
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  std::ostringstream out, err;
  set.Main({"video", "--root", root.string(), "--scan"}, out, err);
  const std::string text = out.str();
  const size_t at = text.find("[play lists]");
  return at == std::string::npos ? text + err.str() : text.substr(at);
}

// The video player's new play list, renamed by taps on the platform's input panel alone, at
// both screen sizes: the panel shows under the name box, its keys are readable, shift gives a
// capital, back-space takes a letter, Enter ends the edit and hides the panel, and the player
// stores the typed name.
TEST(BootSubcommand, ANewPlayListIsNamedByTapsOnTheInputPanel) {
  struct Size {
    const char* screen;
    int width;
    ce::POINT video, warningOk, playList, explorer, myList, newList;
    ce::RECT panel;  // where the player puts the panel: under the new list's name box
  };
  const Size sizes[] = {
      {"480x272", 480, {302, 75}, {143, 207}, {22, 168}, {363, 17}, {22, 206}, {458, 58}, {0, 113, 480, 211}},
      {"320x240", 320, {210, 90}, {90, 193}, {16, 148}, {242, 15}, {15, 182}, {306, 51}, {0, 97, 320, 183}},
  };
  const std::u16string rows[4] = {u"1234567890\b", u"qwertyuiop-", u"asdfghjkl\r\r", u"^^zxcvbnm  "};
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.screen);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("boot_sip_" + std::to_string(::getpid()) + "_" + s.screen);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "card");
    // The centre of a key's cell: eleven columns, four rows, inside a one-pixel frame.
    auto key = [&](char16_t c) {
      for (int r = 0; r < 4; ++r) {
        const size_t first = rows[r].find(c);
        if (first == std::u16string::npos) continue;
        const size_t last = rows[r].find_last_of(c);
        const int w = s.panel.right - s.panel.left - 2, h = s.panel.bottom - s.panel.top - 2;
        const int left = 1 + w * static_cast<int>(first) / 11, right = 1 + w * static_cast<int>(last + 1) / 11;
        return ce::POINT{s.panel.left + (left + right) / 2, s.panel.top + 1 + h * r / 4 + h / 8};
      }
      ADD_FAILURE() << "no key " << static_cast<int>(c);
      return ce::POINT{};
    };
    std::ostringstream script;
    double t = 30;
    auto tap = [&](ce::POINT p, double wait) {
      script << "tap " << t << ":" << p.x << "," << p.y << "\n";
      t += wait;
    };
    tap(s.video, 3);
    tap(s.warningOk, 4);
    tap(s.playList, 2);
    tap(s.explorer, 2);
    tap(s.myList, 1);
    tap(s.newList, 1);
    const std::string panelShot = (dir / "panel.png").string();
    script << "shot " << t << ":" << panelShot << "\n";
    t += 0.5;
    for (char16_t c : std::u16string(u"^road trip x\b2\r")) tap(key(c), 0.3);
    const std::string doneShot = (dir / "done.png").string();
    script << "shot " << t + 1 << ":" << doneShot << "\n";
    std::ofstream(dir / "script.txt") << script.str();
    const BootRun r =
        Boot({"--screen", s.screen, "--root", (dir / "root").string(), "--card", (dir / "card").string(), "--seconds",
              std::to_string(static_cast<int>(t) + 2), "--script", (dir / "script.txt").string()});
    ASSERT_EQ(r.code, 0) << r.err;
    // The panel's window sat where the keys were aimed, and Enter hid it.
    const std::string rect = "(" + std::to_string(s.panel.left) + "," + std::to_string(s.panel.top) + ")-(" +
                             std::to_string(s.panel.right) + "," + std::to_string(s.panel.bottom) + ")";
    const size_t done = r.out.find("screenshot " + doneShot);
    ASSERT_NE(done, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(rect + " hidden topmost \"\" class \"SipWndClass\"", done), std::string::npos) << r.out;

    std::string error;
    const auto shown = ce::sim::ReadPng(panelShot, &error);
    ASSERT_TRUE(shown) << error;
    EXPECT_EQ(shown->width, s.width);
    // The keys read back: each row's key faces side by side with space between (the frame's
    // lines would read as letters), light and dark swapped for the reader's own swap.
    for (int r = 0; r < 4; ++r) {
      std::vector<std::pair<ce::RECT, std::string>> faces;
      std::string want;
      for (size_t i = 0; i < rows[r].size();) {
        const char16_t c = rows[r][i];
        const size_t last = rows[r].find_last_of(c);
        const ce::POINT centre = key(c);
        const int halfWidth = static_cast<int>(last - i + 1) * (s.panel.right - s.panel.left) / 22 - 3;
        const int halfHeight = (s.panel.bottom - s.panel.top) / 8 - 2;
        const std::string label = c == u'\r'   ? "Enter"
                                  : c == u'^'  ? "Shift"
                                  : c == u' '  ? "Space"
                                  : c == u'\b' ? ""
                                               : std::string(1, static_cast<char>(c));
        if (!label.empty()) {
          faces.push_back(
              {{centre.x - halfWidth, centre.y - halfHeight, centre.x + halfWidth, centre.y + halfHeight}, label});
          want += label;
        }
        i = last + 1;
      }
      constexpr int kGap = 16;
      ce::sim::Image strip;
      strip.height = faces[0].first.bottom - faces[0].first.top + 8;
      for (const auto& f : faces) strip.width += f.first.right - f.first.left + kGap;
      // The ground is a key's own face.
      const uint32_t face = 0xFF000000u | (~shown->At(faces[0].first.left + 1, faces[0].first.top + 1) & 0xFFFFFFu);
      strip.argb.assign(static_cast<size_t>(strip.width) * static_cast<size_t>(strip.height), face);
      int x0 = kGap / 2;
      for (const auto& f : faces) {
        for (int y = f.first.top; y < f.first.bottom; ++y) {
          for (int x = f.first.left; x < f.first.right; ++x) {
            strip.argb[static_cast<size_t>(y - f.first.top + 4) * static_cast<size_t>(strip.width) +
                       static_cast<size_t>(x0 + x - f.first.left)] = 0xFF000000u | (~shown->At(x, y) & 0xFFFFFFu);
          }
        }
        x0 += f.first.right - f.first.left + kGap;
      }
      const auto text = testsupport::OcrText(strip, {}, 2, true);
      ASSERT_TRUE(text);
      std::string got;
      for (char ch : *text) {
        if (ch != ' ' && ch != '\n') got += ch;
      }
      // Single letters read less surely than words (s as 5, l as |): most of each row, in order.
      std::vector<std::vector<int>> common(want.size() + 1, std::vector<int>(got.size() + 1, 0));
      for (size_t i = 1; i <= want.size(); ++i) {
        for (size_t j = 1; j <= got.size(); ++j) {
          common[i][j] =
              want[i - 1] == got[j - 1] ? common[i - 1][j - 1] + 1 : std::max(common[i - 1][j], common[i][j - 1]);
        }
      }
      EXPECT_GE(common[want.size()][got.size()] * 10, static_cast<int>(want.size()) * 7)
          << "row " << r << " read \"" << got << "\"";
      for (const char* word : {"Enter", "Shift", "Space"}) {
        if (want.find(word) != std::string::npos) {
          EXPECT_NE(got.find(word), std::string::npos) << got;
        }
      }
    }

    // The player's own list file holds the typed name.
    const auto stored = RunDevsimVideoScan(dir / "root");
    EXPECT_NE(stored.find("  Road trip 2 ("), std::string::npos) << stored;
    std::filesystem::remove_all(dir);
  }
}

// A program that cannot start ends every command with status 1 and the reason, after the
// device and whatever the command set up on it are taken down in order.
TEST(BootSubcommand, EveryCommandEndsWithStatusOneWhenAProgramCannotStart) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_nostart_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "card");
  std::ofstream(dir / "clip.mp4") << "not a clip";
  const std::string card = (dir / "card").string();
  const std::vector<std::vector<std::string>> commands = {
      {},
      {"boot"},
      {"applet", "Volume"},
      {"gps"},
      {"contacts"},
      {"screen"},
      {"image", "--gallery", (dir / "gallery.png").string()},
      {"video", "--scan"},
      {"thumb", (dir / "clip.mp4").string()},
      {"bt"},
      {"music", "--card", card, "--list"},
      {"samples", (dir / "samples").string()},
      {"tvout"},
      {"install", "--card", card},
      {"tour", "--out", (dir / "tour").string()},
  };
  for (std::vector<std::string> args : commands) {
    const std::string name = args.empty() ? "devsim" : args[0];
    args.insert(args.end(), {"--start", "\\Windows\\Nope.exe", "--seconds", "1"});
    devsim::CommandSet set;
    devsim::RegisterBuiltins(set);
    std::ostringstream out, err;
    EXPECT_EQ(set.Main(args, out, err), 1) << name << ": " << err.str();
    EXPECT_NE(err.str().find("cannot start \\Windows\\Nope.exe"), std::string::npos) << name << ": " << err.str();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The first boot's calibration screen stays until the person has tapped its five targets in
// turn (the middle, then the corners clockwise from the top left); a tap beside a target does
// nothing. Then the launcher saves the settings with the calibration.
TEST(BootSubcommand, TheFirstBootCalibrationWaitsForATapOnEachTarget) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_calibration_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto screen = dir / "calibration.png";
  const BootRun r = Boot({"--image",   "fresh",       "--root", (dir / "root").string(),
                          "--seconds", "16",          "--shot", "5:" + screen.string(),
                          "--tap",     "8:240,136",   "--tap",  "9:93,53",
                          "--tap",     "9.5:300,200", "--tap",  "10:386,53",
                          "--tap",     "11:386,218",  "--tap",  "12:93,218"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_LT(At(r.out, "start Calibration.exe"), At(r.out, "tap 240,136"));
  EXPECT_LT(At(r.out, "tap 93,218"), At(r.out, "end Calibration.exe (1)"));
  EXPECT_EQ(r.out.find("start Tunedeck.exe"), std::string::npos)
      << "the taps reached the calibration, not the launcher";
  EXPECT_TRUE(std::filesystem::exists(dir / "root/fs/ShellDisk/Shell/RegBack.fdf"));
  std::string error;
  const auto shot = ce::sim::ReadPng(screen, &error);
  ASSERT_TRUE(shot) << error;
  if (testsupport::OcrAvailable()) {
    const auto text = testsupport::OcrText(*shot);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Tap the centre of the cross"), std::string::npos) << "read \"" << *text << "\"";
  }
  std::filesystem::remove_all(dir);
}

// A settings backup the flash lost in part (only zero bytes) or cut short is said in the debug
// output and not applied: the settings of the device stand, never a brightness or volume of 0.
TEST(BootSubcommand, ADamagedSettingsBackupIsSaidAndNotApplied) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_regback_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string root = (dir / "root").string();
  const BootRun first = Boot({"--root", root, "--seconds", "30"});
  ASSERT_EQ(first.code, 0) << first.err;
  const auto backup = dir / "root/fs/ShellDisk/Shell/RegBack.fdf";
  ASSERT_TRUE(std::filesystem::exists(backup));
  const auto applied = [](const std::string& out) {
    const size_t at = out.find("backlight brightness applied: ");
    return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
  };
  const std::string wanted = applied(first.out);
  ASSERT_FALSE(wanted.empty()) << first.out;
  ASSERT_EQ(wanted.find("applied: 0"), std::string::npos) << wanted;
  const struct {
    const char* name;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"zero-filled", std::string(704, '\0'), "RegBack.fdf holds only zero bytes: damaged, settings not restored"},
      {"cut short", std::string(100, '\x11'), "RegBack.fdf is 100 bytes, not 704: damaged, settings not restored"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(backup, std::ios::binary | std::ios::trunc) << c.bytes;
    const BootRun r = Boot({"--root", root, "--seconds", "30"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find(c.said), std::string::npos) << r.out;
    EXPECT_EQ(applied(r.out), wanted);
  }
  std::filesystem::remove_all(dir);
}

// A cut inside the end-of-run steps (the GPS report's reader let go while the device runs on
// half a second, the engine's store written meanwhile) leaves a device that reports nothing:
// the run prints where the power went, not the end report.
TEST(BootSubcommand, ACutInsideTheEndOfRunStepsPrintsTheCutNotTheReport) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_end_cut_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string log = (dir / "ops.tsv").string();
  const std::string csv = (dir / "fixes.csv").string();
  // The engine stores at 42.63 s: inside the end's half second of a run of 42.3 s.
  const BootRun whole = Boot({"--seconds", "42.3", "--gps-report", csv, "--fs-log", log});
  ASSERT_EQ(whole.code, 0) << whole.err;
  ASSERT_NE(whole.out.find("windows (top first):"), std::string::npos);
  std::vector<uint64_t> atEnd;
  for (const auto& op : ce::sim::ReadFileOpLog(log))
    if (op.at_ms >= 42300) atEnd.push_back(op.index);
  ASSERT_FALSE(atEnd.empty()) << "the run's end writes files";
  for (const uint64_t op : {atEnd.front(), atEnd.back()}) {
    SCOPED_TRACE(op);
    const BootRun r = Boot({"--seconds", "42.3", "--gps-report", csv, "--power-cut", "op=" + std::to_string(op)});
    ASSERT_EQ(r.code, 0) << r.err;
    const size_t said = r.out.find("power cut at ");
    ASSERT_NE(said, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" s inside file operation " + std::to_string(op) + " (", said), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("windows (top first):"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("engine status at the end"), std::string::npos) << r.out;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
