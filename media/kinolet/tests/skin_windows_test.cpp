// The skinned windows on the device: a button's frames as it is pressed, checked and disabled,
// its held tool-tip and its sounds; the key-colour cut-outs of the controls' pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ce/audio.h"
#include "ce/kernel.h"
#include "ce/sim/audio.h"
#include "ce/windows.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "ce/sim/coredll.h"
#include "ce/sim/power.h"
#include "media/kinolet/skin/image_button.h"
#include "media/kinolet/skin/image_slider.h"
#include "media/kinolet/skin/image_static.h"
#include "media/kinolet/skin/list_static.h"
#include "media/kinolet/skin/power_static.h"
#include "media/kinolet/skin/volume_ctrl.h"
#include "media/kinolet/skin/wnd_slider.h"
#include "media/kinolet/skin/message_box.h"
#include "media/kinolet/skin/text_static.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/tests/screen_test_support.h"
#include "mfc/cwnd.h"

namespace kinolet {
namespace {

using test::PlayerDevice;

// Serves the thread's messages for ms of device time.
void PumpFor(ce::DWORD ms) {
  const ce::DWORD end = ce::GetTickCount() + ms;
  // The signed difference stays right when the 32-bit tick count wraps: with end = 5 and a count
  // of 0xFFFFFFFB it is 10, so the loop goes on.
  while (static_cast<int32_t>(end - ce::GetTickCount()) > 0) {
    ce::MSG msg;
    while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE)) ce::DispatchMessage(&msg);
    ce::Sleep(10);
  }
  // A last pass for messages that came due during the final sleep, such as a timer or a paint.
  ce::MSG msg;
  while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE)) ce::DispatchMessage(&msg);
}

// A 24-bit strip of four 8x6 frames, frame i filled with grey level 40 * (i + 1).
std::string Strip() {
  ce::sim::Image strip = test::Picture(32, 6, 0);
  for (int i = 0; i < 4; ++i) {
    // Grey levels 40, 80, 120 and 160, so the frames can be told apart.
    const auto grey = static_cast<uint8_t>(40 * (i + 1));
    test::FillPicture(strip, i * 8, 0, 8, 6, test::Rgb(grey, grey, grey));
  }
  return test::BmpFile(strip);
}

// Stands in for the player's screen and counts button clicks. WM_COMMAND carries the notification
// code in the high word of wParam and the control's id in the low word. Messages still go on to
// the base class after counting.
struct Parent : mfc::CWnd {
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override {
    if (msg == ce::WM_COMMAND && (wParam >> 16) == ce::BN_CLICKED) ++clicks;
    return mfc::CWnd::WindowProc(msg, wParam, lParam);
  }
  int clicks = 0;
};

class SkinWindowsTest : public ::testing::Test {
 protected:
  // The picture is written before a test body runs, so it is there when a control loads it inside
  // Run.
  SkinWindowsTest() { dev_.Write("ShellDisk/VideoPlayer/Skin/button.bmp", Strip()); }
  PlayerDevice dev_;
};

TEST_F(SkinWindowsTest, ButtonFramesFollowPressCheckAndDisable) {
  dev_.Run([] {
    Parent parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    CSkinImageButton button;
    // Created with a size of 1 x 1; loading the image gives the window the size of one frame,
    // which is checked below.
    ASSERT_TRUE(button.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, ce::RECT{100, 100, 101, 101}, &parent, 9800));
    ASSERT_TRUE(button.LoadImage(u"\\ShellDisk\\VideoPlayer\\Skin\\button.bmp", true, 0xFF00FF, 4));
    ce::RECT rc{};
    button.GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 8);  // one frame's size
    EXPECT_EQ(rc.bottom - rc.top, 6);
    // Pending messages are served before the frame is read, here and after the changes below.
    PumpFor(50);
    EXPECT_EQ(button.LastFrame(), 0);
    // The message goes straight to the button's window procedure, in client coordinates, so the
    // tests need no stylus input.
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(2, 2));
    PumpFor(50);
    EXPECT_EQ(button.LastFrame(), 2);
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(2, 2));
    PumpFor(50);
    EXPECT_EQ(parent.clicks, 1);
    // A checked button shows frame 2, the same as a pressed one.
    button.SetChecked(true);
    PumpFor(50);
    EXPECT_EQ(button.LastFrame(), 2);
    // Unchecked first, so that frame 3 below is due to the disabling alone.
    button.SetChecked(false);
    button.SetEnabled(false);
    PumpFor(50);
    EXPECT_EQ(button.LastFrame(), 3);
    button.DestroyWindow();
    parent.DestroyWindow();
  });
}

