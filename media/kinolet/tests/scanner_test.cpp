// Media types by extension, scan patterns, exclusion rules and the folder scan.
#include <gtest/gtest.h>

#include "media/kinolet/library/media_folder.h"
#include "media/kinolet/library/media_scanner.h"
#include "media/kinolet/library/media_types.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet::scanner_test {
namespace {

using test::PlayerDevice;

TEST(MediaTypesTest, TypeAndFormatByExtension) {
  struct Case {
    const char16_t* path;
    int32_t type;
    int32_t format;
  };
  // Type and format are looked up separately: .jpeg has a type but no format, .m4a a format but
  // type 0. Case is ignored, as .MP4 shows, and a bare ".mp4" with nothing before the dot counts
  // as having no extension.
  const Case cases[] = {
      {u"\\a\\clip.mov", 0, 0x8},
      {u"\\a\\clip.MP4", 4, 0x1},
      {u"\\a\\song.mp3", 2, 0x40000},
      {u"\\a\\x.jpeg", 3, 0},
      {u"\\a\\x.jpg", 3, 0x1000000},
      {u"\\a\\x.3g2", 4, 0},
      {u"\\a\\x.flv", 4, 0},
      {u"\\a\\x.ogg", 0, static_cast<int32_t>(0x80000000u)},
      {u"\\a\\x.flac", 2, static_cast<int32_t>(0x80000001u)},
      {u"\\a\\x.ts", 0, 0x100},
      {u"\\a\\x.vob", 0, 0x80},
      {u"\\a\\x.h264", 1, 0x1000},
      {u"\\a\\noext", 0, 0},
      {u".mp4", 0, 0},
      {u"\\a\\x.m4a", 0, 0x1},
      {u"\\a\\x.tif", 3, 0x10000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetMediaTypeFromExtension(c.path), c.type) << test::Narrow(c.path);
    EXPECT_EQ(GetFormatFromExtension(c.path), c.format) << test::Narrow(c.path);
  }
}

TEST(MediaTypesTest, PatternsPerFlagSet) {
  struct Case {
    uint32_t flags;
    const char16_t* video;
    const char16_t* audio;
    const char16_t* photo;
  };
  // Flags combine by bit: 0x10040000 is 0x10000000 for TIF plus 0x40000 for MP3, the formats those
  // extensions have in the table above. *.FLV is listed once even where two bits are set.
  const Case cases[] = {
      {0x2, u"*.AVI; *.FLV; ", u"", u""},
      {0x80000000u, u"*.FLV; ", u"*.OGG; ", u""},
      {0x80000001u, u"*.3GP; *.3GPP; *.3G2; *.MP4; *.M4V; *.FLV; ", u"*.OGG; ", u""},  // no FLAC: nothing plays it
      {0x1000, u"*.264; *.H264; *.263; *.H263; *.MPEG4; ", u"", u""},
      {0x10040000, u"", u"*.MP3; ", u"*.TIF; *.TIFF;"},
      {0, u"", u"", u""},
  };
  PlayerDevice dev;
  dev.Run([&] {
    CMediaTypeFilter filter;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.flags);
      // The one filter is reused for all cases, so each call must replace the former flags; the
      // last case, 0, has to empty all three lists.
      filter.SetFlags(c.flags);
      EXPECT_EQ(filter.GetVideoPatterns(), c.video);
      EXPECT_EQ(filter.GetAudioPatterns(), c.audio);
      EXPECT_EQ(filter.GetPhotoPatterns(), c.photo);
    }
    // The flags are 0x10000000, 0x40000 and 0x2 together. Splitting removes the blanks and the
    // empty piece after the last semicolon, and keeps the order video, audio, photo.
    filter.SetFlags(0x10040002);
    EXPECT_EQ(CMediaScanner::SplitPatterns(filter.GetPatterns(kScanVideo | kScanAudio | kScanPhoto)),
              (std::vector<std::u16string>{u"*.AVI", u"*.FLV", u"*.MP3", u"*.TIF", u"*.TIFF"}));
    // Load takes the flags from parameter 1 and replaces those set before.
    TheRegMng().SetIntValue(1, 0x40000);
    filter.Load();
    EXPECT_EQ(filter.GetFlags(), 0x40000u);
  });
}

