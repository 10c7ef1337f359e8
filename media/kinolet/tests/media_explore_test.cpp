// The explorer on a device with a storage card: folders with the up entry, paging, what a tap
// hands to the application in each mode, multiple selection, the user's play lists made and
// kept across a restart, and a card taken out and put back.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ce/device_change.h"
#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/sample_media.h"
#include "ce/sim/screen.h"
#include "ce/sim/storage.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/screens/media_explore.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "platform/plugins/ks_id3/ks_id3.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet::media_explore_test {
namespace {

using test::PlayerDevice;

constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
};
constexpr ce::DialogTemplate kTemplate = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 480, 272, u"", {}, 0, kItems};
const ce::DialogResource kDialogs[] = {{CDialogMediaExplore::kTemplateId, &kTemplate}};
const ce::ResourceTable kResources = {{}, kDialogs, {}};

using test::Bmp;

// 4 x 2 windows; no "ButtonBack", so lists below the root show the up entry.
constexpr const char* kSkin =
    "[ImageBG]\r\nImageFile=bg.bmp\r\n"
    "[MediaView]\r\nX=10\r\nY=40\r\nWidth=400\r\nHeight=200\r\n"
    "[MediaItem]\r\nX=4\r\nY=2\r\nWidth=96\r\nHeight=96\r\n"
    "[MediaIcon]\r\nImageFile=icons.bmp\r\nX=16\r\nY=4\r\nWidth=64\r\nHeight=48\r\n"
    "[MediaText]\r\nX=0\r\nY=56\r\nWidth=96\r\nHeight=36\r\nTextColor=0xFFFFFF\r\nFontSize=12\r\n"
    "[ButtonFolder]\r\nImageFile=btn.bmp\r\nX=0\r\nY=0\r\n"
    "[ButtonMyVideo]\r\nImageFile=btn.bmp\r\nX=45\r\nY=0\r\n"
    "[ButtonMyMusic]\r\nImageFile=btn.bmp\r\nX=90\r\nY=0\r\n"
    "[ButtonMyPhoto]\r\nImageFile=btn.bmp\r\nX=135\r\nY=0\r\n"
    "[ButtonMyList]\r\nImageFile=btn.bmp\r\nX=180\r\nY=0\r\n"
    "[ButtonUp]\r\nImageFile=btn.bmp\r\nX=420\r\nY=40\r\n"
    "[ButtonPlay]\r\nImageFile=btn.bmp\r\nX=420\r\nY=100\r\n"
    "[ButtonSelectOne]\r\nImageFile=btn.bmp\r\nX=420\r\nY=140\r\n"
    "[ButtonSelectMore]\r\nImageFile=btn.bmp\r\nX=420\r\nY=140\r\n"
    "[ButtonDown]\r\nImageFile=btn.bmp\r\nX=420\r\nY=200\r\n"
    "[ButtonPreview]\r\nImageFile=btn.bmp\r\nX=420\r\nY=170\r\n"
    "[ButtonNoPreview]\r\nImageFile=btn.bmp\r\nX=420\r\nY=170\r\n"
    "[ButtonListNew]\r\nImageFile=btn.bmp\r\nX=10\r\nY=242\r\n"
    "[ButtonListAdd]\r\nImageFile=btn.bmp\r\nX=55\r\nY=242\r\n"
    "[ButtonListDelete]\r\nImageFile=btn.bmp\r\nX=100\r\nY=242\r\n"
    "[ButtonListMoveUp]\r\nImageFile=btn.bmp\r\nX=145\r\nY=242\r\n"
    "[ButtonListMoveDown]\r\nImageFile=btn.bmp\r\nX=190\r\nY=242\r\n"
    "[ButtonListUpdate]\r\nImageFile=btn.bmp\r\nX=235\r\nY=242\r\n"
    "[StaticStatus]\r\nX=10\r\nY=250\r\nWidth=300\r\nHeight=20\r\nTextColor=0xFFFFFF\r\n"
    "[SliderFile]\r\nImageFile=channel.bmp\r\nThumbFile=thumb.bmp\r\nX=455\r\nY=40\r\nWidth=20\r\nHeight=200\r\n";

// "SliderFile": a grey channel 20 x 200 at (455, 40) and a red thumb 20 x 20.
constexpr int kSliderX = 465;
constexpr int kSliderTop = 40;
constexpr uint32_t kChannelGrey = 0x808080;
constexpr uint32_t kThumbRed = 0xE02020;

using kinolet::test::Pump;

// Records what the explorer asks of the application.
class Controller : public IScreenController {
 public:
  struct Call {
    std::string what;
    std::u16string path;
    bool flag;
  };
  std::vector<Call> calls;
  int32_t removed = 0;
  int32_t inserted = 0;

  int32_t ReturnToExplorer(CDialogSkin*) override { return 1; }
  int32_t BrowseForPlayList(CDialogSkin*) override { return 1; }
  int32_t CloseScreen(CDialogSkin* screen) override {
    calls.push_back({"close", u"", false});
    if (screen != nullptr && screen->m_hWnd) screen->DestroyWindow();
    return 1;
  }
  int32_t HideScreen(CDialogSkin*) override { return 1; }
  int32_t OnStorageRemoved(CDialogSkin*) override { return ++removed; }
  int32_t OnStorageInserted(CDialogSkin*) override { return ++inserted; }
  int32_t UpdateLanguage(CDialogSkin*, ce::WPARAM) override { return 1; }
  bool IsBackgroundPlay() const override { return false; }
  int32_t MessageBox(ce::HWND, const char16_t*) override { return 1; }
  bool OpenItem(CMediaItem* item, bool flag) override {
    calls.push_back({"open", item != nullptr ? item->GetPath() : u"", flag});
    return true;
  }
  bool PlayItems(CMediaItem* item, bool single) override {
    calls.push_back({"play", item != nullptr ? item->GetPath() : u"", single});
    return item != nullptr && item->GetMediaType() != kMediaPhoto;
  }
};

