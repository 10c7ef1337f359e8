// The play view's song logic on a fake graph and the real Songstore: play modes, the 3-s rule
// of previous, invalid files, and the volume and seek thumbs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "ce/sim/media.h"
#include "ce/sim/sample_media.h"
#include "media/songstore/songstore_module.h"
#include "media/tunedeck/library/music_library.h"
#include "media/tunedeck/tests/fake_graph.h"
#include "media/tunedeck/view/play_control.h"
#include "platform/tests/test_device.h"

namespace {

using namespace tunedeck;

// Stands in for the view: it keeps the timer state and each status value in the order sent, so a
// test can look at the last one.
struct Host : IPlayHost {
  void StartRepeatTimer() override { timer = true; }
  void StopRepeatTimer() override { timer = false; }
  void SetMp3Status(uint32_t v) override { status.push_back(v); }
  mfc::CString InvalidText() override { return u""; }
  bool timer = false;
  std::vector<uint32_t> status;
};

class PlayControlTest : public ::testing::Test {
 protected:
  PlayControlTest() : device_(ce::test::Options(dir_)), process_(device_.NewProcess(u"Tunedeck")) {
    EXPECT_TRUE(Songstore_Install(device_));
    // At 3000 bytes the songs are big enough to be accepted; the test with invalid files rewrites
    // one with 1000. The titles are in alphabetical order, so Alpha is index 0 and Delta index 3
    // in the sorted play list.
    for (const char* t : {"Alpha", "Bravo", "Charlie", "Delta"})
      Song(std::string("SDMMC/Music/") + t + ".mp3", t, 3000);
  }
  // Size must be at least 128, because the tag is copied over the last 128 bytes, where ID3v1
  // keeps it. The title is widened character by character, so it has to be plain ASCII. Calling it
  // again for the same path replaces the file.
  void Song(const std::string& path, const std::string& title, size_t size) {
    std::vector<uint8_t> bytes(size, 0);
    const auto tag = ce::sim::Id3v1Tag({std::u16string(title.begin(), title.end()), u"Band", u"Record"});
    std::copy(tag.begin(), tag.end(), bytes.end() - 128);
    const auto host = device_.FileSystemRoot() / path;
    std::filesystem::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Runs body with a play list of every song by title and a control over it.
  void WithControl(const std::function<void(CPlayControl&, test::FakePlayer&, CSongstoreBinding&)>& body) {
    process_->Run([&] {
      CSongstoreBinding library;
      // A failed ASSERT inside this lambda leaves only the lambda: the test is marked as failed
      // and body does not run.
      ASSERT_TRUE(library.Load());
      ASSERT_TRUE(library.PrepareDatabase());
      library.SetOrderType(0);
      library.SortPlayList(library.GetOrderType(), library.GetLevelType());
      test::FakePlayer player;
      // Built last, because it is given the item count of the sorted play list. It is also
      // destroyed first, while the player and the library it was given still exist.
      CPlayControl control(state_, player, library, host_, library.GetItemCount(kListPlayList));
      body(control, player, library);
    });
  }
  // Lets the tests compare with the library's own entry at an index instead of a title written out
  // by hand.
  mfc::CString Title(CSongstoreBinding& library, int32_t i) {
    CFileInfo info;
    library.GetMusicItem(i, &info, kListPlayList);
    return info.m_strTitle;
  }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
  // Held by the fixture and not by the control, so the tests can read the current and start index
  // directly.
  PlayState state_;
  Host host_;
};

TEST_F(PlayControlTest, NormalModeStopsWhenTheRoundReturnsToTheStartIndex) {
  WithControl([&](CPlayControl& control, test::FakePlayer& player, CSongstoreBinding& library) {
    ASSERT_EQ(control.SongCount(), 4);
    control.OpenPicked(1);
    EXPECT_EQ(control.Shown().title, Title(library, 1));
    EXPECT_EQ(player.GetState(), kPlaying);
    EXPECT_EQ(state_.start, 1);
    std::vector<int32_t> order;
    for (int i = 0; i < 3; ++i) {
      control.Completion();
      order.push_back(state_.current);
      EXPECT_EQ(player.GetState(), kPlaying);
    }
    // From start index 1 the round runs 2, 3 and then wraps to 0, so three completions play on and
    // the fourth reaches index 1 again.
    EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 0}));
    control.Completion();  // back at the start index: shown, not playing
    EXPECT_EQ(state_.current, 1);
    EXPECT_EQ(player.GetState(), kStopped);
    EXPECT_FALSE(control.Shown().toggleChecked);
    EXPECT_EQ(control.Shown().title, Title(library, 1));
    EXPECT_EQ(host_.status.back(), 0u);
  });
}

