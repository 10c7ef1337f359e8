// The explorer of the default device image on a generated card, with the thumbnail library: the
// clips' cells show their colour bars, music and photos their icons, and window 0 the up entry
// (the image's skin has no "ButtonBack"). The screenshot is kept for looking at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ce/dialogs.h"
#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/sim/sample_media.h"
#include "ce/sim/sample_visuals.h"
#include "ce/sim/screen.h"
#include "ce/sim/storage.h"
#include "ce/windows.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/screens/media_explore.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/tests/thumbnail_library.h"
#include "tools/devsim/device_image.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet::explorer_screenshot_test {
namespace {

namespace fs = std::filesystem;

constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
};
constexpr ce::DialogTemplate kTemplate = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 480, 272, u"", {}, 0, kItems};
// Filed under the same id that Create is given in the test; the entry points at kTemplate, which
// lives as long as the program.
const ce::DialogResource kDialogs[] = {{CDialogMediaExplore::kTemplateId, &kTemplate}};
const ce::ResourceTable kResources = {{}, kDialogs, {}};

// Lets the dialog run without the application: requests return 1 and do nothing, and background
// play is reported as off.
class NoApp : public IScreenController {
 public:
  int32_t ReturnToExplorer(CDialogSkin*) override { return 1; }
  int32_t BrowseForPlayList(CDialogSkin*) override { return 1; }
  int32_t CloseScreen(CDialogSkin*) override { return 1; }
  int32_t HideScreen(CDialogSkin*) override { return 1; }
  int32_t OnStorageRemoved(CDialogSkin*) override { return 1; }
  int32_t OnStorageInserted(CDialogSkin*) override { return 1; }
  int32_t UpdateLanguage(CDialogSkin*, ce::WPARAM) override { return 1; }
  bool IsBackgroundPlay() const override { return false; }
  int32_t MessageBox(ce::HWND, const char16_t*) override { return 1; }
};

using kinolet::test::Pump;

// Compares the three low bytes one by one and ignores the top byte, alpha. The casts to int keep a
// negative difference from wrapping. With slack 40, a channel of 215 passes against 255 and 214
// fails.
bool Near(uint32_t argb, uint32_t rgb, int slack) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((argb >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > slack) {
      return false;
    }
  }
  return true;
}

struct Cell {
  ce::RECT icon{};  // screen coordinates of the cell's icon rectangle
  // Stays false when no window shows the wanted name, so a missing cell isn't mistaken for an
  // empty rectangle.
  bool found = false;
};

// Walks the size of a and reads b at the same offsets, so b must be at least as large. Pixels must
// match exactly to count as equal.
int CountDifferent(const ce::sim::Image& shot, const ce::RECT& a, const ce::RECT& b) {
  int n = 0;
  for (int y = 0; y < a.bottom - a.top; ++y) {
    for (int x = 0; x < a.right - a.left; ++x) n += shot.At(a.left + x, a.top + y) != shot.At(b.left + x, b.top + y);
  }
  return n;
}

