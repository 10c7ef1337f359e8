// The skinned dialog base on the device: controls made for skin nodes and their ids, the
// MainShell link of a skin with a Bluetooth button, the menu commands, the configured system
// messages, the stylus drag, and the player's skin from the default device image at 480x272.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ce/dialogs.h"
#include "ce/audio.h"
#include "ce/sim/screen.h"
#include "ce/sim/window_tools.h"
#include "media/kinolet/screens/time_text.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/skin/dialog_skin.h"
#include "media/kinolet/skin/volume_ctrl.h"
#include "media/kinolet/standins/outside_windows.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "tools/imagegen/src/file_formats.h"
#include "tools/imagegen/src/image_builder.h"

namespace kinolet::dialog_skin_test {
namespace {

using test::PlayerDevice;

constexpr ce::UINT kScreenTemplate = 102;
constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonHelp, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonSetting, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticPower, u"STATIC", u""},
};
constexpr ce::DialogTemplate kTemplate = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 240, 136, u"", {}, 0, kItems};
// The same screen as a child of another window.
constexpr ce::UINT kChildTemplate = 103;
constexpr ce::DialogTemplate kChild = {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 120, 80, u"", {}, 0, kItems};
const ce::DialogResource kDialogs[] = {{kScreenTemplate, &kTemplate}, {kChildTemplate, &kChild}};
const ce::ResourceTable kResources = {{}, kDialogs, {}};

struct Host : IScreenHost {
  int32_t UpdateLanguage(CDialogSkin*, ce::WPARAM) override { return ++languages; }
  int32_t OnPowerOn(CDialogSkin*, ce::WPARAM) override { return 1; }
  int32_t OnPowerOff(CDialogSkin*, ce::WPARAM) override { return 1; }
  int languages = 0;
};

class TestScreen : public CDialogSkin {
 public:
  explicit TestScreen(std::u16string skin, ce::UINT templateId = kScreenTemplate)
      : CDialogSkin(templateId, nullptr), skin_(std::move(skin)) {}
  ce::BOOL OnInitDialog() override {
    CDialogSkin::OnInitDialog();
    SetWindowText(kPlayerWindowTitle);  // the shell registration carries the window text
    AttachControls();
    LoadSkin(skin_, false);
    return ce::TRUE;
  }
  std::vector<ce::UINT> commands;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override {
    commands.push_back(ce::LOWORD(wParam));
    return CDialogSkin::OnCommand(wParam, lParam);
  }

 private:
  std::u16string skin_;
};

void PumpFor(ce::DWORD ms) {
  const ce::DWORD end = ce::GetTickCount() + ms;
  for (;;) {
    ce::MSG msg;
    while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE)) ce::DispatchMessage(&msg);
    if (static_cast<int32_t>(end - ce::GetTickCount()) <= 0) break;
    ce::Sleep(10);
  }
}

// A 24-bit BMP of four frames of 20 x 10, frame i in grey 50 * (i + 1).
std::string FourFrames() {
  imagegen::Canvas canvas(80, 10, imagegen::Rgba{});
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 80; ++x) {
      const uint8_t g = static_cast<uint8_t>(50 * (x / 20 + 1));
      canvas.Set(x, y, imagegen::Rgba{g, g, g, 255});
    }
  }
  const auto bytes = imagegen::EncodeBmp24(canvas);
  return std::string(bytes.begin(), bytes.end());
}

class DialogSkinTest : public ::testing::Test {
 protected:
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
    EXPECT_EQ(rc.right - rc.left, 20);  // one frame
    ce::POINT at{rc.left, rc.top};
    ce::ScreenToClient(screen.m_hWnd, &at);
    EXPECT_EQ(at.x, 40);
    EXPECT_EQ(at.y, 50);
    // Title-bar controls without a node are hidden.
    EXPECT_FALSE(ce::IsWindowVisible(screen.GetDlgItemHandle(CDialogSkin::kButtonClose)));
    EXPECT_FALSE(ce::IsWindowVisible(screen.GetDlgItemHandle(CDialogSkin::kStaticPower)));

