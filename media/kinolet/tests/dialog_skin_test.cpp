// The skinned dialog base on the device: controls made for skin nodes and their ids, the
// MainShell link of a skin with a Bluetooth button, the menu commands, the configured system
// messages and the stylus drag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/dialogs.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "media/kinolet/skin/dialog_skin.h"
#include "media/kinolet/standins/outside_windows.h"
#include "media/kinolet/tests/dialog_skin_test_support.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet::dialog_skin_test {
namespace {

using test::PlayerDevice;

// Counts the language updates, so a test can tell that a message reached the host.
struct Host : IScreenHost {
  int32_t UpdateLanguage(CDialogSkin*, ce::WPARAM) override { return ++languages; }
  int32_t OnPowerOn(CDialogSkin*, ce::WPARAM) override { return 1; }
  int32_t OnPowerOff(CDialogSkin*, ce::WPARAM) override { return 1; }
  int languages = 0;
};

// A 24-bit BMP of four frames of 20 x 10, frame i in grey 50 * (i + 1).
std::string FourFrames() {
  // The strip is 80 wide, and frame i starts at x = 20 * i, in the greys 50, 100, 150 and 200.
  ce::sim::Image strip = test::Picture(80, 10, 0);
  for (int i = 0; i < 4; ++i) {
    const auto g = static_cast<uint8_t>(50 * (i + 1));
    test::FillPicture(strip, i * 20, 0, 20, 10, test::Rgb(g, g, g));
  }
  return test::BmpFile(strip);
}

class DialogSkinTest : public ::testing::Test {
 protected:
  // The dialog templates and the button picture are in place before any test creates a screen; the
  // skin text is left to the test, which writes it with Skin.
  DialogSkinTest() {
    ce::sim::RegisterResources(dev_.device(), u"Kinolet.exe", kResources);
    dev_.Write("ShellDisk/VideoPlayer/Skin/b.bmp", FourFrames());
  }
  void Skin(const std::string& name, const std::string& text) {
    dev_.Write("ShellDisk/VideoPlayer/Skin/" + name, text);
  }
  PlayerDevice dev_;
};

TEST_F(DialogSkinTest, NodeControlsTakeIdsFrom9800AndASecondLoadMakesNoMore) {
  // [Thing] has a node type that yields no control here but still uses up a number: ButtonA gets
  // 9800, ButtonB 9801, Thing 9802 and ButtonC 9803. The ids therefore follow the position of the
  // node in the file, not the count of controls made.
  Skin("Ids.txt",
       "[ButtonA]\r\nNodeType=0\r\nImageFile=b.bmp\r\nX=10\r\nY=10\r\n[ButtonB]\r\nNodeType=0\r\nImageFile=b.bmp\r\n"
       "[Thing]\r\nNodeType=5\r\n[ButtonC]\r\nNodeType=0\r\nImageFile=b.bmp\r\nX=40\r\nY=50\r\n");
  dev_.Run([] {
    TestScreen screen(u"Ids.txt");
    ASSERT_TRUE(screen.Create(kScreenTemplate, nullptr));
    EXPECT_TRUE(screen.GetDlgItemHandle(9800));
    EXPECT_TRUE(screen.GetDlgItemHandle(9801));
    EXPECT_FALSE(screen.GetDlgItemHandle(9802));
    EXPECT_TRUE(screen.GetDlgItemHandle(9803));
    EXPECT_EQ(screen.FindControlId(u"ButtonC"), 9803);
    ce::RECT rc{};
    ce::GetWindowRect(screen.GetDlgItemHandle(9803), &rc);
    // The node gives no width, so the button takes that of one frame: 80 / 4 = 20.
    EXPECT_EQ(rc.right - rc.left, 20);  // one frame
    // GetWindowRect answers in screen coordinates, while X and Y of a node count from the screen
    // window's client area, so the corner is converted before the comparison.
    ce::POINT at{rc.left, rc.top};
    ce::ScreenToClient(screen.m_hWnd, &at);
    EXPECT_EQ(at.x, 40);
    EXPECT_EQ(at.y, 50);
    // Title-bar controls without a node are hidden.
    EXPECT_FALSE(ce::IsWindowVisible(screen.GetDlgItemHandle(CDialogSkin::kButtonClose)));
    EXPECT_FALSE(ce::IsWindowVisible(screen.GetDlgItemHandle(CDialogSkin::kStaticPower)));

    int before = 0;
    // Counts the direct children by walking the sibling chain, once before and once after loading
    // the same skin again. Equal counts mean that the second load kept to the existing controls.
    for (ce::HWND c = ce::GetWindow(screen.m_hWnd, ce::GW_CHILD); c; c = ce::GetWindow(c, ce::GW_HWNDNEXT)) ++before;
    EXPECT_TRUE(screen.LoadSkin(u"Ids.txt", true));
    int after = 0;
    for (ce::HWND c = ce::GetWindow(screen.m_hWnd, ce::GW_CHILD); c; c = ce::GetWindow(c, ce::GW_HWNDNEXT)) ++after;
    EXPECT_EQ(after, before);
    EXPECT_FALSE(screen.LoadSkin(u"Missing.txt", true));
    screen.DestroyWindow();
  });
}

TEST_F(DialogSkinTest, BluetoothButtonLinksWithTheShellAndFollowsItsState) {
  Skin("Bt.txt",
       "[ButtonBluetooth]\r\nNodeType=0\r\nImageFile=b.bmp\r\n[ButtonFM]\r\nNodeType=0\r\nImageFile=b.bmp\r\n");
  Skin("Plain.txt", "[ButtonA]\r\nNodeType=0\r\nImageFile=b.bmp\r\n");
  dev_.Run([] {
    // Stored before the shell window is started; it reads them from the registry when a query
    // arrives.
    test::WriteDword(ce::HKEY_LOCAL_MACHINE, standins::kMainShellSettingsKey, u"BluetoothState", 1);
    test::WriteDword(ce::HKEY_LOCAL_MACHINE, standins::kMainShellSettingsKey, u"FmState", 0);
  });
  auto log = std::make_shared<standins::OutsideWindowsLog>();
  auto outside = standins::StartOutsideWindows(dev_.device(), log);
  dev_.Run([&log] {
    TestScreen plain(u"Plain.txt");
    ASSERT_TRUE(plain.Create(kScreenTemplate, nullptr));
    // Longer than the wait after which the Bluetooth screen below sends its first query, so a
    // screen that polled without the node would be caught.
    test::Pump(5200);
    EXPECT_TRUE(log->Registrations().empty());  // no Bluetooth node: no link, no polling
    EXPECT_EQ(log->BluetoothQueries(), 0);
    plain.DestroyWindow();

    TestScreen screen(u"Bt.txt");
    ASSERT_TRUE(screen.Create(kScreenTemplate, nullptr));
    // The registration is already in the log when Create returns, without any pumping of messages.
    ASSERT_EQ(log->Registrations().size(), 1u);
    auto* bt = static_cast<CSkinImageButton*>(screen.FindControl(u"ButtonBluetooth"));
    auto* fm = static_cast<CSkinImageButton*>(screen.FindControl(u"ButtonFM"));
    ASSERT_NE(bt, nullptr);
    ASSERT_NE(fm, nullptr);
    // Brackets the first poll: nothing after 4.9 s, exactly one query of each kind after 4.9 + 0.3
    // = 5.2 s. A changed poll interval needs new numbers here.
    test::Pump(4900);
    EXPECT_EQ(log->BluetoothQueries(), 0);
    EXPECT_TRUE(ce::IsWindowEnabled(bt->m_hWnd));
    test::Pump(300);
    EXPECT_EQ(log->BluetoothQueries(), 1);
    EXPECT_EQ(log->FmQueries(), 1);
    EXPECT_FALSE(ce::IsWindowEnabled(bt->m_hWnd));  // state 1 disables the Bluetooth button
    EXPECT_FALSE(ce::IsWindowEnabled(fm->m_hWnd));  // FM state 0 disables the FM button
    test::WriteDword(ce::HKEY_LOCAL_MACHINE, standins::kMainShellSettingsKey, u"BluetoothState", 0);
    // Reaches about 10.2 s after creation, past the second poll, which picks up the new value. The
    // button changes with the answer to a poll, not with the write to the registry.
    test::Pump(5000);
    EXPECT_TRUE(ce::IsWindowEnabled(bt->m_hWnd));
    screen.DestroyWindow();
  });
  // One registration from Create and one unregistration from DestroyWindow; the plain screen added
  // neither.
  const auto regs = log->Registrations();
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_FALSE(regs[1].registering);
  // The window thread sits in its message loop and does not end by itself, so the process is ended
  // here.
  outside->Terminate(0);
}

TEST_F(DialogSkinTest, MenuCommandsSystemMessagesAndDrag) {
  Skin("Plain.txt", "[ButtonClose]\r\nImageFile=b.bmp\r\nX=200\r\n");
  dev_.Run([] {
    Host host;
    TestScreen screen(u"Plain.txt");
    screen.SetHost(&host);
    ASSERT_TRUE(screen.Create(kScreenTemplate, nullptr));
    screen.SendMessage(ce::WM_COMMAND, CDialogSkin::kMenuExit, 0);
    // Each menu command is followed by the command of the button with the same effect: Exit by
    // Close, About by Help. The recorded list holds both, in that order.
    screen.SendMessage(ce::WM_COMMAND, CDialogSkin::kMenuAbout, 0);
    EXPECT_EQ(screen.commands, (std::vector<ce::UINT>{CDialogSkin::kMenuExit, CDialogSkin::kButtonClose,
                                                      CDialogSkin::kMenuAbout, CDialogSkin::kButtonHelp}));
    // WMLang not configured (0): WM_NULL reaches the language update.
    screen.SendMessage(0, 0, 0);
    EXPECT_EQ(host.languages, 1);

    screen.SetMovable(true);
    ce::RECT before{};
    screen.GetWindowRect(&before);
    // Pressed at (10, 10) and released at (60, 30), the window must move by (50, 20). The move to
    // (30, 20) in between must leave no trace in the result.
    screen.SendMessage(ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(10, 10));
    screen.SendMessage(ce::WM_MOUSEMOVE, ce::MK_LBUTTON, ce::MAKELPARAM(30, 20));
    ce::RECT moving{};
    screen.GetWindowRect(&moving);
    EXPECT_EQ(moving.left, before.left);  // a move does not move the window
    screen.SendMessage(ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(60, 30));
    ce::RECT after{};
    screen.GetWindowRect(&after);
    EXPECT_EQ(after.left - before.left, 50);
    EXPECT_EQ(after.top - before.top, 20);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    screen.DestroyWindow();
  });
}

// A movable screen made as a child of another window: the pen dragging it moves the top-level
// window it sits in by the pen's movement, and the screen keeps its place inside it.
TEST_F(DialogSkinTest, AChildScreenDraggedByThePenMovesItsTopLevelWindow) {
  Skin("Frame.txt", "[StaticTitle]\r\nX=0\r\nY=0\r\nWidth=10\r\nHeight=10\r\n");
  // Feeds the pen in at the device, in screen coordinates, so the system picks the window it hits.
  // The test above sends its mouse messages straight to the screen in client coordinates.
  ce::sim::DeviceInput input(dev_.device());
  dev_.Run([&] {
    TestScreen frame(u"Frame.txt");
    ASSERT_TRUE(frame.Create(kScreenTemplate, nullptr));
    frame.MoveWindow(20, 10, 300, 200, ce::TRUE);
    TestScreen child(u"Frame.txt", kChildTemplate);
    ASSERT_TRUE(child.Create(kChildTemplate, &frame));
    child.MoveWindow(50, 40, 120, 80, ce::TRUE);
    child.SetMovable(true);
    test::Pump(100);
    ce::RECT frameBefore{}, childBefore{};
    frame.GetWindowRect(&frameBefore);
    child.GetWindowRect(&childBefore);
    // 20 for the frame plus 50 inside it. This confirms the starting layout before the pen
    // positions are derived from it.
    ASSERT_EQ(childBefore.left, 70);
    const ce::POINT start{childBefore.left + 60, childBefore.top + 40};
    // The point is the middle of the 120 x 80 child. The check makes sure that the pen landed on
    // the child and not on the frame, since the test is about a drag that begins in the child.
    ASSERT_EQ(input.StylusDown(start), child.m_hWnd);
    // Pen input reaches the windows through the message queue, so each step is pumped before the
    // next one.
    test::Pump(60);
    input.StylusMove({start.x + 20, start.y + 10});
    test::Pump(60);
    input.StylusUp({start.x + 40, start.y + 25});
    test::Pump(60);
    ce::RECT frameAfter{}, childAfter{};
    frame.GetWindowRect(&frameAfter);
    child.GetWindowRect(&childAfter);
    // Down to up is (40, 25), which takes the frame from (20, 10) to (60, 35). The stop at (20,
    // 10) on the way is not added on top.
    EXPECT_EQ(frameAfter.left - frameBefore.left, 40);
    EXPECT_EQ(frameAfter.top - frameBefore.top, 25);
    EXPECT_EQ(frameAfter.right - frameAfter.left, 300);
    EXPECT_EQ(frameAfter.bottom - frameAfter.top, 200);
    EXPECT_EQ(childAfter.left - frameAfter.left, 50) << "the screen keeps its place in the frame";
    EXPECT_EQ(childAfter.top - frameAfter.top, 40);
    // A tap without movement moves nothing.
    input.StylusDown({childAfter.left + 10, childAfter.top + 30});
    test::Pump(60);
    input.StylusUp({childAfter.left + 10, childAfter.top + 30});
    test::Pump(60);
    ce::RECT frameLast{};
    frame.GetWindowRect(&frameLast);
    // Compared with the place after the drag, so a leftover offset from the first drag would show
    // up here.
    EXPECT_EQ(frameLast.left, frameAfter.left);
    EXPECT_EQ(frameLast.top, frameAfter.top);
    child.DestroyWindow();
    frame.DestroyWindow();
  });
}

}  // namespace
}  // namespace kinolet::dialog_skin_test