TEST(ExplorerScreenshot, ThumbnailsIconsAndTheBackButtonOnAGeneratedCard) {
  auto dir = std::make_shared<ce::test::TempDir>();
  // An empty string means success. The image is installed before PlayerDevice is built on the same
  // directory.
  ASSERT_EQ(devsim::InstallImage("configured", dir->path() / "device"), "");
  test::PlayerDevice dev(dir);
  ce::sim::RegisterResources(dev.device(), u"Kinolet.exe", kResources);
  ASSERT_TRUE(test::InstallThumbnailLibrary(dev.device()));
  const fs::path card = dev.device().Root() / "stores" / "DSK1" / "Part00";
  std::string error;
  ASSERT_FALSE(ce::sim::WriteSampleVisuals(card, &error).empty()) << error;
  const auto music = ce::sim::WriteSampleCard(card, &error);
  ASSERT_FALSE(music.empty()) << error;
  // A few of each at the card's root, beside the sample folders.
  for (const fs::path& f : {fs::path("Video/Bars.mp4"), fs::path("Video/Bars Wide.avi"), fs::path("Video/Bars.wmv"),
                            fs::path("Photos/Quarters.png"), music.front()}) {
    // filename() drops the folder, so Video/Bars.mp4 lands at the root as Bars.mp4.
    fs::copy_file(card / f, card / f.filename(), fs::copy_options::overwrite_existing);
  }
  // A card that already counts as inserted is taken out first, so the insertion comes after the
  // files are written.
  if (ce::sim::StorageCardInserted(dev.device())) ce::sim::RemoveStorageCard(dev.device());
  ce::sim::InsertStorageCard(dev.device());

  ce::sim::Image shot;
  Cell clips[3], song, photo, folder;
  const std::u16string clipNames[3] = {u"Bars.mp4", u"Bars Wide.avi", u"Bars.wmv"};
  const std::u16string songName = test::Wide(music.front().filename().string());
  // A failed ASSERT in here leaves only the lambda; the found flags, still false, then stop the
  // test after the run.
  dev.Run([&] {
    TheLanguageText().Reload(CAppPath::GetSkinDir(), u"");
    CRegMng().SetTextValue(200, u"\\SDMMC|");
    NoApp app;
    CDialogMediaExplore screen;
    screen.SetApp(&app);
    ASSERT_TRUE(screen.Create(CDialogMediaExplore::kTemplateId, nullptr));
    Pump(100);
    // Three rows of three; the skin's back button goes up, so no cell is an up entry.
    ASSERT_EQ(screen.WindowCount(), 9);
    ASSERT_FALSE(screen.IsUpEntryMode());
    ASSERT_FALSE(ce::IsWindowEnabled(screen.GetDlgItemHandle(CDialogMediaExplore::kButtonBack)));
    // SendMessage returns once the tap is handled, so the new state can be checked at once: the
    // back button, disabled before, is now enabled.
    ce::SendMessage(screen.m_hWnd, CWndMediaItem::kMsgTap, reinterpret_cast<ce::WPARAM>(screen.ItemWindow(0)), 0);
    ASSERT_FALSE(screen.ItemWindow(0)->IsUpEntry());
    EXPECT_TRUE(ce::IsWindowEnabled(screen.GetDlgItemHandle(CDialogMediaExplore::kButtonBack)));
    // Ends early when the thumbnails are done; running out of rounds fails the next assertion.
    for (int i = 0; i < 600 && !screen.ThumbnailMaker()->IsDone(); ++i) Pump(50);
    ASSERT_TRUE(screen.ThumbnailMaker()->IsDone());
    Pump(200);
    const SkinNode* icon = screen.Skin().FindNode(u"MediaIcon");
    ASSERT_NE(icon, nullptr);
    for (int32_t i = 0; i < screen.WindowCount(); ++i) {
      CWndMediaItem* w = screen.ItemWindow(i);
      ce::RECT r{};
      w->GetWindowRect(&r);
      // The skin gives the icon's place within the cell, so the window's corner is added: a window
      // at 160 with icon x 10 and width 60 gives 170 to 230.
      const Cell cell{
          ce::RECT{r.left + icon->x, r.top + icon->y, r.left + icon->x + icon->width, r.top + icon->y + icon->height},
          true};
      // Cells are matched by name, so the listing order doesn't matter as long as the item is
      // among the windows shown.
      const std::u16string name = w->DisplayName();
      if (name == u"Video") folder = cell;
      if (name == songName) song = cell;
      if (name == u"Quarters.png") photo = cell;
      for (int c = 0; c < 3; ++c) {
        if (name == clipNames[c]) {
          clips[c] = cell;
          EXPECT_TRUE(w->GetItem()->GetThumbnail()) << test::Narrow(name);
        }
      }
    }
    // Must come before DestroyWindow, while the dialog is still on the screen.
    shot = ce::sim::CaptureScreen(dev.device());
    screen.DestroyWindow();
  });
  const fs::path png = fs::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / "explorer_card.png";
  // Written before the cell checks, so the picture is there to look at when one of them fails.
  EXPECT_TRUE(ce::sim::WritePng(png, shot, &error)) << error;
  ASSERT_TRUE(folder.found && song.found && photo.found);
  // Each clip's cell shows all seven bars, bright (not the dark lead-in).
  for (int c = 0; c < 3; ++c) {
    SCOPED_TRACE(test::Narrow(clipNames[c]));
    ASSERT_TRUE(clips[c].found);
    const ce::RECT& r = clips[c].icon;
    // One row through the middle is enough, as each colour need only turn up somewhere along it;
    // order and width aren't checked.
    const int y = (r.top + r.bottom) / 2;
    for (uint32_t bar : ce::sim::kBarColours) {
      bool seen = false;
      for (int x = r.left; x < r.right && !seen; ++x) seen = Near(shot.At(x, y), bar, 40);
      EXPECT_TRUE(seen) << std::hex << bar;
    }
  }
  // Music, photo and folder: three different icons (the generated ones differ in their labels).
  const int area = (folder.icon.right - folder.icon.left) * (folder.icon.bottom - folder.icon.top);
  // More than a fortieth of the pixels must differ: for an 80 by 60 icon, 4800 / 40 = 120, so at
  // least 121.
  EXPECT_GT(CountDifferent(shot, song.icon, photo.icon), area / 40);
  EXPECT_GT(CountDifferent(shot, song.icon, folder.icon), area / 40);
  EXPECT_GT(CountDifferent(shot, photo.icon, folder.icon), area / 40);
  EXPECT_GT(CountDifferent(shot, song.icon, clips[0].icon), area / 40);
}

}  // namespace
}  // namespace kinolet::explorer_screenshot_test