TEST_F(SkinWindowsTest, HeldToolTipShowsAfterHalfASecondAndHidesAfterFive) {
  dev_.Run([] {
    Parent parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    CSkinImageButton button;
    ASSERT_TRUE(button.Create(u"Play", ce::WS_CHILD | ce::WS_VISIBLE, ce::RECT{100, 100, 160, 130}, &parent, 9800));
    button.SetToolTipText(u"Play the file");
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(10, 5));
    // 450 ms is just short of the half second; the next 100 ms pass it.
    PumpFor(450);
    EXPECT_FALSE(button.ToolTipShown());
    PumpFor(100);
    ASSERT_TRUE(button.ToolTipShown());
    // The tip is a top-level window whose title is its text, so it can be found without asking the
    // button.
    const ce::HWND tip = ce::FindWindow(nullptr, u"Play the file");
    ASSERT_TRUE(tip);
    ce::RECT rc{};
    ce::GetWindowRect(tip, &rc);
    // The button sits at (100, 100) and the press at (10, 5) in it: 100 + 10 = 110 and 100 + 5 +
    // 15 = 120.
    EXPECT_EQ(rc.left, 110);  // the press point in the parent, 15 pixels lower
    EXPECT_EQ(rc.top, 120);
    // The tip came up about 500 ms after the press, so its five seconds end near 5500 ms. This
    // wait ends near 5450 ms and the next near 5650 ms, one on either side.
    PumpFor(4900);
    EXPECT_TRUE(button.ToolTipShown());
    PumpFor(200);
    EXPECT_FALSE(button.ToolTipShown());
    EXPECT_FALSE(ce::IsWindow(tip));
    // Ends the first press, so that the next one starts afresh.
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(10, 5));

    // Released early: no tip; a held tip goes on release and when the stylus leaves.
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(10, 5));
    PumpFor(200);
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(10, 5));
    // 800 ms after the press in total: the release has to cancel the pending tip, or it would
    // appear during this wait.
    PumpFor(600);
    EXPECT_FALSE(button.ToolTipShown());
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(10, 5));
    PumpFor(600);
    EXPECT_TRUE(button.ToolTipShown());
    // x = 80 lies outside the 60-pixel-wide button. The tip is gone on return from the message,
    // with no pumping in between.
    ce::SendMessage(button.m_hWnd, ce::WM_MOUSEMOVE, ce::MK_LBUTTON, ce::MAKELPARAM(80, 5));
    EXPECT_FALSE(button.ToolTipShown());
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(80, 5));
    button.DestroyWindow();
    parent.DestroyWindow();
  });
}