class MediaExploreTest : public ::testing::Test {
 protected:
  MediaExploreTest() : MediaExploreTest(std::make_shared<ce::test::TempDir>()) {}
  explicit MediaExploreTest(std::shared_ptr<ce::test::TempDir> dir) : dev_(std::move(dir)) { Prepare(dev_); }

  static void Prepare(PlayerDevice& dev) {
    ce::sim::RegisterResources(dev.device(), u"Kinolet.exe", kResources);
    dev.Write("ShellDisk/VideoPlayer/Skin/SkinME.txt", kSkin);
    dev.Write("ShellDisk/VideoPlayer/Skin/bg.bmp", Bmp(480, 272, test::Rgb(20, 30, 60)));
    dev.Write("ShellDisk/VideoPlayer/Skin/icons.bmp", Bmp(320, 48, test::Rgb(200, 200, 0)));
    dev.Write("ShellDisk/VideoPlayer/Skin/btn.bmp", Bmp(160, 30, test::Rgb(200, 200, 200)));
    dev.Write("ShellDisk/VideoPlayer/Skin/channel.bmp", Bmp(20, 200, test::Rgb(0x80, 0x80, 0x80)));
    dev.Write("ShellDisk/VideoPlayer/Skin/thumb.bmp", Bmp(40, 20, test::Rgb(0xE0, 0x20, 0x20)));
  }

  // The card's files, in its partition; the card goes in.
  void Card(const std::vector<std::string>& files) {
    const std::filesystem::path part = dev_.device().Root() / "stores" / "DSK1" / "Part00";
    for (const std::string& f : files) {
      std::filesystem::create_directories((part / f).parent_path());
      std::ofstream(part / f, std::ios::binary) << "not really media";
    }
    if (ce::sim::StorageCardInserted(dev_.device())) ce::sim::RemoveStorageCard(dev_.device());
    ce::sim::InsertStorageCard(dev_.device());
  }

  static void Open(CDialogMediaExplore& screen, Controller& app) {
    CRegMng().SetTextValue(200, u"\\SDMMC|");
    screen.SetApp(&app);
    ASSERT_TRUE(screen.Create(CDialogMediaExplore::kTemplateId, nullptr));
    Pump(100);
  }

  // A tap of the pen on the screen, each half handled before the next.
  static void PenTap(ce::sim::DeviceInput& input, ce::POINT at) {
    input.StylusDown(at);
    Pump(60);
    input.StylusUp(at);
    Pump(60);
  }
  // The middle of item window i of the 4 x 2 grid.
  static ce::POINT Cell(int32_t i) { return {10 + (i % 4) * 100 + 48, 40 + (i / 4) * 100 + 48}; }
  static constexpr ce::POINT kMyVideoButton{65, 15};
  static constexpr ce::POINT kMyPhotoButton{155, 15};
  static constexpr ce::POINT kUpButton{440, 55};
  static constexpr ce::POINT kDownButton{440, 215};
  // The colour on screen at a point of "SliderFile" (y from the slider's top).
  uint32_t SliderPixel(int y) {
    const ce::RECT area{kSliderX, kSliderTop + y, kSliderX + 1, kSliderTop + y + 1};
    return ce::sim::CaptureScreen(dev_.device(), &area).At(0, 0) & 0xFFFFFFu;
  }

  static void Tap(CDialogMediaExplore& screen, int32_t window) {
    ce::SendMessage(screen.m_hWnd, CWndMediaItem::kMsgTap, reinterpret_cast<ce::WPARAM>(screen.ItemWindow(window)), 0);
  }
  static void DoubleTap(CDialogMediaExplore& screen, int32_t window) {
    ce::SendMessage(screen.m_hWnd, CWndMediaItem::kMsgDoubleTap,
                    reinterpret_cast<ce::WPARAM>(screen.ItemWindow(window)), 0);
  }
  static void Command(CDialogMediaExplore& screen, ce::UINT id) {
    ce::SendMessage(screen.m_hWnd, ce::WM_COMMAND, id, 0);
  }
  // A new user list "MyList01", opened, with the first video added to it (add mode left on).
  static void NewListWithFirstVideo(CDialogMediaExplore& screen) {
    Command(screen, CDialogMediaExplore::kButtonMyList);
    Command(screen, CDialogMediaExplore::kButtonListNew);
    screen.ItemWindow(0)->EditBox()->EndEdit();
    DoubleTap(screen, 0);
    Command(screen, CDialogMediaExplore::kButtonListAdd);
    Command(screen, CDialogMediaExplore::kButtonMyVideo);
    Command(screen, CDialogMediaExplore::kButtonListAdd);
  }
  // The name each window shows ("^" for the up entry, "" for a hidden window).
  static std::vector<std::string> Names(const CDialogMediaExplore& screen) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < screen.WindowCount(); ++i) {
      const CWndMediaItem* w = screen.ItemWindow(i);
      if (w->IsUpEntry()) {
        names.push_back("^");
      } else {
        names.push_back(w->IsWindowVisible() ? test::Narrow(w->DisplayName()) : "");
      }
    }
    return names;
  }

  PlayerDevice dev_;
};

