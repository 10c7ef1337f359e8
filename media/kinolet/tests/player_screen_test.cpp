// The player screen's repeat buttons: the cycle through the modes the skin has buttons for, and
// which button shows for a mode.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/audio.h"
#include "ce/windows.h"
#include "media/kinolet/screens/video_player.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/variant/qm7_player_app.h"

namespace kinolet {
namespace {

// Drives the video player dialog on a simulated device and checks what its buttons, volume, remote
// keys, compact layout and side screens do. A test writes the skin text first, then works inside
// the device's Run: it sets up the queue, key map or controller, hands them to the screen, and
// calls Create after that. The skin decides which controls exist, so the skin text is the main
// input of a case. The checks read the state of windows, the queue and the device volume, and the
// window is destroyed before the lambda's locals go.
TEST(PlayerScreenTest, RepeatCyclesThroughTheModesWithButtons) {
  struct Case {
    const char* what;
    std::vector<std::string> nodes;
    // The full order is 2, 4, 1, 2, and a mode without a button is skipped. With one and loop the
    // presses therefore alternate 4, 2, 4; with the list alone the mode settles on 1; with no
    // buttons it stays at 2.
    std::vector<int32_t> modes;  // after each press, from repeat 2
  } cases[] = {
      {"all three", {"ButtonRepeatOne", "ButtonRepeatList", "ButtonRepeatLoop"}, {4, 1, 2, 4}},
      {"list only", {"ButtonRepeatList"}, {1, 1}},
      {"one and loop", {"ButtonRepeatOne", "ButtonRepeatLoop"}, {4, 2, 4}},
      {"none", {}, {2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PlayerDevice dev;
    ASSERT_TRUE(Kinolet_Install(dev.device()));
    std::string skin;
    for (const std::string& n : c.nodes) skin += "[" + n + "]\r\nImageFile=none.bmp\r\nX=10\r\nY=10\r\n";
    // With no repeat nodes the file still gets a StaticTime node, so the "none" case is a skin
    // without these buttons rather than an empty file.
    dev.Write("ShellDisk/VideoPlayer/Skin/SkinVP.txt", skin.empty() ? std::string("[StaticTime]\r\nX=1\r\n") : skin);
    dev.Run([&] {
      CNowPlayingList queue;
      // Starting at 2 makes the first press of "list only" leave a mode that the skin has no
      // button for.
      queue.SetRepeatMode(2);
      CDialogVideoPlayer screen;
      screen.SetNowPlayingList(&queue);
      // A failed ASSERT returns from the lambda, not from the test, so the loop goes on with the
      // next case.
      ASSERT_TRUE(screen.Create(CDialogVideoPlayer::kTemplateId, nullptr));
      for (int32_t want : c.modes) {
        screen.CycleRepeat();
        EXPECT_EQ(queue.GetRepeatMode(), want);
        // One button shows: the mode's, or every present one when the skin lacks it.
        const ce::UINT own = want == 4   ? CDialogVideoPlayer::kIdRepeatOne
                             : want == 1 ? CDialogVideoPlayer::kIdRepeatList
                                         : CDialogVideoPlayer::kIdRepeatLoop;
        // After a press the mode has its own button, except in the "none" case. There Button gives
        // null for all three ids and the loop below has nothing to compare.
        const bool hasOwn = screen.Button(own) != nullptr;
        for (ce::UINT id :
             {CDialogVideoPlayer::kIdRepeatOne, CDialogVideoPlayer::kIdRepeatList, CDialogVideoPlayer::kIdRepeatLoop}) {
          if (CSkinImageButton* b = screen.Button(id)) {
            // In "all three" the first press gives 4, so the button for one must be visible and
            // the other two hidden.
            EXPECT_EQ(b->IsWindowVisible() != 0, !hasOwn || id == own) << id;
          }
        }
      }
      screen.DestroyWindow();
    });
  }
}

// Builds skin text with one node per name, all at the same position. The buttons overlap, which
// does not matter here because the tests read window flags, not pixels.
std::string Nodes(std::initializer_list<const char*> names, int x = 10) {
  std::string skin;
  for (const char* n : names)
    skin += std::string("[") + n + "]\r\nImageFile=none.bmp\r\nX=" + std::to_string(x) + "\r\nY=10\r\n";
  return skin;
}

// Reads the volume back from the device instead of asking the screen, so the checks see what was
// really set. The low and high halves of the value are the left and right channels.
uint32_t DeviceVolume() {
  ce::DWORD v = 0;
  ce::waveOutGetVolume(0, &v);
  return v;
}

// Walks the volume through its top, its bottom and mute, checking the complete state after each
// stage. The stages build on one another, so a step inserted in the middle changes the expected
// values after it.
TEST(PlayerScreenTest, VolumeButtonsFollowTheLevelsAndMute) {
  test::PlayerDevice dev;
  ASSERT_TRUE(Kinolet_Install(dev.device()));
  dev.Write("ShellDisk/VideoPlayer/Skin/SkinVP.txt",
            Nodes({"ButtonAudioLoud", "ButtonAudioLow", "ButtonAudioSound", "ButtonAudioMute", "VolumeImage"}) +
                "[VolumeIcon]\r\nImageFile=none.bmp\r\nX=12\r\nY=12\r\nWidth=10\r\nHeight=8\r\n");
  dev.Run([&] {
    // Level 7 of 8 (no level file: level j is j * 65535 / 8).
    ce::waveOutSetVolume(0, 57343u * 0x10001u);
    // Created after the volume is set, because the screen has to start from the device's current
    // level: 7 * 65535 / 8 = 57343.
    CDialogVideoPlayer screen;
    ASSERT_TRUE(screen.Create(CDialogVideoPlayer::kTemplateId, nullptr));
    CSkinImageButton* loud = screen.Button(CDialogVideoPlayer::kIdAudioLoud);
    CSkinImageButton* low = screen.Button(CDialogVideoPlayer::kIdAudioLow);
    CSkinImageButton* sound = screen.Button(CDialogVideoPlayer::kIdAudioSound);
    CSkinImageButton* mute = screen.Button(CDialogVideoPlayer::kIdAudioMute);
    // The state check below dereferences these pointers, so a missing button must end the run
    // here.
    ASSERT_TRUE(loud && low && sound && mute);
    auto state = [&](bool loudOn, bool lowOn, bool muted, uint32_t level) {
      EXPECT_EQ(loud->IsEnabledFlag(), loudOn);
      EXPECT_EQ(low->IsEnabledFlag(), lowOn);
      EXPECT_EQ(screen.IsMuted(), muted);
      // Mute and sound are a pair of which exactly one shows: the mute button while muted, the
      // sound button otherwise.
      EXPECT_EQ(mute->IsWindowVisible() != 0, muted);
      EXPECT_EQ(sound->IsWindowVisible() != 0, !muted);
      // Multiplying by 0x10001 copies a 16-bit level into both channels: 8191 is 0x1FFF and gives
      // 0x1FFF1FFF.
      EXPECT_EQ(DeviceVolume(), level * 0x10001u);
    };
    state(true, true, false, 57343);
    screen.VolumeUp();  // the top: louder is refused from now on
    state(false, true, false, 65535);
    // Eight steps lead from level 8 to 0: 65535, 57343, 49151 and so on down to 8191, then 0.
    for (int i = 0; i < 8; ++i) screen.VolumeDown();
    state(true, false, true, 0);  // the bottom mutes
    screen.ToggleMute();          // unmuting a silent control steps up once
    state(true, true, false, 8191);
    screen.ToggleMute();
    // The device is silent, yet both buttons stay enabled: they follow the remembered level 1, not
    // the output. At the bottom, level 0 itself disables the lower button.
    state(true, true, true, 0);
    screen.ToggleMute();  // back to the level set last
    state(true, true, false, 8191);
    screen.VolumeDown();
    state(true, false, true, 0);
    screen.VolumeUp();  // a step from mute unmutes first
    // The result is level 1, not 2: the step that unmuting takes from silence and the button's own
    // step do not add up.
    state(true, true, false, 8191);
    screen.DestroyWindow();
  });
}

// Loads a key map from text, sends one key through a message loop and compares the repeat mode,
// the shuffle flag and the window's existence. Key codes in the map are hexadecimal, with or
// without a 0x prefix.
TEST(PlayerScreenTest, RemoteKeysRunTheirActionsAndSwallowTheRest) {
  // Mode and Mode2 share the key 0x4D: the first field in the matching order wins.
  const std::string keys = "[VideoPlayer]\r\nMode=4D\r\nMode2=4D\r\nAudioMute=0x52\r\nClose=1B\r\n";
  struct Case {
    const char* what;
    std::string keyMap;
    ce::WPARAM key;
    int32_t repeat;  // from 2
    bool shuffle;    // from off
    bool closed;
  } cases[] = {
      {"mode cycles the repeat", keys, 0x4D, 4, false, false},
      {"other key swallowed", keys, 0x41, 2, false, false},
      {"close key", keys, 0x1B, 2, false, true},
      {"no VideoPlayer node", "[Explorer]\r\nMode=4D\r\n", 0x4D, 2, false, false},
      {"mode2 alone toggles random", "[VideoPlayer]\r\nMode2=52\r\n", 0x52, 2, true, false},
      {"a code past one byte is no key", "[VideoPlayer]\r\nMode=14D\r\n", 0x4D, 2, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PlayerDevice dev;
    ASSERT_TRUE(Kinolet_Install(dev.device()));
    dev.Write("ShellDisk/VideoPlayer/Skin/SkinVP.txt",
              Nodes({"ButtonRepeatOne", "ButtonRepeatList", "ButtonRepeatLoop", "ButtonRandom", "ButtonOrdinal"}));
    dev.Run([&] {
      CKeyMapFile keyMap;
      // The map and the queue are declared before the screen, so they outlive it; the screen is
      // given pointers to both.
      keyMap.LoadText(c.keyMap);
      CNowPlayingList queue;
      queue.SetRepeatMode(2);
      queue.SetShuffle(false);
      CDialogVideoPlayer screen;
      screen.SetNowPlayingList(&queue);
      screen.SetKeyMap(&keyMap);
      ASSERT_TRUE(screen.Create(CDialogVideoPlayer::kTemplateId, nullptr));
      // Kept in a local because the close key destroys the window, and the check after the loop
      // still needs the old handle.
      const ce::HWND window = screen.m_hWnd;
      // The key comes through the thread's loop, which offers it to the window chain first.
      ce::PostMessage(window, ce::WM_KEYDOWN, c.key, 0);
      ce::PostMessage(window, ce::WM_KEYUP, c.key, 0);
      ce::MSG msg{};
      // PeekMessage ends the loop once the queue is empty, where GetMessage would block. Messages
      // that the key's action posts in turn are handled in the same loop.
      while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE)) {
        // A nonzero result means the key was consumed, so it must not be translated or dispatched
        // as well.
        if (!mfc::CWnd::WalkPreTranslateTree(window, &msg)) {
          ce::TranslateMessage(&msg);
          ce::DispatchMessage(&msg);
        }
      }
      EXPECT_EQ(queue.GetRepeatMode(), c.repeat);
      EXPECT_EQ(queue.GetShuffle(), c.shuffle);
      EXPECT_EQ(screen.ClosedByCloseMessage(), c.closed);
      EXPECT_EQ(ce::IsWindow(window) == ce::FALSE, c.closed);
      // In the close case the window is already gone; the other cases still have to destroy it.
      if (screen.m_hWnd) screen.DestroyWindow();
    });
  }
}

// Enters and leaves the compact layout and checks that leaving it restores the earlier visibility
// instead of simply showing every control.
TEST(PlayerScreenTest, CompactLayoutRestoresOnlyTheControlsItHid) {
  test::PlayerDevice dev;
  ASSERT_TRUE(Kinolet_Install(dev.device()));
  // The help button is hidden by the skin; the compact layout must not show it afterwards.
  dev.Write(
      "ShellDisk/VideoPlayer/Skin/SkinVP.txt",
      Nodes({"ButtonSmall3", "ButtonPlay3", "ButtonPause3", "ButtonFull3", "ButtonClose"}) +
          "[ButtonHelp]\r\nImageFile=none.bmp\r\nShowWindow=0\r\n[StaticTime]\r\nX=1\r\nWidth=50\r\nHeight=20\r\n");
  dev.Run([&] {
    CDialogVideoPlayer screen;
    ASSERT_TRUE(screen.Create(CDialogVideoPlayer::kTemplateId, nullptr));
    auto visible = [&](int id) { return ce::IsWindowVisible(screen.GetDlgItemHandle(id)) != ce::FALSE; };
    EXPECT_TRUE(visible(CDialogVideoPlayer::kIdSmall3));
    // This button has a skin node like the small one but starts hidden: the two swap places when
    // the layout changes.
    EXPECT_FALSE(visible(CDialogVideoPlayer::kIdFull3));
    screen.EnterCompact();
    EXPECT_TRUE(screen.IsCompact());
    EXPECT_FALSE(visible(CDialogSkin::kButtonClose));
    EXPECT_FALSE(visible(CDialogVideoPlayer::kIdTime));
    EXPECT_FALSE(visible(CDialogVideoPlayer::kIdSmall3));
    EXPECT_TRUE(visible(CDialogVideoPlayer::kIdFull3));
    // Nothing plays: the compact play button, never the normal one.
    EXPECT_TRUE(visible(CDialogVideoPlayer::kIdPlay3));
    EXPECT_FALSE(visible(CDialogVideoPlayer::kIdPause3));
    screen.LeaveCompact();
    EXPECT_FALSE(screen.IsCompact());
    EXPECT_TRUE(visible(CDialogSkin::kButtonClose));
    EXPECT_TRUE(visible(CDialogVideoPlayer::kIdTime));
    EXPECT_FALSE(visible(CDialogSkin::kButtonHelp));
    EXPECT_TRUE(visible(CDialogVideoPlayer::kIdSmall3));
    EXPECT_FALSE(visible(CDialogVideoPlayer::kIdFull3));
    // The compact play button must disappear again, although it has a node of its own in the skin.
    EXPECT_FALSE(visible(CDialogVideoPlayer::kIdPlay3));
    screen.DestroyWindow();
  });
}

// Records what the player asks of the application.
struct RecordingController : IScreenController {
  // Names are kept in call order, so a comparison with the expected list also catches extra or
  // repeated calls.
  std::vector<std::string> calls;
  int32_t ReturnToExplorer(CDialogSkin*) override { return Note("explorer"); }
  int32_t BrowseForPlayList(CDialogSkin*) override { return Note("browse"); }
  int32_t CloseScreen(CDialogSkin*) override { return Note("close"); }
  int32_t HideScreen(CDialogSkin*) override { return Note("hide"); }
  int32_t OnStorageRemoved(CDialogSkin*) override { return Note("removed"); }
  int32_t OnStorageInserted(CDialogSkin*) override { return Note("inserted"); }
  int32_t UpdateLanguage(CDialogSkin* screen, ce::WPARAM) override {
    // Forwards to the screen without recording. The cast holds because the test attaches this
    // controller to a CDialogVideoPlayer and nothing else.
    static_cast<CDialogVideoPlayer*>(screen)->UpdateLanguage();
    return 0;
  }
  bool IsBackgroundPlay() const override { return false; }
  int32_t MessageBox(ce::HWND, const char16_t*) override { return Note("message"); }
  int32_t Note(const char* what) {
    calls.push_back(what);
    return 1;
  }
};

// Replaces the side screens with functions that return a chosen result, then checks which one
// opened and what the player asked of the controller. Result 1031 leads to the explorer, 1078 to
// browsing, and 2 to no request.
TEST(PlayerScreenTest, TitleBarAndListButtonsOpenTheirScreensAndActOnTheResult) {
  struct Case {
    const char* what;
    ce::UINT command;
    int32_t result;
    std::string opened;
    std::vector<std::string> calls;
  } cases[] = {
      {"about", CDialogSkin::kButtonHelp, 1, "about", {}},
      {"settings on the video page", CDialogSkin::kButtonSetting, 1, "settings 1", {}},
      {"play list back to the explorer", CDialogVideoPlayer::kIdList, 1031, "list", {"explorer"}},
      {"play list to browse", CDialogVideoPlayer::kIdList, 1078, "list", {"browse"}},
      {"play list closed", CDialogVideoPlayer::kIdList, 2, "list", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::PlayerDevice dev;
    ASSERT_TRUE(Kinolet_Install(dev.device()));
    dev.Write("ShellDisk/VideoPlayer/Skin/SkinVP.txt", Nodes({"ButtonList"}));
    dev.Run([&] {
      RecordingController app;
      CDialogVideoPlayer screen;
      screen.SetApp(&app);
      std::string opened;
      // The functions capture the case and the opened name by reference, so they may be called
      // only while this run lasts.
      screen.SetSideScreens({[&](CDialogVideoPlayer&) {
                               opened = "about";
                               return c.result;
                             },
                             [&](CDialogVideoPlayer&, int32_t page) {
                               opened = "settings " + std::to_string(page);
                               return c.result;
                             },
                             [&](CDialogVideoPlayer&) {
                               opened = "list";
                               return c.result;
                             }});
      ASSERT_TRUE(screen.Create(CDialogVideoPlayer::kTemplateId, nullptr));
      // Drops whatever Create asked of the controller, leaving just the calls that the command
      // causes.
      app.calls.clear();
      // SendMessage returns after the command is handled, so the results can be checked at once.
      // The zero high word of the parameter is the notification code of a plain click.
      ce::SendMessage(screen.m_hWnd, ce::WM_COMMAND, c.command, 0);
      EXPECT_EQ(opened, c.opened);
      EXPECT_EQ(app.calls, c.calls);
      screen.SetApp(nullptr);
      screen.DestroyWindow();
    });
  }
}

}  // namespace
}  // namespace kinolet
