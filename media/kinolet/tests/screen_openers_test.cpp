// The side screens opened the way the other screens open them: modally from the program's
// dialog table, each closed by its title bar's close button 1000, with the About and properties
// screens captured while they run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/sim/coredll.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "media/kinolet/screens/about_dialog.h"
#include "media/kinolet/screens/play_list_dialog.h"
#include "media/kinolet/screens/property_dialog.h"
#include "media/kinolet/screens/screen_openers.h"
#include "media/kinolet/screens/setting_dialog.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "plugins/ks_pv.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet::screen_openers_test {
namespace {

using test::PlayerDevice;

using test::Bmp;

// Gives the text as a skin string file holds it: the bytes FF FE first, then each character
// followed by a zero byte, so "A" becomes 41 00. Only plain ASCII text comes out right. The braces
// in std::string{c, '\0'} matter: parentheses would mean a count and a fill character.
std::string Utf16(const std::string& text) {
  std::string out = "\xFF\xFE";
  for (char c : text) out += std::string{c, '\0'};
  return out;
}

constexpr const char* kTitleBar =
    "[ImageBG]\r\nImageFile=bg.bmp\r\n"
    "[ButtonClose]\r\nImageFile=close.bmp\r\nX=440\r\nY=4\r\nWidth=32\r\nHeight=24\r\n"
    "[StaticTitle]\r\nX=10\r\nY=8\r\nWidth=300\r\nHeight=20\r\nFontName=DejaVu Sans\r\nFontSize=14\r\n"
    "TextColor=0xFFFFFF\r\nBKColor=0x502814\r\n";

// The parent screen: once the side screen runs, its timer looks at it and presses close.
class Parent : public mfc::CWnd {
 public:
  std::function<void(ce::HWND screen)> onScreen;
  // Stays false when the timer finds no screen window, so a test also fails if the screen never
  // came up.
  bool sawCloseAndTitle = false;

 protected:
  // Runs inside the screen's own modal loop, because the opener has not returned yet. The timer is
  // killed first: onScreen may pump messages, and another tick would then press close a second
  // time. It is not set again, so the screen must be up by the first tick.
  void OnTimer(ce::UINT_PTR id) override {
    KillTimer(id);
    const ce::HWND screen = ce::FindWindow(nullptr, kPlayerWindowTitle);
    if (!screen) return;
    sawCloseAndTitle =
        ce::GetDlgItem(screen, CDialogSkin::kButtonClose) && ce::GetDlgItem(screen, CDialogSkin::kStaticTitle);
    if (onScreen) onScreen(screen);
    // The high word of the command is 0, a button click, and SendMessage returns only after the
    // screen has handled it. It must stay behind onScreen, which needs the screen still open.
    ce::SendMessage(screen, ce::WM_COMMAND, CDialogSkin::kButtonClose, 0);
  }
};

using kinolet::test::Pump;

class ScreenOpenersTest : public ::testing::Test {
 protected:
  // Everything a screen loads has to be in place before the first Open: the dialog table under the
  // program's name, the two modules, then the skin files and the string table.
  ScreenOpenersTest() {
    ce::sim::RegisterResources(dev_.device(), u"Kinolet.exe", ce::ResourceTable{{}, SideScreenDialogs(), {}});
    EXPECT_TRUE(ce::sim::InstallCoreDll(dev_.device()));
    EXPECT_TRUE(ce::sim::InstallModule(dev_.device(), u"\\Windows\\ksPV.dll", kspv::KsPvModule()));
    const std::string skin = "ShellDisk/VideoPlayer/Skin/";
    dev_.Write(skin + "bg.bmp", Bmp(480, 272, test::Rgb(20, 40, 80)));
    // One colour throughout, so the 32-pixel button looks the same whichever part of the 128-pixel
    // picture is drawn.
    dev_.Write(skin + "close.bmp", Bmp(128, 24, test::Rgb(200, 60, 60)));
    dev_.Write(
        skin + "SkinAbout.txt",
        std::string(kTitleBar) +
            "[StaticCompany]\r\nX=20\r\nY=60\r\nWidth=440\r\nHeight=24\r\nFontName=DejaVu Sans\r\nFontSize=16\r\n"
            "TextColor=0xFFFFFF\r\nBKColor=0x502814\r\n"
            "[StaticVersion]\r\nX=20\r\nY=90\r\nWidth=440\r\nHeight=24\r\nFontName=DejaVu Sans\r\nFontSize=14\r\n"
            "TextColor=0xFFFFFF\r\nBKColor=0x502814\r\n"
            "[StaticCopyRight]\r\nX=20\r\nY=120\r\nWidth=440\r\nHeight=24\r\nFontName=DejaVu Sans\r\n"
            "FontSize=14\r\nTextColor=0xFFFFFF\r\nBKColor=0x502814\r\n"
            "[EditDesp]\r\nX=20\r\nY=160\r\nWidth=440\r\nHeight=60\r\nFontName=DejaVu Sans\r\nFontSize=13\r\n");
    dev_.Write(skin + "SkinProp.txt", std::string(kTitleBar) +
                                          "[ListProp]\r\nX=10\r\nY=36\r\nWidth=460\r\nHeight=228\r\n"
                                          "FontName=DejaVu Sans\r\nFontSize=13\r\n");
    dev_.Write(skin + "SkinST.txt", kTitleBar);
    dev_.Write(skin + "SkinPingList.txt", kTitleBar);
    dev_.Write(skin + "English.txt",
               Utf16("2009\tAbout\r\n2085\tKinolet video player\r\n2086\tVersion \r\n2087\tAll rights reserved\r\n"
                     "2010\tSettings\r\n2011\tProperties\r\n2012\tName\r\n2013\tFolder\r\n2014\tPicture\r\n"
                     "2015\tSize\r\n2022\tValue\r\n"));
    dev_.Write("SDMMC/Photo/beach.bmp", Bmp(64, 48, test::Rgb(0, 120, 200)));
  }

