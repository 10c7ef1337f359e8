// The base application's screen switching: the command line's start category and folder, the
// explorer closed while the player waits behind it, card removal emptying the queue of card
// items before the explorer rescans, and the program loop's message filter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/kinolet/screens/media_explore.h"
#include "media/kinolet/library/media_types.h"
#include "media/kinolet/screens/player_app.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/variant/qm7_media_explore.h"
#include "media/kinolet/variant/qm7_player_app.h"
#include "media/kinolet/variant/qm7_video_player.h"

namespace kinolet::player_app_test {
namespace {

using test::PlayerDevice;

// Records the queue as the explorer sees it when told that the card is gone.
class ProbeExplorer : public CDialogMediaExplore {
 public:
  int32_t OnStorageRemoved() override {
    seen.clear();
    if (queue != nullptr) {
      for (int32_t i = 0; i < queue->GetItemCount(); ++i) seen.push_back(test::Narrow(queue->GetItem(i)->GetPath()));
    }
    ++removals;
    return CDialogMediaExplore::OnStorageRemoved();
  }
  CNowPlayingList* queue = nullptr;
  std::vector<std::string> seen;
  int removals = 0;
};

class TestApp : public CPlayerApp {
 public:
  explicit TestApp(const char16_t* commandLine) { m_lpCmdLine = commandLine; }
  void UseProbe() {
    auto probe = std::make_unique<ProbeExplorer>();
    probe->queue = queue_.get();
    probe_ = probe.get();
    explorer_ = std::move(probe);
  }
  ProbeExplorer* probe_ = nullptr;
};

class TestQM7App : public CQM7PlayerApp {
 public:
  CDialogVideoPlayer* MakePlayer() {
    player_ = std::make_unique<CQM7DialogVideoPlayer>();
    player_->SetApp(this);
    player_->SetHost(this);
    player_->SetNowPlayingList(queue_.get());
    player_->SetEngine(engine_.get());
    return player_->Create(CDialogVideoPlayer::kTemplateId, nullptr) ? player_.get() : nullptr;
  }
};

bool Pending(ce::HWND window, ce::UINT msg) {
  ce::MSG m{};
  return ce::PeekMessage(&m, window, msg, msg, ce::PM_REMOVE) != ce::FALSE;
}

class PlayerAppTest : public ::testing::Test {
 protected:
  PlayerAppTest() {
    EXPECT_TRUE(Kinolet_Install(dev_.device()));
    dev_.Write("SDMMC/Video/a.mp4", "x");
    dev_.Write("SDMMC/Video/c.mp4", "x");
    dev_.Write("MyFlashDisk/b.mp4", "x");
    dev_.Write("ShellDisk/VideoPlayer/Skin/SkinVP.txt", "[StaticTime]\r\nX=1\r\n");
  }
  PlayerDevice dev_;
};

TEST_F(PlayerAppTest, CommandLineSetsStartCategoryOrStartFolder) {
  const struct Case {
    const char16_t* commandLine;
    bool categoryStart;
    int32_t category;  // the explorer's start category when set
    const char16_t* startFolder;
  } cases[] = {
      {u"1", true, 2, u""},
      {u" 2 ", true, 3, u""},
      {u"3", true, 4, u""},
      {u"4", false, 0, u""},
      {u"\\SDMMC\\Video", false, 0, u"\\SDMMC\\Video"},
      {u"\"\\SDMMC\\Video\\\"", false, 0, u"\\SDMMC\\Video\\"},
      {u"\\NoSuchFolder", false, 0, u""},
      {u"\\SDMMC\\Video\\a.mp4", false, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(test::Narrow(c.commandLine));
    dev_.Run([&] {
      TestApp app(c.commandLine);
      ASSERT_TRUE(app.InitApplication());
      app.LoadSettings();
      ASSERT_TRUE(app.SetUpExplorer());
      EXPECT_EQ(app.CategoryStart(), c.categoryStart);
      if (c.categoryStart) {
        EXPECT_EQ(app.ExplorerScreen()->GetCategory(), c.category);
      }
      EXPECT_EQ(test::Narrow(app.StartFolder()), test::Narrow(c.startFolder));
      // Nothing of the probe is left behind in the folder.
      ce::WIN32_FIND_DATA found{};
      const ce::HANDLE find = ce::FindFirstFile(u"\\SDMMC\\Video\\*.dat", &found);
      EXPECT_EQ(find, ce::INVALID_HANDLE_VALUE);
      if (find != ce::INVALID_HANDLE_VALUE) ce::FindClose(find);
      app.ExitInstance();
    });
  }
}

// Parameter 1 "FileFormat" decides, from the start, which files the explorer lists.
TEST_F(PlayerAppTest, TheFileFormatParameterTakesEffectAtStart) {
  dev_.Run([&] {
    CRegMng().SetIntValue(1, 0x2);  // AVI only
    TestApp app(u"");
    ASSERT_TRUE(app.InitApplication());
    EXPECT_EQ(TheMediaTypeFilter().GetFlags(), 0x2u);
    EXPECT_EQ(TheMediaTypeFilter().GetVideoPatterns(), u"*.AVI; *.FLV; ");
    EXPECT_EQ(TheMediaTypeFilter().GetAudioPatterns(), u"");
    app.ExitInstance();
  });
}

TEST_F(PlayerAppTest, ClosingTheExplorerBringsBackTheWaitingPlayer) {
  dev_.Run([&] {
    TestApp app(u"");
    ASSERT_TRUE(app.InitApplication());
    app.LoadSettings();
    ASSERT_TRUE(app.SetUpExplorer());
    CDialogMediaExplore& explorer = *app.ExplorerScreen();
    ASSERT_TRUE(explorer.Create(CPlayerApp::kExplorerTemplate, nullptr));
    app.GetPlayerScreen();
    CDialogVideoPlayer* player = app.PlayerScreen();
    ASSERT_NE(player, nullptr);
    player->SetApp(&app);
    ASSERT_TRUE(player->Create(CDialogVideoPlayer::kTemplateId, nullptr));
    player->ShowWindow(ce::SW_SHOW);

    // The player goes back to the explorer and waits behind it.
    app.ReturnToExplorer(player);
    EXPECT_EQ(app.WaitingScreen(), player);
    EXPECT_TRUE(app.IsBackgroundPlay());
    EXPECT_FALSE(player->IsWindowVisible());
    EXPECT_TRUE(explorer.IsWindowVisible());

    // Closing the explorer now shows the player again; the program goes on.
    app.CloseScreen(&explorer);
    EXPECT_EQ(app.WaitingScreen(), nullptr);
    EXPECT_TRUE(player->IsWindowVisible());
    EXPECT_FALSE(explorer.IsWindowVisible());
    EXPECT_TRUE(ce::IsWindow(explorer.m_hWnd));

    // With nothing waiting, closing the explorer ends both windows (the program's end).
    const ce::HWND playerWindow = player->m_hWnd;
    app.CloseScreen(&explorer);
    EXPECT_FALSE(ce::IsWindow(playerWindow));
    EXPECT_FALSE(explorer.m_hWnd && ce::IsWindow(explorer.m_hWnd));
    app.ExitInstance();
  });
}

TEST_F(PlayerAppTest, DeviceBuildOpensItsExplorerOverThePlayerAndGoesBack) {
  dev_.Run([&] {
    TestQM7App app;
    ASSERT_TRUE(app.InitApplication());
    CDialogVideoPlayer* player = app.MakePlayer();
    ASSERT_NE(player, nullptr);
    player->ShowWindow(ce::SW_SHOW);

    // Made on first use, over the player: the player is neither hidden nor remembered.
    ASSERT_EQ(app.ReturnToExplorer(player), 1);
    CDialogMediaExplore* explorer = app.ExplorerScreen();
    ASSERT_NE(dynamic_cast<CQM7DialogMediaExplore*>(explorer), nullptr);
    EXPECT_TRUE(explorer->IsWindowVisible());
    EXPECT_TRUE(player->IsWindowVisible());
    EXPECT_EQ(app.WaitingScreen(), nullptr);
    EXPECT_EQ(explorer->GetCategory(), kCategoryMyVideo);

    // Closing it hides it and brings the player to the front; the next return reuses it.
    app.CloseScreen(explorer);
    EXPECT_FALSE(explorer->IsWindowVisible());
    EXPECT_TRUE(player->IsWindowVisible());
    EXPECT_EQ(ce::GetForegroundWindow(), player->m_hWnd);
    ASSERT_EQ(app.ReturnToExplorer(player), 1);
    EXPECT_EQ(app.ExplorerScreen(), explorer);
    EXPECT_TRUE(explorer->IsWindowVisible());
    app.ExitInstance();
  });
}

TEST_F(PlayerAppTest, CardRemovalEmptiesTheQueueOfCardItemsBeforeTheExplorerRescans) {
  dev_.Run([&] {
    test::WriteText(ce::HKEY_LOCAL_MACHINE, u"System\\StorageManager\\Profiles\\SDMemory", u"Folder", u"SDMMC");
    TestApp app(u"");
    ASSERT_TRUE(app.InitApplication());
    CNowPlayingList& queue = *app.Queue();
    queue.RemoveAllItems();
    ASSERT_TRUE(queue.AddFile(u"\\SDMMC\\Video\\a.mp4"));
    ASSERT_TRUE(queue.AddFile(u"\\MyFlashDisk\\b.mp4"));
    ASSERT_TRUE(queue.AddFile(u"\\SDMMC\\Video\\c.mp4"));
    queue.SetCurrent(queue.GetItem(2));
    app.UseProbe();

    app.OnAppTimer(CPlayerApp::kCardRemovedTimer);
    ASSERT_EQ(app.probe_->removals, 1);
    EXPECT_EQ(app.probe_->seen, std::vector<std::string>{"\\MyFlashDisk\\b.mp4"});
    EXPECT_EQ(queue.GetItemCount(), 1);
    EXPECT_EQ(queue.GetCurrent(), nullptr);
    app.ExitInstance();
  });
}

TEST_F(PlayerAppTest, OpeningReplacesTheQueueWithTheListAndPlayingAppendsCheckedItems) {
  dev_.Write("SDMMC/Music/x.mp3", "x");
  dev_.Write("SDMMC/Music/y.mp3", "x");
  dev_.Write("SDMMC/Music/z.jpg", "x");
  dev_.Run([&] {
    TestApp app(u"");
    ASSERT_TRUE(app.InitApplication());
    CNowPlayingList& queue = *app.Queue();
    queue.RemoveAllItems();
    ASSERT_TRUE(queue.AddFile(u"\\MyFlashDisk\\b.mp4"));
    CMediaList folder(u"Music");
    ASSERT_TRUE(folder.AddFile(u"\\SDMMC\\Music\\x.mp3"));
    ASSERT_TRUE(folder.AddFile(u"\\SDMMC\\Music\\y.mp3"));
    ASSERT_TRUE(folder.AddFile(u"\\SDMMC\\Music\\z.jpg"));
    auto paths = [&queue] {
      std::vector<std::string> out;
      for (int32_t i = 0; i < queue.GetItemCount(); ++i) out.push_back(test::Narrow(queue.GetItem(i)->GetPath()));
      return out;
    };

    // Opening music from another list: the queue becomes that list, the item current, the
    // player made but left hidden until its open timer plays.
    ASSERT_TRUE(app.OpenItem(folder.GetItem(1), true));
    EXPECT_EQ(paths(), (std::vector<std::string>{"\\SDMMC\\Music\\x.mp3", "\\SDMMC\\Music\\y.mp3"}));
    ASSERT_NE(queue.GetCurrent(), nullptr);
    EXPECT_EQ(test::Narrow(queue.GetCurrent()->GetPath()), "\\SDMMC\\Music\\y.mp3");
    ASSERT_NE(app.PlayerScreen(), nullptr);
    EXPECT_FALSE(app.PlayerScreen()->IsWindowVisible());

    // Playing the checked items: photos and unchecked ones stay out, the rest go after the queue.
    queue.RemoveAllItems();
    ASSERT_TRUE(queue.AddFile(u"\\MyFlashDisk\\b.mp4"));
    folder.GetItem(0)->SetChecked(true);
    folder.GetItem(2)->SetChecked(true);
    ASSERT_TRUE(app.PlayItems(folder.GetItem(0), false));
    EXPECT_EQ(paths(), (std::vector<std::string>{"\\MyFlashDisk\\b.mp4", "\\SDMMC\\Music\\x.mp3"}));
    EXPECT_EQ(test::Narrow(queue.GetCurrent()->GetPath()), "\\SDMMC\\Music\\x.mp3");
    EXPECT_TRUE(app.PlayerScreen()->IsWindowVisible());
    // A photo is never played; nothing is queued.
    EXPECT_FALSE(app.PlayItems(folder.GetItem(2), true));
    EXPECT_EQ(queue.GetItemCount(), 2);
    // Opening an unchecked item with only the checked ones taken: it is not queued, so the queue
    // starts at its first item (not at its last).
    CMediaList three(u"Three");
    for (const char16_t* f : {u"\\SDMMC\\Music\\x.mp3", u"\\SDMMC\\Music\\y.mp3", u"\\MyFlashDisk\\b.mp4"})
      ASSERT_TRUE(three.AddFile(f));
    three.GetItem(0)->SetChecked(true);
    three.GetItem(2)->SetChecked(true);
    ASSERT_TRUE(app.OpenItem(three.GetItem(1), false));
    EXPECT_EQ(paths(), (std::vector<std::string>{"\\SDMMC\\Music\\x.mp3", "\\MyFlashDisk\\b.mp4"}));
    EXPECT_EQ(test::Narrow(queue.GetCurrent()->GetPath()), "\\SDMMC\\Music\\x.mp3");
    app.ExitInstance();
  });
}

// The application's filter takes a copy, as the loop hands it the message it took.
template <class App>
bool Filter(App& app, ce::MSG msg) {
  return app.PreTranslateMessage(&msg) != ce::FALSE;
}

TEST_F(PlayerAppTest, LoopFilterSwallowsIgnoredKeysAndClosesOnTheCloseMessage) {
  dev_.Write("ShellDisk/VideoPlayer/Skin/AppSettingsFile.txt",
             "IgnoreKeysMessage=13,,27\r\nCloseMessageID=33000\r\nCOMMAND_TO_CLOSE=WM_TEST_PLAYER_CLOSE\r\n");
  dev_.Run([&] {
    TestApp app(u"");
    ASSERT_TRUE(app.InitApplication());
    app.LoadSettings();
    ASSERT_TRUE(app.SetUpExplorer());
    CDialogMediaExplore& explorer = *app.ExplorerScreen();
    ASSERT_TRUE(explorer.Create(CPlayerApp::kExplorerTemplate, nullptr));
    explorer.ShowWindow(ce::SW_SHOW);
    const ce::HWND other = ce::HWND{};

    EXPECT_EQ(app.IgnoredKeys(), (std::vector<uint32_t>{13, 27}));
    EXPECT_TRUE(Filter(app, ce::MSG{other, ce::WM_KEYDOWN, 13, 0, 0, {}}));
    EXPECT_TRUE(Filter(app, ce::MSG{explorer.m_hWnd, ce::WM_KEYUP, 27, 0, 0, {}}));
    EXPECT_FALSE(Filter(app, ce::MSG{explorer.m_hWnd, ce::WM_KEYDOWN, 65, 0, 0, {}}));
    // The character of Enter goes to the dialog manager (through the explorer's chain).
    EXPECT_TRUE(Filter(app, ce::MSG{explorer.m_hWnd, ce::WM_CHAR, 13, 0, 0, {}}));

    // The close message, to any window, closes the program through the explorer.
    EXPECT_TRUE(Filter(app, ce::MSG{other, 33000, 0, 0, 0, {}}));
    EXPECT_TRUE(Pending(explorer.m_hWnd, ce::WM_CLOSE));

    // The renamed CLOSE, SHOWWINDOW and HIDEWINDOW act only when addressed to the explorer.
    const ce::UINT close = ce::RegisterWindowMessage(u"WM_TEST_PLAYER_CLOSE");
    EXPECT_EQ(app.Messages()[kMsgClose], close);
    EXPECT_FALSE(Filter(app, ce::MSG{other, close, 0, 0, 0, {}}));
    EXPECT_TRUE(Filter(app, ce::MSG{explorer.m_hWnd, close, 0, 0, 0, {}}));
    EXPECT_TRUE(Pending(explorer.m_hWnd, ce::WM_CLOSE));
    EXPECT_TRUE(Filter(app, ce::MSG{explorer.m_hWnd, app.Messages()[kMsgHideWindow], 0, 0, 0, {}}));
    EXPECT_FALSE(explorer.IsWindowVisible());
    EXPECT_TRUE(Filter(app, ce::MSG{explorer.m_hWnd, app.Messages()[kMsgShowWindow], 0, 0, 0, {}}));
    EXPECT_TRUE(explorer.IsWindowVisible());
    // The fonts still read the application's settings file once the explorer is up.
    ASSERT_NE(CSettingsFile::Current(), nullptr);
    EXPECT_EQ(CSettingsFile::Current()->GetInt(u"CloseMessageID", 0), 33000);
    app.ExitInstance();
  });
}

}  // namespace
}  // namespace kinolet::player_app_test
