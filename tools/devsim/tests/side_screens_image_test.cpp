// The settings, play-list, About and properties screens on the default device image's skins,
// captured for looking at: every skin node the screens read is there and placed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/sim/coredll.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/screens/about_dialog.h"
#include "media/kinolet/screens/play_list_dialog.h"
#include "media/kinolet/screens/property_dialog.h"
#include "media/kinolet/screens/screen_openers.h"
#include "media/kinolet/screens/setting_dialog.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "plugins/ks_pv.h"
#include "tools/devsim/device_image.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet {
namespace {

namespace fs = std::filesystem;

using kinolet::test::Pump;

// Draws the player's side screens with the skin files of an installed device image and checks them
// by control visibility, by state and by a few pixels. The fixture builds the device, and each
// test body runs inside its Run call, where a screen gets its page, queue or file, is created,
// checked, captured and destroyed. The captures are declared outside Run, so they outlive the
// screens and are written as PNGs and probed afterwards.
ce::sim::Image Shot(ce::sim::Device& device, mfc::CWnd& screen) {
  // Invalidating the whole window and then pumping messages lets the pending paint finish; a
  // capture taken straight away could hold the previous page.
  screen.Invalidate(ce::TRUE);
  Pump(100);
  return ce::sim::CaptureScreen(device);
}

// A failed write is a non-fatal failure, so the pixel checks after it still run.
void Keep(const ce::sim::Image& shot, const char* name) {
  std::string error;
  EXPECT_TRUE(ce::sim::WritePng(fs::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / name, shot, &error))
      << error;
}

// False both when the screen has no control with this id and when the control, or a parent of it,
// is hidden.
bool Shown(const mfc::CWnd& screen, ce::UINT id) {
  const ce::HWND h = screen.GetDlgItemHandle(static_cast<int>(id));
  return h && ce::IsWindowVisible(h);
}

class SideScreensImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_shared<ce::test::TempDir>();
    // The image has to be in the directory before the device is opened on it. An empty string
    // means success; any other text is shown as the failure.
    ASSERT_EQ(devsim::InstallImage("configured", dir_->path() / "device"), "");
    dev_ = std::make_unique<test::PlayerDevice>(dir_);
    ce::sim::RegisterResources(dev_->device(), u"Kinolet.exe", ce::ResourceTable{{}, SideScreenDialogs(), {}});
    ASSERT_TRUE(ce::sim::InstallCoreDll(dev_->device()));
    ASSERT_TRUE(ce::sim::InstallModule(dev_->device(), u"\\Windows\\ksPV.dll", kspv::KsPvModule()));
  }

  // Declared before the device, so it is destroyed after it and the files outlast their user.
  std::shared_ptr<ce::test::TempDir> dir_;
  std::unique_ptr<test::PlayerDevice> dev_;
};

TEST_F(SideScreensImageTest, SettingsPagesOnTheImageSkin) {
  ce::sim::Image audio, photo;
  // An ASSERT inside the lambda leaves only the lambda; the code after Run still executes.
  dev_->Run([&] {
    TheLanguageText().Reload(CAppPath::GetSkinDir(), u"");
    CDialogSetting screen;
    screen.SetPage(CDialogSetting::kPageAudio);
    ASSERT_TRUE(screen.Create(CDialogSetting::kTemplateId, nullptr));
    for (ce::UINT id : CDialogSetting::kSliderIds) EXPECT_TRUE(Shown(screen, id)) << id;
    EXPECT_TRUE(Shown(screen, CDialogSetting::kListStaticProfile));
    EXPECT_FALSE(screen.Skin().FindNode(u"ButtonAudio") == nullptr);
    audio = Shot(dev_->device(), screen);
    // SendMessage returns once the command is handled, so the photo page's controls can be checked
    // at once.
    screen.SendMessage(ce::WM_COMMAND, CDialogSetting::kButtonPhoto, 0);
    EXPECT_TRUE(Shown(screen, CDialogSetting::kStaticTime));
    EXPECT_TRUE(Shown(screen, CDialogSetting::kListStaticEffect));
    EXPECT_EQ(screen.SlideTimeText(), u"4");
    photo = Shot(dev_->device(), screen);
    screen.DestroyWindow();
  });
  Keep(audio, "setting_image_audio.png");
  Keep(photo, "setting_image_photo.png");
  // The 31 Hz slider's channel picture is drawn at its node (38, 88), 20 x 120.
  EXPECT_NE(audio.At(48, 150) & 0xFFFFFFu, audio.At(30, 150) & 0xFFFFFFu);
}

TEST_F(SideScreensImageTest, PlayListAboutAndPropertiesOnTheImageSkin) {
  ce::sim::Image list, about, properties;
  dev_->Run([&] {
    TheLanguageText().Reload(CAppPath::GetSkinDir(), u"");
    CNowPlayingList queue;
    for (int i = 1; i <= 15; ++i) {
      auto* item = new CMediaItem(&queue);
      const std::u16string name = u"clip" + test::Wide(std::to_string(i)) + u".mp4";
      item->SetPath(u"\\SDMMC\\Video\\" + name);
      item->SetName(name);
      item->SetMediaType(kMediaVideo);
      queue.InsertItem(item, -1);
    }
    // Index 13 of 15 lies beyond the 12 cells, so the grid must scroll: offset 2 shows items 2 to
    // 13 and puts the current one in the last cell, 13 - 2 = 11.
    queue.SetCurrent(queue.GetItem(13));
    {
      CDialogPlayingList screen;
      screen.SetNowPlayingList(&queue);
      ASSERT_TRUE(screen.Create(CDialogPlayingList::kTemplateId, nullptr));
      screen.BuildGrid();
      ASSERT_EQ(screen.WindowCount(), 12);
      EXPECT_EQ(screen.Grid()->Offset(), 2);
      EXPECT_TRUE(screen.ItemWindow(11)->IsHighlighted());
      EXPECT_TRUE(Shown(screen, CDialogPlayingList::kSliderList));
      list = Shot(dev_->device(), screen);
      screen.DestroyWindow();
    }
    {
      CDialogAbout screen;
      ASSERT_TRUE(screen.Create(CDialogAbout::kTemplateId, nullptr));
      EXPECT_TRUE(Shown(screen, CDialogAbout::kStaticVersion));
      EXPECT_TRUE(Shown(screen, CDialogAbout::kEditDescription));
      about = Shot(dev_->device(), screen);
      screen.DestroyWindow();
    }
    {
      CDialogProperty screen;
      screen.SetFile(u"\\ShellDisk\\VideoPlayer\\Skin\\fx_a.bmp");
      ASSERT_TRUE(screen.Create(CDialogProperty::kTemplateId, nullptr));
      EXPECT_TRUE(Shown(screen, CDialogProperty::kListProp));
      EXPECT_EQ(screen.Table().Rows().size(), 4u);
      properties = Shot(dev_->device(), screen);
      screen.DestroyWindow();
    }
  });
  Keep(list, "play_list_image.png");
  Keep(about, "about_image.png");
  // The description's two lines, one under the other in the box at (40, 176).
  auto inked = [&about](int top, int bottom) {
    int n = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int x = 42; x < 300; ++x) n += (about.At(x, y) & 0xFFFFFFu) < 0x404040u;
    }
    return n;
  };
  // Rows 190 and 191 belong to neither band, which keeps the two lines' counts apart.
  EXPECT_GT(inked(178, 189), 50);
  EXPECT_GT(inked(192, 203), 20);  // a short second line: "card."
  Keep(properties, "properties_image.png");
}

}  // namespace
}  // namespace kinolet