    int before = 0;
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
    test::WriteDword(ce::HKEY_LOCAL_MACHINE, standins::kMainShellSettingsKey, u"BluetoothState", 1);
    test::WriteDword(ce::HKEY_LOCAL_MACHINE, standins::kMainShellSettingsKey, u"FmState", 0);
  });
  auto log = std::make_shared<standins::OutsideWindowsLog>();
  auto outside = standins::StartOutsideWindows(dev_.device(), log);
  dev_.Run([&log] {
    TestScreen plain(u"Plain.txt");
    ASSERT_TRUE(plain.Create(kScreenTemplate, nullptr));
    PumpFor(5200);
    EXPECT_TRUE(log->Registrations().empty());  // no Bluetooth node: no link, no polling
    EXPECT_EQ(log->BluetoothQueries(), 0);
    plain.DestroyWindow();

    TestScreen screen(u"Bt.txt");
    ASSERT_TRUE(screen.Create(kScreenTemplate, nullptr));
    ASSERT_EQ(log->Registrations().size(), 1u);
    auto* bt = static_cast<CSkinImageButton*>(screen.FindControl(u"ButtonBluetooth"));
    auto* fm = static_cast<CSkinImageButton*>(screen.FindControl(u"ButtonFM"));
    ASSERT_NE(bt, nullptr);
    ASSERT_NE(fm, nullptr);
    PumpFor(4900);
    EXPECT_EQ(log->BluetoothQueries(), 0);
    EXPECT_TRUE(ce::IsWindowEnabled(bt->m_hWnd));
    PumpFor(300);
    EXPECT_EQ(log->BluetoothQueries(), 1);
    EXPECT_EQ(log->FmQueries(), 1);
    EXPECT_FALSE(ce::IsWindowEnabled(bt->m_hWnd));  // state 1 disables the Bluetooth button
    EXPECT_FALSE(ce::IsWindowEnabled(fm->m_hWnd));  // FM state 0 disables the FM button
    test::WriteDword(ce::HKEY_LOCAL_MACHINE, standins::kMainShellSettingsKey, u"BluetoothState", 0);
    PumpFor(5000);
    EXPECT_TRUE(ce::IsWindowEnabled(bt->m_hWnd));
    screen.DestroyWindow();
  });
  const auto regs = log->Registrations();
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_FALSE(regs[1].registering);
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
    screen.SendMessage(ce::WM_COMMAND, CDialogSkin::kMenuAbout, 0);
    EXPECT_EQ(screen.commands, (std::vector<ce::UINT>{CDialogSkin::kMenuExit, CDialogSkin::kButtonClose,
                                                      CDialogSkin::kMenuAbout, CDialogSkin::kButtonHelp}));
    // WMLang not configured (0): WM_NULL reaches the language update.
    screen.SendMessage(0, 0, 0);
    EXPECT_EQ(host.languages, 1);

    screen.SetMovable(true);
    ce::RECT before{};
    screen.GetWindowRect(&before);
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
  ce::sim::DeviceInput input(dev_.device());
  dev_.Run([&] {
    TestScreen frame(u"Frame.txt");
    ASSERT_TRUE(frame.Create(kScreenTemplate, nullptr));
    frame.MoveWindow(20, 10, 300, 200, ce::TRUE);
    TestScreen child(u"Frame.txt", kChildTemplate);
    ASSERT_TRUE(child.Create(kChildTemplate, &frame));
    child.MoveWindow(50, 40, 120, 80, ce::TRUE);
    child.SetMovable(true);
    PumpFor(100);
    ce::RECT frameBefore{}, childBefore{};
    frame.GetWindowRect(&frameBefore);
    child.GetWindowRect(&childBefore);
    ASSERT_EQ(childBefore.left, 70);
    const ce::POINT start{childBefore.left + 60, childBefore.top + 40};
    ASSERT_EQ(input.StylusDown(start), child.m_hWnd);
    PumpFor(60);
    input.StylusMove({start.x + 20, start.y + 10});
    PumpFor(60);
    input.StylusUp({start.x + 40, start.y + 25});
    PumpFor(60);
    ce::RECT frameAfter{}, childAfter{};
    frame.GetWindowRect(&frameAfter);
    child.GetWindowRect(&childAfter);
    EXPECT_EQ(frameAfter.left - frameBefore.left, 40);
    EXPECT_EQ(frameAfter.top - frameBefore.top, 25);
    EXPECT_EQ(frameAfter.right - frameAfter.left, 300);
    EXPECT_EQ(frameAfter.bottom - frameAfter.top, 200);
    EXPECT_EQ(childAfter.left - frameAfter.left, 50) << "the screen keeps its place in the frame";
    EXPECT_EQ(childAfter.top - frameAfter.top, 40);
    // A tap without movement moves nothing.
    input.StylusDown({childAfter.left + 10, childAfter.top + 30});
    PumpFor(60);
    input.StylusUp({childAfter.left + 10, childAfter.top + 30});
    PumpFor(60);
    ce::RECT frameLast{};
    frame.GetWindowRect(&frameLast);
    EXPECT_EQ(frameLast.left, frameAfter.left);
    EXPECT_EQ(frameLast.top, frameAfter.top);
    child.DestroyWindow();
    frame.DestroyWindow();
  });
}

