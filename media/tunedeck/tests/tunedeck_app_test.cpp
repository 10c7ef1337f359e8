// Tunedeck on a device with a generated card: the browser's album and icon taps, the play
// view walking an album's play list to its start, its key and button guard, the storage card
// going out and coming in, the one-instance rule; what plays is read back from the audio log.
#include <gtest/gtest.h>

#include "media/tunedeck/tests/tunedeck_app_fixture.h"

namespace {

namespace fs = std::filesystem;
using tunedeck::test::TunedeckAppTest;

TEST_F(TunedeckAppTest, AnAlbumTapBuildsThePlayListFromThatAlbumAndNormalModeStopsAtTheStart) {
  Step([&] {
    Start();
    Tap(browser_, kAlbumsTab);
    ce::Sleep(3000);  // pen input queued while the tab switches is dropped (the caption's text takes a while here)
    Tap(browser_, Row(0));  // the album "Rock & Roll": two songs
    ce::Sleep(500);
    Tap(browser_, Row(0));  // its first song: the play view opens and plays it
    ce::Sleep(1000);
    EXPECT_EQ(Mp3Status(), 1u);
    ce::Sleep(14000);  // both songs (4 s and 5 s), then back at the start: shown, not playing
    EXPECT_EQ(Mp3Status(), 0u);
  });
  const auto opened = LogLines("open ");
  const auto runs = LogLines("run ");
  ASSERT_EQ(runs.size(), 2u);
  ASSERT_GE(opened.size(), 3u) << ::testing::PrintToString(opened);
  for (const std::string& line : opened) EXPECT_NE(line.find("\\SDMMC\\Music\\Rock\\"), std::string::npos) << line;
  EXPECT_NE(opened[0].find("Rock and Roll.mp3"), std::string::npos);
  EXPECT_NE(opened[1].find("Vbr Sweep.mp3"), std::string::npos);
  EXPECT_NE(opened.back().find("Rock and Roll.mp3"), std::string::npos);  // the start song, not played
  const auto shot = ce::sim::CaptureScreen(device_);
  EXPECT_EQ(shot.width, 480);
}

TEST_F(TunedeckAppTest, IconTapsPlayPauseAndResumeWithoutThePlayView) {
  Step([&] {
    Start();
    Tap(browser_, Row(1, true));
    ce::Sleep(1000);
    EXPECT_EQ(LogLines("run ").size(), 1u);
    Tap(browser_, Row(1, true));
    ce::Sleep(1000);
    EXPECT_EQ(LogLines("pause ").size(), 1u);
    Tap(browser_, Row(1, true));
    ce::Sleep(300);
    EXPECT_EQ(LogLines("run ").size(), 2u);
    EXPECT_EQ(LogLines("open ").size(), 1u);  // the same song all along
  });
}

TEST_F(TunedeckAppTest, CardRemovalEndsTheProgramAndASecondInstanceEndsAtOnce) {
  Step([&] {
    Start();
    ce::PROCESS_INFORMATION info{};
    ASSERT_TRUE(
        ce::CreateProcess(kTunedeckPath, nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &info));
    EXPECT_EQ(ce::WaitForSingleObject(info.hProcess, 2000), ce::WAIT_OBJECT_0);
    EXPECT_EQ(ce::WaitForSingleObject(process_, 0), ce::WAIT_TIMEOUT);
    Tap(browser_, Row(0));  // plays in the play view
    ce::Sleep(1500);
    EXPECT_EQ(Mp3Status(), 1u);
  });
  ce::sim::RemoveStorageCard(device_);
  Step([&] {
    EXPECT_EQ(ce::WaitForSingleObject(process_, 6000), ce::WAIT_OBJECT_0);
    EXPECT_EQ(Mp3Status(), 0u);
  });
  EXPECT_FALSE(LogLines("close ").empty());
}

// Previous and next share one guard, by key or by button: held keys or quick taps skip at
// most one song every 500 ms, and the guard clears so that holding a key goes on skipping.
TEST_F(TunedeckAppTest, KeysAndButtonsSkipAtMostOneSongEvery500Ms) {
  enum Input { kRightKey, kLeftKey, kNextTap, kPreviousTap };
  struct Press {
    ce::DWORD atMs;
    Input input;
  };
  struct Case {
    const char* name;
    std::vector<Press> presses;
    size_t skips;
  };
  auto held = [](Input input) {
    std::vector<Press> out;
    for (ce::DWORD t = 0; t <= 1200; t += 150) out.push_back({t, input});  // a press every 150 ms
    return out;
  };
  const std::vector<Case> cases = {
      {"right key held 1.2 s", held(kRightKey), 3},
      {"left key held 1.2 s", held(kLeftKey), 3},
      {"next tapped twice quickly, then after 700 ms", {{0, kNextTap}, {200, kNextTap}, {700, kNextTap}}, 2},
      {"previous tapped twice quickly", {{0, kPreviousTap}, {200, kPreviousTap}}, 1},
      {"a key right after a button, then after 600 ms", {{0, kNextTap}, {150, kRightKey}, {600, kLeftKey}}, 2},
      {"a button right after a key", {{0, kLeftKey}, {300, kNextTap}}, 1},
  };
  Step([&] {
    Start();
    Tap(browser_, Row(0));  // the play view opens and plays the first song
    ce::Sleep(1000);
    const ce::HWND view = PlayView();
    ASSERT_TRUE(view);
    for (const Case& c : cases) {
      const size_t before = LogLines("open ").size();
      const ce::DWORD start = ce::GetTickCount();
      for (const Press& p : c.presses) {
        const ce::DWORD now = ce::GetTickCount() - start;
        if (p.atMs > now) ce::Sleep(p.atMs - now);
        switch (p.input) {
          case kRightKey:
            ce::PostMessage(view, ce::WM_KEYDOWN, ce::VK_RIGHT, 0);
            break;
          case kLeftKey:
            ce::PostMessage(view, ce::WM_KEYDOWN, ce::VK_LEFT, 0);
            break;
          case kNextTap:
            Tap(view, kNextButton);
            break;
          case kPreviousTap:
            Tap(view, kPreviousButton);
            break;
        }
      }
      ce::Sleep(700);  // the guard clears before the next case
      const auto opened = LogLines("open ");
      EXPECT_EQ(opened.size() - before, c.skips) << c.name;
      for (size_t i = before + 1; i < opened.size(); ++i) {
        EXPECT_GE(LineMs(opened[i]) - LineMs(opened[i - 1]), 500) << c.name << ": " << opened[i];
      }
    }
    EXPECT_EQ(Mp3Status(), 1u);  // every skip went on playing
  });
}

// The card comes in while a song from flash memory plays in the play view: the song stops,
// the play view goes, the database is prepared again and the songs view holds the card's
// songs, and a tap on one plays it from a play list built anew.
TEST_F(TunedeckAppTest, CardInsertionStopsThePlayViewAndTheSongsViewShowsTheCardsSongs) {
  std::string error;
  auto song = ce::sim::EncodeTone(ce::sim::SampleFormat::Mp3, {440.0, 8.0}, {}, &error);
  ASSERT_FALSE(song.empty()) << error;
  const auto tag = ce::sim::Id3v1Tag({u"Zulu Flash", u"Band", u"Flash"});  // sorts after the card's songs
  song.insert(song.end(), tag.begin(), tag.end());
  const fs::path flash = device_.FileSystemRoot() / "MyFlashDisk" / "Music";
  fs::create_directories(flash);
  std::ofstream(flash / "Zulu.mp3", std::ios::binary)
      .write(reinterpret_cast<const char*>(song.data()), static_cast<std::streamsize>(song.size()));
  ce::sim::RemoveStorageCard(device_);
  Step([&] {
    Start();
    Tap(browser_, Row(0));  // the only song: from flash, in the play view
    ce::Sleep(1000);
    ASSERT_TRUE(PlayView());
    EXPECT_EQ(Mp3Status(), 1u);
  });
  ce::sim::InsertStorageCard(device_);
  Step([&] {
    ce::Sleep(3000);  // the database is prepared again
    EXPECT_FALSE(PlayView());
    EXPECT_EQ(Mp3Status(), 0u);
    Tap(browser_, Row(0));  // now the first of the card's songs
    ce::Sleep(1000);
    EXPECT_TRUE(PlayView());
    EXPECT_EQ(Mp3Status(), 1u);
  });
  const auto opened = LogLines("open ");
  ASSERT_EQ(opened.size(), 2u) << ::testing::PrintToString(opened);
  EXPECT_NE(opened[0].find("\\MyFlashDisk\\Music\\Zulu.mp3"), std::string::npos) << opened[0];
  EXPECT_NE(opened[1].find("\\SDMMC\\Music\\Tones\\A440 v1.mp3"), std::string::npos) << opened[1];
  const std::string flashSession =
      opened[0].substr(opened[0].find("media#"), opened[0].find(" open") - opened[0].find("media#"));
  bool stopped = false, completed = false;
  for (const std::string& line : LogLines("stop ")) stopped |= line.find(flashSession + " ") != std::string::npos;
  for (const std::string& line : LogLines("complete ")) completed |= line.find(flashSession + " ") != std::string::npos;
  EXPECT_TRUE(stopped);
  EXPECT_FALSE(completed);
  EXPECT_EQ(LogLines("run ").size(), 2u);
}

}  // namespace
