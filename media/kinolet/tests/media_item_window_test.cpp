// The grid cell: which icon frame it shows, how a long name is fitted on one or two lines, the
// highlight and selection colours, the preview area, the messages to its owner and the rename
// box with the input panel.
#include <gtest/gtest.h>

#include <vector>

#include "ce/kernel.h"
#include "ce/sim/coredll.h"
#include "ce/sim/screen.h"
#include "ce/sip.h"
#include "ce/windows.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/library/media_list.h"
#include "media/kinolet/screens/media_item_window.h"
#include "media/kinolet/skin/skin_image.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet::media_item_window_test {
namespace {

using test::PlayerDevice;

// Counts 6 pixels per character.
int32_t Six(const std::u16string& s) { return static_cast<int32_t>(s.size()) * 6; }

TEST(MediaItemFitting, OneLineEndsInOneEllipsisAndKeepsTheExtensionWithinTheLimit) {
  struct Case {
    std::u16string name;
    int32_t limit;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"short", 60, u"short"},                         // fits: unchanged
      {u"exactly10c", 60, u"exactly10c"},               // 60 pixels: still fits
      {u"a_much_longer_name", 60, u"a_much_lo\u2026"},  // 10 characters of 6 px
      {u"Quarters.bmp", 60, u"Quart\u2026.bmp"},        // names alike keep what differs
      {u"Quarters.png", 48, u"Qua\u2026.png"},
      {u"Quarters.png", 42, u"Quarte\u2026"},     // three before the extension do not fit
      {u"Bars Wide.mp4", 60, u"Bars\u2026.mp4"},  // the space at the cut goes
      {u"Bars Wide.mp4", 66, u"Bars W\u2026.mp4"},
      {u"Vbr. Sweep.mp3", 60, u"Vbr\u2026.mp3"},            // dots and spaces at the cut go
      {u"Vbr Sweep.vob_extended", 66, u"Vbr Sweep\u2026"},  // a long tail is no extension
      {u".profile_settings", 60, u".profile_\u2026"},       // nor one after a leading dot
      {u"abcdef", 6, u"\u2026"},                            // no room even for one character
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitWithEllipsis(c.name, c.limit, Six), c.expected) << test::Narrow(c.name);
  }
}

TEST(MediaItemFitting, TwoLinesBreakAtTheWidestFittingBeginning) {
  struct Case {
    std::u16string name;
    std::u16string first;
    std::u16string second;
  };
  // First line up to 48 px (8 characters), second up to 36 px (6 characters).
  const Case cases[] = {
      {u"fits", u"fits", u""},
      {u"holiday_2", u"holiday_", u"2"},
      {u"holiday_clip", u"holiday_", u"clip"},
      {u"holiday_clips_of_june", u"holiday_", u"clips\u2026"},
  };
  for (const Case& c : cases) {
    const TwoLines lines = SplitTwoLines(c.name, 48, 36, Six);
    EXPECT_EQ(lines.first, c.first) << test::Narrow(c.name);
    EXPECT_EQ(lines.second, c.second) << test::Narrow(c.name);
  }
}