TEST_F(MediaExploreTest, FoldersUpEntryPagingAndSlider) {
  std::vector<std::string> files = {"Music/song.mp3", "Photos/p.jpg"};
  for (int i = 0; i < 12; ++i) files.push_back("Video/clip" + std::to_string(10 + i) + ".mp4");
  Card(files);
  ce::sim::DeviceInput input(dev_.device());
  dev_.Run([&] {
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    ASSERT_EQ(screen.WindowCount(), 8);
    EXPECT_EQ(screen.GetCategory(), kCategoryFolder);
    EXPECT_TRUE(screen.IsUpEntryMode());
    // The root list: one storage root, no up entry.
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"SDMMC", "", "", "", "", "", "", ""}));
    Tap(screen, 0);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "Music", "Photos", "Video", "", "", "", ""}));
    EXPECT_EQ(screen.StatusText(), u"\\SDMMC\\Music");  // the focused folder's path
    Tap(screen, 2);                                     // the Photos folder is one level deeper
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "p.jpg", "", "", "", "", "", ""}));
    Tap(screen, 0);  // the up entry goes back
    Tap(screen, 3);
    EXPECT_EQ(Names(screen)[1], "clip10.mp4");
    EXPECT_EQ(Names(screen)[7], "clip16.mp4");
    EXPECT_EQ(screen.Button(CDialogMediaExplore::kButtonUp)->IsEnabledFlag(), false);
    EXPECT_EQ(screen.Button(CDialogMediaExplore::kButtonDown)->IsEnabledFlag(), true);
    // A page is 7 entries beside the up entry; the last page holds the rest.
    Command(screen, CDialogMediaExplore::kButtonDown);
    EXPECT_EQ(screen.Offset(), 7);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "clip17.mp4", "clip18.mp4", "clip19.mp4", "clip20.mp4",
                                                       "clip21.mp4", "", ""}));
    EXPECT_FALSE(screen.Button(CDialogMediaExplore::kButtonDown)->IsEnabledFlag());
    EXPECT_EQ(screen.HighlightedWindow(), 1);
    EXPECT_EQ(screen.StatusText(), u"\\Video\\clip17.mp4");
    PenTap(input, ce::POINT{kSliderX, kSliderTop + 1});  // the slider's top: the first page
    EXPECT_EQ(screen.Offset(), 0);
    // Going up keeps each list's place.
    Command(screen, CDialogMediaExplore::kButtonDown);
    Tap(screen, 0);
    Tap(screen, 3);
    EXPECT_EQ(screen.Offset(), 7);
    screen.DestroyWindow();
  });
}

// "SliderFile" is a vertical picture slider with one step per page: its thumb dragged down pages
// while it moves, a tap on its channel jumps there, the paging buttons move its thumb, and an
// empty list disables it.
TEST_F(MediaExploreTest, TheFileSliderPagesWhileItsThumbIsDraggedAndWhereItIsTapped) {
  std::vector<std::string> files;
  for (int i = 10; i < 40; ++i) files.push_back("Video/c" + std::to_string(i) + ".mp4");
  Card(files);
  ce::sim::DeviceInput input(dev_.device());
  dev_.Run([&] {
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    PenTap(input, kMyVideoButton);
    ASSERT_EQ(screen.GetCategory(), kCategoryMyVideo);
    ASSERT_EQ(Names(screen)[0], "c10.mp4");
    // 30 clips, 8 a page: positions 0 to 3, the thumb 60 pixels further down for each.
    EXPECT_EQ(SliderPixel(10), kThumbRed);
    EXPECT_EQ(SliderPixel(100), kChannelGrey);

    input.StylusDown({kSliderX, kSliderTop + 10});  // on the thumb
    Pump(60);
    input.StylusMove({kSliderX, kSliderTop + 60});
    Pump(60);
    input.StylusMove({kSliderX, kSliderTop + 100});
    Pump(60);
    EXPECT_EQ(Names(screen)[0], "c26.mp4") << "the page follows the thumb before it is let go";
    input.StylusMove({kSliderX, kSliderTop + 199});
    Pump(60);
    input.StylusUp({kSliderX, kSliderTop + 199});
    Pump(60);
    EXPECT_EQ(Names(screen),
              (std::vector<std::string>{"c34.mp4", "c35.mp4", "c36.mp4", "c37.mp4", "c38.mp4", "c39.mp4", "", ""}));
    EXPECT_EQ(SliderPixel(190), kThumbRed);

    PenTap(input, kUpButton);  // a page back: the thumb follows
    EXPECT_EQ(Names(screen)[0], "c26.mp4");
    EXPECT_EQ(SliderPixel(130), kThumbRed);
    EXPECT_EQ(SliderPixel(190), kChannelGrey);

    PenTap(input, {kSliderX, kSliderTop + 70});  // the channel above the thumb: the second page
    EXPECT_EQ(Names(screen)[0], "c18.mp4");
    EXPECT_EQ(SliderPixel(70), kThumbRed);
    EXPECT_TRUE(app.calls.empty());

    PenTap(input, kMyPhotoButton);  // no photos: nothing to page
    EXPECT_EQ(screen.GetCategory(), kCategoryMyPhoto);
    ASSERT_NE(screen.Slider(), nullptr);
    EXPECT_FALSE(ce::IsWindowEnabled(screen.Slider()->m_hWnd));
    screen.DestroyWindow();
  });
}