// The video player's skin and pictures as the default device image has them.
void InstallPlayerSkin(PlayerDevice& dev) {
  std::vector<imagegen::NamedPicture> pictures;
  ASSERT_EQ(imagegen::RenderAllPictures({imagegen::DefaultSourceDir()}, &pictures), "");
  const std::string prefix = "\\ShellDisk\\VideoPlayer\\Skin\\";
  int written = 0;
  for (const auto& p : pictures) {
    if (p.path.rfind(prefix, 0) != 0 || p.path.size() < 4 || p.path.substr(p.path.size() - 4) != ".bmp") continue;
    const auto bytes = imagegen::EncodeBmp24(p.pixels);
    dev.Write("ShellDisk/VideoPlayer/Skin/" + p.path.substr(prefix.size()), std::string(bytes.begin(), bytes.end()));
    ++written;
  }
  ASSERT_GT(written, 5);
  std::ifstream in(imagegen::DefaultSourceDir() / "files" / "SkinVP.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string crlf;
  for (char c : text.str()) {
    if (c == '\r') continue;
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  dev.Write("ShellDisk/VideoPlayer/Skin/SkinVP.txt", crlf);
}

// A test window with the player's controls set up from the player's skin nodes.
class ControlsScreen : public TestScreen {
 public:
  ControlsScreen() : TestScreen(u"SkinVP.txt"), volume_(shared_, 0) {}
  bool CreateSkinControls() override {
    CDialogSkin::CreateSkinControls();
    const std::u16string dir = u"\\ShellDisk\\VideoPlayer\\Skin\\";
    const ce::RECT tiny{0, 0, 1, 1};
    const std::pair<const char16_t*, ce::UINT> buttons[] = {{u"ButtonPrev", 1036},
                                                            {u"ButtonPlay", 6021},
                                                            {u"ButtonPause", 1030},
                                                            {u"ButtonStop", 1076},
                                                            {u"ButtonNext", 1035}};
    for (size_t i = 0; i < 5; ++i) {
      if (!buttons_[i].m_hWnd) buttons_[i].Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, buttons[i].second);
      SetupButton(buttons[i].first, buttons_[i], dir, false);
    }
    buttons_[2].ShowWindow(ce::SW_HIDE);  // pause shows only while playing
    if (!file_.m_hWnd) file_.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, 1104);
    if (!time_.m_hWnd) time_.Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, 1105);
    SetupTextStatic(u"StaticFile", file_, dir, true);
    SetupTextStatic(u"StaticTime", time_, dir, true);
    file_.SetText(u"colour_bars.mp4");
    time_.SetText(FormatPositionText(754000, 3599000, FormatDurationText(3599000)));
    slider_.Create(this, 1039, tiny);
    SetupSlider(u"SliderPos", slider_, dir);
    slider_.SetRange(0, 3599000);
    slider_.SetPos(754000);
    if (!volume_.m_hWnd) volume_.Create(tiny, this, 1103);
    const SkinNode* frame = Skin().FindNode(u"VolumeImage");
    const SkinNode* icon = Skin().FindNode(u"VolumeIcon");
    if (frame != nullptr && icon != nullptr) {
      volume_.SetFrameImage((dir + frame->imageFile).c_str());
      volume_.SetBarImage((dir + icon->imageFile).c_str());
      PlaceControl(u"VolumeImage", volume_, false);
      volume_.SetWindowPos(ce::HWND{}, 0, 0, 160, 40, ce::SWP_NOMOVE | ce::SWP_NOZORDER);
      volume_.SetLayout(icon->x - frame->x, icon->y - frame->y, icon->width, icon->height, nullptr);
      volume_.Step(true);
    }
    return true;
  }

 private:
  CSkinImageButton buttons_[5];
  CSkinTextStatic file_;
  CSkinTextStatic time_;
  CWndSlider slider_;
  VolumeShared shared_;
  CSkinVolumeCtrl volume_;
};