TEST(MediaItemIcon, FrameFollowsTypeThumbnailFlagAndUpEntry) {
  PlayerDevice dev;  // setting a thumbnail frees bitmaps
  dev.Run([] {
    CMediaList list(u"l");
    auto item = [&](int32_t type, bool thumbnailSetToNone) {
      auto* it = new CMediaItem(&list);
      it->SetMediaType(type);
      if (thumbnailSetToNone) it->SetThumbnail(ce::HBITMAP{});
      list.InsertItem(it, -1);
      return it;
    };
    struct Case {
      const char* what;
      const CMediaItem* item;
      bool hasList;
      bool up;
      int32_t frames;
      int32_t expected;
    };
    const Case cases[] = {
        {"video, never given a thumbnail", item(kMediaVideo, false), false, false, 5, 1},
        {"video, thumbnail set to none", item(kMediaVideo, true), false, false, 5, 4},
        {"video, thumbnail none, no fifth frame", item(kMediaVideo, true), false, false, 4, 1},
        {"raw stream, thumbnail none", item(kMediaRaw, true), false, false, 5, 4},
        {"music", item(kMediaAudio, true), false, false, 5, 2},
        {"photo", item(kMediaPhoto, false), false, false, 5, 3},
        {"other", item(kMediaOther, false), false, false, 5, 1},
        {"music without its frame", item(kMediaAudio, false), false, false, 2, -1},
        {"list", nullptr, true, false, 5, 0},
        {"up entry", nullptr, false, true, 5, 4},
        {"up entry, no fifth frame", nullptr, false, true, 4, 0},
        {"empty cell", nullptr, false, false, 5, -1},
        {"no picture", item(kMediaVideo, false), false, false, 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(MediaItemIconFrame(c.item, c.hasList, c.up, c.frames), c.expected) << c.what;
  });
}

// Records what the cells tell their owner.
class Owner : public mfc::CWnd {
 public:
  struct Message {
    ce::UINT msg;
    ce::WPARAM wParam;
  };
  std::vector<Message> got;
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override {
    if ((msg >= 1144 && msg <= 1146) || msg == 1156) got.push_back({msg, wParam});
    return mfc::CWnd::WindowProc(msg, wParam, lParam);
  }
  int Count(ce::UINT msg) const {
    int n = 0;
    for (const Message& m : got) n += m.msg == msg ? 1 : 0;
    return n;
  }
};

// Five 16x16 icon frames: frame i filled with its own colour; frame 2's left half magenta.
const uint32_t kFrameColours[5] = {test::Rgb(200, 0, 0), test::Rgb(0, 200, 0), test::Rgb(0, 0, 200),
                                   test::Rgb(200, 200, 0), test::Rgb(0, 200, 200)};

class MediaItemWindowTest : public ::testing::Test {
 protected:
  MediaItemWindowTest() {
    EXPECT_TRUE(ce::sim::InstallCoreDll(dev_.device()));
    ce::sim::Image strip = test::Picture(80, 16, test::Rgb(0, 0, 0));
    for (int i = 0; i < 5; ++i) test::FillPicture(strip, i * 16, 0, 16, 16, kFrameColours[i]);
    test::FillPicture(strip, 32, 0, 8, 16, test::Rgb(255, 0, 255));
    dev_.Write("ShellDisk/VideoPlayer/Skin/icons.bmp", test::BmpFile(strip));
    dev_.Write("ShellDisk/VideoPlayer/Skin/bg.bmp", test::Bmp(480, 272, test::Rgb(40, 40, 40)));
  }

  // A 100x80 cell at (x, y) of a full-screen owner: icon (10, 5, 80, 40), text (0, 50, 100, 30).
  void MakeCell(Owner& owner, CWndMediaItem& cell, CSkinImage& icons, CSkinImage& ground, int32_t x, int32_t y) {
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, u"screen", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, 480, 272}, nullptr, 0));
    ASSERT_TRUE(icons.Load(u"\\ShellDisk\\VideoPlayer\\Skin\\icons.bmp", 0, 5));
    ASSERT_TRUE(ground.Load(u"\\ShellDisk\\VideoPlayer\\Skin\\bg.bmp", 0, 1));
    ASSERT_TRUE(cell.Create(x, y, 100, 80));
    cell.SetBackground(CWndMediaItem::CutBitmap(ground.GetFrameBitmap(0), ce::RECT{x, y, x + 100, y + 80}));
    cell.SetIconImage(&icons);
    cell.SetIconRect(10, 5, 80, 40);
    cell.SetTextRect(0, 50, 100, 30, CWndMediaItem::kAlignCentre);
    cell.SetTextFont(ce::HFONT{}, 0x00FFFF);
    cell.ShowWindow(ce::SW_SHOW);
  }

  ce::sim::Image Shot(const ce::RECT& area) {
    test::Pump(30);
    return ce::sim::CaptureScreen(dev_.device(), &area);
  }

  PlayerDevice dev_;
};

bool HasColour(const ce::sim::Image& shot, uint32_t argb) {
  for (uint32_t p : shot.argb) {
    if (p == argb) return true;
  }
  return false;
}