  // Opens a screen over a parent; the id that ended it. The parent's timer closes it.
  ce::INT_PTR Open(const std::function<ce::INT_PTR(Parent&)>& open, std::function<void(ce::HWND)> look,
                   bool* sawCloseAndTitle) {
    Parent parent;
    EXPECT_TRUE(parent.CreateEx(0, nullptr, u"parent", ce::WS_POPUP, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    parent.onScreen = std::move(look);
    // Must be set before open is called, since open blocks until the screen has ended and nothing
    // after it could close the screen. The 300 ms leave the screen time to build its controls.
    parent.SetTimer(1, 300);
    const ce::INT_PTR result = open(parent);
    *sawCloseAndTitle = parent.sawCloseAndTitle;
    // The window goes before the C++ object it belongs to leaves scope.
    parent.DestroyWindow();
    return result;
  }

  PlayerDevice dev_;
};

TEST_F(ScreenOpenersTest, TemplatesAreTheScreensOwn) {
  const auto dialogs = SideScreenDialogs();
  const ce::UINT ids[] = {CDialogSetting::kTemplateId, CDialogAbout::kTemplateId, CDialogProperty::kTemplateId,
                          CDialogPlayingList::kTemplateId};
  ASSERT_EQ(dialogs.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(dialogs[i].id, ids[i]);
    ASSERT_NE(dialogs[i].dialog, nullptr);
  }
  // The loop compares the table with the class constants; these literals also pin the numbers, so
  // changing a constant together with its template still fails.
  EXPECT_EQ(ids[0], 105u);
  EXPECT_EQ(ids[1], 106u);
  EXPECT_EQ(ids[2], 107u);
  EXPECT_EQ(ids[3], 132u);
}

TEST_F(ScreenOpenersTest, EachScreenRunsModallyAndCloses) {
  // The cases are built before any list exists, so the play list case captures this pointer by
  // reference and reads it only when it is opened. Each round points it at a list living on that
  // round's guest thread.
  CNowPlayingList* queue = nullptr;
  struct Case {
    const char* name;
    std::function<ce::INT_PTR(Parent&)> open;
    // The first three screens end with IDOK when closed, while the play list screen hands back the
    // close button's own id, 1000.
    ce::INT_PTR result;
    const char* shot;  // PNG to write, or null
  };
  const Case cases[] = {
      {"settings", [](Parent& p) { return ShowSettingsScreen(&p, 2); }, ce::IDOK, nullptr},
      {"about", [](Parent& p) { return ShowAboutScreen(&p); }, ce::IDOK, "about_screen.png"},
      {"properties", [](Parent& p) { return ShowPropertiesScreen(&p, u"\\SDMMC\\Photo\\beach.bmp"); }, ce::IDOK,
       "properties_screen.png"},
      {"play list", [&queue](Parent& p) { return ShowPlayingListScreen(&p, queue); }, 1000, nullptr},
  };
  for (const Case& c : cases) {
    ce::sim::Image shot;
    dev_.Run([&] {
      CNowPlayingList list;
      queue = &list;
      bool sawCloseAndTitle = false;
      const ce::INT_PTR result = Open(
          c.open,
          [&](ce::HWND screen) {
            // Asks for a full repaint and lets the thread handle messages for 50 ms, so that the
            // paint is done before the picture is taken.
            ce::InvalidateRect(screen, nullptr, ce::TRUE);
            Pump(50);
            shot = ce::sim::CaptureScreen(dev_.device());
          },
          &sawCloseAndTitle);
      EXPECT_EQ(result, c.result) << c.name;
      EXPECT_TRUE(sawCloseAndTitle) << c.name;
    });
    if (c.shot == nullptr) continue;
    const auto out = std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / c.shot;
    std::string error;
    ASSERT_TRUE(ce::sim::WritePng(out, shot, &error)) << error;
  }
}

}  // namespace
}  // namespace kinolet::screen_openers_test
