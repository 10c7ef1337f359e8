// The application core's rules apart from the windows: the resume file, time texts, the speed
// ladder, the seek throttle, the completion rules, the storage-card test, the ignored keys and
// the ids of skin-made controls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ce/files.h"
#include "media/kinolet/screens/app_settings.h"
#include "media/kinolet/screens/completion_rules.h"
#include "media/kinolet/screens/resume_state.h"
#include "media/kinolet/screens/storage_card_path.h"
#include "media/kinolet/screens/time_text.h"
#include "media/kinolet/screens/trick_play.h"
#include "media/kinolet/skin/skin_control_list.h"
#include "media/kinolet/tests/fake_engine_port.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet {
namespace {

using test::FakeEnginePort;
using test::PlayerDevice;

// The same file seen from the device; the tests write and read it from the host as
// ShellDisk/VideoPlayer/ksStatus.bin.
const std::u16string kResume = u"\\ShellDisk\\VideoPlayer\\ksStatus.bin";

// The file is a 4-byte path length in bytes, the path in UTF-16 without a closing zero, and an
// 8-byte position. Ten units give 4 + 20 + 8 = 32 bytes.
TEST(ResumeState, TenUnitPathGivesThirtyTwoBytesAndReadsBack) {
  PlayerDevice dev;
  dev.Run([] {
    ResumeRecord r{u"\\SD\\ab.mp4", 1234567};
    ASSERT_EQ(r.path.size(), 10u);
    ASSERT_TRUE(ResumeState::Save(kResume, r));
    EXPECT_EQ(ce::GetFileAttributes(kResume.c_str()), 5u);  // read-only and system
    // A second save replaces the read-only file.
    r.position = -1;
    ASSERT_TRUE(ResumeState::Save(kResume, r));
    const auto back = ResumeState::Load(kResume);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->path, r.path);
    EXPECT_EQ(back->position, -1);
    // No temporary file may stay beside the real one after a save.
    EXPECT_EQ(ce::GetFileAttributes((kResume + u".tmp").c_str()), ce::INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(ResumeState::Save(kResume, ResumeRecord{u"", 0}));  // nothing playing: nothing written
  });
  // Read after the refused save with the empty path, so it also shows that this call left the
  // earlier record alone.
  const std::string bytes = dev.ReadHost("ShellDisk/VideoPlayer/ksStatus.bin");
  ASSERT_EQ(bytes.size(), 32u);
  // 0x14 is 20, the path's length in bytes and not in units. The explicit 4 is needed because the
  // literal contains zeros, which would otherwise end the string.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x14\0\0\0", 4));
  EXPECT_EQ(bytes.substr(4, 4), std::string("\\\0S\0", 4));
  EXPECT_EQ(bytes.substr(24), std::string(8, '\xFF'));
}

TEST(ResumeState, DamagedFilesGiveNoResume) {
  // Builds a file from a length field, that many path bytes and a tail for the position. The
  // stated length n and the real pathBytes are separate so that a case can make them disagree.
  auto record = [](uint32_t n, size_t pathBytes, size_t tail) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(n >> (8 * i)));
    s += std::string(pathBytes, 'a');
    return s + std::string(tail, '\0');
  };
  // Each case breaks one condition of the reader: a length must be there, be even, be at most 518
  // and fit in the file, with a full 8 bytes after the path. In "n past the end" 40 is claimed but
  // only 10 + 8 = 18 bytes follow.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"short header", "\x02\0\0"},
      {"odd length", record(3, 3, 8)},
      {"n above 518", record(520, 520, 8)},
      {"n past the end", record(40, 10, 8)},
      {"position cut", record(4, 4, 7)},
  };
  PlayerDevice dev;
  for (const auto& [name, bytes] : cases) {
    dev.Write("ShellDisk/VideoPlayer/ksStatus.bin", bytes);
    // The name is captured as name = name because a structured binding cannot be captured directly
    // in C++17.
    dev.Run([name = name] { EXPECT_FALSE(ResumeState::Load(kResume).has_value()) << name; });
  }
  dev.Run([] { EXPECT_FALSE(ResumeState::Load(u"\\ShellDisk\\VideoPlayer\\none.bin").has_value()); });
  // The longest path the reader takes: 259 units.
  dev.Write("ShellDisk/VideoPlayer/ksStatus.bin", record(518, 518, 8));
  dev.Run([] {
    const auto r = ResumeState::Load(kResume);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path.size(), 259u);
    EXPECT_EQ(r->position, 0);
  });
}

