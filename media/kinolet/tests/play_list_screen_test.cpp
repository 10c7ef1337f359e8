// The play-list screen on a device: the queue in a 2 x 2 grid of item windows opened on the
// current item's page, the current item not deletable, moves and pages shown in the windows,
// and the commands that end it (a pick sets the owner's play timer).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "ce/dialogs.h"
#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/sim/coredll.h"
#include "ce/sim/screen.h"
#include "ce/windows.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/screens/play_list_dialog.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet {
namespace {

using test::PlayerDevice;
using List = CDialogPlayingList;

const ce::DialogResource kDialogs[] = {List::Resource()};
const ce::ResourceTable kResources = {{}, kDialogs, {}};

using test::Bmp;

constexpr const char* kSkin =
    "[ImageBG]\r\nImageFile=bg.bmp\r\nX=0\r\nY=0\r\n"
    "[StaticTitle]\r\nX=10\r\nY=4\r\nWidth=200\r\nHeight=20\r\nFontName=DejaVu Sans\r\nFontSize=14\r\n"
    "TextColor=0xFFFFFF\r\nBKColor=0x402010\r\n"
    "[ButtonClose]\r\nImageFile=btn.bmp\r\nX=440\r\nY=2\r\nWidth=32\r\nHeight=24\r\n"
    "[MediaView]\r\nX=10\r\nY=30\r\nWidth=360\r\nHeight=230\r\n"
    "[MediaItem]\r\nX=2\r\nY=2\r\nWidth=170\r\nHeight=110\r\n"
    "[MediaIcon]\r\nImageFile=icons.bmp\r\nX=45\r\nY=5\r\nWidth=80\r\nHeight=60\r\n"
    "[MediaText]\r\nX=0\r\nY=70\r\nWidth=170\r\nHeight=36\r\nTextPos=0\r\nTextColor=0x00FFFF\r\n"
    "FontName=DejaVu Sans\r\nFontSize=14\r\n"
    "[SliderList]\r\nX=376\r\nY=30\r\nWidth=20\r\nHeight=230\r\n"
    "[ButtonUp]\r\nImageFile=btn.bmp\r\nX=404\r\nY=30\r\nWidth=32\r\nHeight=24\r\n"
    "[ButtonDown]\r\nImageFile=btn.bmp\r\nX=440\r\nY=30\r\nWidth=32\r\nHeight=24\r\n"
    "[ButtonMoveUp]\r\nImageFile=btn.bmp\r\nX=404\r\nY=70\r\nWidth=32\r\nHeight=24\r\n"
    "[ButtonMoveDown]\r\nImageFile=btn.bmp\r\nX=440\r\nY=70\r\nWidth=32\r\nHeight=24\r\n"
    "[ButtonDelete]\r\nImageFile=del.bmp\r\nX=404\r\nY=110\r\nWidth=32\r\nHeight=24\r\n"
    "[ButtonAdd]\r\nImageFile=btn.bmp\r\nX=440\r\nY=110\r\nWidth=32\r\nHeight=24\r\n"
    "[ButtonOpen]\r\nImageFile=btn.bmp\r\nX=404\r\nY=150\r\nWidth=32\r\nHeight=24\r\n"
    "[ButtonPlay]\r\nImageFile=btn.bmp\r\nX=440\r\nY=150\r\nWidth=32\r\nHeight=24\r\n";

// The thumbnail library's stand-in: a yellow picture of the asked size for every file.
uint32_t YellowThumbnail(const char16_t*, int32_t width, int32_t height, uint32_t, int32_t frame) {
  if (frame != -1 || width <= 0 || height <= 0) return 0;
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  const ce::HBITMAP picture = ce::CreateCompatibleBitmap(screen, width, height);
  const ce::HDC memory = ce::CreateCompatibleDC(screen);
  const ce::HGDIOBJ old = ce::SelectObject(memory, picture);
  const ce::RECT all{0, 0, width, height};
  const ce::HBRUSH yellow = ce::CreateSolidBrush(0x00E0E0);
  ce::FillRect(memory, &all, yellow);
  ce::DeleteObject(yellow);
  ce::SelectObject(memory, old);
  ce::DeleteDC(memory);
  ce::ReleaseDC(ce::HWND{}, screen);
  return picture.value;
}

// The player screen's stand-in: notes its timers.
class Owner : public mfc::CWnd {
 public:
  std::vector<ce::UINT_PTR> timers;