TEST_F(SkinWindowsTest, SoftDisabledButtonPlaysTheDisabledSoundAndDoesNotClick) {
  // 80 samples of 0x80, the zero level of unsigned 8-bit sound, last 10 ms at 8000 samples a
  // second.
  ce::sim::PcmSound pcm{8000, 1, 8, std::vector<uint8_t>(80, 0x80)};
  const auto wav = ce::sim::WritePcmWav(pcm);
  const std::string bytes(wav.begin(), wav.end());
  dev_.Write("ShellDisk/Shell/Click_08.wav", bytes);
  dev_.Write("ShellDisk/Shell/Click_NG.wav", bytes);
  dev_.Run([] {
    Parent parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    CSkinImageButton button;
    ASSERT_TRUE(button.Create(u"FF", ce::WS_CHILD | ce::WS_VISIBLE, ce::RECT{10, 10, 60, 40}, &parent, 1041));
    button.SetClickSound(u"\\ShellDisk\\Shell\\Click_08.wav");
    button.SetDisabledSound(u"\\ShellDisk\\Shell\\Click_NG.wav");
    // With soft disabling on, SetEnabled(false) leaves the window itself enabled. That is needed
    // for the press to arrive at all, since a window disabled by the system gets no mouse input.
    button.SetSoftDisable(true);
    button.SetEnabled(false);
    EXPECT_TRUE(ce::IsWindowEnabled(button.m_hWnd));
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(5, 5));
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(5, 5));
    // Gives the first press time to be handled before the second, as the log is checked in order.
    PumpFor(300);
    EXPECT_EQ(parent.clicks, 0);
    button.SetEnabled(true);
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(5, 5));
    ce::SendMessage(button.m_hWnd, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(5, 5));
    PumpFor(300);
    EXPECT_EQ(parent.clicks, 1);
    button.DestroyWindow();
    parent.DestroyWindow();
  });
  // The log is read after Run has returned; its order shows that the disabled press played the NG
  // sound and the enabled one the click.
  const auto log = ce::sim::GetAudioLog(dev_.device());
  ASSERT_GE(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].path, u"\\ShellDisk\\Shell\\Click_NG.wav");
  EXPECT_EQ(log.entries[1].path, u"\\ShellDisk\\Shell\\Click_08.wav");
}

// The message box is built from a dialog template, which has to be registered for the program's
// module before DoModal can find it.
const ce::DialogResource kDialogs[] = {CDialogMessageBox::Resource()};
const ce::ResourceTable kResources = {{}, kDialogs, {}};

// Rows of an image that hold a matching pixel.
std::vector<int> RowsWith(const ce::sim::Image& image, const std::function<bool(uint32_t)>& match) {
  // Row numbers come out in rising order and without repeats, as the scan leaves a row at its
  // first match. The gap check in the multi-line test relies on this.
  std::vector<int> rows;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (match(image.At(x, y))) {
        rows.push_back(y);
        break;
      }
    }
  }
  return rows;
}

TEST_F(SkinWindowsTest, TextStaticCutsScrollsAndSplitsLines) {
  dev_.Run([] {
    Parent parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    CSkinTextStatic cut;
    ASSERT_TRUE(cut.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, ce::RECT{10, 10, 90, 30}, &parent, 1104));
    // With scrolling off, a text too wide for the 80 pixels is shortened, and Text returns the
    // shortened form.
    cut.SetAutoScroll(false);
    cut.SetText(u"A title much too long for eighty pixels");
    const std::u16string shown = cut.Text();
    // Guards the next line: with fewer than 3 characters size() - 3 would wrap and substr would
    // throw.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
    EXPECT_FALSE(cut.Scrolling());
    // The control is not stuck in its shortened state: a text that fits is kept as it is.
    cut.SetText(u"Short");
    EXPECT_EQ(cut.Text(), u"Short");

    CSkinTextStatic scroll;
    ASSERT_TRUE(scroll.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, ce::RECT{10, 40, 90, 60}, &parent, 1105));
    // Auto-scroll is on unless it is switched off, so this control scrolls without further setup.
    scroll.SetText(u"A title much too long for eighty pixels");
    EXPECT_TRUE(scroll.Scrolling());
    EXPECT_EQ(scroll.ScrollOffset(), 0);
    // The offset grows by one a second: 1 after 1050 ms and 2 after 2050 ms. The extra 50 ms keep
    // the reading clear of the step itself.
    PumpFor(1050);
    EXPECT_EQ(scroll.ScrollOffset(), 1);
    PumpFor(1000);
    EXPECT_EQ(scroll.ScrollOffset(), 2);
    EXPECT_EQ(scroll.Text(), u"A title much too long for eighty pixels");  // kept whole
    // Destroying the parent also destroys its child windows.
    parent.DestroyWindow();
  });
}