TEST_F(DialogSkinTest, PlayerSkinAt480x272) {
  InstallPlayerSkin(dev_);
  std::string english = "\xFF\xFE";
  for (char c : std::string("2001\tVideo\r\n2047\tOK\r\n")) english += std::string{c, '\0'};
  dev_.Write("ShellDisk/VideoPlayer/Skin/English.txt", english);
  ce::sim::Image shot;
  dev_.Run([&] {
    TheLanguageText().Reload(CAppPath::GetSkinDir(), u"");
    ce::waveOutSetVolume(0, 0x80008000);
    ControlsScreen screen;
    ASSERT_TRUE(screen.Create(kScreenTemplate, nullptr));
    ce::RECT rc{};
    screen.GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 480);  // sized to the background picture
    EXPECT_EQ(rc.bottom - rc.top, 272);
    ASSERT_TRUE(ce::IsWindowVisible(screen.GetDlgItemHandle(CDialogSkin::kButtonClose)));
    screen.Invalidate(ce::TRUE);
    PumpFor(100);
    shot = ce::sim::CaptureScreen(dev_.device());
    screen.DestroyWindow();
  });
  ASSERT_EQ(shot.width, 480);
  ASSERT_EQ(shot.height, 272);
  const auto out = std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / "player_skin_480x272.png";
  std::string error;
  EXPECT_TRUE(ce::sim::WritePng(out, shot, &error)) << error;
  // No picture's key colour reaches the screen (the volume bars had magenta edges).
  int magenta = 0;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) magenta += (shot.At(x, y) & 0xFFFFFFu) == 0xFF00FF;
  }
  EXPECT_EQ(magenta, 0);
  std::vector<imagegen::NamedPicture> pictures;
  ASSERT_EQ(imagegen::RenderAllPictures({imagegen::DefaultSourceDir()}, &pictures), "");
  auto rgb = [](const imagegen::Rgba& c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; };
  for (const auto& p : pictures) {
    // The play button's normal frame at (136, 224), its magenta key showing the background.
    if (p.path == "\\ShellDisk\\VideoPlayer\\Skin\\btn_play_4f.bmp") {
      int same = 0, keyed = 0;
      for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
          const uint32_t want = rgb(p.pixels.At(x, y));
          const uint32_t got = shot.At(136 + x, 224 + y) & 0xFFFFFFu;
          if (want == 0xFF00FF) {
            keyed += got != 0xFF00FF;
          } else {
            same += got == want;
          }
        }
      }
      EXPECT_GT(same, 48 * 48 / 2);
      EXPECT_GT(keyed, 0);
    }
  }
}

}  // namespace
}  // namespace kinolet::dialog_skin_test