TEST_F(PlayControlTest, RepeatGoesRoundAndRandomModesShuffle) {
  WithControl([&](CPlayControl& control, test::FakePlayer& player, CSongstoreBinding&) {
    control.OpenPicked(0);
    control.SetModeToggles(false, true);
    for (int i = 0; i < 9; ++i) control.Completion();
    // Nine steps from index 0 in a list of four pass the start index twice without stopping and
    // end at 1.
    EXPECT_EQ(state_.current, 9 % 4);
    EXPECT_EQ(player.GetState(), kPlaying);

    // Random once: one shuffled round from the current song, then stop.
    control.SetModeToggles(true, false);
    EXPECT_EQ(state_.mode, kModeRandomOnce);
    // A multiset, so that a song played twice shows up as well as one left out. The current song
    // counts as the first of the round, which leaves three completions for the others.
    std::multiset<int32_t> played{state_.current};
    for (int i = 0; i < 3; ++i) {
      control.Completion();
      played.insert(state_.current);
      EXPECT_EQ(player.GetState(), kPlaying);
    }
    EXPECT_EQ(played, (std::multiset<int32_t>{0, 1, 2, 3}));
    control.Completion();
    EXPECT_EQ(player.GetState(), kStopped);

    // Random repeat: reshuffles and goes on.
    control.ApplyToggle(true);
    control.SetModeToggles(true, true);
    // Ten completions are more than two rounds of four, so the loop crosses the point where random
    // once would have stopped.
    for (int i = 0; i < 10; ++i) {
      control.Completion();
      EXPECT_EQ(player.GetState(), kPlaying) << i;
    }
  });
}

TEST_F(PlayControlTest, PreviousRestartsAfterThreeSecondsAndWrapsAtTheStart) {
  WithControl([&](CPlayControl& control, test::FakePlayer& player, CSongstoreBinding&) {
    control.OpenPicked(0);
    // The limit is strict: at exactly 30,000,000 units the song before is chosen, here index 3 by
    // wrapping from 0, and one unit more restarts the current song.
    player.graph.position = 3 * 10'000'000;  // exactly 3 s: still the song before
    control.Previous(false);
    EXPECT_EQ(state_.current, 3);
    EXPECT_EQ(player.GetState(), kPlaying);
    EXPECT_EQ(state_.start, 3);  // a click moves the start index
    player.graph.position = 3 * 10'000'000 + 1;
    control.Previous(true);
    EXPECT_EQ(state_.current, 3);  // restarted
    control.Next(true);
    EXPECT_EQ(state_.current, 0);
    EXPECT_EQ(state_.start, 3);  // the keys leave it alone
  });
}

TEST_F(PlayControlTest, SmallOrMissingFilesShowTheInvalidTextAndPreviousAndNextStayUsable) {
  // Rewritten before the library is prepared. The entry still takes index 1 in the play list, so
  // the file is refused when it is opened and not when the list is built.
  Song("SDMMC/Music/Bravo.mp3", "Bravo", 1000);  // 1000 bytes: too small to be a song
  WithControl([&](CPlayControl& control, test::FakePlayer& player, CSongstoreBinding& library) {
    control.OpenPicked(1);
    EXPECT_TRUE(control.Invalid());
    EXPECT_EQ(control.Shown().title, mfc::CString(u"Invalid File"));
    EXPECT_FALSE(control.Shown().playEnabled);
    EXPECT_TRUE(control.Shown().nextEnabled);
    EXPECT_TRUE(control.Shown().previousEnabled);
    EXPECT_NE(player.GetState(), kPlaying);
    control.ApplyToggle(true);
    control.Next(false);
    EXPECT_FALSE(control.Invalid());
    EXPECT_EQ(control.Shown().title, Title(library, 2));
    EXPECT_TRUE(control.Shown().playEnabled);
    // Removed after the play list was built, so the list still names Delta and Next arrives at an
    // entry whose file is gone.
    std::filesystem::remove(device_.FileSystemRoot() / "SDMMC/Music/Delta.mp3");
    control.Next(false);
    EXPECT_TRUE(control.Invalid());
    EXPECT_EQ(library.GetItemCount(kListPlayList), 4);  // the play list is untouched
  });
}