TEST_F(SkinWindowsTest, MultiLineTextShowsTwoHalves) {
  // Declared outside Run, because the picture is examined after the device thread has finished.
  ce::sim::Image shot;
  dev_.Run([&] {
    Parent parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    CSkinTextStatic text;
    ASSERT_TRUE(text.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, ce::RECT{0, 0, 200, 80}, &parent, 1115));
    text.SetMultiLine(true);
    // Colours given to controls have red in the low byte, while pixels of the captured image have
    // it in bits 16 to 23, as the match below expects.
    text.SetTextColor(0x0000FF, false);  // red
    text.SetBkColor(0xBABABA, false);
    text.SetText(u"Upper\r\nLower");
    // The control has to paint before the screen is captured.
    PumpFor(50);
    const ce::RECT area{0, 0, 200, 80};
    shot = ce::sim::CaptureScreen(dev_.device(), &area);
  });
  // The background BABABA has red 186 and would pass the first test, but its green, also 186,
  // fails the second. What remains is the red text.
  const auto rows = RowsWith(shot, [](uint32_t p) { return ((p >> 16) & 0xFF) > 160 && ((p >> 8) & 0xFF) < 100; });
  ASSERT_FALSE(rows.empty());
  EXPECT_LT(rows.front(), 40);  // text in the upper half
  EXPECT_GE(rows.back(), 40);   // and in the lower half
  bool gap = false;             // with blank rows between the lines
  for (size_t i = 1; i < rows.size(); ++i) gap = gap || rows[i] - rows[i - 1] > 4;
  EXPECT_TRUE(gap);
}

// The timer callback gets no pointer from its caller, so the box to press is handed over here.
CDialogMessageBox* gPressedBox = nullptr;
void PressOk(ce::HWND, ce::UINT, ce::UINT_PTR id, ce::DWORD) {
  // Stops the timer first, so that it presses once. The id comes from the callback's argument,
  // because a timer without a window gets its id from the system.
  ce::KillTimer(ce::HWND{}, id);
  ce::SendMessage(gPressedBox->GetDlgItemHandle(ce::IDOK), ce::BM_CLICK, 0, 0);
}

TEST_F(SkinWindowsTest, MessageBoxClosesItselfWithOkAfterSixSeconds) {
  ce::sim::RegisterResources(dev_.device(), u"Kinolet.exe", kResources);
  dev_.Run([] {
    CDialogMessageBox box;
    box.SetMessage(u"Cannot play\r\n\\SDMMC\\a.mp4");
    box.SetAutoClose(true);
    const ce::DWORD start = ce::GetTickCount();
    // DoModal runs its own message loop, so the closing timer is served without PumpFor, and the
    // result is the same as for a pressed OK.
    EXPECT_EQ(box.DoModal(), ce::IDOK);
    const ce::DWORD took = ce::GetTickCount() - start;
    EXPECT_GE(took, 6000u);
    EXPECT_LT(took, 6200u);

    // OK before the six seconds closes it at once.
    CDialogMessageBox pressed;
    pressed.SetMessage(u"Press me");
    pressed.SetAutoClose(true);
    // Set before the timer starts, since PressOk uses it without a check.
    gPressedBox = &pressed;
    // The null window makes this a thread timer, whose callback is run by the message loop inside
    // DoModal.
    ce::SetTimer(ce::HWND{}, 0, 1000, &PressOk);
    const ce::DWORD again = ce::GetTickCount();
    EXPECT_EQ(pressed.DoModal(), ce::IDOK);
    // The press comes at 1000 ms, leaving 200 ms of slack; the six-second closing would be far
    // outside.
    EXPECT_LT(ce::GetTickCount() - again, 1200u);
    // The box goes out of scope here, so the pointer must not outlive it.
    gPressedBox = nullptr;
  });
}

// Adds a record of the slider's release messages to the click count. The position arrives in
// wParam, and the vector shows both how often and with what value the slider reported.
struct SliderParent : Parent {
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override {
    if (msg == CWndSlider::kMsgReleased) released.push_back(static_cast<int32_t>(wParam));
    return Parent::WindowProc(msg, wParam, lParam);
  }
  std::vector<int32_t> released;
};