TEST_F(MediaExploreTest, WhatATapHandsToTheApplication) {
  Card({"Music/song.mp3", "Photos/p.jpg", "Video/a.mp4", "Video/b.mp4"});
  dev_.Run([&] {
    CRegMng().SetIntValue(CDialogMediaExplore::kParamPreview, 1);
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    Tap(screen, 0);
    Tap(screen, 3);  // Video
    // Preview on: a tap only focuses.
    Tap(screen, 2);
    EXPECT_TRUE(app.calls.empty());
    EXPECT_EQ(screen.HighlightedWindow(), 2);
    screen.DestroyWindow();
  });
  dev_.Run([&] {
    CRegMng().SetIntValue(CDialogMediaExplore::kParamPreview, 0);
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    EXPECT_FALSE(screen.IsPreviewOn());
    Tap(screen, 0);
    Tap(screen, 3);
    Tap(screen, 2);
    ASSERT_EQ(app.calls.size(), 1u);
    EXPECT_EQ(app.calls[0].what, "open");
    EXPECT_EQ(app.calls[0].path, u"\\SDMMC\\Video\\b.mp4");
    EXPECT_TRUE(app.calls[0].flag);
    // A photo goes to the application (its photo viewer).
    Tap(screen, 0);
    Tap(screen, 2);
    Tap(screen, 1);
    ASSERT_EQ(app.calls.size(), 2u);
    EXPECT_EQ(app.calls[1].path, u"\\SDMMC\\Photos\\p.jpg");
    // Add-to-queue mode: no MyPhoto button, files are played into the queue, photos never.
    screen.EnableCategories(kAddToQueueCategories);
    screen.SetScanSelector(3);
    screen.SetQueueMode(true);
    EXPECT_FALSE(screen.Button(CDialogMediaExplore::kButtonMyPhoto)->IsEnabledFlag());
    EXPECT_TRUE(screen.Button(CDialogMediaExplore::kButtonMyVideo)->IsEnabledFlag());
    Tap(screen, 1);
    Command(screen, CDialogMediaExplore::kButtonPlay);
    DoubleTap(screen, 1);
    EXPECT_EQ(app.calls.size(), 2u);
    Tap(screen, 0);
    Tap(screen, 1);  // Music
    Tap(screen, 1);
    ASSERT_EQ(app.calls.size(), 3u);
    EXPECT_EQ(app.calls[2].what, "play");
    EXPECT_EQ(app.calls[2].path, u"\\SDMMC\\Music\\song.mp3");
    screen.DestroyWindow();
  });
}

TEST_F(MediaExploreTest, MultipleSelectionMarksThenPlayOpensTheMarked) {
  Card({"Video/a.mp4", "Video/b.mp4", "Video/c.mp4"});
  dev_.Run([&] {
    CRegMng().SetIntValue(CDialogMediaExplore::kParamPreview, 0);
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    Command(screen, CDialogMediaExplore::kButtonMyVideo);
    EXPECT_EQ(screen.GetCategory(), kCategoryMyVideo);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"a.mp4", "b.mp4", "c.mp4", "", "", "", "", ""}));
    Command(screen, CDialogMediaExplore::kButtonSelectOne);
    ASSERT_FALSE(screen.IsSingleSelect());
    EXPECT_TRUE(screen.ItemWindow(0)->GetItem()->IsChecked());  // the highlighted file is marked
    Tap(screen, 0);                                             // unmarks
    Tap(screen, 1);
    Tap(screen, 2);
    Tap(screen, 2);
    Tap(screen, 2);
    EXPECT_TRUE(app.calls.empty());  // taps only toggle marks
    EXPECT_FALSE(screen.ItemWindow(0)->GetItem()->IsChecked());
    EXPECT_TRUE(screen.ItemWindow(1)->GetItem()->IsChecked());
    EXPECT_TRUE(screen.ItemWindow(2)->GetItem()->IsChecked());
    for (int32_t i = 0; i < 3; ++i) screen.ItemWindow(i)->SetHighlight(false);
    Command(screen, CDialogMediaExplore::kButtonPlay);
    ASSERT_EQ(app.calls.size(), 2u);
    EXPECT_EQ(app.calls[0].path, u"\\SDMMC\\Video\\b.mp4");
    EXPECT_EQ(app.calls[1].path, u"\\SDMMC\\Video\\c.mp4");
    EXPECT_FALSE(app.calls[0].flag);  // only the marked files are queued
    // Back to single selection: the marks go.
    Command(screen, CDialogMediaExplore::kButtonSelectMore);
    EXPECT_TRUE(screen.IsSingleSelect());
    EXPECT_FALSE(screen.ItemWindow(1)->GetItem()->IsChecked());
    screen.DestroyWindow();
  });
}

