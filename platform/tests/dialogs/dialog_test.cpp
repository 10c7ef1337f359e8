/*
 * Tests the CDialog class on a simulated device: its layout and look, the life of a modeless
 * dialog, and the id that each way of ending a modal one returns. AskDialog, built on the
 * registered template, serves nearly all of it. Modal tests run DoModal on a program thread while
 * the test thread sends input and receives the id through a future. The dialog appears on that
 * other thread, so a test waits for idle before it looks for windows.
 */
#include "mfc/afx.h"
#include "mfc/cwinapp.h"
#include "mfc/cwnd.h"
#include "platform/tests/dialogs/dialog_test_support.h"

namespace ce {
namespace {

constexpr UINT kIddAsk = 100;
constexpr int kIdcText = 1000;

// 100x50 dialog units at (20, 10); in the test font (8x16) a unit is 2 pixels both ways.
constexpr DialogItemTemplate kAskItems[] = {
    {SS_CENTER | WS_VISIBLE, 0, 6, 6, 88, 16, kIdcText, u"STATIC", u"template text"},
    {BS_DEFPUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0, 8, 28, 38, 14, IDOK, u"BUTTON", u"&Yes"},
    {BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 0, 54, 28, 38, 14, IDCANCEL, u"BUTTON", u"No"},
};
constexpr DialogTemplate kAsk = {WS_POPUP | WS_BORDER, 0, 20, 10, 100, 50, u"Question", u"MS Sans Serif", 8, kAskItems};
constexpr DialogResource kDialogs[] = {{kIddAsk, &kAsk}};
constexpr ResourceTable kProgramTable = {{}, kDialogs, {}};

// The dialog of the program: text set in OnInitDialog, colours from the colour requests.
class AskDialog : public mfc::CDialog {
 public:
  AskDialog() : CDialog(kIddAsk) {}
  BOOL OnInitDialog() override {
    // Replaces the template's text, so the screenshot and the text check show that this ran.
    SetDlgItemText(kIdcText, u"Save changes?");
    initialised = true;
    return TRUE;
  }
  HBRUSH OnCtlColor(mfc::CDC* dc, mfc::CWnd*, UINT kind) override {
    // The kind is the message's distance from WM_CTLCOLORMSGBOX: 4 for the dialog and 6 for static
    // text.
    if (kind == WM_CTLCOLORDLG - WM_CTLCOLORMSGBOX) return background_;
    if (kind == WM_CTLCOLORSTATIC - WM_CTLCOLORMSGBOX) {
      dc->SetTextColor(RGB(255, 255, 255));
      // With the text background transparent, the brush returned below shows behind the letters.
      dc->SetBkMode(TRANSPARENT);
      return background_;
    }
    return HBRUSH{};
  }
  bool initialised = false;

