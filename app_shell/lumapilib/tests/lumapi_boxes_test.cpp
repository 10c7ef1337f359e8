// The alert and confirm boxes on the screen: golden shots in the test font, scripted taps,
// the time-out, the shell's close request and message 1163 from another window.
#include <algorithm>
#include <atomic>

#include "app_shell/lumapilib/boxes/image_button.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/tests/lumapi_screen_fixture.h"
#include "ce/gdi.h"

namespace lumtest {
namespace {

constexpr ce::POINT kYes{144, 208};
constexpr ce::POINT kNo{334, 208};
constexpr ce::POINT kOk{246, 209};

class BoxesTest : public LumApiScreenFixture {
 protected:
  ce::HWND ConfirmBox() {
    for (const auto& w : ce::sim::ListWindows(*device_)) {
      if (w.title == u"WynConfirmBox") return w.hwnd;
    }
    return ce::HWND{};
  }
};

TEST_F(BoxesTest, ConfirmBoxShowsItsButtonsAndEndsWithTheTappedOne) {
  struct Case {
    int mode;
    ce::POINT tap;
    int result;
    const char* golden;  // shot before the tap, or none
  } cases[] = {
      {0, kNo, 7, "confirm_yes_no"},
      {0, kYes, 6, nullptr},
      {1, kOk, 6, "confirm_ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    std::atomic<int> result{-100};
    StartInShell([&] {
      result = c.mode == 1 ? LumUiShowConfirmCheckDlg(u"Remove this favourite from the list?")
                           : LumUiShowConfirmDlg(u"Remove this favourite from the list?", c.mode, 0);
    });
    ASSERT_TRUE(WaitForWindow(u"WynConfirmBox"));
    if (c.golden != nullptr) ExpectGolden(c.golden);
    // The buttons' pictures carry the key colour in their corners: none of it reaches the screen.
    const ce::sim::Image shot = ce::sim::CaptureScreen(*device_);
    EXPECT_EQ(std::count(shot.argb.begin(), shot.argb.end(), 0xFFFF00FFu), 0) << "magenta corners";
    ce::sim::DeviceInput input(*device_);
    input.Tap(c.tap);
    Join();
    EXPECT_EQ(result.load(), c.result);
  }
}

TEST_F(BoxesTest, ConfirmBoxEndsByTimeOutCloseRequestOrAnyWindowsKeyMessage) {
  enum class End { None, Close, KeyYes, KeyOk, KeyNo, SlideOff };
  struct Case {
    int mode;
    int seconds;
    End end;
    int result;
    ce::DWORD endsAtMs;  // device time after the box showed; 0: not checked
  } cases[] = {
      {0, 5, End::None, 2, 5000},                               // nothing tapped
      {3, 0, End::Close, 2, 0},                                 // no buttons: only 37130 ends it
      {0, 0, End::KeyOk, 6, 0},                                 // 1163 with 2 ends a Yes/No box with 6
      {1, 0, End::KeyNo, 7, 0},   {0, 0, End::SlideOff, 2, 0},  // pressed, slid off and released: no click
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.end));
    std::atomic<int> result{-100};
    std::atomic<ce::DWORD> shownAt{0}, endedAt{0};
    StartInShell([&] {
      shownAt = ce::GetTickCount();
      result = LumUiShowConfirmDlg(u"Question", c.mode, c.seconds);
      endedAt = ce::GetTickCount();
    });
    // Virtual time runs on whenever every guest thread waits: a box with a time-out may be
    // gone before the test could see it.
    if (c.end != End::None) {
      ASSERT_TRUE(WaitForWindow(u"WynConfirmBox"));
    }
    ce::sim::DeviceInput input(*device_);
    const ce::HWND box = ConfirmBox();
    switch (c.end) {
      case End::Close:
        ce::sim::PostToTopLevelWindows(*device_, 37130, 0, 0);
        break;
      case End::KeyOk:
      case End::KeyNo: {
        // Another program's window sends it.
        auto other = device_->NewProcess(u"Other.exe");
        other->Run([&] { ce::SendMessage(box, 1163, c.end == End::KeyOk ? 2 : 1, 5); });
        break;
      }
      case End::SlideOff:
        input.StylusDown(kYes);
        input.StylusMove(ce::POINT{kYes.x, 30});
        input.StylusUp(kYes);
        ASSERT_TRUE(input.WaitIdle(10000));
        EXPECT_TRUE(ConfirmBox()) << "no click";
        ce::sim::PostToTopLevelWindows(*device_, 37130, 0, 0);
        break;
      default:
        break;
    }
    Join();
    EXPECT_EQ(result.load(), c.result);
    if (c.endsAtMs != 0) {
      EXPECT_EQ(endedAt.load() - shownAt.load(), c.endsAtMs);
    }
  }
}

// The outlined text of the drawing helpers, bound by name as another program binds it.
TEST_F(BoxesTest, OutlinedTextIsExportedByName) {
  const ce::RECT area{20, 20, 120, 60};
  InShell([&] {
    using OutLine = void (*)(ce::HDC, const char16_t*, const ce::RECT&, ce::UINT, ce::COLORREF);
    const OutLine draw = Bind<OutLine>("LumDrawOutLineText");
    ASSERT_NE(draw, nullptr);
    const ce::HDC dc = ce::GetDC(ce::HWND{});
    ce::SetBkMode(dc, ce::TRANSPARENT);
    ce::SetTextColor(dc, ce::RGB(255, 255, 255));
    draw(dc, u"WWW", area, ce::DT_LEFT | ce::DT_TOP, ce::RGB(255, 0, 0));
    EXPECT_EQ(ce::GetTextColor(dc), ce::RGB(255, 255, 255)) << "the text colour is given back";
    ce::ReleaseDC(ce::HWND{}, dc);
  });
  int red = 0, white = 0;
  for (uint32_t px : ce::sim::CaptureScreen(*device_, &area).argb) {
    red += (px & 0xFFFFFF) == 0xFF0000;
    white += (px & 0xFFFFFF) == 0xFFFFFF;
  }
  EXPECT_GT(red, 0) << "the outline";
  EXPECT_GT(white, 0) << "the text over it";
}

TEST_F(BoxesTest, AlertBoxShowsOverEverythingReleasesTheLauncherAndHides) {
  WatcherWindow& launcher = Watch(u"Startdeck");
  InShell([&] { LumUiHideAlertDlg(); });  // nothing to hide yet
  std::u16string text = u"Connecting to the PC & charging. Please wait.";
  InShell([&] { LumUiShowAlertDlg(text.c_str()); });
  text.assign(text.size(), u'#');  // the caller's buffer may change at once
  ASSERT_TRUE(WaitForWindow(u"WynMsgBox"));
  ExpectGolden("alert_box");
  const ce::RECT textBand{50, 50, 430, 70};
  auto whitePixels = [&] {
    int white = 0;
    for (uint32_t px : ce::sim::CaptureScreen(*device_, &textBand).argb) white += (px & 0xFFFFFF) == 0xFFFFFF;
    return white;
  };
  const int before = whitePixels();
  InShell([&] {
    launcher.Sync();
    const auto moves = launcher.Of(ce::WM_MOUSEMOVE);
    const auto ups = launcher.Of(ce::WM_LBUTTONUP);
    ASSERT_EQ(moves.size(), 1u);
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_EQ(moves[0].lParam, ce::MAKELPARAM(-100, -100));
    EXPECT_EQ(ups[0].lParam, ce::MAKELPARAM(-100, -100));
  });
  // Keys and OK do not close it; a second show replaces the text.
  ce::sim::DeviceInput input(*device_);
  input.PressKey(0x0D);
  InShell([&] { LumUiShowAlertDlg(u"Done"); });
  ASSERT_TRUE(input.WaitIdle(10000));
  const int after = whitePixels();
  EXPECT_GT(after, 20) << "the new text is drawn";
  EXPECT_LT(after * 4, before) << "over a repainted background";
  InShell([&] { LumUiHideAlertDlg(); });
  ASSERT_TRUE(WaitForWindow(u"WynMsgBox", false));
}

// A program that ends with its alert box up takes the box with it, whether the box's thread had
// run or not (the sanitizer build's leak check sees a box left behind).
TEST_F(BoxesTest, AnAlertBoxGoesWithTheProgramThatShowedIt) {
  for (const bool boxUp : {false, true}) {
    SCOPED_TRACE(boxUp ? "ends with the box up" : "ends before the box's thread ran");
    auto program = device_->StartProcess(u"Alerting.exe", [boxUp] {
      LumUiShowAlertDlg(u"Bye");
      for (int i = 0; boxUp && i < 100 && !ce::FindWindow(nullptr, u"WynMsgBox"); ++i) ce::Sleep(10);
      return ce::DWORD{boxUp && !ce::FindWindow(nullptr, u"WynMsgBox") ? 1u : 0u};
    });
    EXPECT_EQ(program->WaitForExit(), 0u);
    ASSERT_TRUE(ce::sim::DeviceInput(*device_).WaitIdle(10000));
    for (const auto& w : ce::sim::ListWindows(*device_)) EXPECT_NE(w.title, u"WynMsgBox");
  }
}

TEST_F(BoxesTest, AlertBoxWithoutItsPictureOrsLightGreyOntoTheScreen) {
  InShell([&] { ce::DeleteFile(u"\\Windows\\LumApi\\216.bmp"); });
  InShell([&] { LumUiShowAlertDlg(u""); });
  ASSERT_TRUE(WaitForWindow(u"WynMsgBox"));
  const ce::sim::Image shot = ce::sim::CaptureScreen(*device_);
  // Black below: the OR leaves the grey itself.
  EXPECT_EQ(shot.At(5, 5) & 0xFFFFFF, 0xF0F0F0u);
  EXPECT_EQ(shot.At(470, 260) & 0xFFFFFF, 0xF0F0F0u);
}

TEST_F(BoxesTest, ImageButtonHitTestPressReleaseAndFocusWalk) {
  InShell([&] {
    CImageButton b;
    b.SetPos(10, 10, 100, 40);
    EXPECT_FALSE(b.OnMouseEvent(0x201, 10, 20)) << "the left border does not count";
    EXPECT_TRUE(b.OnMouseEvent(0x201, 11, 20));
    EXPECT_EQ(b.Status(), kButtonPressed);
    b.OnMouseEvent(0x200, 200, 20);  // slid off
    EXPECT_EQ(b.Status(), 0u);
    b.OnMouseEvent(0x201, 50, 20);
    b.SetButtonStatus(kButtonMarked);
    b.OnMouseEvent(0x202, 50, 20);
    EXPECT_EQ(b.Status(), 0u) << "a click clears the owner's bit too";

    // first -> second (disabled) -> third in slot 2.
    CImageButton first, second, third;
    first.SetNeighbors(nullptr, nullptr, &second, nullptr);
    second.SetNeighbors(nullptr, nullptr, &third, nullptr);
    second.SetButtonStatus(kButtonDisabled);
    first.SetFocus();
    EXPECT_EQ(first.ChangeFocusToNeighbor(2), &third);
    EXPECT_EQ(third.Status(), kButtonPressed);
    EXPECT_EQ(first.Status(), 0u);
    EXPECT_EQ(third.ChangeFocusToNeighbor(1), &third) << "an empty slot keeps the focus";
    EXPECT_EQ(third.Status(), kButtonPressed);
    // The second without a neighbour: it is returned without focus, the first lost its own.
    second.SetNeighbors(nullptr, nullptr, nullptr, nullptr);
    first.SetFocus();
    EXPECT_EQ(first.ChangeFocusToNeighbor(2), &second);
    EXPECT_EQ(second.Status(), kButtonDisabled);
    EXPECT_EQ(first.Status(), 0u);
    // A ring of disabled buttons ends after one round, back at the start.
    CImageButton a, x, y;
    a.SetNeighbors(&x, nullptr, nullptr, nullptr);
    x.SetNeighbors(&y, nullptr, nullptr, nullptr);
    y.SetNeighbors(&x, nullptr, nullptr, nullptr);
    x.SetButtonStatus(kButtonDisabled);
    y.SetButtonStatus(kButtonDisabled);
    EXPECT_NE(a.ChangeFocusToNeighbor(0), nullptr);
  });
}

}  // namespace
}  // namespace lumtest