TEST_F(MediaExploreTest, UserListsMadeFilledReorderedAndKeptAcrossARestart) {
  Card({"Video/a.mp4", "Video/b.mp4", "Video/c.mp4"});
  dev_.Run([&] {
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    Command(screen, CDialogMediaExplore::kButtonMyList);
    ASSERT_EQ(screen.GetCategory(), kCategoryMyList);
    ASSERT_EQ(screen.ShownList(), screen.UserListRoot());
    EXPECT_TRUE(screen.Button(CDialogMediaExplore::kButtonListNew)->IsWindowVisible());
    // A new list opens its name editor; an empty name keeps "MyList01", a typed one replaces it.
    Command(screen, CDialogMediaExplore::kButtonListNew);
    ASSERT_TRUE(screen.ItemWindow(0)->IsEditing());
    screen.ItemWindow(0)->EditBox()->SetWindowText(u"");
    screen.ItemWindow(0)->EditBox()->EndEdit();
    EXPECT_EQ(Names(screen)[0], "MyList01");
    screen.ItemWindow(0)->BeginEdit(true);
    screen.ItemWindow(0)->EditBox()->SetWindowText(u"Trip");
    screen.ItemWindow(0)->EditBox()->EndEdit();
    Command(screen, CDialogMediaExplore::kButtonListNew);
    screen.ItemWindow(1)->EditBox()->EndEdit();
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"Trip", "MyList01", "", "", "", "", "", ""}));
    DoubleTap(screen, 0);  // into "Trip"
    EXPECT_EQ(Names(screen)[0], "^");
    // Add mode: the other categories' files are added, not opened.
    Command(screen, CDialogMediaExplore::kButtonListAdd);
    EXPECT_TRUE(screen.IsAddMode());
    EXPECT_FALSE(screen.Button(CDialogMediaExplore::kButtonPlay)->IsWindowVisible());
    EXPECT_FALSE(screen.Button(CDialogMediaExplore::kButtonListNew)->IsWindowVisible());
    Command(screen, CDialogMediaExplore::kButtonMyVideo);
    EXPECT_TRUE(screen.Button(CDialogMediaExplore::kButtonListAdd)->IsWindowVisible()) << "Add stays for the files";
    Tap(screen, 1);
    Command(screen, CDialogMediaExplore::kButtonListAdd);
    DoubleTap(screen, 2);
    Tap(screen, 0);
    Command(screen, CDialogMediaExplore::kButtonListAdd);
    EXPECT_TRUE(app.calls.empty());
    Command(screen, CDialogMediaExplore::kButtonMyList);
    EXPECT_FALSE(screen.IsAddMode());
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "b.mp4", "c.mp4", "a.mp4", "", "", "", ""}));
    // "a" one place up; the focus follows it.
    Tap(screen, 3);
    Command(screen, CDialogMediaExplore::kButtonListMoveUp);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "b.mp4", "a.mp4", "c.mp4", "", "", "", ""}));
    EXPECT_EQ(screen.HighlightedWindow(), 2);
    // Deleting the highlighted file.
    Tap(screen, 3);
    Command(screen, CDialogMediaExplore::kButtonListDelete);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "b.mp4", "a.mp4", "", "", "", "", ""}));
    Command(screen, CDialogMediaExplore::kButtonListUpdate);
    screen.DestroyWindow();
  });
  PlayerDevice next(dev_.dir());  // the device restarts
  Prepare(next);
  if (!ce::sim::StorageCardInserted(next.device())) ce::sim::InsertStorageCard(next.device());
  next.Run([&] {
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    Command(screen, CDialogMediaExplore::kButtonMyList);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"Trip", "MyList01", "", "", "", "", "", ""}));
    DoubleTap(screen, 0);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "b.mp4", "a.mp4", "", "", "", "", ""}));
    screen.DestroyWindow();
  });
}

// A new list's name editor is still open when the user taps another category: the typed name
// goes to the new list, and the folder the window shows next keeps its own name.
TEST_F(MediaExploreTest, ANameEditorOpenWhenTheViewChangesNamesOnlyItsOwnList) {
  Card({"Video/a.mp4"});
  dev_.Run([&] {
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    auto press = [&](ce::UINT id) {
      const ce::HWND button = screen.Button(id)->m_hWnd;
      ce::SendMessage(button, ce::WM_LBUTTONDOWN, ce::MK_LBUTTON, ce::MAKELPARAM(5, 5));
      ce::SendMessage(button, ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(5, 5));
      Pump(20);
    };
    press(CDialogMediaExplore::kButtonMyList);
    press(CDialogMediaExplore::kButtonListNew);
    ASSERT_TRUE(screen.ItemWindow(0)->IsEditing());
    screen.ItemWindow(0)->EditBox()->SetWindowText(u"Holiday");
    press(CDialogMediaExplore::kButtonFolder);
    // The box is gone with the list it named; the window now shows the card's root as it is.
    EXPECT_FALSE(screen.ItemWindow(0)->IsEditing());
    EXPECT_EQ(Names(screen)[0], "SDMMC");
    press(CDialogMediaExplore::kButtonMyList);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"Holiday", "", "", "", "", "", "", ""}));
    screen.DestroyWindow();
  });
}

// A thumbnail library that takes 4 s per clip once asked to, and says when it returned.
std::atomic<bool> gSlowThumbnails{false};
std::atomic<ce::DWORD> gThumbnailReturned{0};
uint32_t SlowThumbnail(const char16_t*, int32_t, int32_t, uint32_t, int32_t) {
  if (gSlowThumbnails) {
    ce::Sleep(4000);
    gThumbnailReturned = ce::GetTickCount();
  }
  return 0;
}

// Deleting a file of a user list while the worker makes its thumbnail: the entry is freed only
// once the worker has let go of it, however long the thumbnail takes.
TEST_F(MediaExploreTest, AnEntryIsDeletedOnlyOnceTheThumbnailWorkerLetsGoOfIt) {
  ce::sim::InstallModule(
      dev_.device(), u"\\ShellDisk\\VideoPlayer\\Miniframe.Dll",
      ce::sim::ModuleSpec{
          "Miniframe.Dll", nullptr, {{"ksGetThumbnail", reinterpret_cast<ce::FARPROC>(&SlowThumbnail)}}});
  Card({"Video/a.mp4"});
  dev_.Run([&] {
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    NewListWithFirstVideo(screen);
    Pump(200);
    gSlowThumbnails = true;
    Command(screen, CDialogMediaExplore::kButtonMyList);  // the list's copy of a.mp4: its thumbnail starts
    ASSERT_EQ(Names(screen), (std::vector<std::string>{"^", "a.mp4", "", "", "", "", "", ""}));
    Pump(100);
    Tap(screen, 1);
    Command(screen, CDialogMediaExplore::kButtonListDelete);
    const ce::DWORD deleted = ce::GetTickCount();
    gSlowThumbnails = false;
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "", "", "", "", "", "", ""}));
    ASSERT_NE(gThumbnailReturned.load(), 0u) << "the worker was making the thumbnail";
    EXPECT_GE(deleted, gThumbnailReturned.load());
    screen.DestroyWindow();
  });
}