 private:
  // A member, so the brush lives as long as the dialog object whose handler hands it out.
  mfc::CBrush background_{RGB(0, 64, 128)};
};

class DialogTest : public test::DialogDevice {
 protected:
  DialogTest() { sim::RegisterResources(device_, u"Dlgtest.exe", kProgramTable); }
};

TEST_F(DialogTest, TwoButtonDialogMatchesItsGoldenImageAndReturnsThePressedId) {
  auto result = StartOnProgram([] {
    AskDialog dlg;
    const INT_PTR id = dlg.DoModal();
    // -100 is no button id, so a dialog that skipped OnInitDialog cannot pass for a pressed
    // button.
    return dlg.initialised ? id : -100;
  });
  sim::DeviceInput input(device_);
  ASSERT_TRUE(input.WaitIdle(10000));
  const auto dialog = Find(u"Question", u"Dialog");
  ASSERT_TRUE(dialog);
  // The position scales like the size: 20 * 8 / 4 = 40 across and 10 * 16 / 8 = 20 down.
  EXPECT_EQ(dialog->rect.left, 40);
  EXPECT_EQ(dialog->rect.top, 20);
  EXPECT_EQ(dialog->rect.right - dialog->rect.left, 200) << "100 dialog units of a 8-pixel font";
  EXPECT_EQ(dialog->rect.bottom - dialog->rect.top, 100) << "50 dialog units of a 16-pixel font";
  // Taken before the tap, which closes the dialog.
  const auto shot = sim::CaptureWindow(device_, dialog->hwnd);
  ASSERT_TRUE(shot);
  ExpectGolden(*shot, "two_button_dialog");

  const auto no = Find(u"No", u"BUTTON");
  ASSERT_TRUE(no);
  input.Tap(Centre(no->rect));
  // The bounded wait makes a dialog that never ends fail here, where get() alone would block.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), IDCANCEL);
  EXPECT_FALSE(Find(u"Question")) << "the dialog is gone";
}

TEST_F(DialogTest, ModelessDialogRunsItsInitialisationAndLetsGoOfItsWindow) {
  program_->Run([] {
    AskDialog dlg;
    ASSERT_TRUE(dlg.Create(kIddAsk));
    // No message loop runs in this test, so the initialisation must be finished when Create
    // returns.
    EXPECT_TRUE(dlg.initialised);
    ASSERT_TRUE(IsWindow(dlg.m_hWnd));
    EXPECT_EQ(mfc::CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
    char16_t text[32];
    GetDlgItemText(dlg.m_hWnd, kIdcText, text, 32);
    EXPECT_EQ(std::u16string(text), u"Save changes?");
    // Copied because DestroyWindow clears m_hWnd, and the old handle is still needed for the
    // checks after it.
    const HWND hwnd = dlg.m_hWnd;
    EXPECT_TRUE(dlg.DestroyWindow());
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(dlg.m_hWnd) << "the object lets go of its window after the last message";
    EXPECT_EQ(mfc::CWnd::FromHandlePermanent(hwnd), nullptr);
    // No template is registered under 999, so DoModal has nothing to show and returns -1.
    mfc::CDialog missing(999);
    EXPECT_EQ(missing.DoModal(), -1);
  });
}

// One way to end the dialog. act runs on the test thread with the dialog open; name becomes part
// of the test's name, so it may hold only letters, digits and underscores.
struct EndCase {
  const char* name;
  std::function<void(sim::Device&, sim::DeviceInput&)> act;
  INT_PTR expected;
};

class DialogEndTest : public DialogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(DialogEndTest, EachWayOfEndingGivesItsId) {
  auto result = StartOnProgram([] {
    AskDialog dlg;
    return dlg.DoModal();
  });
  sim::DeviceInput input(device_);
  ASSERT_TRUE(input.WaitIdle(10000));
  ASSERT_TRUE(Find(u"Question", u"Dialog"));
  GetParam().act(device_, input);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), GetParam().expected);
}

// Titles are compared as written in the template, ampersand included. When no button matches, the
// test is marked failed and an empty rectangle is returned, so the caller still goes on.
RECT ButtonRect(sim::Device& device, std::u16string_view title) {
  for (const auto& w : sim::ListWindows(device)) {
    if (w.title == title && w.class_name == u"BUTTON") return w.rect;
  }
  ADD_FAILURE() << "no button";
  return RECT{};
}

// Enter gives IDOK because the Yes button is the template's default one; Escape and the system
// close give IDCANCEL, the same id as the No button.
INSTANTIATE_TEST_SUITE_P(
    Ends, DialogEndTest,
    ::testing::Values(
        EndCase{
            "TapYes",
            [](sim::Device& d, sim::DeviceInput& in) { in.Tap(test::DialogDevice::Centre(ButtonRect(d, u"&Yes"))); },
            IDOK},
        EndCase{"EnterPressesTheDefaultButton", [](sim::Device&, sim::DeviceInput& in) { in.PressKey(VK_RETURN); },
                IDOK},
        EndCase{"EscapeCancels", [](sim::Device&, sim::DeviceInput& in) { in.PressKey(VK_ESCAPE); }, IDCANCEL},
        EndCase{"SystemCloseCancels",
                [](sim::Device& d, sim::DeviceInput&) { sim::PostToTopLevelWindows(d, WM_SYSCOMMAND, SC_CLOSE, 0); },
                IDCANCEL},
        EndCase{"StylusDraggedOffTheButtonDoesNotPressIt",
                [](sim::Device& d, sim::DeviceInput& in) {
                  // The stylus goes down 4 pixels inside the button's corner and comes up 30
                  // pixels beyond its right edge, at the same height.
                  const RECT yes = ButtonRect(d, u"&Yes");
                  in.Drag({POINT{yes.left + 4, yes.top + 4}, POINT{yes.right + 30, yes.top + 4}});
                  // Ends the dialog that the drag must have left open. Had the drag counted as a
                  // press, the result would be IDOK.
                  in.PressKey(VK_ESCAPE);
                },
                IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ce