TEST(ResumeState, SurvivesADeviceRestart) {
  // Both devices share this folder, which therefore has to outlive the first one. The inner block
  // shuts the first device down before the second starts.
  auto dir = std::make_shared<ce::test::TempDir>();
  {
    PlayerDevice first(dir);
    first.Run([] {
      ASSERT_TRUE(ResumeState::Save(kResume, ResumeRecord{u"\\MyFlashDisk\\Video\\clip.mp4", 450000000}));
    });
  }
  PlayerDevice second(dir);
  second.Run([] {
    // Saved under kResume but loaded through DefaultPath, so the two must name the same file.
    const auto r = ResumeState::Load(ResumeState::DefaultPath());
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->path, u"\\MyFlashDisk\\Video\\clip.mp4");
    EXPECT_EQ(r->position, 450000000);
  });
}

TEST(TimeText, ShortAndLongForms) {
  struct Case {
    int64_t position, duration;
    const char16_t* text;
  };
  // The duration picks the form for both halves: below an hour 0:MM:SS, from an hour on HH:MM:SS,
  // so position 0 of a one-hour film reads 00:00:00. Fractions of a second are dropped: 61500 ms
  // is 0:01:01.
  const std::vector<Case> cases = {
      {3599000, 3599000, u"0:59:59 / 0:59:59"},     {3600000, 3600000, u"01:00:00 / 01:00:00"},
      {0, 3600000, u"00:00:00 / 01:00:00"},         {61500, 125000, u"0:01:01 / 0:02:05"},
      {36061000, 36061000, u"10:01:01 / 10:01:01"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatPositionText(c.position, c.duration, FormatDurationText(c.duration)), c.text) << c.position;
  }
  EXPECT_EQ(FormatClockText(3599000), u"0:59:59");
  EXPECT_EQ(FormatClockText(3600000), u"1:00:00");
  EXPECT_TRUE(DurationTextFits(40, 81));
  // Exactly twice the text, 80 for a text of 40, is already too little.
  EXPECT_FALSE(DurationTextFits(40, 80));  // a control narrower than twice the text: no duration
}

TEST(TrickPlay, ForwardLadderReturnsToNormalAndRewindStartsAgain) {
  FakeEnginePort engine;
  engine.state = IPlayerEnginePort::kRunning;
  engine.position = 50000000;
  CTrickPlay trick(engine);
  int shown = 0;
  trick.onSpeedChanged = [&] { ++shown; };
  std::vector<int32_t> speeds;
  for (int i = 0; i < 5; ++i) {
    trick.FastForward();
    speeds.push_back(trick.Speed());
  }
  EXPECT_EQ(speeds, (std::vector<int32_t>{2, 4, 8, 16, 32}));
  // Checked by its place in the log, so an engine call added before the seek shifts the index and
  // fails the test.
  EXPECT_EQ(engine.log[4], "reader seek 50000000");  // the reader starts where the graph was
  // Differs from the 50000000 at which the graph stood, so the check below shows that normal play
  // resumes where the reader got to.
  engine.readerPosition = 90000000;
  engine.log.clear();
  trick.FastForward();  // the sixth press: normal play at the reached position
  EXPECT_EQ(trick.Speed(), 1);
  EXPECT_EQ(engine.state, IPlayerEnginePort::kRunning);
  EXPECT_EQ(engine.position, 90000000);
  EXPECT_EQ(engine.log.back(), "run");

  trick.FastForward();
  trick.FastForward();
  EXPECT_EQ(trick.Speed(), 4);
  // From 4 a rewind goes straight to -2, without stopping at 1 and without keeping the size of the
  // old speed. Four more presses double it to -32.
  trick.FastRewind();  // switching direction starts at -2
  EXPECT_EQ(trick.Speed(), -2);
  for (int i = 0; i < 4; ++i) trick.FastRewind();
  EXPECT_EQ(trick.Speed(), -32);
  EXPECT_EQ(engine.log.back(), "speed 3 32");
  trick.FastRewind();
  EXPECT_EQ(trick.Speed(), 1);
  // The test makes 14 presses and each one changes the speed; it asks only for more than ten
  // notices.
  EXPECT_GT(shown, 10);
}