 protected:
  void OnTimer(ce::UINT_PTR id) override {
    KillTimer(id);
    timers.push_back(id);
  }
};

// The screen with the test's steps run once its grid is built.
class ScriptedList : public List {
 public:
  using List::List;
  std::function<void(ScriptedList&)> script;
  void BuildGrid() override {
    List::BuildGrid();
    if (auto run = std::move(script)) run(*this);
  }
  void Command(ce::UINT id) { SendMessage(ce::WM_COMMAND, id, 0); }
  void Tap(int32_t window) { SendMessage(CWndMediaItem::kMsgTap, reinterpret_cast<ce::WPARAM>(ItemWindow(window)), 0); }
  void DoubleTap(int32_t window) {
    SendMessage(CWndMediaItem::kMsgDoubleTap, reinterpret_cast<ce::WPARAM>(ItemWindow(window)), 0);
  }
  // The names the four windows show ("" for a hidden window).
  std::vector<std::u16string> Shown() const {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < WindowCount(); ++i) {
      const CWndMediaItem* w = ItemWindow(i);
      out.push_back(w->IsWindowVisible() && w->GetItem() != nullptr ? w->GetItem()->GetName() : u"");
    }
    return out;
  }
};

using kinolet::test::Pump;

class PlayListScreenTest : public ::testing::Test {
 protected:
  PlayListScreenTest() {
    ce::sim::RegisterResources(dev_.device(), u"Kinolet.exe", kResources);
    EXPECT_TRUE(ce::sim::InstallCoreDll(dev_.device()));
    const std::string skin = "ShellDisk/VideoPlayer/Skin/";
    dev_.Write(skin + "SkinPingList.txt", kSkin);
    dev_.Write(skin + "bg.bmp", Bmp(480, 272, test::Rgb(16, 32, 64)));
    dev_.Write(skin + "btn.bmp", Bmp(128, 24, test::Rgb(160, 160, 160)));
    dev_.Write(skin + "del.bmp", Bmp(128, 24, test::Rgb(200, 40, 40)));
    ce::sim::Image icons = test::Picture(400, 60, test::Rgb(0, 0, 0));
    const uint32_t colours[5] = {test::Rgb(90, 90, 90), test::Rgb(0, 160, 0), test::Rgb(0, 0, 200),
                                 test::Rgb(200, 120, 0), test::Rgb(120, 0, 120)};
    for (int i = 0; i < 5; ++i) test::FillPicture(icons, i * 80, 0, 80, 60, colours[i]);
    dev_.Write(skin + "icons.bmp", test::BmpFile(icons));
  }

  // clip01 .. clipNN, the `current`-th (from 1) current.
  static void Fill(CNowPlayingList& queue, int count, int current) {
    for (int i = 1; i <= count; ++i) {
      auto* item = new CMediaItem(&queue);
      const std::u16string name = u"clip" + test::Wide((i < 10 ? "0" : "") + std::to_string(i)) + u".mp4";
      item->SetPath(u"\\SDMMC\\Video\\" + name);
      item->SetName(name);
      item->SetMediaType(kMediaVideo);
      queue.InsertItem(item, -1);
    }
    queue.SetCurrent(queue.GetItem(current - 1));
  }

  // Runs the screen modally with the script; the id that ended it.
  static ce::INT_PTR RunWith(Owner& owner, CNowPlayingList& queue, std::function<void(ScriptedList&)> script) {
    ScriptedList screen(&owner);
    screen.SetNowPlayingList(&queue);
    screen.script = std::move(script);
    return screen.DoModal();
  }

  static void MakeOwner(Owner& owner) {
    ASSERT_TRUE(owner.CreateEx(0, nullptr, u"player", ce::WS_POPUP, ce::RECT{0, 0, 480, 272}, nullptr, 0));
  }

  PlayerDevice dev_;
};