TEST_F(SkinWindowsTest, SeekBarJumpsFollowsAndReportsTheRelease) {
  dev_.Write("ShellDisk/VideoPlayer/Skin/thumb.bmp", Strip());  // 32 x 6: two frames of 16
  dev_.Run([] {
    SliderParent parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    CWndSlider slider;
    ASSERT_TRUE(slider.Create(&parent, 1039, ce::RECT{10, 190, 20, 200}));
    // The 4-frame strip as a one-frame bar of 32 pixels, the thumb 16 wide.
    ASSERT_TRUE(slider.SetBarImage(u"\\ShellDisk\\VideoPlayer\\Skin\\button.bmp", true, 0xFF00FF));
    ASSERT_TRUE(slider.SetThumbImage(u"\\ShellDisk\\VideoPlayer\\Skin\\thumb.bmp", true, 0xFF00FF));
    ce::RECT rc{};
    slider.GetWindowRect(&rc);
    // The bar takes the size of its picture, not the 10 x 10 it was created with.
    EXPECT_EQ(rc.right - rc.left, 32);
    // Range 0..0: presses and positions are ignored.
    slider.SetRange(0, 0);
    // With an empty range there is no position to move to, so the value stays 0 and the press
    // below doesn't start a drag or send a release message.
    slider.SetPos(5);
    EXPECT_EQ(slider.GetPos(), 0);
    slider.SendMessage(ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(20, 3));
    EXPECT_FALSE(slider.IsPressed());
    slider.SendMessage(ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(20, 3));
    EXPECT_TRUE(parent.released.empty());

    slider.SetRange(0, 160);
    // x = 16 is half of the 32-pixel bar, so the position is half of 0..160. The press itself
    // moves the thumb; no drag is needed.
    slider.SendMessage(ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(16, 3));  // the middle
    EXPECT_TRUE(slider.IsPressed());
    EXPECT_EQ(slider.GetPos(), 80);
    // x = 40 is beyond the bar, and the position stops at the maximum of the range.
    slider.SendMessage(ce::WM_MOUSEMOVE, ce::MK_LBUTTON, ce::MAKELPARAM(40, 3));  // past the end
    EXPECT_EQ(slider.GetPos(), 160);
    // The thumb's left edge stops at 32 - 16 = 16, which keeps the thumb inside the bar.
    EXPECT_EQ(slider.ThumbX(), 16);
    slider.SendMessage(ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(40, 3));
    // One entry with the final position: neither the drag nor the ignored press before it sent a
    // release message.
    EXPECT_EQ(parent.released, std::vector<int32_t>{160});
    parent.DestroyWindow();
  });
}

TEST_F(SkinWindowsTest, BatteryIndicatorFramesAndHidesOnMains) {
  ASSERT_TRUE(ce::sim::InstallCoreDll(dev_.device()));
  // The battery is at 75 % throughout; the external supply comes on at 6000 ms.
  ce::sim::SetBatteryScript(dev_.device(), {{0, 0, 75, false, {}}, {6000, 1, 75, false, {}}});
  dev_.Run([] {
    Parent parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    CSkinPowerStatic power;
    ASSERT_TRUE(power.Create(ce::RECT{440, 40, 441, 41}, &parent));
    ASSERT_TRUE(power.Setup(u"\\ShellDisk\\VideoPlayer\\Skin\\button.bmp", 0xFF00FF, 4));
    EXPECT_EQ(power.Reading().source, 2);
    EXPECT_EQ(power.Frame(), 3);  // 75 % on battery
    EXPECT_TRUE(power.IsWindowVisible());
    // Between 6 s and 10 s the control still shows the old reading, so a shorter wait would miss
    // the change.
    PumpFor(10100);  // mains from 6 s; the 10-s poll sees it
    EXPECT_EQ(power.Reading().acLine, 1);
    EXPECT_FALSE(power.IsWindowVisible());  // a 4-frame indicator hides on mains
    power.DestroyWindow();
    parent.DestroyWindow();
  });
}