TEST_F(MediaExploreTest, CardOutAndInRebuildsTheCategoriesAndKeepsTheUserLists) {
  Card({"Video/a.mp4", "Video/b.mp4"});
  dev_.Run([&] {
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    NewListWithFirstVideo(screen);  // "a", highlighted first
    Command(screen, CDialogMediaExplore::kButtonMyList);
    Command(screen, CDialogMediaExplore::kButtonMyVideo);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"a.mp4", "b.mp4", "", "", "", "", "", ""}));
    const CUserPlayList* lists = screen.UserListRoot();

    // Out: the explorer tells the application, which calls it back (busy meanwhile).
    ce::sim::RemoveStorageCard(dev_.device());
    Pump(50);
    EXPECT_EQ(app.removed, 1);
    screen.SetBusy(true);
    screen.OnStorageRemoved();
    screen.SetBusy(false);
    EXPECT_EQ(screen.GetCategory(), kCategoryMyVideo);
    EXPECT_EQ(Names(screen), (std::vector<std::string>(8, "")));
    EXPECT_EQ(screen.RootList()->GetEntryCount(), 0);
    Command(screen, CDialogMediaExplore::kButtonFolder);
    EXPECT_EQ(Names(screen), (std::vector<std::string>(8, "")));
    ASSERT_EQ(screen.UserListRoot(), lists);
    ASSERT_EQ(lists->GetChildCount(), 1);
    EXPECT_EQ(lists->GetChild(0)->GetName(), u"MyList01");

    // In: the roots and "All Video" are made again.
    ce::sim::InsertStorageCard(dev_.device());
    Pump(50);
    EXPECT_EQ(app.inserted, 1);
    screen.OnStorageInserted();
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"SDMMC", "", "", "", "", "", "", ""}));
    Command(screen, CDialogMediaExplore::kButtonMyVideo);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"a.mp4", "b.mp4", "", "", "", "", "", ""}));
    Command(screen, CDialogMediaExplore::kButtonMyList);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "a.mp4", "", "", "", "", "", ""}));
    screen.DestroyWindow();
  });
}

TEST_F(MediaExploreTest, FocusKeysPreviewEndModeAndCloseKeys) {
  std::vector<std::string> files;
  for (int i = 0; i < 10; ++i) files.push_back("Video/v" + std::to_string(i) + ".mp4");
  Card(files);
  dev_.Write("ShellDisk/VideoPlayer/Skin/RemoteControl.txt",
             "[MediaExplore]\r\nPrevLine=0x26\r\nNextLine=0x28\r\nPrev=0x25\r\nNext=0x27\r\nEnter=0x0D\r\n"
             "Mode=0x4D\r\nClose=0x1B\r\n");
  dev_.Run([&] {
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    Command(screen, CDialogMediaExplore::kButtonMyVideo);
    auto key = [&](ce::WPARAM code) { ce::SendMessage(screen.m_hWnd, ce::WM_KEYDOWN, code, 0); };
    ASSERT_EQ(screen.HighlightedWindow(), 0);
    key(0x28);  // a row down
    EXPECT_EQ(screen.HighlightedWindow(), 4);
    for (int i = 0; i < 3; ++i) key(0x27);
    EXPECT_EQ(screen.HighlightedWindow(), 7);
    key(0x27);  // past the last window: the next page's first
    EXPECT_EQ(screen.Offset(), 8);
    EXPECT_EQ(screen.HighlightedWindow(), 0);
    EXPECT_EQ(test::Narrow(screen.ItemWindow(0)->DisplayName()), "v8.mp4");
    // Back to the previous page's last window, the key pressed in a focused cell.
    ce::SendMessage(screen.ItemWindow(0)->m_hWnd, ce::WM_KEYDOWN, 0x25, 0);
    EXPECT_EQ(screen.Offset(), 0);
    EXPECT_EQ(screen.HighlightedWindow(), 7);
    // A preview that ends moves the highlight on.
    ce::SendMessage(screen.m_hWnd, CWndMediaItem::kMsgPreviewEnded, 0, 0);
    EXPECT_EQ(screen.Offset(), 8);
    EXPECT_EQ(screen.HighlightedWindow(), 0);
    key(0x4D);  // Mode: the next category of the cycle
    EXPECT_EQ(screen.GetCategory(), kCategoryMyMusic);
    EXPECT_TRUE(app.calls.empty());
    key(0x1B);  // Close
    ASSERT_EQ(app.calls.size(), 1u);
    EXPECT_EQ(app.calls[0].what, "close");
  });
}

TEST_F(MediaExploreTest, CategoryStartShowsOneKindFromItsFolder) {
  Card({"Music/song.mp3", "Music/clip.mp4", "Video/v.mp4"});
  dev_.Run([&] {
    CRegMng().SetTextValue(204, u"\\SDMMC\\Music");
    Controller app;
    CDialogMediaExplore screen;
    screen.SetStartCategory(kCategoryMyMusic);
    Open(screen, app);
    EXPECT_EQ(screen.GetCategory(), kCategoryFolder);
    EXPECT_EQ(screen.StartPath(), u"\\SDMMC\\Music");
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"song.mp3", "", "", "", "", "", "", ""}));
    EXPECT_FALSE(screen.Button(CDialogMediaExplore::kButtonMyVideo)->IsWindowVisible());
    EXPECT_TRUE(screen.Button(CDialogMediaExplore::kButtonMyList)->IsWindowVisible());
    screen.DestroyWindow();
  });
}