TEST_F(PlayListScreenTest, OpensOnTheCurrentItemsPageAndKeepsTheCurrentItem) {
  ce::sim::InstallModule(
      dev_.device(), u"\\ShellDisk\\VideoPlayer\\Miniframe.Dll",
      ce::sim::ModuleSpec{
          "Miniframe.Dll", nullptr, {{"ksGetThumbnail", reinterpret_cast<ce::FARPROC>(&YellowThumbnail)}}});
  ce::sim::Image shot;
  dev_.Run([&] {
    Owner owner;
    MakeOwner(owner);
    CNowPlayingList queue;
    Fill(queue, 10, 7);
    const ce::INT_PTR result = RunWith(owner, queue, [&](ScriptedList& s) {
      ASSERT_EQ(s.WindowCount(), 4);
      EXPECT_EQ(s.Grid()->Offset(), 3);
      EXPECT_EQ(s.Shown(), (std::vector<std::u16string>{u"clip04.mp4", u"clip05.mp4", u"clip06.mp4", u"clip07.mp4"}));
      EXPECT_TRUE(s.ItemWindow(3)->IsHighlighted());
      EXPECT_FALSE(s.IsButtonEnabled(List::kButtonDelete));
      EXPECT_TRUE(s.IsButtonEnabled(List::kButtonUp));
      EXPECT_TRUE(s.IsButtonEnabled(List::kButtonDown));
      EXPECT_TRUE(s.IsButtonEnabled(List::kSliderList));
      EXPECT_EQ(s.SliderPosition(), 3);
      // The thumbnails come from the worker; the windows show them.
      Pump(500);
      s.Invalidate(ce::TRUE);
      Pump(100);
      shot = ce::sim::CaptureScreen(dev_.device());

      // The current item stays: the command does nothing.
      s.Command(List::kButtonDelete);
      EXPECT_EQ(queue.GetItemCount(), 10);
      // Another item can go; the windows show the queue without it.
      s.Tap(1);
      EXPECT_TRUE(s.IsButtonEnabled(List::kButtonDelete));
      s.Command(List::kButtonDelete);
      EXPECT_EQ(queue.GetItemCount(), 9);
      EXPECT_EQ(s.Shown(), (std::vector<std::u16string>{u"clip04.mp4", u"clip06.mp4", u"clip07.mp4", u"clip08.mp4"}));
      EXPECT_TRUE(s.ItemWindow(1)->IsHighlighted());
      EXPECT_EQ(queue.GetCurrent()->GetName(), u"clip07.mp4");

      // Moving the highlighted clip06 down past the current clip07 shows the new order.
      s.Command(List::kButtonMoveDown);
      EXPECT_EQ(s.Shown(), (std::vector<std::u16string>{u"clip04.mp4", u"clip07.mp4", u"clip06.mp4", u"clip08.mp4"}));
      EXPECT_TRUE(s.ItemWindow(2)->IsHighlighted());
      // The last page, then back: the page shows from the last page's start.
      s.Command(List::kButtonDown);
      EXPECT_EQ(s.Shown(), (std::vector<std::u16string>{u"clip09.mp4", u"clip10.mp4", u"", u""}));
      EXPECT_FALSE(s.IsButtonEnabled(List::kButtonDown));
      s.Command(List::kButtonUp);
      EXPECT_EQ(s.Grid()->Offset(), 3);
      s.Command(List::kButtonClose);
    });
    EXPECT_EQ(result, 1000);
    EXPECT_TRUE(owner.timers.empty());
  });
  const auto out = std::filesystem::path(NAV_BINARY_DIR) / "media" / "kinolet" / "tests" / "play_list_screen.png";
  std::string error;
  ASSERT_TRUE(ce::sim::WritePng(out, shot, &error)) << error;
  // The last window (row 1, column 1) holds the highlighted current item: white on blue.
  bool blue = false;
  for (int y = 145; y < 255; ++y) {
    for (int x = 190; x < 360; ++x) blue = blue || (shot.At(x, y) & 0xFFFFFFu) == 0x0000FFu;
  }
  EXPECT_TRUE(blue);
  // The first window shows its clip's thumbnail where the icon goes.
  EXPECT_EQ(shot.At(10 + 45 + 40, 30 + 5 + 30) & 0xFFFFFFu, 0xE0E000u);
}

TEST_F(PlayListScreenTest, CommandsThatEndTheScreen) {
  struct Case {
    const char* what;
    std::function<void(ScriptedList&)> step;
    ce::INT_PTR result;
    const char16_t* current;  // the current item afterwards
    bool playTimer;
  };
  const Case cases[] = {
      {"double tap on another item", [](ScriptedList& s) { s.DoubleTap(1); }, 1000, u"clip02.mp4", true},
      {"double tap on the current item", [](ScriptedList& s) { s.DoubleTap(2); }, 1000, u"clip03.mp4", false},
      {"play the highlighted item",
       [](ScriptedList& s) {
         s.Tap(0);
         s.Command(List::kButtonPlay);
       },
       1000, u"clip01.mp4", true},
      {"play with nothing highlighted",
       [](ScriptedList& s) {
         s.Tap(3);  // an empty window: no highlight
         s.Command(List::kButtonPlay);
       },
       1000, u"clip03.mp4", false},
      {"open", [](ScriptedList& s) { s.Command(List::kButtonOpen); }, 1031, u"clip03.mp4", false},
      {"add", [](ScriptedList& s) { s.Command(List::kButtonAdd); }, 1078, u"clip03.mp4", false},
  };
  for (const Case& c : cases) {
    dev_.Run([&] {
      Owner owner;
      MakeOwner(owner);
      CNowPlayingList queue;
      Fill(queue, 3, 3);
      const ce::INT_PTR result = RunWith(owner, queue, [&](ScriptedList& s) {
        if (std::string(c.what) == "play with nothing highlighted") {
          ASSERT_EQ(s.Shown()[3], u"");  // three items in four windows
        }
        c.step(s);
      });
      EXPECT_EQ(result, c.result) << c.what;
      EXPECT_EQ(queue.GetCurrent()->GetName(), c.current) << c.what;
      Pump(200);
      EXPECT_EQ(owner.timers,
                c.playTimer ? std::vector<ce::UINT_PTR>{List::kOwnerPlayTimer} : std::vector<ce::UINT_PTR>{})
          << c.what;
      owner.DestroyWindow();
    });
  }
}

}  // namespace
}  // namespace kinolet