TEST_F(SkinWindowsTest, VolumeWindowShowsOnAStepAndHidesAfterItsPeriod) {
  dev_.Run([] {
    Parent parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    // The low and the high word are the left and right channel, both set to 0x4000, so the test
    // starts from a known level.
    ce::waveOutSetVolume(0, 0x40004000);
    VolumeShared shared;
    CSkinVolumeCtrl volume(shared, 0);  // parameter 220 unset: 2000 ms
    ASSERT_TRUE(volume.Create(ce::RECT{300, 100, 460, 140}, &parent));
    volume.SetLayout(10, 5, 14, 8, nullptr);
    EXPECT_FALSE(volume.IsWindowVisible());
    volume.Step(true);
    EXPECT_TRUE(volume.IsWindowVisible());
    // 1500 ms is within the 2000 ms period. After the second step and another 1500 ms, 3000 ms
    // have passed since the first step, so the window is still up only because the period was
    // restarted.
    PumpFor(1500);
    volume.Step(true);  // each step restarts the period
    PumpFor(1500);
    EXPECT_TRUE(volume.IsWindowVisible());
    // 2100 ms after the second step, just past the period.
    PumpFor(600);
    EXPECT_FALSE(volume.IsWindowVisible());
    // The index reached after two steps from the level set above.
    EXPECT_EQ(volume.Levels().Index(), 5);
    parent.DestroyWindow();
  });
}

}  // namespace
}  // namespace kinolet

namespace kinolet {
namespace {

// Counts the taps reported by an image control, on top of the clicks counted by Parent.
struct TapParent : Parent {
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override {
    if (msg == CSkinImageStatic::kMsgTapped) ++taps;
    return Parent::WindowProc(msg, wParam, lParam);
  }
  int taps = 0;
};

TEST_F(SkinWindowsTest, ImageStaticTapsOnlyInsideAndListStaticStopsAtItsEnds) {
  dev_.Run([] {
    TapParent parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    CSkinImageStatic picture;
    ASSERT_TRUE(picture.Create(ce::RECT{20, 20, 21, 21}, &parent, 1090));
    ASSERT_TRUE(picture.LoadImage(u"\\ShellDisk\\VideoPlayer\\Skin\\button.bmp", true, 0xFF00FF));
    picture.SendMessage(ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(3, 3));
    EXPECT_EQ(picture.CurrentFrame(), 2);
    // x = 30 is outside the 8-pixel frame: the picture returns to frame 0 while the stylus is
    // still down.
    picture.SendMessage(ce::WM_MOUSEMOVE, ce::MK_LBUTTON, ce::MAKELPARAM(30, 3));
    EXPECT_EQ(picture.CurrentFrame(), 0);
    picture.SendMessage(ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(30, 3));  // released outside: no message
    EXPECT_EQ(parent.taps, 0);
    picture.SendMessage(ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(3, 3));
    // The release may be at another point than the press, as long as it is inside.
    picture.SendMessage(ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(4, 4));
    EXPECT_EQ(parent.taps, 1);

    CSkinListStatic list;
    ASSERT_TRUE(list.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, ce::RECT{20, 60, 200, 80}, &parent, 1200));
    for (const char16_t* s : {u"Small", u"Medium", u"Large"}) list.AddString(s);
    EXPECT_EQ(list.SetCurSel(2), 2);
    // At the last entry nothing moves and the result is 0; a successful move, as in SelectPrev
    // below, gives 1.
    EXPECT_EQ(list.SelectNext(), 0);  // no wrap
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(list.SelectPrev(), 1);
    EXPECT_EQ(list.Text(), u"Medium");
    // An index outside the three entries clears the selection and the text, and SelectPrev then
    // has nothing to step back from.
    EXPECT_EQ(list.SetCurSel(7), -1);
    EXPECT_EQ(list.Text(), u"");
    EXPECT_EQ(list.SelectPrev(), 0);
    parent.DestroyWindow();
  });
}

}  // namespace
}  // namespace kinolet

