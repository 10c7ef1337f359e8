// The device build's explorer screen: "All Video" of 700 videos on the two roots shows the first
// 500 with kind labels and no up entry; a tap on a root's up entry plays only the NG sound, any
// other tap the OK sound.
#include <gtest/gtest.h>

#include <cstdio>

#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/variant/qm7_media_explore.h"
#include "media/kinolet/variant/qm7_player_app.h"
#include "media/kinolet/tests/screen_test_support.h"

namespace kinolet::qm7_media_explore_test {
namespace {

using test::Narrow;
using test::PlayerDevice;

constexpr const char* kSkin =
    "[ButtonUp]\r\nImageFile=none.bmp\r\nX=420\r\nY=60\r\n"
    "[ButtonDown]\r\nImageFile=none.bmp\r\nX=420\r\nY=200\r\n"
    "[SliderFile]\r\nImageFile=none.bmp\r\nX=420\r\nY=100\r\nWidth=40\r\nHeight=90\r\n"
    "[MediaView]\r\nX=10\r\nY=40\r\nWidth=400\r\nHeight=220\r\n"
    "[MediaItem]\r\nX=4\r\nY=3\r\nWidth=100\r\nHeight=73\r\n"
    "[MediaIcon]\r\nImageFile=none.bmp\r\nX=18\r\nY=4\r\nWidth=64\r\nHeight=50\r\n"
    "[MediaText]\r\nX=0\r\nY=54\r\nWidth=100\r\nHeight=18\r\n";

using kinolet::test::Pump;

TEST(QM7MediaExploreTest, AllVideoShowsTheFirst500AndOnlyARootsUpEntryIsRefused) {
  PlayerDevice dev;
  ASSERT_TRUE(Kinolet_Install(dev.device()));
  dev.Write("ShellDisk/VideoPlayer/Skin/SkinME.txt", kSkin);
  for (int i = 0; i < 700; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/v%03d.mp4", i < 400 ? "SDMMC" : "MyFlashDisk", i);
    dev.Write(name, "x");
  }
  dev.Run([] {
    CQM7DialogMediaExplore explorer;
    EXPECT_EQ(explorer.GetCategory(), kCategoryMyVideo);
    ASSERT_TRUE(explorer.Create(CPlayerApp::kExplorerTemplate, nullptr));
    explorer.ShowWindow(ce::SW_SHOW);
    Pump(300);
    EXPECT_EQ(Narrow(explorer.OkSound()), "\\ShellDisk\\Shell\\Click_OK.wav");
    EXPECT_EQ(Narrow(explorer.NgSound()), "\\ShellDisk\\Shell\\Click_NG.wav");

    // "All Video" is the shown list: 500 of the 700, sorted by name; no up entry in window 0.
    ASSERT_NE(explorer.AllVideo(), nullptr);
    EXPECT_EQ(explorer.ShownList(), explorer.AllVideo());
    EXPECT_EQ(explorer.AllVideo()->GetItemCount(), 500);
    EXPECT_EQ(explorer.RootList()->GetChildCount(), 2);
    ASSERT_EQ(explorer.WindowCount(), 12);
    EXPECT_FALSE(explorer.ItemWindow(0)->IsUpEntry());
    EXPECT_EQ(Narrow(explorer.ItemWindow(0)->GetItem()->GetPath()), "\\sdmmc\\v000.mp4");
    EXPECT_EQ(Narrow(explorer.ItemWindow(0)->GetCaption()), "Video");
    EXPECT_EQ(explorer.HighlightedWindow(), -1);

    // A tap on an up entry of a list without parent: the NG sound and nothing else.
    CWndMediaItem* up = explorer.ItemWindow(0);
    up->SetUpEntry(true);
    ce::SendMessage(explorer.m_hWnd, CWndMediaItem::kMsgTap, reinterpret_cast<ce::WPARAM>(up), 0);
    EXPECT_EQ(explorer.LastSound(), explorer.NgSound());
    EXPECT_EQ(explorer.ShownList(), explorer.AllVideo());
    EXPECT_EQ(explorer.HighlightedWindow(), -1);
    up->SetUpEntry(false);

    // A file: the OK sound, and the base's focus.
    ce::SendMessage(explorer.m_hWnd, CWndMediaItem::kMsgTap, reinterpret_cast<ce::WPARAM>(explorer.ItemWindow(1)), 0);
    EXPECT_EQ(explorer.LastSound(), explorer.OkSound());
    EXPECT_EQ(explorer.HighlightedWindow(), 1);
    explorer.DestroyWindow();
  });
}

}  // namespace
}  // namespace kinolet::qm7_media_explore_test