TEST(TrickPlay, RewindAtTheStartPausesAtNormalSpeedAndRefusedFormatsDoNothing) {
  FakeEnginePort engine;
  engine.state = IPlayerEnginePort::kRunning;
  engine.position = 0;
  CTrickPlay trick(engine);
  // At position 0 there is nothing to rewind, so the speed never leaves 1 and the pause is the
  // only engine call.
  trick.FastRewind();
  EXPECT_EQ(trick.Speed(), 1);
  EXPECT_EQ(engine.state, IPlayerEnginePort::kPaused);
  EXPECT_EQ(engine.log, std::vector<std::string>{"pause"});

  engine.log.clear();
  trick.SetRefused(true);
  trick.FastForward();
  trick.FastRewind();
  EXPECT_TRUE(engine.log.empty());

  // Play/pause at speed 1 clears the played marks before running a paused engine.
  int cleared = 0;
  trick.onClearPlayed = [&] { ++cleared; };
  // The rewind above left the engine paused, so this press runs it and the next one pauses it.
  // Refusing is still switched on here and affects only the two speed keys.
  trick.PlayPause();
  EXPECT_EQ(engine.state, IPlayerEnginePort::kRunning);
  EXPECT_EQ(cleared, 1);
  trick.PlayPause();
  EXPECT_EQ(engine.state, IPlayerEnginePort::kPaused);
  EXPECT_EQ(cleared, 1);
}

TEST(SeekThrottle, OnePerSecond) {
  CSeekThrottle throttle;
  EXPECT_TRUE(throttle.Allow(200));  // the first seek passes even right after boot
  // Time counts from the last seek let through: 1199 - 200 = 999 is too early. The refused call
  // does not restart the count, or 1200 would fail as well.
  EXPECT_FALSE(throttle.Allow(1199));
  EXPECT_TRUE(throttle.Allow(1200));
  EXPECT_FALSE(throttle.Allow(2000));
  EXPECT_TRUE(throttle.Allow(0xFFFFFFF0u));  // the tick count wraps
  // As unsigned numbers 0x400 - 0xFFFFFFF0 is 0x410, or 1040 ms, so the seek passes. A signed or
  // plain greater-than comparison would go wrong at the wrap.
  EXPECT_TRUE(throttle.Allow(0x400u));
}

class CompletionTest : public ::testing::Test {
 protected:
  CompletionTest() {
    // The files hold a single byte, so only their names can tell videos from music.
    for (const char* f : {"a.mp4", "b.mp3", "c.mp4", "d.mp3"}) dev_.Write(std::string("MyFlashDisk/Media/") + f, "x");
  }
  // Static, so the lambdas given to Run can call it without capturing the fixture.
  static std::u16string Path(const char* f) { return u"\\MyFlashDisk\\Media\\" + test::Wide(f); }
  PlayerDevice dev_;
};

