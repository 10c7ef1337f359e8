// The picture slider: a drag by the thumb posts WM_VSCROLL as it moves and sends nothing on
// release, a tap away from the thumb moves it there on release with the orientation's scroll
// message, and a fill-mode thumb is shortened to its share of the channel.
#include <gtest/gtest.h>

#include <vector>

#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/kinolet/skin/image_slider.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet::image_slider_test {
namespace {

using test::PlayerDevice;

// Drives CImageSliderCtrl with stylus messages and compares the scroll messages its parent
// receives. The fixture writes the skin bitmaps to the device, Make builds parent and slider from
// them, Stylus sends the input, and Pump delivers whatever was posted before the results are read.
// Each recorded Scroll pairs the message with the position from the high word, so both the
// orientation's message and the value are compared.
struct Scroll {
  ce::UINT msg;
  int32_t position;
  bool operator==(const Scroll&) const = default;
};

class Parent : public mfc::CWnd {
 public:
  // Scroll messages are recorded in order of arrival and end here; everything else goes on to the
  // base class.
  std::vector<Scroll> got;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override {
    if (msg == ce::WM_VSCROLL || msg == ce::WM_HSCROLL) {
      EXPECT_EQ(ce::LOWORD(wParam), CImageSliderCtrl::kThumbPosition);
      got.push_back({msg, static_cast<int32_t>(ce::HIWORD(wParam))});
      return 0;
    }
    return mfc::CWnd::WindowProc(msg, wParam, lParam);
  }
};

// A drag posts its scrolls, so they reach the parent only once the queue is emptied. PeekMessage
// does not wait, so the loop ends when nothing is left.
void Pump() {
  ce::MSG msg;
  while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE)) ce::DispatchMessage(&msg);
}

std::string Bmp(int width, int height) { return test::Bmp(width, height, test::Rgb(120, 120, 120)); }

class ImageSliderTest : public ::testing::Test {
 protected:
  ImageSliderTest() {
    dev_.Write("ShellDisk/VideoPlayer/Skin/hbar.bmp", Bmp(200, 20));
    dev_.Write("ShellDisk/VideoPlayer/Skin/hthumb.bmp", Bmp(40, 20));  // two 20-pixel frames
    dev_.Write("ShellDisk/VideoPlayer/Skin/vbar.bmp", Bmp(20, 90));
    dev_.Write("ShellDisk/VideoPlayer/Skin/vlong.bmp", Bmp(40, 60));  // a thumb longer than half the channel
  }

  // ASSERT macros need a function returning void, and a failure leaves only this helper, not the
  // calling test.
  static void Make(Parent& parent, CImageSliderCtrl& slider, ce::DWORD axis, const char16_t* bar,
                   const char16_t* thumb) {
    ASSERT_TRUE(
        parent.CreateEx(0, nullptr, u"parent", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 300, 200}, nullptr, 0));
    // The slider starts as a single pixel and takes its size from the channel image, which the
    // first test confirms with a client width of 200.
    ASSERT_TRUE(slider.Create(ce::WS_CHILD | ce::WS_VISIBLE | axis, ce::RECT{10, 10, 11, 11}, &parent, 1069));
    ASSERT_TRUE(slider.SetChannelImage(bar, true, 0xFF00FF));
    ASSERT_TRUE(slider.SetThumbImage(thumb, true, 0xFF00FF));
  }

  static void Stylus(CImageSliderCtrl& slider, ce::UINT msg, int x, int y) {
    // The wParam of 1 is the left-button flag, set while the stylus is down and cleared on
    // release. SendMessage returns after the slider has handled the input.
    ce::SendMessage(slider.m_hWnd, msg, msg == ce::WM_LBUTTONUP ? 0 : 1, ce::MAKELPARAM(x, y));
  }

  PlayerDevice dev_;
};