TEST(MediaScannerTest, SkipListAndExclusionRules) {
  struct Skip {
    const char16_t* text;
    std::vector<std::u16string> entries;
  };
  // An entry counts only when a '|' closes it, and it is stored with a trailing backslash. An
  // empty entry ends the parse, so a leading '|' yields nothing and "\\A||\\B|" yields only the
  // first folder.
  const Skip skips[] = {
      {u"\\SDMMC\\NavData|\\SDMMC\\Maps", {u"\\SDMMC\\NavData\\"}},
      {u"\\SDMMC\\NavData|\\SDMMC\\Maps|", {u"\\SDMMC\\NavData\\", u"\\SDMMC\\Maps\\"}},
      {u"|\\SDMMC\\NavData|", {}},
      {u"\\A||\\B|", {u"\\A\\"}},
      {u"", {}},
  };
  for (const Skip& s : skips) EXPECT_EQ(CMediaScanner::ParseSkipList(s.text), s.entries) << test::Narrow(s.text);
  PlayerDevice dev;
  dev.Run([] {
    // The setting is stored before the scanner is built. Its second folder lacks the closing '|',
    // which is why \SDMMC\Maps is not excluded below.
    TheRegMng().SetTextValue(202, u"\\SDMMC\\NavData|\\SDMMC\\Maps");
    CMediaScanner scanner;
    struct Case {
      const char16_t* path;
      bool excluded;
    };
    // The Windows folder is excluded with what lies below it, but \WINDOWSX is not, as the match
    // ends at a separator. A skip list entry covers just the folder itself: \SDMMC\NavData\Sub
    // passes. Case and a trailing backslash make no difference.
    const Case cases[] = {
        {u"\\Windows\\Help", true},
        {u"\\windows\\", true},
        {u"\\WINDOWSX", false},
        {u"\\ShellDisk\\VideoPlayer\\Skin", true},
        {u"ShellDisk\\VideoPlayer\\skin\\", true},
        {u"\\ShellDisk\\VideoPlayer\\SkinOld", false},
        {u"\\sdmmc\\navdata", true},
        {u"\\SDMMC\\Maps", false},
        {u"\\SDMMC\\NavData\\Sub", false},
        {u"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(scanner.IsExcluded(c.path), c.excluded) << test::Narrow(c.path);
  });
}

class ScanTest : public ::testing::Test {
 protected:
  // The tree gives each rule its own folder: media one level deeper, mixed kinds, no media, a name
  // prefix and a skipped folder. Each file holds one byte, which the size check relies on.
  ScanTest() {
    dev_.Write("SDMMC/Music/Deep/song.mp3", "x");
    dev_.Write("SDMMC/Video/clip.mov", "x");
    dev_.Write("SDMMC/Video/b.mp4", "x");
    dev_.Write("SDMMC/Video/A.avi", "x");
    dev_.Write("SDMMC/Video/notes.txt", "x");
    dev_.Write("SDMMC/Empty/readme.txt", "x");
    dev_.Write("SDMMC/NOSHOW_keep/readme.txt", "x");
    dev_.Write("SDMMC/NavData/map.mp4", "x");
    // The link leads to a folder with three videos, so following it would show up as an extra
    // folder or as files counted twice.
    std::filesystem::create_directory_symlink(dev_.Host("SDMMC/Video"), dev_.Host("SDMMC/Link"));
  }
  PlayerDevice dev_;
};

TEST_F(ScanTest, FoldersAreShownWhenMediaLiesInThemOrBelow) {
  dev_.Run([] {
    TheRegMng().SetTextValue(202, u"\\SDMMC\\NavData|");
    CMediaScanner scanner;
    // The song lies in Music\Deep, so this succeeds only if the search goes below the folder asked
    // about.
    EXPECT_TRUE(scanner.FolderHasMedia(u"\\SDMMC\\Music", kScanAudio));
    EXPECT_FALSE(scanner.FolderHasMedia(u"\\SDMMC\\Music", kScanVideo));
    EXPECT_TRUE(scanner.FolderHasMedia(u"\\SDMMC\\Video", kScanVideo));
    EXPECT_FALSE(scanner.FolderHasMedia(u"\\SDMMC\\Empty", kScanVideo | kScanAudio | kScanPhoto));
    // This folder does contain map.mp4, so the false result comes from the skip list.
    EXPECT_FALSE(scanner.FolderHasMedia(u"\\SDMMC\\NavData", kScanVideo));  // skipped
    EXPECT_FALSE(scanner.FolderHasMedia(u"\\SDMMC\\Link", kScanVideo));     // links are not followed
  });
}

TEST_F(ScanTest, AlwaysShowPrefix) {
  dev_.Run([] {
    // The setting is a plain prefix: it matches NOSHOW_keep although no separator follows it. That
    // folder and Empty both hold just a readme.txt, so the prefix alone makes the difference.
    TheRegMng().SetTextValue(2054, u"\\SDMMC\\NOSHOW");
    CMediaScanner scanner;
    EXPECT_TRUE(scanner.FolderHasMedia(u"\\SDMMC\\NOSHOW_keep", kScanVideo));
    EXPECT_FALSE(scanner.FolderHasMedia(u"\\SDMMC\\Empty", kScanVideo));
  });
}

TEST_F(ScanTest, ScanFoldersListsMediaFoldersAndSortedFiles) {
  dev_.Run([] {
    TheRegMng().SetTextValue(202, u"\\SDMMC\\NavData|");
    CMediaScanner scanner;
    CMediaFolder card(u"card");
    card.SetPath(u"\\SDMMC");
    // With false as the second argument, folders without wanted media are left out, here Empty and
    // NOSHOW_keep.
    ASSERT_TRUE(card.ScanFolders(kScanVideo | kScanAudio, false));
    std::vector<std::string> folders;
    for (int32_t i = 0; i < card.GetChildCount(); ++i)
      folders.push_back(test::Narrow(card.GetSortedFolder(i)->GetName()));
    EXPECT_EQ(folders, (std::vector<std::string>{"Music", "Video"}));
    auto* video = card.GetSortedFolder(1);
    ASSERT_TRUE(video->ScanFolders(kScanVideo, false));
    // The three are A.avi, b.mp4 and clip.mov; notes.txt matches no pattern. Item names come
    // without their extension.
    ASSERT_EQ(video->GetItemCount(), 3);
    EXPECT_EQ(video->GetItem(0)->GetName(), u"A");
    EXPECT_EQ(video->GetItem(1)->GetName(), u"b");
    const CMediaItem* mov = video->GetItem(2);
    EXPECT_EQ(mov->GetName(), u"clip");
    // Type 0 does not keep a .mov file out of a video scan, because files are chosen by pattern
    // and not by this type.
    EXPECT_EQ(mov->GetMediaType(), 0);
    EXPECT_EQ(mov->GetFormat(), 0x8);
    EXPECT_EQ(mov->GetFileSize(), 1u);
    EXPECT_EQ(video->GetEntryCount(), 3);
    CMediaFolder every(u"every");
    every.SetPath(u"\\SDMMC");
    ASSERT_TRUE(every.ScanFolders(kScanVideo, true));
    // The five are Music, Video, Empty, NOSHOW_keep and NavData.
    EXPECT_EQ(every.GetChildCount(), 5);  // every folder, the skipped one too, no link
    CMediaFolder all(u"all");
    ASSERT_TRUE(all.ScanFiles(u"\\SDMMC", kScanVideo | kScanAudio));
    // The four are song.mp3, clip.mov, b.mp4 and A.avi. ScanFiles is given its start folder
    // directly, so SetPath is not called first.
    EXPECT_EQ(all.GetItemCount(), 4);  // recursive, no skipped folder, no link, each file once
    CMediaFolder none(u"none");
    none.SetPath(u"\\SDMMC\\Missing");
    // A folder that does not exist makes the scan return false, which differs from an existing
    // folder without media.
    EXPECT_FALSE(none.ScanFolders(kScanVideo, false));
  });
}

}  // namespace
}  // namespace kinolet::scanner_test