// On the real media layer: random bytes named ".mp3" show the invalid-file text; a cut MP3
// plays what it holds and its end moves on to the next song; the play list stays whole.
TEST_F(PlayControlTest, NoiseIsInvalidAndACutSongPlaysToItsEnd) {
  ASSERT_TRUE(ce::sim::InstallQuartz(device_));
  std::vector<uint8_t> noise(50000);
  // A fixed seed gives the same bytes on each run. The top 8 bits are used because the low bits of
  // such a generator repeat after short periods.
  uint32_t x = 7;
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  std::string error;
  auto cut = ce::sim::EncodeTone(ce::sim::SampleFormat::Mp3, {440.0, 4.0}, {}, &error);
  ASSERT_FALSE(cut.empty()) << error;
  // Cut before the tag is appended, so the file loses its second half of sound but still ends with
  // a complete tag.
  cut.resize(cut.size() / 2);
  for (auto [name, bytes] : {std::pair{"Alpha", noise}, std::pair{"Bravo", cut}}) {
    // The + 5 fits because both names have five letters; a name of another length needs this
    // changed. The loop works on copies, so appending the tag leaves noise and cut as they were.
    const auto tag = ce::sim::Id3v1Tag({std::u16string(name, name + 5), u"Band", u"Record"});
    bytes.insert(bytes.end(), tag.begin(), tag.end());
    const auto host = device_.FileSystemRoot() / "SDMMC" / "Music" / (std::string(name) + ".mp3");
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The setup of WithControl is repeated here because that helper always builds a FakePlayer, and
  // this test needs a CGraphPlayer on the real media layer.
  process_->Run([&] {
    CSongstoreBinding library;
    ASSERT_TRUE(library.Load());
    ASSERT_TRUE(library.PrepareDatabase());
    library.SetOrderType(0);
    library.SortPlayList(library.GetOrderType(), library.GetLevelType());
    CGraphPlayer player;
    CPlayControl control(state_, player, library, host_, library.GetItemCount(kListPlayList));
    // Passes the player's end of file on to the control. The tests on the fake graph call
    // Completion themselves instead.
    struct Next : IPlayCompletion {
      CPlayControl* control;
      void OnPlayComplete() override { control->Completion(); }
    } next;
    next.control = &control;
    player.SetCompletion(&next);
    control.OpenPicked(0);  // Alpha: noise
    EXPECT_TRUE(control.Invalid());
    EXPECT_EQ(control.Shown().title, mfc::CString(u"Invalid File"));
    EXPECT_FALSE(control.Shown().playEnabled);
    control.ApplyToggle(true);
    control.Next(false);  // Bravo: the first half of a 4-s song
    ASSERT_FALSE(control.Invalid());
    control.ApplyToggle(true);
    EXPECT_EQ(player.GetState(), kPlaying);
    // The cut song holds about 2 s, so after 2.5 s its end has been reached and the completion is
    // waiting.
    ce::Sleep(2500);
    player.OnGraphEvent();         // the end of what the file holds
    EXPECT_EQ(state_.current, 2);  // the next song follows
    EXPECT_EQ(library.GetItemCount(kListPlayList), 4);
  });
}

TEST(PlayThumbsTest, VolumeAndSeekThumbs) {
  struct Case {
    int32_t thumb, range, level;
  };
  // 5 % of the range is level 1, 0.5 % level 0.
  for (const Case& c : {Case{10, 200, 1}, Case{1, 200, 0}, Case{0, 200, 0}, Case{100, 200, 5}, Case{199, 200, 9},
                        Case{200, 200, 10}, Case{19, 200, 1}, Case{20, 200, 1}, Case{5, 0, 0}}) {
    // The level is thumb x 10 / range, truncated: 199 of 200 is 9.95 and gives 9. Small values are
    // the exception, as 10 of 200 would be 0.5 but gives 1. A range of 0 gives level 0 and must
    // not divide.
    EXPECT_EQ(VolumeLevelOfThumb(c.thumb, c.range), c.level) << c.thumb << "/" << c.range;
  }
  // 7 x 146 / 10 = 102.2, truncated to 102.
  EXPECT_EQ(ThumbOfVolumeLevel(7, 146), 102);
  // Half of 26.1 s is 13.06 s, shown as 00:13. In the next case the thumb is at the end of 100
  // minutes, which is past what two digits can show, so the text is 99:99.
  EXPECT_EQ(SeekThumbText(261'224'489, 73, 146), mfc::CString(u"00:13"));
  EXPECT_EQ(SeekThumbText(100LL * 60 * 10'000'000, 146, 146), mfc::CString(u"99:99"));
}

}  // namespace