TEST_F(CompletionTest, RepeatModesAndPlayOnce) {
  dev_.Run([] {
    FakeEnginePort engine;
    CCompletionRules rules;
    CNowPlayingList queue;
    ASSERT_TRUE(queue.AddFileAndSelect(Path("a.mp4").c_str()));
    // Repeat the queue with one item: it plays again from the start.
    queue.SetRepeatMode(2);
    engine.position = 300000000;
    EXPECT_EQ(rules.OnComplete(10000, engine, queue, false), CompletionAction::kReplay);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"seek 0", "run"}));
    // A second notice of video within a second is ignored.
    EXPECT_EQ(rules.OnComplete(10500, engine, queue, false), CompletionAction::kIgnored);
    // A medium shorter than a second is stopped, not rewound.
    engine.duration = 5000000;
    engine.log.clear();
    queue.SetRepeatMode(4);
    EXPECT_EQ(rules.OnComplete(12000, engine, queue, false), CompletionAction::kReplay);
    EXPECT_EQ(engine.log, (std::vector<std::string>{"stop", "run"}));

    // Play once: after every item played the current one opens paused.
    ASSERT_TRUE(queue.AddFileAndSelect(Path("b.mp3").c_str()));
    queue.SetRepeatMode(1);
    EXPECT_FALSE(OpensPaused(queue));
    EXPECT_EQ(rules.OnComplete(14000, engine, queue, false), CompletionAction::kAdvance);
    EXPECT_EQ(queue.GetCurrent()->GetPath(), Path("b.mp3"));
    EXPECT_FALSE(OpensPaused(queue));
    EXPECT_EQ(rules.OnComplete(16000, engine, queue, false), CompletionAction::kAdvance);
    // True only after the second notice, when both files have been played; after the first one
    // b.mp3 was still to come.
    EXPECT_TRUE(OpensPaused(queue));
  });
}

TEST_F(CompletionTest, BackgroundPlaySkipsVideos) {
  dev_.Run([] {
    FakeEnginePort engine;
    // The one-second rule is for video, so with this off the notices at 5000, 5100 and 5200 all
    // count.
    engine.video = false;
    CCompletionRules rules;
    CNowPlayingList queue;
    for (const char* f : {"b.mp3", "c.mp4", "a.mp4", "d.mp3"}) ASSERT_TRUE(queue.AddFileAndSelect(Path(f).c_str()));
    queue.SetRepeatMode(2);
    // Background play passes over c.mp4 and a.mp4 and lands on d.mp3. The foreground steps then
    // wrap to b.mp3 and take c.mp4, although it is a video.
    EXPECT_EQ(rules.OnComplete(5000, engine, queue, true), CompletionAction::kAdvance);
    EXPECT_EQ(queue.GetCurrent()->GetPath(), Path("d.mp3"));
    // In the foreground the next item is taken whatever it is.
    EXPECT_EQ(rules.OnComplete(5100, engine, queue, false), CompletionAction::kAdvance);
    EXPECT_EQ(queue.GetCurrent()->GetPath(), Path("b.mp3"));
    EXPECT_EQ(rules.OnComplete(5200, engine, queue, false), CompletionAction::kAdvance);
    EXPECT_EQ(queue.GetCurrent()->GetPath(), Path("c.mp4"));

    // A queue of videos only: once round, and no endless loop.
    CNowPlayingList videos;
    for (const char* f : {"a.mp4", "c.mp4"}) ASSERT_TRUE(videos.AddFileAndSelect(Path(f).c_str()));
    videos.SetRepeatMode(2);
    // No item here can be accepted in the background, so the search has to stop after one round of
    // the queue for the call to return at all.
    EXPECT_EQ(rules.OnComplete(9000, engine, videos, true), CompletionAction::kAdvance);
  });
}