TEST_F(MediaItemWindowTest, PicturesHighlightSelectionAndPreview) {
  dev_.Run([&] {
    Owner owner;
    CWndMediaItem cell(&owner);
    CSkinImage icons;
    CSkinImage ground;
    MakeCell(owner, cell, icons, ground, 20, 30);
    CMediaList list(u"Clips");
    auto* song = new CMediaItem(&list);
    song->SetPath(u"\\SDMMC\\Music\\song.mp3");
    song->SetMediaType(kMediaAudio);
    list.InsertItem(song, -1);
    auto* clip = new CMediaItem(&list);
    clip->SetPath(u"\\SDMMC\\Video\\clip.mp4");
    clip->SetMediaType(kMediaVideo);
    list.InsertItem(clip, -1);

    // Music: frame 2, its magenta half letting the background through.
    cell.SetItem(song);
    EXPECT_EQ(cell.DisplayName(), u"song.mp3");
    ce::sim::Image shot = Shot(ce::RECT{20, 30, 120, 110});
    EXPECT_EQ(shot.At(70, 25), kFrameColours[2]);
    EXPECT_EQ(shot.At(20, 25), 0xFF282828u);  // the magenta half: the owner's ground
    EXPECT_EQ(shot.At(2, 2), 0xFF282828u);
    EXPECT_FALSE(HasColour(shot, 0xFF0000FFu));  // no highlight yet

    // A video's thumbnail replaces the icon; a caption only shows without a thumbnail.
    cell.SetItem(clip);
    cell.SetCaption(u"12");
    shot = Shot(ce::RECT{20, 30, 120, 110});
    EXPECT_EQ(shot.At(50, 25), kFrameColours[1]);  // frame 1: the thumbnail is not known yet
    EXPECT_TRUE(HasColour(shot, 0xFFFFFFFFu));     // the white caption
    const ce::HDC screen = ce::GetDC(ce::HWND{});
    const ce::HBITMAP thumb = ce::CreateCompatibleBitmap(screen, 32, 24);
    const ce::HDC mem = ce::CreateCompatibleDC(screen);
    const ce::HGDIOBJ old = ce::SelectObject(mem, thumb);
    const ce::RECT all{0, 0, 32, 24};
    const ce::HBRUSH yellow = ce::CreateSolidBrush(0x00FAFA);
    ce::FillRect(mem, &all, yellow);
    ce::DeleteObject(yellow);
    ce::SelectObject(mem, old);
    ce::DeleteDC(mem);
    ce::ReleaseDC(ce::HWND{}, screen);
    clip->SetThumbnail(thumb);  // the item tells the cell (1100), which repaints
    shot = Shot(ce::RECT{20, 30, 120, 110});
    EXPECT_EQ(shot.At(50, 25), 0xFFFAFA00u);
    EXPECT_FALSE(HasColour(shot, 0xFFFFFFFFu));  // no caption over a thumbnail

    // Thumbnail set to none: the fifth frame.
    clip->SetThumbnail(ce::HBITMAP{});
    cell.SetCaption(u"");
    shot = Shot(ce::RECT{20, 30, 120, 110});
    EXPECT_EQ(shot.At(50, 25), kFrameColours[4]);

    // Highlight: white on blue, and 1146 to the owner; a checked item looks the same.
    cell.SetHighlight(true);
    ASSERT_EQ(owner.Count(CWndMediaItem::kMsgHighlighted), 1);
    EXPECT_EQ(owner.got.back().wParam, reinterpret_cast<ce::WPARAM>(&cell));
    shot = Shot(ce::RECT{20, 30, 120, 110});
    EXPECT_TRUE(HasColour(shot, 0xFF0000FFu));
    EXPECT_TRUE(HasColour(shot, 0xFFFFFFFFu));
    cell.SetHighlight(false);
    EXPECT_EQ(owner.Count(CWndMediaItem::kMsgHighlighted), 1);
    shot = Shot(ce::RECT{20, 30, 120, 110});
    EXPECT_FALSE(HasColour(shot, 0xFF0000FFu));
    EXPECT_TRUE(HasColour(shot, 0xFFFFFF00u));  // the text colour (cyan)
    clip->SetChecked(true);
    shot = Shot(ce::RECT{20, 30, 120, 110});
    EXPECT_TRUE(HasColour(shot, 0xFF0000FFu));

    // Preview: the top 100 x 75 goes black; its end is passed on to the parent.
    ce::SendMessage(cell.m_hWnd, CWndMediaItem::kMsgPreviewStarted, 0, 0);
    EXPECT_TRUE(cell.IsPreviewing());
    shot = Shot(ce::RECT{20, 30, 120, 110});
    EXPECT_EQ(shot.At(50, 25), 0xFF000000u);
    EXPECT_EQ(shot.At(99, 74), 0xFF000000u);
    ce::SendMessage(cell.m_hWnd, CWndMediaItem::kMsgPreviewEnded, 0, 0);
    EXPECT_FALSE(cell.IsPreviewing());
    test::Pump(30);
    EXPECT_EQ(owner.Count(CWndMediaItem::kMsgPreviewEnded), 1);
    ce::SendMessage(cell.m_hWnd, CWndMediaItem::kMsgPreviewStarted, 0, 0);
    ce::SendMessage(cell.m_hWnd, CWndMediaItem::kMsgPreviewStopped, 0, 0);
    test::Pump(30);
    EXPECT_FALSE(cell.IsPreviewing());
    EXPECT_EQ(owner.Count(CWndMediaItem::kMsgPreviewEnded), 1);  // a stop is not passed on
    // An end the plug-in posted before the stop arrives after it: nothing moves on.
    ce::SendMessage(cell.m_hWnd, CWndMediaItem::kMsgPreviewEnded, 0, 0);
    test::Pump(30);
    EXPECT_EQ(owner.Count(CWndMediaItem::kMsgPreviewEnded), 1);

    // Up entry: no name, frame 4, whatever it showed is dropped.
    cell.SetList(&list);
    EXPECT_EQ(cell.DisplayName(), u"Clips");
    cell.SetUpEntry(true);
    EXPECT_EQ(cell.GetList(), nullptr);
    EXPECT_EQ(cell.DisplayName(), u"");
    shot = Shot(ce::RECT{20, 30, 120, 110});
    EXPECT_EQ(shot.At(50, 25), kFrameColours[4]);
    owner.DestroyWindow();
  });
}

