// The song list dragged with the pen, as a person does it: every drag scrolls the list and ends
// in a fling that stops its two timers, and a tab switch finds none of them running.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "app_shell/lumapilib/lumapi_module.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/sim/device.h"
#include "ce/sim/media.h"
#include "ce/sim/sample_media.h"
#include "ce/sim/screen.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "media/songstore/songstore_module.h"
#include "media/tunedeck/app/tunedeck_app.h"
#include "platform/tests/test_device.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSongs = 40;  // seven pages of six rows
constexpr ce::RECT kList{0, 32, 403, 272};
constexpr ce::POINT kAlbumsTab{440, 100};

class SongListDragTest : public ::testing::Test {
 protected:
  // fibers false: each guest thread on a host thread of its own, so the fling worker and the
  // interface thread really run at once (and ThreadSanitizer sees their accesses).
  explicit SongListDragTest(bool fibers = true) : device_(DeviceOptions(dir_, fibers)) {
    EXPECT_TRUE(ce::sim::ConfigureScreen(device_, 480, 272));
    EXPECT_TRUE(LumApi_Install(device_, u"\\ShellDisk\\Shell\\LumApi.dll"));
    EXPECT_TRUE(Songstore_Install(device_));
    EXPECT_TRUE(Tunedeck_Install(device_));
    EXPECT_TRUE(ce::sim::InstallQuartz(device_));
    WriteSongs(device_.Root() / "stores" / "DSK1" / "Part00" / "Music");
    if (ce::sim::StorageCardInserted(device_)) ce::sim::RemoveStorageCard(device_);
    ce::sim::InsertStorageCard(device_);
  }

  static ce::sim::DeviceOptions DeviceOptions(const ce::test::TempDir& dir, bool fibers) {
    ce::sim::DeviceOptions o = ce::test::Options(dir);
    o.guest_fibers = fibers;
    return o;
  }

  // Starts the player and returns its browser once the database is prepared.
  ce::HWND StartBrowser(ce::sim::DeviceInput& input) {
    device_.NewProcess(u"starter")->Run([] {
      ce::PROCESS_INFORMATION info{};
      EXPECT_TRUE(
          ce::CreateProcess(kTunedeckPath, nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info));
    });
    input.Wait(3000);
    for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device_)) {
      if (w.parent == ce::HWND{} && w.title == u"Music") return w.hwnd;
    }
    return ce::HWND{};
  }

  int MusicWindows() {
    int n = 0;
    for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device_)) n += w.title == u"Music";
    return n;
  }

  // kSongs short MP3s titled "Song 01" ... with two albums.
  static void WriteSongs(const fs::path& folder) {
    std::string error;
    ce::sim::ToneSpec tone;
    tone.seconds = 0.5;
    const std::vector<uint8_t> mp3 = ce::sim::EncodeTone(ce::sim::SampleFormat::Mp3, tone, {}, &error);
    ASSERT_FALSE(mp3.empty()) << error;
    fs::create_directories(folder);
    for (int i = 1; i <= kSongs; ++i) {
      const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
      const std::u16string title = u"Song " + std::u16string(n.begin(), n.end());
      const std::vector<uint8_t> tag = ce::sim::Id3v2Tag({title, u"Artist", i % 2 == 0 ? u"Even" : u"Odd"}, 3);
      std::ofstream out(folder / ("song" + n + ".mp3"), std::ios::binary);
      out.write(reinterpret_cast<const char*>(tag.data()), static_cast<std::streamsize>(tag.size()));
      out.write(reinterpret_cast<const char*>(mp3.data()), static_cast<std::streamsize>(mp3.size()));
    }
  }

  ce::sim::Image List() { return ce::sim::CaptureScreen(device_, &kList); }

  // Up the list from near its bottom: towards the end, then a fling.
  void DragUp(ce::sim::DeviceInput& input) {
    std::vector<ce::POINT> path;
    for (int y = 250; y >= 90; y -= 20) path.push_back({200, y});
    input.Drag(path);
    input.Wait(3000);  // the fling runs out
  }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
};

TEST_F(SongListDragTest, EveryDragScrollsAndTheFlingStopsItsTimers) {
  ce::sim::DeviceInput input(device_);
  device_.NewProcess(u"starter")->Run([] {
    ce::PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        ce::CreateProcess(kTunedeckPath, nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info));
  });
  input.Wait(3000);  // the database is prepared
  ce::HWND browser{};
  for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device_)) {
    if (w.parent == ce::HWND{} && w.title == u"Music") browser = w.hwnd;
  }
  ASSERT_TRUE(browser);

  std::vector<ce::sim::Image> shots{List()};
  for (int drag = 1; drag <= 3; ++drag) {
    SCOPED_TRACE(drag);
    DragUp(input);
    const ce::sim::Image now = List();
    // Moved on from every place seen before: the list scrolled on this drag too.
    for (const ce::sim::Image& before : shots) EXPECT_GT(ce::sim::CountDifferentPixels(now, before), 1000);
    shots.push_back(now);
    // The fling has stopped: timers 1 and 2 are gone.
    const std::vector<ce::UINT_PTR> timers = ce::sim::WindowTimers(device_, browser);
    EXPECT_EQ(std::count(timers.begin(), timers.end(), 1u), 0);
    EXPECT_EQ(std::count(timers.begin(), timers.end(), 2u), 0);
    // A drag is no tap: no play view opened.
    int musicWindows = 0;
    for (const ce::sim::WindowInfo& w : ce::sim::ListWindows(device_)) musicWindows += w.title == u"Music";
    EXPECT_EQ(musicWindows, 1);
  }

  // A tab tapped after the flings: no fling timer wakes the browser any more.
  input.Tap(kAlbumsTab);
  input.Wait(1000);
  const std::vector<ce::UINT_PTR> timers = ce::sim::WindowTimers(device_, browser);
  EXPECT_EQ(std::count(timers.begin(), timers.end(), 1u) + std::count(timers.begin(), timers.end(), 2u), 0);
}

class SongListThreadsTest : public SongListDragTest {
 protected:
  SongListThreadsTest() : SongListDragTest(false) {}
};

// Flings with taps while they run, the worker and the interface thread on host threads of their
// own: a tap stops the fling where it is, the list then stands still, and a further tap opens the
// song under the pen. Under ThreadSanitizer the page ring shows no race.
TEST_F(SongListThreadsTest, TapsDuringAFlingStopItAndThenOpenASong) {
  ce::sim::DeviceInput input(device_);
  ASSERT_TRUE(StartBrowser(input));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::vector<ce::POINT> path;
    for (int y = 250; y >= 90; y -= 20) path.push_back({200, y});
    // One guest step from the drag to the last picture: between two steps of the host the
    // device's clock runs on freely, and a slow host would tap after the fling had ended.
    ce::sim::Image stopped;
    ce::sim::Image later;
    device_.NewProcess(u"person")->Run([&] {
      input.Drag(path);
      input.Wait(170);  // two steps of the fling
      input.Tap({200, 150});
      input.Wait(300);
      stopped = List();
      input.Wait(500);
      later = List();
    });
    EXPECT_EQ(ce::sim::CountDifferentPixels(later, stopped), 0);
    EXPECT_EQ(MusicWindows(), 1);  // the tap that stopped the fling opened nothing
  }
  input.Tap({200, 150});
  input.Wait(1500);
  EXPECT_EQ(MusicWindows(), 2);  // the play view
}

}  // namespace
