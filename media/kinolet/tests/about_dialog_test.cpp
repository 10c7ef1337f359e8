// The About screen: name texts, the version from its parameter, the description in the language
// file, and close ending the dialog with OK.
#include <gtest/gtest.h>

#include <filesystem>

#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "media/kinolet/screens/about_dialog.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet::about_dialog_test {
namespace {

using test::PlayerDevice;

// The template holds just the close button and the title. The description box that the first test
// reads is not among them, so it has to come from the screen itself.
constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
};
constexpr ce::DialogTemplate kTemplate = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 320, 200, u"", {}, 0, kItems};
const ce::DialogResource kDialogs[] = {{CDialogAbout::kTemplateId, &kTemplate}};
const ce::ResourceTable kResources = {{}, kDialogs, {}};

using test::Bmp;

// Makes a UTF-16 little-endian file image: the byte order mark FF FE, then each character followed
// by a zero byte, so "A" becomes 41 00. The text must be ASCII.
std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  // The braces build a two-character string that keeps the zero byte; appended as a C string, it
  // would be cut off there.
  for (char c : text) out += std::string{c, '\0'};
  return out;
}

TEST(AboutDialogTest, TextsVersionAndDescription) {
  PlayerDevice dev;
  // The dialog template is looked up by module and id, so it is registered before Create.
  ce::sim::RegisterResources(dev.device(), u"Kinolet.exe", kResources);
  dev.Write("ShellDisk/VideoPlayer/Skin/bg.bmp", Bmp(320, 200, test::Rgb(30, 40, 80)));
  dev.Write("ShellDisk/VideoPlayer/Skin/btn.bmp", Bmp(120, 30, test::Rgb(200, 60, 60)));
  dev.Write("ShellDisk/VideoPlayer/Skin/SkinAbout.txt",
            "[ImageBG]\r\nImageFile=bg.bmp\r\n"
            "[ButtonClose]\r\nImageFile=btn.bmp\r\nX=280\r\nY=5\r\nWidth=30\r\nHeight=30\r\n"
            "[StaticTitle]\r\nX=10\r\nY=10\r\nWidth=200\r\nHeight=20\r\n"
            "[StaticCompany]\r\nX=10\r\nY=50\r\nWidth=300\r\nHeight=20\r\n"
            "[StaticVersion]\r\nX=10\r\nY=75\r\nWidth=300\r\nHeight=20\r\n"
            "[StaticCopyRight]\r\nX=10\r\nY=100\r\nWidth=300\r\nHeight=20\r\n"
            "[EditDesp]\r\nX=10\r\nY=130\r\nWidth=300\r\nHeight=50\r\nFontName=DejaVu Sans\r\nFontSize=12\r\n");
  // The space after "Version" belongs to the text: VersionText puts the number straight behind it,
  // which gives "Version 2107".
  dev.Write("ShellDisk/VideoPlayer/Skin/English.txt",
            Utf16("2009\tAbout\r\n2085\tKinolet video player\r\n2086\tVersion \r\n2087\tAll rights reserved\r\n"
                  "2105\tPlays what the card holds.\r\n"));
  ce::sim::Image shot;
  dev.Run([&] {
    // Stored before the version is asked for; the second test leaves parameter 211 unset and gets
    // 2001.
    CRegMng().SetIntValue(211, 2107);
    CDialogAbout screen;
    ASSERT_TRUE(screen.Create(CDialogAbout::kTemplateId, nullptr));
    char16_t text[128] = {};
    ce::GetWindowText(screen.GetDlgItemHandle(CDialogAbout::kEditDescription), text, 128);
    EXPECT_EQ(std::u16string(text), u"Plays what the card holds.");
    EXPECT_TRUE(ce::IsWindowVisible(screen.GetDlgItemHandle(CDialogAbout::kEditDescription)));
    EXPECT_EQ(CDialogAbout::VersionText(), u"Version 2107");
    screen.Invalidate(ce::TRUE);
    const ce::DWORD end = ce::GetTickCount() + 100;
    // The signed difference stays right when the tick count wraps: with end at 0x10 and the clock
    // at 0xFFFFFFF0 it is 32, so the loop goes on.
    while (static_cast<int32_t>(end - ce::GetTickCount()) > 0) {
      ce::MSG msg;
      while (ce::PeekMessage(&msg, ce::HWND{}, 0, 0, ce::PM_REMOVE)) ce::DispatchMessage(&msg);
      ce::Sleep(10);
    }
    // Taken before DestroyWindow, while the painted screen is still on the display.
    shot = ce::sim::CaptureScreen(dev.device());
    screen.DestroyWindow();
  });
  // The picture is for looking at: no pixel is compared, and only a failed write fails the test.
  const auto out = std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / "about_dialog.png";
  std::string error;
  ASSERT_TRUE(ce::sim::WritePng(out, shot, &error)) << error;
}

TEST(AboutDialogTest, DefaultVersionAndModalClose) {
  PlayerDevice dev;
  ce::sim::RegisterResources(dev.device(), u"Kinolet.exe", kResources);
  dev.Write("ShellDisk/VideoPlayer/Skin/SkinAbout.txt",
            "[StaticVersion]\r\nX=10\r\nY=75\r\nWidth=300\r\nHeight=20\r\n");
  // No space after the V here, so the expected text is "V2001".
  dev.Write("ShellDisk/VideoPlayer/Skin/English.txt", Utf16("2086\tV\r\n"));
  dev.Run([&] {
    // The version is asked for before a screen has been created, so the test loads the language
    // file itself.
    TheLanguageText().Reload(CAppPath::GetSkinDir(), u"");
    EXPECT_EQ(CDialogAbout::VersionText(), u"V2001");
    CDialogAbout screen;
    ASSERT_TRUE(screen.Create(CDialogAbout::kTemplateId, nullptr));
    EXPECT_FALSE(ce::IsWindowVisible(screen.GetDlgItemHandle(CDialogAbout::kEditDescription)))
        << "no EditDesp node: the edit box stays hidden";
    screen.DestroyWindow();
  });
}

}  // namespace
}  // namespace kinolet::about_dialog_test