TEST(StorageCardPath, CardFolderAndItsLookAlikes) {
  const std::u16string folder = StorageCardFolderText(u"Storage Card");
  EXPECT_EQ(folder, u"\\STORAGE CARD");
  struct Case {
    const char16_t* path;
    bool on;
  };
  // Case does not matter, but the folder name must be followed by a backslash or the end of the
  // path; otherwise "Storage Card2" would pass for the card.
  const std::vector<Case> cases = {
      {u"\\Storage Card\\Video\\a.mp4", true},
      {u"\\storage card\\a.mp4", true},
      {u"\\Storage Card", true},
      {u"\\Storage Card2\\Video\\a.mp4", false},
      {u"\\MyFlashDisk\\a.mp4", false},
      {u"\\", false},
      {u"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOnStorageCard(folder, c.path), c.on) << test::Narrow(c.path);
  EXPECT_FALSE(IsOnStorageCard(u"", u"\\Storage Card\\a.mp4"));
  // Without a card profile the folder text is "\": only "\" itself matches.
  EXPECT_TRUE(IsOnStorageCard(StorageCardFolderText(u""), u"\\"));
  EXPECT_FALSE(IsOnStorageCard(StorageCardFolderText(u""), u"\\SDMMC\\a.mp4"));
}

TEST(AppSettings, IgnoredKeysCategoriesAndLanguages) {
  const std::vector<uint32_t> enterEscape = {13, 27};
  // Empty parts, 0, negative numbers and words are all dropped, so the four spellings give the
  // same two keys.
  for (const char16_t* v : {u"13,27", u"13,,27", u",13,27,", u"13,0,-5,words,27"}) {
    EXPECT_EQ(ParseIgnoreKeys(v), enterEscape) << test::Narrow(v);
  }
  EXPECT_TRUE(ParseIgnoreKeys(u"").empty());
  EXPECT_TRUE(ParseIgnoreKeys(u",,,").empty());
  // The result is the number in the text plus one, with spaces ignored; "4" is out of range and
  // gives 0.
  EXPECT_EQ(StartCategoryOf(u"  2 "), 3);
  EXPECT_EQ(StartCategoryOf(u"1"), 2);
  EXPECT_EQ(StartCategoryOf(u"4"), 0);
  EXPECT_EQ(std::u16string(PlayerLanguageName(30)), u"English");
  EXPECT_EQ(std::u16string(PlayerLanguageName(-1)), u"English");
  EXPECT_EQ(std::u16string(PlayerLanguageName(23)), u"Portuguese - Brazil");
  const char16_t* text = u"\\a\\b.mp4";
  EXPECT_EQ(FindLastChar(text, u'\\'), text + 2);
  EXPECT_EQ(FindLastChar(text, u'x'), nullptr);
  EXPECT_EQ(FindLastChar(nullptr, u'x'), nullptr);
}

TEST(SkinControlList, IdsFrom9800AndNoSecondControl) {
  CSkinFile skin;
  skin.LoadText(
      "[ButtonA]\r\nNodeType=0\r\n[ButtonB]\r\nNodeType=0\r\n[Thing]\r\nNodeType=5\r\n[ButtonC]\r\nNodeType=0\r\n"
      "[TextD]\r\nNodeType=1\r\n[Plain]\r\nX=3\r\n");
  CSkinControlList list;
  const auto added = list.AddNodes(skin);
  ASSERT_EQ(added.size(), 4u);
  EXPECT_EQ(list.Find(u"ButtonA")->controlId, 9800);
  EXPECT_EQ(list.Find(u"ButtonB")->controlId, 9801);
  // [Thing] has a node type that makes no control, yet it uses up 9802, so ButtonC gets 9803. Ids
  // follow a node's place in the skin and not the number of controls made.
  EXPECT_EQ(list.Find(u"ButtonC")->controlId, 9803);
  EXPECT_EQ(list.Find(u"TextD")->controlId, 9804);
  EXPECT_EQ(list.Find(u"TextD")->nodeType, 1);
  EXPECT_EQ(list.Find(u"Thing"), nullptr);
  EXPECT_EQ(list.Find(u"Plain"), nullptr);
  // Names already in the list are skipped, so loading the skin again makes no second control and
  // leaves the four slots as they are.
  EXPECT_TRUE(list.AddNodes(skin).empty());  // a second load of the same skin
  EXPECT_EQ(list.Slots().size(), 4u);
}

}  // namespace
}  // namespace kinolet