TEST_F(MediaExploreTest, AQueueOfOneIsOpenedAtOnce) {
  Card({"Video/v.mp4"});
  dev_.Run([&] {
    CNowPlayingList queue;
    ASSERT_TRUE(queue.AddFileAndSelect(u"\\SDMMC\\Video\\v.mp4"));
    Controller app;
    CDialogMediaExplore screen;
    screen.SetNowPlayingList(&queue);
    Open(screen, app);
    ASSERT_EQ(app.calls.size(), 1u);
    EXPECT_EQ(app.calls[0].what, "open");
    EXPECT_EQ(app.calls[0].path, u"\\SDMMC\\Video\\v.mp4");
    EXPECT_TRUE(app.calls[0].flag);
    screen.DestroyWindow();
  });
}

int32_t FakePreviewInit(const char16_t*, ce::HWND, void** handle) {
  static int token = 0;
  *handle = &token;
  return 1;
}
int32_t FakePreviewCall(void*) { return 1; }

TEST_F(MediaExploreTest, ThePreviewPlaysInTheFocusedCell) {
  ce::sim::InstallModule(dev_.device(), u"\\ShellDisk\\VideoPlayer\\ksPreview.dll",
                         ce::sim::ModuleSpec{"ksPreview.dll",
                                             nullptr,
                                             {{"kspInit", reinterpret_cast<ce::FARPROC>(&FakePreviewInit)},
                                              {"kspStart", reinterpret_cast<ce::FARPROC>(&FakePreviewCall)},
                                              {"kspStop", reinterpret_cast<ce::FARPROC>(&FakePreviewCall)},
                                              {"kspRelease", reinterpret_cast<ce::FARPROC>(&FakePreviewCall)}}});
  Card({"Video/a.mp4", "Video/b.mp4"});
  dev_.Run([&] {
    CRegMng().SetIntValue(CDialogMediaExplore::kParamPreview, 1);
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    EXPECT_TRUE(screen.Button(CDialogMediaExplore::kButtonPreviewOff)->IsWindowVisible());
    EXPECT_FALSE(screen.Button(CDialogMediaExplore::kButtonPreviewOn)->IsWindowVisible());
    Command(screen, CDialogMediaExplore::kButtonMyVideo);
    EXPECT_TRUE(screen.ItemWindow(0)->IsPreviewing());  // the focused file
    Pump(50);                                           // no preview starts while thumbnails are being made
    Tap(screen, 1);
    EXPECT_FALSE(screen.ItemWindow(0)->IsPreviewing());
    EXPECT_TRUE(screen.ItemWindow(1)->IsPreviewing());
    EXPECT_TRUE(app.calls.empty());
    Command(screen, CDialogMediaExplore::kButtonPreviewOff);
    EXPECT_FALSE(screen.IsPreviewOn());
    EXPECT_FALSE(screen.ItemWindow(1)->IsPreviewing());
    EXPECT_FALSE(screen.Button(CDialogMediaExplore::kButtonPreviewOff)->IsWindowVisible());
    EXPECT_TRUE(screen.Button(CDialogMediaExplore::kButtonPreviewOn)->IsWindowVisible());
    screen.DestroyWindow();
  });
}

// The preview plug-in of the next test: it refuses the files named "broken", or every file, and
// remembers the window it plays in (where it posts 1156 when a preview ends).
std::atomic<bool> gRefuseAll{false};
std::atomic<uint32_t> gPreviewWindow{0};
int32_t RefusingPreviewInit(const char16_t* path, ce::HWND window, void** handle) {
  static int token = 0;
  *handle = &token;
  gPreviewWindow = window.value;
  const std::u16string p(path);
  return gRefuseAll || p.find(u"broken") != std::u16string::npos ? 0 : 1;
}

// When a preview ends the highlight moves on and previews the next file; files that cannot be
// previewed are passed over, and a list where nothing can be previewed ends the walk after
// one round.
TEST_F(MediaExploreTest, APreviewEndPassesOverFilesThatCannotBePreviewed) {
  ce::sim::InstallModule(dev_.device(), u"\\ShellDisk\\VideoPlayer\\ksPreview.dll",
                         ce::sim::ModuleSpec{"ksPreview.dll",
                                             nullptr,
                                             {{"kspInit", reinterpret_cast<ce::FARPROC>(&RefusingPreviewInit)},
                                              {"kspStart", reinterpret_cast<ce::FARPROC>(&FakePreviewCall)},
                                              {"kspStop", reinterpret_cast<ce::FARPROC>(&FakePreviewCall)},
                                              {"kspRelease", reinterpret_cast<ce::FARPROC>(&FakePreviewCall)}}});
  Card({"Video/a.mp4", "Video/b broken.mp4", "Video/c broken.mp4", "Video/d.mp4"});
  ce::sim::DeviceInput input(dev_.device());
  dev_.Run([&] {
    CRegMng().SetIntValue(CDialogMediaExplore::kParamPreview, 1);
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    PenTap(input, kMyVideoButton);
    ASSERT_EQ(Names(screen),
              (std::vector<std::string>{"a.mp4", "b broken.mp4", "c broken.mp4", "d.mp4", "", "", "", ""}));
    ASSERT_TRUE(screen.ItemWindow(0)->IsPreviewing());
    // a.mp4 plays to its end: b and c are refused, d previews.
    ce::PostMessage(ce::HWND(gPreviewWindow.load()), CWndMediaItem::kMsgPreviewEnded, 0, 0);
    Pump(100);
    EXPECT_EQ(screen.HighlightedWindow(), 3);
    EXPECT_TRUE(screen.ItemWindow(3)->IsPreviewing());
    EXPECT_EQ(screen.StatusText(), u"\\Video\\d.mp4");
    // Nothing can be previewed any more: one round from d (to a, b, c, d) and the walk ends.
    gRefuseAll = true;
    ce::PostMessage(ce::HWND(gPreviewWindow.load()), CWndMediaItem::kMsgPreviewEnded, 0, 0);
    Pump(100);
    EXPECT_EQ(screen.HighlightedWindow(), 3);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FALSE(screen.ItemWindow(i)->IsPreviewing()) << i;
    EXPECT_TRUE(app.calls.empty());
    screen.DestroyWindow();
  });
  gRefuseAll = false;
}

