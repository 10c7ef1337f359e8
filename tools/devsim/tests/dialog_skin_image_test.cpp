// The video player's skin from the default device image on a skinned screen at 480x272: the
// title-bar, play, position, time and volume controls placed and drawn by the image's pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ce/audio.h"
#include "ce/dialogs.h"
#include "ce/sim/screen.h"
#include "media/kinolet/screens/time_text.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/skin/dialog_skin.h"
#include "media/kinolet/skin/volume_ctrl.h"
#include "media/kinolet/tests/dialog_skin_test_support.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/tests/screen_test_support.h"
#include "tools/imagegen/src/file_formats.h"
#include "tools/imagegen/src/image_builder.h"

namespace kinolet::dialog_skin_test {
namespace {

using test::PlayerDevice;

class DialogSkinTest : public ::testing::Test {
 protected:
  // The dialog resources are registered under the program's name before a test body runs, so a
  // screen can be created from its template there.
  DialogSkinTest() { ce::sim::RegisterResources(dev_.device(), u"Kinolet.exe", kResources); }
  PlayerDevice dev_;
};

// The video player's skin and pictures as the default device image has them.
void InstallPlayerSkin(PlayerDevice& dev) {
  std::vector<imagegen::NamedPicture> pictures;
  // RenderAllPictures returns an error text, and an empty one means success.
  ASSERT_EQ(imagegen::RenderAllPictures({imagegen::DefaultSourceDir()}, &pictures), "");
  const std::string prefix = "\\ShellDisk\\VideoPlayer\\Skin\\";
  int written = 0;
  for (const auto& p : pictures) {
    // Keeps only bitmaps under the skin folder. The size test comes before substr because size() -
    // 4 would wrap round on a shorter path.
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
  // Drops each CR and puts one before each LF, so the device file has CR LF line ends whichever
  // kind the source has: both "a\n" and "a\r\n" become "a\r\n".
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
  // volume_ takes a reference to shared_ or a copy of it here, so shared_ has to stay declared
  // before volume_: members are built in declaration order, not in the order of this list.
  ControlsScreen() : TestScreen(u"SkinVP.txt"), volume_(shared_, 0) {}
  // The base class goes first, then the player's controls are created one pixel large and set up
  // from the skin nodes by name. The m_hWnd tests keep a window that already exists from being
  // created a second time.
  bool CreateSkinControls() override {
    CDialogSkin::CreateSkinControls();
    const std::u16string dir = u"\\ShellDisk\\VideoPlayer\\Skin\\";
    const ce::RECT tiny{0, 0, 1, 1};
    // The order counts: index 2 must stay ButtonPause, since buttons_[2] is hidden by number
    // below.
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
    // Read as milliseconds, 754000 is 12 min 34 s and 3599000 is 59 min 59 s. The slider gets the
    // same two numbers, which puts it about 21 % along and in step with the text.
    time_.SetText(FormatPositionText(754000, 3599000, FormatDurationText(3599000)));
    slider_.Create(this, 1039, tiny);
    SetupSlider(u"SliderPos", slider_, dir);
    slider_.SetRange(0, 3599000);
    slider_.SetPos(754000);
    if (!volume_.m_hWnd) volume_.Create(tiny, this, 1103);
    const SkinNode* frame = Skin().FindNode(u"VolumeImage");
    const SkinNode* icon = Skin().FindNode(u"VolumeIcon");
    // Both nodes are needed, because the bar's place is worked out from the distance between them.
    // If either is missing, the volume control keeps its one pixel size.
    if (frame != nullptr && icon != nullptr) {
      volume_.SetFrameImage((dir + frame->imageFile).c_str());
      volume_.SetBarImage((dir + icon->imageFile).c_str());
      PlaceControl(u"VolumeImage", volume_, false);
      // SWP_NOMOVE makes the two zeros count for nothing: the position from PlaceControl stays and
      // only the size becomes 160 by 40.
      volume_.SetWindowPos(ce::HWND{}, 0, 0, 160, 40, ce::SWP_NOMOVE | ce::SWP_NOZORDER);
      // The nodes share one coordinate system, so subtracting the frame's corner gives the icon's
      // place inside the control.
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
  // Builds UTF-16LE after the byte order mark FF FE by adding a zero byte to each character, so
  // "V" becomes 56 00. This works for ASCII text only.
  for (char c : std::string("2001\tVideo\r\n2047\tOK\r\n")) english += std::string{c, '\0'};
  dev_.Write("ShellDisk/VideoPlayer/Skin/English.txt", english);
  ce::sim::Image shot;
  dev_.Run([&] {
    TheLanguageText().Reload(CAppPath::GetSkinDir(), u"");
    // The low word is the left channel and the high word the right, each at 0x8000 of 0xFFFF,
    // about half volume.
    ce::waveOutSetVolume(0, 0x80008000);
    ControlsScreen screen;
    ASSERT_TRUE(screen.Create(kScreenTemplate, nullptr));
    ce::RECT rc{};
    screen.GetWindowRect(&rc);
    EXPECT_EQ(rc.right - rc.left, 480);  // sized to the background picture
    EXPECT_EQ(rc.bottom - rc.top, 272);
    ASSERT_TRUE(ce::IsWindowVisible(screen.GetDlgItemHandle(CDialogSkin::kButtonClose)));
    screen.Invalidate(ce::TRUE);
    // Invalidate only marks the window for painting; messages must be pumped before the capture,
    // and the capture must come before DestroyWindow.
    test::Pump(100);
    shot = ce::sim::CaptureScreen(dev_.device());
    screen.DestroyWindow();
  });
  // An ASSERT inside the lambda above leaves only the lambda, so these size checks also stop the
  // test before pixels are read from a missing shot.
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
  // Packs the colour as 0xRRGGBB, the layout of the low 24 bits of a captured pixel, so the two
  // compare directly.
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
            // A key pixel has no fixed colour to expect, as the background shows there; it only
            // has to differ from magenta.
            keyed += got != 0xFF00FF;
          } else {
            same += got == want;
          }
        }
      }
      // More than 1152 of the 2304 pixels must match exactly, which a button drawn at another
      // place or in another frame is unlikely to reach. Key pixels never count towards this.
      EXPECT_GT(same, 48 * 48 / 2);
      EXPECT_GT(keyed, 0);
    }
  }
}

}  // namespace
}  // namespace kinolet::dialog_skin_test
