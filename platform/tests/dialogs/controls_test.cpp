/*
 * Tests a progress bar, an owner-drawn button and dialogs that fail or end early, on a simulated
 * device. The fixture registers one small panel as the program's resource, and PanelProc notes
 * what the panel receives in a PanelLog passed as the creation parameter. The window keeps the
 * log's address, so the log must outlive the panel. Where input is needed, the panel runs on a
 * program thread while the test thread drives the stylus, and the log is read once that thread's
 * result is ready.
 */
#include "platform/tests/dialogs/dialog_test_support.h"

namespace ce::controls_test {
namespace {

constexpr UINT kIddPanel = 300;
constexpr int kIdcBar = 10, kIdcDraw = 11;
constexpr DialogItemTemplate kPanelItems[] = {
    {WS_VISIBLE, 0, 4, 4, 80, 8, kIdcBar, PROGRESS_CLASS, u""},
    {BS_OWNERDRAW | WS_VISIBLE, 0, 4, 20, 40, 14, kIdcDraw, u"BUTTON", u"draw"},
};
constexpr DialogTemplate kPanel = {WS_POPUP | WS_VISIBLE, 0, 0, 0, 100, 40, u"Panel", {}, 0, kPanelItems};
constexpr DialogResource kDialogs[] = {{kIddPanel, &kPanel}};
constexpr ResourceTable kTable = {{}, kDialogs, {}};

struct PanelLog {
  LPARAM initParam = 0;
  std::vector<UINT> drawnStates;
  std::vector<int> commands;
};

LRESULT PanelProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Zero until WM_INITDIALOG has stored the pointer, so that message takes the log from lParam
  // instead; the drawing and command cases rely on it having come first.
  auto* log = reinterpret_cast<PanelLog*>(GetWindowLong(dlg, GWL_USERDATA));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLong(dlg, GWL_USERDATA, lParam);
      reinterpret_cast<PanelLog*>(lParam)->initParam = lParam;
      return TRUE;
    case WM_DRAWITEM:
      log->drawnStates.push_back(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->itemState);
      return TRUE;
    case WM_COMMAND:
      log->commands.push_back(LOWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

class ControlsTest : public test::DialogDevice {
 protected:
  // The name matches the file name in the program path that DialogDevice sets.
  ControlsTest() { sim::RegisterResources(device_, u"Dlgtest.exe", kTable); }
};

TEST_F(ControlsTest, ProgressBarKeepsItsPositionInsideItsRange) {
  program_->Run([] {
    PanelLog log;
    const HWND panel = CreateDialogParam(nullptr, kIddPanel, nullptr, PanelProc, reinterpret_cast<LPARAM>(&log));
    ASSERT_TRUE(panel);
    EXPECT_EQ(log.initParam, reinterpret_cast<LPARAM>(&log));
    const HWND bar = GetDlgItem(panel, kIdcBar);
    // One message, the value it returns and the position read afterwards. The bar keeps its state
    // between steps, so their order matters.
    struct Step {
      UINT msg;
      WPARAM w;
      LPARAM l;
      LRESULT result;
      int posAfter;
    };
    // The messages that set or step return the value from before: the first gives the old range 0
    // to 100, and PBM_SETSTEP gives the old step of 10. With a step of 30 in the range 0 to 50,
    // position 30 goes to 60, which is 10 past the top and so becomes 10. The last range starts at
    // 100 and lifts that 10 to 100.
    const Step steps[] = {
        {PBM_SETRANGE, 0, MAKELPARAM(0, 50), MAKELPARAM(0, 100), 0},
        {PBM_SETPOS, 20, 0, 0, 20},
        {PBM_SETPOS, 80, 0, 20, 50},                         // clamped to the top of the range
        {PBM_DELTAPOS, static_cast<WPARAM>(-60), 0, 50, 0},  // clamped to the bottom
        {PBM_SETSTEP, 30, 0, 10, 0},
        {PBM_STEPIT, 0, 0, 0, 30},
        {PBM_STEPIT, 0, 0, 30, 10},  // past the end it starts again from the bottom
        {PBM_SETRANGE32, 100, 200, MAKELPARAM(0, 50), 100},
    };
    for (const Step& s : steps) {
      EXPECT_EQ(SendMessage(bar, s.msg, s.w, s.l), s.result) << s.msg;
      EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), s.posAfter) << s.msg;
    }
    DestroyWindow(panel);
  });
}

TEST_F(ControlsTest, OwnerDrawButtonAsksItsParentToDrawAndReportsTheClick) {
  PanelLog log;
  auto done = StartOnProgram([&log] {
    const HWND panel = CreateDialogParam(nullptr, kIddPanel, nullptr, PanelProc, reinterpret_cast<LPARAM>(&log));
    MSG msg;
    // PanelProc fills commands on this same thread while a message is handled, so the click ends
    // the loop at the next check.
    while (log.commands.empty() && GetMessage(&msg, nullptr, 0, 0) > 0) {
      if (!IsDialogMessage(panel, &msg)) DispatchMessage(&msg);
    }
    DestroyWindow(panel);
    return INT_PTR{0};
  });
  sim::DeviceInput input(device_);
  ASSERT_TRUE(input.WaitIdle(10000));
  const auto button = Find(u"draw", u"BUTTON");
  ASSERT_TRUE(button);
  input.StylusDown(Centre(button->rect));
  // Waiting between down and up gives the button time to be drawn pressed, which the log is
  // checked for below.
  ASSERT_TRUE(input.WaitIdle(10000));
  input.StylusUp(Centre(button->rect));
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  ASSERT_EQ(log.commands, std::vector<int>{kIdcDraw});
  ASSERT_GE(log.drawnStates.size(), 2u);
  EXPECT_EQ(log.drawnStates.front(), 0u) << "first drawn up";
  EXPECT_NE(std::find(log.drawnStates.begin(), log.drawnStates.end(), ODS_SELECTED), log.drawnStates.end())
      << "drawn pressed while the stylus is down";
}

TEST_F(ControlsTest, MissingTemplatesFailAndADialogEndsWithItsOwner) {
  auto result = StartOnProgram([] {
    // -100 keeps a wrong result here apart from the -1 expected of the second dialog.
    if (DialogBox(nullptr, 999, nullptr, PanelProc) != -1) return INT_PTR{-100};
    // An owner that goes away takes its modal dialog with it; the loop then returns -1.
    PanelLog log;
    const HWND owner = CreateDialogParam(nullptr, kIddPanel, nullptr, PanelProc, reinterpret_cast<LPARAM>(&log));
    return DialogBoxParam(
        nullptr, kIddPanel, owner,
        [](HWND dlg, UINT msg, WPARAM, LPARAM) -> LRESULT {
          if (msg == WM_INITDIALOG) {
            // The panel is a popup, so GetParent gives its owner. The owner is destroyed while the
            // dialog is still being initialised.
            DestroyWindow(GetParent(dlg));
            return TRUE;
          }
          return FALSE;
        },
        0);
  });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), -1);
}

}  // namespace
}  // namespace ce::controls_test
