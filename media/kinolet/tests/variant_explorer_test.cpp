// The device build's explorer lists: the fixed roots, "All Video" kept to its first 500 files,
// the roots during a card removal, kind labels and tap sounds.
#include <gtest/gtest.h>

#include <cstdio>

#include "media/kinolet/library/media_scanner.h"
#include "media/kinolet/tests/kinolet_test_support.h"
#include "media/kinolet/variant/variant_video_list.h"

namespace kinolet {
namespace {

using test::Narrow;
using test::PlayerDevice;

TEST(VariantExplorerTest, AllVideoKeepsTheFirst500Of700) {
  PlayerDevice dev;
  // 400 videos on the card, 300 in the flash disk, and music that is never taken.
  for (int i = 0; i < 700; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%s/v%03d.mp4", i < 400 ? "SDMMC" : "MyFlashDisk", i);
    dev.Write(name, "x");
  }
  dev.Write("SDMMC/song.mp3", "x");
  dev.Run([] {
    CMediaScanner scanner;
    CMediaFolder root(u"Root");
    MakeVariantRoots(root, false, {});
    ASSERT_EQ(root.GetChildCount(), 2);
    EXPECT_EQ(Narrow(root.GetSortedFolder(0)->GetName()), "MyFlashDisk");
    EXPECT_EQ(Narrow(root.GetSortedFolder(1)->GetPath()), "\\sdmmc");
    CMediaFolder all(u"All Video");
    FillVariantVideos(all, root, false, {});
    ASSERT_EQ(all.GetItemCount(), kVariantVideoLimit);
    // Sorted by name after the cut.
    for (int32_t i = 1; i < all.GetItemCount(); ++i) {
      EXPECT_LE(Narrow(all.GetItem(i - 1)->GetName()), Narrow(all.GetItem(i)->GetName()));
    }
    // Scan order is the roots' child order ("\\sdmmc" first): the card's 400, then 100 of the flash disk.
    int32_t fromFlash = 0;
    for (int32_t i = 0; i < all.GetItemCount(); ++i) {
      EXPECT_EQ(all.GetItem(i)->GetMediaType(), kMediaVideo);
      fromFlash += all.GetItem(i)->GetPath().rfind(u"\\MyFlashDisk\\", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(fromFlash, 100);
    // Filled once: a second fill adds nothing.
    FillVariantVideos(all, root, false, {});
    EXPECT_EQ(all.GetItemCount(), kVariantVideoLimit);
  });
}

TEST(VariantExplorerTest, CardRemovalLabelsAndTapSounds) {
  PlayerDevice dev;
  dev.Run([] {
    CMediaFolder root(u"Root");
    const CardTest onCard = [](const std::u16string& path) { return path.rfind(u"\\sdmmc\\", 0) == 0; };
    MakeVariantRoots(root, true, onCard);
    ASSERT_EQ(root.GetChildCount(), 1);
    EXPECT_EQ(Narrow(root.GetChild(0)->GetName()), "MyFlashDisk");
    MakeVariantRoots(root, false, onCard);
    EXPECT_EQ(root.GetChildCount(), 2) << "not busy: both roots again";
  });
  EXPECT_STREQ(Narrow(VariantKindLabel(1)).c_str(), "Video");
  EXPECT_STREQ(Narrow(VariantKindLabel(4)).c_str(), "Video");
  EXPECT_STREQ(Narrow(VariantKindLabel(2)).c_str(), "Audio");
  EXPECT_STREQ(Narrow(VariantKindLabel(3)).c_str(), "Photo");
  EXPECT_STREQ(Narrow(VariantKindLabel(0)).c_str(), "Media");
  EXPECT_EQ(VariantTapSound(true, false), TapSound::Ng);
  EXPECT_EQ(VariantTapSound(true, true), TapSound::Ok);
  EXPECT_EQ(VariantTapSound(false, false), TapSound::Ok);
}

}  // namespace
}  // namespace kinolet