TEST_F(ImageSliderTest, DragPostsVerticalScrollsAndReleaseAddsNothing) {
  dev_.Run([] {
    Parent parent;
    CImageSliderCtrl slider;
    Make(parent, slider, 0, u"\\ShellDisk\\VideoPlayer\\Skin\\hbar.bmp", u"\\ShellDisk\\VideoPlayer\\Skin\\hthumb.bmp");
    slider.SetRange(0, 100);
    slider.SetPos(0);
    ce::RECT rc{};
    slider.GetClientRect(&rc);
    ASSERT_EQ(rc.right, 200);
    Stylus(slider, ce::WM_LBUTTONDOWN, 5, 10);  // on the thumb (0..20)
    EXPECT_TRUE(slider.IsPressed());
    // The position is the stylus's share of the whole channel: 50 * 100 / 200 is 25, and the next
    // move to 100 gives 50.
    Stylus(slider, ce::WM_MOUSEMOVE, 50, 10);
    Stylus(slider, ce::WM_MOUSEMOVE, 100, 10);
    Stylus(slider, ce::WM_LBUTTONUP, 100, 10);
    Pump();
    EXPECT_EQ(parent.got, (std::vector<Scroll>{{ce::WM_VSCROLL, 25}, {ce::WM_VSCROLL, 50}}));
    EXPECT_EQ(slider.GetPos(), 50);
    EXPECT_FALSE(slider.IsPressed());
    // Drawing uses the thumb's travel instead, the channel less the thumb's 20 pixels: 50 * 180 /
    // 100 starts it at 90, which centres it on the stylus at 100.
    EXPECT_EQ(slider.Thumb().start, 50 * (200 - 20) / 100);
  });
}

TEST_F(ImageSliderTest, TapAwayFromTheThumbMovesItOnRelease) {
  struct Case {
    ce::DWORD axis;
    const char16_t* bar;
    int x, y;
    Scroll expected;
  };
  const Case cases[] = {
      {0, u"\\ShellDisk\\VideoPlayer\\Skin\\hbar.bmp", 150, 10, {ce::WM_HSCROLL, 75}},
      {ce::TBS_VERT, u"\\ShellDisk\\VideoPlayer\\Skin\\vbar.bmp", 10, 45, {ce::WM_VSCROLL, 50}},
  };
  for (const Case& c : cases) {
    // Parent and slider are made anew for each axis, so the recorded list holds one case's
    // messages. The expected positions are 150 * 100 / 200 = 75 across and 45 * 100 / 90 = 50
    // down.
    dev_.Run([&] {
      Parent parent;
      CImageSliderCtrl slider;
      Make(parent, slider, c.axis, c.bar, u"\\ShellDisk\\VideoPlayer\\Skin\\hthumb.bmp");
      slider.SetRange(0, 100);
      Stylus(slider, ce::WM_LBUTTONDOWN, c.x, c.y);
      EXPECT_FALSE(slider.IsPressed()) << "not on the thumb";
      // A move after a press off the thumb must not start a drag; the tap takes effect only on
      // release.
      Stylus(slider, ce::WM_MOUSEMOVE, c.x, c.y);
      EXPECT_EQ(slider.GetPos(), 0) << "no drag";
      Stylus(slider, ce::WM_LBUTTONUP, c.x, c.y);
      Pump();
      EXPECT_EQ(parent.got, std::vector<Scroll>{c.expected});
      EXPECT_EQ(slider.GetPos(), c.expected.position);
    });
  }
}

TEST_F(ImageSliderTest, FillModeThumbIsAShareOfTheChannel) {
  dev_.Run([] {
    Parent parent;
    CImageSliderCtrl slider;
    Make(parent, slider, ce::TBS_VERT, u"\\ShellDisk\\VideoPlayer\\Skin\\vbar.bmp",
         u"\\ShellDisk\\VideoPlayer\\Skin\\vlong.bmp");
    // The 60-pixel thumb is longer than half of the 90-pixel channel, which is what turns fill
    // mode on.
    EXPECT_TRUE(slider.IsFillMode());
    // The range 0 to 2 has three positions, so the thumb shrinks to 90 / 3 = 30 pixels, and at
    // position 2 it starts at 60 and ends exactly at the channel's end.
    slider.SetRange(0, 2);
    slider.SetPos(2);
    EXPECT_EQ(slider.Thumb().length, 30);  // a third of 90
    EXPECT_EQ(slider.Thumb().start, 60);
    slider.SetPos(7);
    EXPECT_EQ(slider.GetPos(), 2) << "clamped to the range";
  });
}

}  // namespace
}  // namespace kinolet::image_slider_test