// The thumbnail library of the next test: it records what it was asked for and makes nothing.
std::mutex gAskedLock;
std::vector<std::u16string> gAsked;
uint32_t RecordingThumbnail(const char16_t* path, int32_t, int32_t, uint32_t, int32_t) {
  const std::u16string p(path);
  std::lock_guard<std::mutex> hold(gAskedLock);
  gAsked.push_back(p.substr(p.find_last_of(u'\\') + 1));
  return 0;
}
std::vector<std::string> TakeAsked() {
  std::lock_guard<std::mutex> hold(gAskedLock);
  std::vector<std::string> names;
  for (const std::u16string& n : gAsked) names.push_back(test::Narrow(n));
  gAsked.clear();
  return names;
}

// A thumbnail maker that works on a limited number of items starts at the first file of the
// page shown: the folders before the files are not counted.
TEST_F(MediaExploreTest, ALimitedThumbnailMakerStartsAtTheFirstFileOfThePage) {
  ce::sim::InstallModule(
      dev_.device(), u"\\ShellDisk\\VideoPlayer\\Miniframe.Dll",
      ce::sim::ModuleSpec{
          "Miniframe.Dll", nullptr, {{"ksGetThumbnail", reinterpret_cast<ce::FARPROC>(&RecordingThumbnail)}}});
  std::vector<std::string> files = {"Video/Sub/x.mp4"};
  for (int i = 10; i < 30; ++i) files.push_back("Video/v" + std::to_string(i) + ".mp4");
  Card(files);
  ce::sim::DeviceInput input(dev_.device());
  dev_.Run([&] {
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    screen.ThumbnailMaker()->SetRange(0, 4);  // four thumbnails at a time
    PenTap(input, Cell(0));                   // SDMMC
    TakeAsked();
    PenTap(input, Cell(1));  // Video: the up entry, Sub, then v10 ...
    ASSERT_EQ(Names(screen),
              (std::vector<std::string>{"^", "Sub", "v10.mp4", "v11.mp4", "v12.mp4", "v13.mp4", "v14.mp4", "v15.mp4"}));
    Pump(200);
    EXPECT_EQ(TakeAsked(), (std::vector<std::string>{"v10.mp4", "v11.mp4", "v12.mp4", "v13.mp4"}));
    PenTap(input, kDownButton);  // entries 7 to 13: v16 ... v22
    ASSERT_EQ(Names(screen)[1], "v16.mp4");
    Pump(200);
    EXPECT_EQ(TakeAsked(), (std::vector<std::string>{"v16.mp4", "v17.mp4", "v18.mp4", "v19.mp4"}));
    screen.DestroyWindow();
  });
}

TEST_F(MediaExploreTest, MusicGroupsAreBuiltOnceWhenEntered) {
  ASSERT_TRUE(ks::InstallKsId3(dev_.device(), u"\\ShellDisk\\VideoPlayer\\Filters\\ksID3.Dll"));
  std::string english = "\xFF\xFE";
  for (char c : std::string("2005\tAlbums\r\n2006\tArtists\r\n2007\tGenres\r\n")) english += std::string{c, '\0'};
  dev_.Write("ShellDisk/VideoPlayer/Skin/English.txt", english);
  struct Song {
    const char* file;
    const char16_t* artist;
    const char16_t* album;
  };
  const Song songs[] = {
      {"a.mp3", u"Rock Band", u"First"}, {"b.mp3", u"rock band", u"First"}, {"c.mp3", u"Jazz Trio", u"Late"}};
  const std::filesystem::path music = dev_.device().Root() / "stores" / "DSK1" / "Part00" / "Music";
  std::filesystem::create_directories(music);
  std::string error;
  const std::vector<uint8_t> tone =
      ce::sim::EncodeTone(ce::sim::SampleFormat::Mp3, ce::sim::ToneSpec{440.0, 0.3}, {}, &error);
  ASSERT_FALSE(tone.empty()) << error;
  for (const Song& s : songs) {
    std::vector<uint8_t> bytes = ce::sim::Id3v2Tag({u"Title", s.artist, s.album}, 3);
    bytes.insert(bytes.end(), tone.begin(), tone.end());
    std::ofstream(music / s.file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  Card({});
  dev_.Run([&] {
    TheLanguageText().Reload(CAppPath::GetSkinDir(), u"");
    Controller app;
    CDialogMediaExplore screen;
    Open(screen, app);
    Command(screen, CDialogMediaExplore::kButtonMyMusic);
    EXPECT_EQ(Names(screen),
              (std::vector<std::string>{"Artists", "Albums", "Genres", "a.mp3", "b.mp3", "c.mp3", "", ""}));
    const std::vector<std::string> artists = {"^", "Jazz Trio", "Rock Band", "rock band", "", "", "", ""};
    Tap(screen, 0);
    EXPECT_EQ(Names(screen), artists);
    Tap(screen, 0);
    Tap(screen, 0);  // entered again: built once
    EXPECT_EQ(Names(screen), artists);
    Tap(screen, 2);  // one artist's songs
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "a.mp3", "", "", "", "", "", ""}));
    Tap(screen, 0);
    Tap(screen, 0);
    Tap(screen, 1);
    EXPECT_EQ(Names(screen), (std::vector<std::string>{"^", "First", "Late", "", "", "", "", ""}));
    screen.DestroyWindow();
  });
}

}  // namespace
}  // namespace kinolet::media_explore_test