// A skin's preview area: the preview plays in a window of its own over the picture, shown only
// while previewing, and the name below stays drawn. A tap that starts the preview and a second
// one on the area just shown are a double tap; the plug-in's end sent to the area reaches the owner.
TEST_F(MediaItemWindowTest, APreviewAreaOfItsOwnKeepsTheNameAndPassesTapsOn) {
  dev_.Run([&] {
    Owner owner;
    CWndMediaItem cell(&owner);
    CSkinImage icons;
    CSkinImage ground;
    MakeCell(owner, cell, icons, ground, 20, 30);
    CMediaList list(u"l");
    auto* clip = new CMediaItem(&list);
    clip->SetPath(u"\\SDMMC\\clip.mp4");
    clip->SetMediaType(kMediaVideo);
    list.InsertItem(clip, -1);
    cell.SetItem(clip);
    EXPECT_EQ(cell.PreviewWindow(), cell.m_hWnd);  // no area: the whole cell
    cell.SetPreviewRect(10, 5, 80, 40);
    const ce::HWND area = cell.PreviewWindow();
    ASSERT_NE(area, cell.m_hWnd);
    ce::RECT r{};
    ce::GetWindowRect(area, &r);
    EXPECT_EQ(r.left, 30);
    EXPECT_EQ(r.top, 35);
    EXPECT_EQ(r.right, 110);
    EXPECT_EQ(r.bottom, 75);
    EXPECT_FALSE(ce::IsWindowVisible(area));

    ce::SendMessage(cell.m_hWnd, ce::WM_LBUTTONDOWN, 0, 0);
    ce::SendMessage(cell.m_hWnd, CWndMediaItem::kMsgPreviewStarted, 0, 0);
    EXPECT_TRUE(ce::IsWindowVisible(area));
    const ce::sim::Image shot = Shot(ce::RECT{20, 30, 120, 110});
    EXPECT_EQ(shot.At(50, 25), 0xFF000000u);  // the area, black until the first picture
    EXPECT_TRUE(HasColour(shot, 0xFFFFFF00u)) << "the name in the text colour (cyan)";
    ce::SendMessage(area, ce::WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(owner.Count(CWndMediaItem::kMsgTap), 1);
    EXPECT_EQ(owner.Count(CWndMediaItem::kMsgDoubleTap), 1);
    ce::SendMessage(area, CWndMediaItem::kMsgPreviewEnded, 0, 0);
    test::Pump(30);
    EXPECT_FALSE(cell.IsPreviewing());
    EXPECT_FALSE(ce::IsWindowVisible(area));
    EXPECT_EQ(owner.Count(CWndMediaItem::kMsgPreviewEnded), 1);
    cell.SetItem(nullptr);
  });
}

TEST_F(MediaItemWindowTest, AnItemGoneBeforeTheCellIsForgotten) {
  dev_.Run([&] {
    Owner owner;
    CWndMediaItem cell(&owner);
    CSkinImage icons;
    CSkinImage ground;
    MakeCell(owner, cell, icons, ground, 0, 0);
    {
      CMediaList list(u"Temporary");
      cell.SetList(&list);
      test::Pump(20);
    }
    EXPECT_EQ(cell.GetList(), nullptr);
    test::Pump(20);  // paints without it
    owner.DestroyWindow();
  });
}

TEST_F(MediaItemWindowTest, TapsAndRenameWithTheInputPanel) {
  dev_.Run([&] {
    Owner owner;
    CWndMediaItem cell(&owner);
    CSkinImage icons;
    CSkinImage ground;
    MakeCell(owner, cell, icons, ground, 370, 180);  // near the bottom: the panel goes above

    CMediaList list(u"MyList01");
    cell.SetList(&list);
    ce::SendMessage(cell.m_hWnd, ce::WM_LBUTTONDOWN, 0, 0);
    ce::SendMessage(cell.m_hWnd, ce::WM_LBUTTONDBLCLK, 0, 0);
    ASSERT_EQ(owner.Count(CWndMediaItem::kMsgTap), 1);
    ASSERT_EQ(owner.Count(CWndMediaItem::kMsgDoubleTap), 1);
    EXPECT_EQ(owner.got[0].wParam, reinterpret_cast<ce::WPARAM>(&cell));

    // Rename: the box holds the name, the panel shows next to the cell.
    cell.BeginEdit(true);
    ASSERT_TRUE(cell.IsEditing());
    EXPECT_TRUE(ce::sim::SipPanelShown(dev_.device()));
    const ce::HWND panel = CSipPanel::FindSipWindow();
    ASSERT_TRUE(panel);
    ce::RECT r{};
    ce::GetWindowRect(panel, &r);
    EXPECT_EQ(r.left, 0);  // as wide as the screen: centred on the cell would pass the right edge
    EXPECT_EQ(r.right, 480);
    EXPECT_EQ(r.bottom, 180);  // below would pass the bottom: above the cell
    mfc::CString text;
    cell.EditBox()->GetWindowText(text);
    EXPECT_EQ(std::u16string(text.GetString()), u"MyList01");

    // An empty box keeps the name.
    cell.EditBox()->SetWindowText(u"");
    cell.EditBox()->EndEdit();
    EXPECT_EQ(list.GetName(), u"MyList01");
    EXPECT_FALSE(cell.IsEditing());
    EXPECT_FALSE(ce::sim::SipPanelShown(dev_.device()));

    // A tap while editing applies the new name before the owner hears of the tap.
    cell.BeginEdit(true);
    cell.EditBox()->SetWindowText(u"Road trip");
    ce::SendMessage(cell.m_hWnd, ce::WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(list.GetName(), u"Road trip");
    EXPECT_EQ(owner.Count(CWndMediaItem::kMsgTap), 2);
    EXPECT_FALSE(cell.IsEditing());
    ce::DestroyWindow(panel);
    owner.DestroyWindow();
  });
}

}  // namespace
}  // namespace kinolet::media_item_window_test