namespace kinolet {
namespace {

// A 24-bit BMP of `frames` frames of 40 x 20, each green with its bottom-right corner (x 24..39,
// y 10..19) in the key colour.
std::string CutOutStrip(int frames) {
  ce::sim::Image strip = test::Picture(40 * frames, 20, test::Rgb(0x28, 0xA0, 0x28));
  // The corner starts at (24, 10) in a frame and is 16 x 10, which reaches exactly to the frame's
  // edge at 40 x 20. Neighbouring frames are not touched.
  for (int i = 0; i < frames; ++i) test::FillPicture(strip, i * 40 + 24, 10, 16, 10, test::Rgb(0xFF, 0x00, 0xFF));
  return test::BmpFile(strip);
}

// Paints itself in one colour and counts the stylus downs it gets.
struct PaintedParent : mfc::CWnd {
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override {
    // A press on a control goes to that control's own window, so this counts presses that fell
    // through to the screen.
    if (msg == ce::WM_LBUTTONDOWN) ++downs;
    if (msg == ce::WM_PAINT) {
      ce::PAINTSTRUCT ps{};
      // BeginPaint marks the window as painted; without it WM_PAINT would keep coming.
      const ce::HDC dc = ce::BeginPaint(m_hWnd, &ps);
      const ce::HBRUSH brush = ce::CreateSolidBrush(ce::RGB(0x10, 0x30, 0x50));
      const ce::RECT all{0, 0, 480, 272};
      ce::FillRect(dc, &all, brush);
      ce::DeleteObject(brush);
      ce::EndPaint(m_hWnd, &ps);
      // Painting is complete here, so the base class must not handle the message as well.
      return 0;
    }
    return mfc::CWnd::WindowProc(msg, wParam, lParam);
  }
  int downs = 0;
};

// Each skinned control given a picture with the region flag: the key colour's corner is no
// part of it, so the screen below shows there and a tap there reaches the screen.
struct CutOutCase {
  // Becomes part of the test's name and of the PNG file's name, so it has to be unique and made of
  // letters and digits.
  const char* name;
  int frames;
  // Creates the control with its picture, or returns null when a step fails.
  std::function<std::unique_ptr<mfc::CWnd>(mfc::CWnd& parent, const char16_t* path)> make;
};

// Inherits the device and the skin folder from SkinWindowsTest and runs once per control.
class SkinCutOutTest : public SkinWindowsTest, public ::testing::WithParamInterface<CutOutCase> {};

TEST_P(SkinCutOutTest, TheScreenBelowShowsThroughTheKeyColourAndTakesTheTap) {
  const CutOutCase& c = GetParam();
  dev_.Write("ShellDisk/VideoPlayer/Skin/cut.bmp", CutOutStrip(c.frames));
  ASSERT_TRUE(ce::sim::InstallCoreDll(dev_.device()));
  ce::sim::SetBatteryScript(dev_.device(), {{0, 0, 75, false, {}}});  // the battery frame shows
  // Taps go through the device's input, not SendMessage: the system has to choose the window under
  // the point, which is where the region matters.
  ce::sim::DeviceInput input(dev_.device());
  ce::sim::Image shot;
  dev_.Run([&] {
    PaintedParent parent;
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    std::unique_ptr<mfc::CWnd> control = c.make(parent, u"\\ShellDisk\\VideoPlayer\\Skin\\cut.bmp");
    ASSERT_TRUE(control);
    // Moves the control to (100, 100) and keeps the size its picture gave it; the checks below
    // count from this corner.
    control->SetWindowPos(ce::HWND{}, 100, 100, 0, 0, ce::SWP_NOSIZE | ce::SWP_NOZORDER);
    control->ShowWindow(ce::SW_SHOW);
    PumpFor(100);
    // Starts 10 pixels above and left of the control, so a point in the shot is the control's
    // point plus 10.
    const ce::RECT area{90, 90, 150, 130};
    shot = ce::sim::CaptureScreen(dev_.device(), &area);
    // (35, 15) in the control, inside the corner that starts at (24, 10).
    input.Tap(ce::POINT{135, 115});  // in the cut-out
    PumpFor(100);
    EXPECT_EQ(parent.downs, 1) << "the tap in the cut-out reaches the screen";
    // (5, 5) in the control. The count must stay at 1, because this press belongs to the control.
    input.Tap(ce::POINT{105, 105});  // on the picture
    PumpFor(100);
    EXPECT_EQ(parent.downs, 1) << "the picture's own pixels are the control's";
    control->DestroyWindow();
    parent.DestroyWindow();
  });
  const auto out = std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" /
                   (std::string("cut_out_") + c.name + ".png");
  std::string error;
  EXPECT_TRUE(ce::sim::WritePng(out, shot, &error)) << error;
  // (5, 5) in the control. The mask leaves out the top byte, which is not part of the colour.
  EXPECT_EQ(shot.At(15, 15) & 0xFFFFFFu, 0x28A028u) << "the picture";
  // (35, 15) in the control, the same point as the first tap.
  EXPECT_EQ(shot.At(45, 25) & 0xFFFFFFu, 0x103050u) << "the screen through the cut-out";
  EXPECT_EQ(shot.At(38, 28) & 0xFFFFFFu, 0x103050u);
  // (20, 5) in the control, outside the cut-out both ways: left of column 24 and above row 10.
  EXPECT_EQ(shot.At(30, 15) & 0xFFFFFFu, 0x28A028u) << "above the cut-out, the picture";
  EXPECT_EQ(shot.At(5, 5) & 0xFFFFFFu, 0x103050u) << "outside the control";
}

// Turns a setup function for one control type into the common form that CutOutCase needs. The
// returned function makes a T, runs the setup on it and passes it on as a CWnd, so one test body
// serves different classes.
template <class T, class Setup>
std::function<std::unique_ptr<mfc::CWnd>(mfc::CWnd&, const char16_t*)> Make(Setup setup) {
  // The setup is captured by copy, as the returned function is called long after Make has ended.
  return [setup](mfc::CWnd& parent, const char16_t* path) -> std::unique_ptr<mfc::CWnd> {
    auto control = std::make_unique<T>();
    // On failure the control is destroyed here, and the null result stops the test at its
    // ASSERT_TRUE.
    if (!setup(*control, parent, path)) return nullptr;
    return control;
  };
}

// A placeholder size for controls that take their size from the picture.
const ce::RECT kTiny{0, 0, 1, 1};

INSTANTIATE_TEST_SUITE_P(
    Controls, SkinCutOutTest,
    ::testing::Values(
        CutOutCase{"ImageSlider", 1, Make<CImageSliderCtrl>([](CImageSliderCtrl& s, mfc::CWnd& p, const char16_t* f) {
                     // The window is created first, and && skips the picture if that fails.
                     return s.Create(ce::WS_CHILD | ce::WS_VISIBLE, kTiny, &p, 1050) &&
                            s.SetChannelImage(f, true, 0xFF00FF);
                   })},
        CutOutCase{"SeekBar", 1, Make<CWndSlider>([](CWndSlider& s, mfc::CWnd& p, const char16_t* f) {
                     return s.Create(&p, 1039, kTiny) && s.SetBarImage(f, true, 0xFF00FF);
                   })},
        CutOutCase{"ImageStatic", 4, Make<CSkinImageStatic>([](CSkinImageStatic& s, mfc::CWnd& p, const char16_t* f) {
                     return s.Create(kTiny, &p, 1090) && s.LoadImage(f, true, 0xFF00FF);
                   })},
        CutOutCase{"TextStatic", 1, Make<CSkinTextStatic>([](CSkinTextStatic& s, mfc::CWnd& p, const char16_t* f) {
                     // This control gets the frame size of 40 x 20 at creation instead of kTiny.
                     return s.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, ce::RECT{0, 0, 40, 20}, &p, 1104) &&
                            s.SetBackgroundImage(f, true, 0xFF00FF);
                   })},
        CutOutCase{"BatteryIndicator", 4,
                   Make<CSkinPowerStatic>([](CSkinPowerStatic& s, mfc::CWnd& p, const char16_t* f) {
                     // The 4 matches the number of frames CutOutStrip draws for this case, so a
                     // frame is 160 / 4 = 40 pixels wide.
                     return s.Create(kTiny, &p) && s.Setup(f, 0xFF00FF, 4);
                   })}),
    [](const ::testing::TestParamInfo<CutOutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinolet
