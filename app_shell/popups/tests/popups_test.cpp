// The busy cursor, the power-loss countdown and the multimedia warning in virtual time on the
// default image.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "app_shell/shellcommon/stand_ins.h"
#include "app_shell/startdeck/tests/launcher_device.h"
#include "app_shell/warden/warden.h"
#include "ce/gdi.h"
#include "ce/sim/power.h"
#include "drivers/airwave/airwave_module.h"

namespace launchertest {
namespace {

constexpr ce::POINT kYes{144, 208};  // centres of the two buttons (480x272)
constexpr ce::POINT kNo{334, 208};
constexpr ce::RECT kCount{50, 151, 430, 170};

class PopupsTest : public LauncherDevice {
 protected:
  void FillScreen(ce::COLORREF colour) {
    InHost([&] {
      const ce::HDC screen = ce::GetDC(ce::HWND{});
      const ce::RECT all{0, 0, 480, 272};
      const ce::HBRUSH brush = ce::CreateSolidBrush(colour);
      ce::FillRect(screen, &all, brush);
      ce::DeleteObject(brush);
      ce::ReleaseDC(ce::HWND{}, screen);
    });
  }
  // The bounding box of the pixels that are not `colour`.
  ce::RECT Painted(uint32_t colour) {
    const ce::sim::Image s = Screen();
    ce::RECT box{s.width, s.height, -1, -1};
    for (int y = 0; y < s.height; ++y) {
      for (int x = 0; x < s.width; ++x) {
        if ((s.At(x, y) & 0xFFFFFF) == colour) continue;
        box.left = std::min<int>(box.left, x);
        box.top = std::min<int>(box.top, y);
        box.right = std::max<int>(box.right, x + 1);
        box.bottom = std::max<int>(box.bottom, y + 1);
      }
    }
    return box;
  }
  void ShowAlert(bool show) {
    InHost([&] {
      if (show) {
        LumUiShowAlertDlg(u"alert");
      } else {
        LumUiHideAlertDlg();
      }
    });
  }
  int UnplugWindows() {
    int n = 0;
    for (const auto& w : ce::sim::ListWindows(*device_)) n += w.title == shell::kTitleUnplug ? 1 : 0;
    return n;
  }
};

TEST_F(PopupsTest, BusyCursorDrawsItsFrameSquareOverTheScreenAsItWasAtTheFirstShow) {
  struct Case {
    uint32_t project;
    ce::RECT within;
  } cases[] = {{501, {206, 102, 275, 171}}, {141, {200, 96, 280, 176}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.project);
    Model m = ImageModel();
    m.flags[u"Project_Define"] = c.project;
    Boot(m);
    InHost([&] {
      FillScreen(ce::RGB(255, 0, 0));
      Start(u"LumCursor.exe");
      Wait(1000);
      const ce::RECT box = Painted(0xFF0000);
      EXPECT_GE(box.left, c.within.left);
      EXPECT_GE(box.top, c.within.top);
      EXPECT_LE(box.right, c.within.right);
      EXPECT_LE(box.bottom, c.within.bottom);
      EXPECT_LT(box.left, box.right);
      if (c.project == 141) {
        EXPECT_LT(box.left, 206);  // the whole 80 x 80 frame
      }
      // A second show keeps the first snapshot: blue painted meanwhile is covered by red again.
      FillScreen(ce::RGB(0, 0, 255));
      Post(shell::kTitleCursor, shell::WM_AP_CURSOR_SHOW);
      Wait(500);
      EXPECT_EQ(Screen().At(10, 10) & 0xFFFFFF, 0xFF0000u);
      // Hidden, then shown again: the new snapshot is blue.
      Post(shell::kTitleCursor, shell::WM_AP_CURSOR_HIDE);
      Wait(300);
      FillScreen(ce::RGB(0, 0, 255));
      Post(shell::kTitleCursor, shell::WM_AP_CURSOR_SHOW);
      Wait(500);
      EXPECT_EQ(Screen().At(10, 10) & 0xFFFFFF, 0x0000FFu);
    });
    TearDown();
  }
}

TEST_F(PopupsTest, UnplugCountsThirtyToZeroThenBroadcastsPowerOff) {
  Boot(ImageModel());
  InHost([&] {
    auto launcher = Recorder(u"LauncherRec.exe", u"Startdeck");
    auto music = Recorder(u"MusicRec.exe", u"Music");
    auto video = Recorder(u"VideoRec.exe", u"ksMediaPlayerWindow");
    const int64_t start = device_->NowMs();
    Start(u"Unplug.exe");
    Wait(100);
    EXPECT_EQ(music->Of(shell::WM_AP_POWER_LOST).size(), 1u);
    EXPECT_EQ(video->WParams(shell::WM_AP_MEDIA_CONTROL), (std::vector<ce::WPARAM>{0}));
    const auto up = launcher->Of(ce::WM_LBUTTONUP);
    ASSERT_EQ(up.size(), 1u);
    EXPECT_EQ(ce::GET_X_LPARAM(up[0].l), -100);
    EXPECT_EQ(ce::GET_Y_LPARAM(up[0].l), -100);
    // One distinct count each second: 30 ... 0.
    std::vector<ce::sim::Image> counts;
    while (UnplugWindows() > 0 && device_->NowMs() - start < 40000) {
      counts.push_back(Screen(&kCount));
      Wait(1000);
    }
    std::set<std::vector<uint32_t>> distinct;
    for (const auto& c : counts) distinct.insert(c.argb);
    EXPECT_EQ(distinct.size(), 31u);
    const auto off = launcher->Of(shell::WM_AP_POWER_OFF);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_GE(off[0].ms - start, 30000);
    EXPECT_LE(off[0].ms - start, 32000);
    EXPECT_EQ(UnplugWindows(), 0);
  });
}

// Between two steps of a test the device's clock stands still, however long the host takes
// (a loaded machine): the countdown is where the steps left it, and so is what is on screen
// when the test ends.
TEST_F(PopupsTest, TheCountdownWaitsForTheTestsNextStep) {
  Boot(ImageModel());
  std::shared_ptr<Recording> launcher;
  InHost([&] {
    launcher = Recorder(u"LauncherRec.exe", u"Startdeck");
    Start(u"Unplug.exe");
    Wait(2000);
  });
  const int64_t stepEnded = device_->NowMs();
  const ce::sim::Image count = Screen(&kCount);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the host busy elsewhere
  EXPECT_EQ(device_->NowMs(), stepEnded);
  EXPECT_EQ(ce::sim::CountDifferentPixels(Screen(&kCount), count), 0);
  InHost([&] { EXPECT_EQ(UnplugWindows(), 1); });
}

TEST_F(PopupsTest, AnAlertInFrontHoldsTheCountAtThirty) {
  Boot(ImageModel());
  InHost([&] {
    auto launcher = Recorder(u"LauncherRec.exe", u"Startdeck");
    Start(u"Unplug.exe");
    Wait(500);
    const ce::sim::Image thirty = Screen(&kCount);
    Wait(5000);
    ShowAlert(true);
    Wait(3000);
    ShowAlert(false);
    Wait(1000);  // the next tick shows 30 again
    EXPECT_EQ(ce::sim::CountDifferentPixels(Screen(&kCount), thirty), 0);
    Wait(25000);
    EXPECT_EQ(launcher->Of(shell::WM_AP_POWER_OFF).size(), 0u);
    Wait(7000);
    EXPECT_EQ(launcher->Of(shell::WM_AP_POWER_OFF).size(), 1u);
  });
}

TEST_F(PopupsTest, PowerBackWhileAnAlertIsInFrontEndsUnplugWithoutACountdown) {
  Boot(ImageModel());
  InHost([&] {
    auto launcher = Recorder(u"LauncherRec.exe", u"Startdeck");
    ShowAlert(true);
    Wait(500);
    Start(u"Unplug.exe");
    Wait(2000);
    EXPECT_EQ(UnplugWindows(), 1);  // waits behind the alert
    ShowAlert(false);
    Wait(2000);
    EXPECT_EQ(UnplugWindows(), 0);
    Wait(35000);
    EXPECT_EQ(launcher->Of(shell::WM_AP_POWER_OFF).size(), 0u);
  });
}

TEST_F(PopupsTest, UnplugButtonsAndASecondInstance) {
  Boot(ImageModel());
  InHost([&] {
    auto launcher = Recorder(u"LauncherRec.exe", u"Startdeck");
    auto video = Recorder(u"VideoRec.exe", u"ksMediaPlayerWindow");
    Start(u"Unplug.exe");
    Wait(500);
    Start(u"Unplug.exe");  // ends at once
    Wait(500);
    EXPECT_EQ(UnplugWindows(), 1);
    // Pressed on yes, slid off and lifted outside: nothing.
    Drag({kYes, {kYes.x + 40, kYes.y}, {300, 100}});
    Wait(1000);
    EXPECT_EQ(UnplugWindows(), 1);
    EXPECT_EQ(launcher->Of(shell::WM_AP_POWER_OFF).size(), 0u);
    // No: the paused players resume and the window ends.
    Tap(kNo.x, kNo.y);
    Wait(1000);
    EXPECT_EQ(UnplugWindows(), 0);
    EXPECT_EQ(video->WParams(shell::WM_AP_MEDIA_CONTROL), (std::vector<ce::WPARAM>{0, 1}));
    EXPECT_EQ(launcher->Of(shell::WM_AP_POWER_OFF).size(), 0u);
    // Yes: powers off at once.
    // The first Unplug served the strings and is gone: each lookup now waits out its time.
    Start(u"Unplug.exe");
    Wait(8000);
    Tap(kYes.x, kYes.y);
    Wait(500);
    EXPECT_EQ(launcher->Of(shell::WM_AP_POWER_OFF).size(), 1u);
    Wait(2000);
    EXPECT_EQ(UnplugWindows(), 0);
  });
}

// A damaged picture, the background or the buttons', still leaves a count that runs and
// buttons that answer: No ends the countdown without a power-off.
TEST_F(PopupsTest, UnplugWithADamagedPictureStillCountsAndAnswers) {
  for (const char* picture : {"480X272BackGround.png", "480X320ConfirmButton.png"}) {
    SCOPED_TRACE(picture);
    Boot(ImageModel());
    const auto file = device_->FileSystemRoot() / "ShellDisk/Shell/ZOVORad/480X272" / picture;
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "\x89PNG\r\n\x1a\n damaged";
    InHost([&] {
      auto launcher = Recorder(u"LauncherRec.exe", u"Startdeck");
      Start(u"Unplug.exe");
      Wait(1500);
      const ce::sim::Image first = Screen(&kCount);
      Wait(1000);
      EXPECT_NE(Screen(&kCount).argb, first.argb) << "the count runs";
      Tap(kNo.x, kNo.y);
      Wait(1000);
      EXPECT_EQ(UnplugWindows(), 0);
      EXPECT_EQ(launcher->Of(shell::WM_AP_POWER_OFF).size(), 0u);
    });
    TearDown();
  }
}

struct WarningCase {
  uint32_t target;  // TO_LAUNCH_VIDEO_DTV
  bool accept;
  uint32_t video, dtv;  // acceptance flags afterwards
  std::vector<ce::WPARAM> launches;
};

class CautionboxTest : public PopupsTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(CautionboxTest, AnswerSetsTheFlagAndAsksWardenAgain) {
  const WarningCase& c = GetParam();
  Model m = ImageModel();
  m.flags[u"TO_LAUNCH_VIDEO_DTV"] = c.target;
  Boot(m);
  InHost([&] {
    auto warden = Recorder(u"WardenRec.exe", u"Warden");
    Start(u"Cautionbox.exe");
    Wait(1000);
    EXPECT_EQ(UnplugWindows(), 1);
    Tap(c.accept ? kYes.x : kNo.x, kYes.y);
    Wait(3000);
    EXPECT_EQ(UnplugWindows(), 0);
    EXPECT_EQ(LumRegistryGetFlag(u"ACEPT_LAUNCH_VIDEO"), c.video);
    EXPECT_EQ(LumRegistryGetFlag(u"ACEPT_LAUNCH_DTV"), c.dtv);
    EXPECT_EQ(warden->WParams(shell::WM_AP_LAUNCH_APP), c.launches);
  });
}

INSTANTIATE_TEST_SUITE_P(Answers, CautionboxTest,
                         ::testing::Values(WarningCase{0, true, 1, 0, {7}}, WarningCase{1, true, 0, 1, {9}},
                                           WarningCase{2, true, 0, 0, {}}, WarningCase{0, false, 0, 0, {}},
                                           WarningCase{1, false, 0, 0, {}}, WarningCase{2, false, 0, 0, {}}));

// The warning's title stands clear below the box's red top line at both sizes.
TEST_F(PopupsTest, WarningTitleStandsClearOfTheRedLine) {
  for (const bool large : {true, false}) {
    SCOPED_TRACE(large ? "480x272" : "320x240");
    Model m = ImageModel();
    m.real_fonts = true;
    if (!large) {
      m.width = 320;
      m.height = 240;
    }
    Boot(m);
    InHost([&] {
      Start(u"Cautionbox.exe");
      Wait(1000);
    });
    const ce::sim::Image shot = Screen();
    const int left = large ? 170 : 166, right = left + 120;
    int line = -1, title = -1;  // the red line's last row, the title's first
    for (int y = 0; y < 100 && title < 0; ++y) {
      for (int x = left; x < right; ++x) {
        const uint32_t p = shot.At(x, y);
        const int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
        if (r > 150 && g < 120 && b < 120) line = y;
        if (line >= 0 && y > line && r > 200 && g > 200 && b > 200) title = y;
      }
    }
    ASSERT_GE(line, 0) << "the red line";
    ASSERT_GT(title, 0) << "the title";
    EXPECT_GE(title - line, 5) << "line ends at " << line << ", title starts at " << title;
    TearDown();
  }
}

TEST_F(PopupsTest, VideoLaunchGoesThroughTheWarningWithWarden) {
  Boot(ImageModel());
  ASSERT_TRUE(shell::InstallShellStandIns(*device_));
  ASSERT_TRUE(Warden_Install(*device_, std::u16string(kFolder) + u"Warden.exe"));
  ASSERT_TRUE(Airwave_Install(*device_, std::u16string(kFolder) + u"Airwave.dll"));
  InHost([&] {
    Start(u"Warden.exe");
    Wait(8000);  // its boot, the launcher included
    ASSERT_TRUE(WindowExists(shell::kTitleWarden));
    Post(shell::kTitleWarden, shell::WM_AP_LAUNCH_APP, shell::kLaunchVideo);
    Wait(2000);
    ASSERT_EQ(UnplugWindows(), 1);  // the warning
    EXPECT_FALSE(WindowExists(shell::kTitleVideo));
    Tap(kYes.x, kYes.y);
    Wait(5000);
    EXPECT_EQ(UnplugWindows(), 0);
    EXPECT_TRUE(WindowExists(shell::kTitleVideo));
    EXPECT_EQ(LumRegistryGetFlag(u"ACEPT_LAUNCH_VIDEO"), 0u);
  });
}

}  // namespace
}  // namespace launchertest
