// A phone folder's listing: root and sub-folder items, the music and photo lists, names the
// phone must not give, and a document type declaration that is not processed.
#include <gtest/gtest.h>

#include <string>

#include "bluetooth/pairlink/folder_listing.h"
#include "bluetooth/pairlink/tests/bt_fixture.h"

namespace {

using pairlink_test::BtDevice;

// Parses one hostile listing twice, as the root and as a sub-folder, and checks which items
// survive and in what order: folders, then music, then photos, whatever the order in the XML. The
// files are written to the simulated device before the parsing code runs there. A second test
// calls the static name checks directly and needs no device.
constexpr char kListing[] = R"(<?xml version="1.0"?>
<!DOCTYPE folder-listing SYSTEM "obex-folder-listing.dtd" [<!ENTITY x "injected">]>
<folder-listing version="1.0">
  <parent-folder/>
  <folder name="Music"/>
  <folder name="../Windows"/>
  <folder name="Photos"/>
  <file name="song.mp3" size="4000000"/>
  <file name="pic.JPG" size="12345"/>
  <file name="notes.txt" size="10"/>
  <file name="x.mp3.mp3" size="1"/>
  <file name="..\evil.jpg" size="1"/>
  <file name="c:boot.jpg" size="1"/>
  <file name="&x;.jpg" size="2"/>
  <file name="tune.wav" size="77"/>
</folder-listing>
)";

// Ends each name with a bar, so a single comparison covers the count, the order and the names; an
// empty list gives an empty string.
std::u16string Names(const CFolderListing& l) {
  std::u16string out;
  for (int i = 0; i < l.GetItemNums(); ++i) out += l.GetItem(i)->name + u"|";
  return out;
}

TEST(FolderListing, ListsFoldersMusicAndPhotos) {
  BtDevice dev("listing", "", "", 0, false);
  dev.WriteHostFile("ShellDisk/FtpTmp.dat", kListing);
  dev.WriteHostFile("ShellDisk/Bad.dat", "<folder-listing><folder name=\"a\"></folder-listing>");
  dev.Run([&] {
    CFolderListing root;
    ASSERT_TRUE(root.ParseXml(u"\\ShellDisk\\FtpTmp.dat", true));
    EXPECT_TRUE(root.IfDataReady());
    // x.mp3.mp3: the first ".MP3" does not end the name, so it is neither; the entity is not expanded.
    EXPECT_EQ(Names(root), u"Music|Photos|song.mp3|tune.wav|pic.JPG|&x;.jpg|");
    // Music and Photos take indexes 0 and 1, so song.mp3 is at 2. With six items the last index is
    // 5, and 6 must give null.
    ASSERT_NE(root.GetItem(2), nullptr);
    EXPECT_EQ(root.GetItem(2)->size, 4000000u);
    EXPECT_EQ(root.GetItem(2)->type, CFtpItem::kFile);
    EXPECT_EQ(root.GetItem(6), nullptr);

    // As a sub-folder the list gains two leading entries, 2 + 6 = 8 items. Hiding the two music
    // files leaves 6 and moves pic.JPG from index 6 to 4.
    CFolderListing sub;
    ASSERT_TRUE(sub.ParseXml(u"\\ShellDisk\\FtpTmp.dat", false));
    EXPECT_EQ(sub.GetItem(0)->type, CFtpItem::kRoot);
    EXPECT_EQ(sub.GetItem(1)->name, u"[upper]");
    sub.ListMusicFile(false);
    EXPECT_EQ(sub.GetItem(4)->name, u"pic.JPG");  // the first photo follows the four folders
    EXPECT_EQ(sub.GetItemNums(), 6);

    // Folder "a" comes before the mismatched end tag, yet a failed parse must leave no items.
    CFolderListing bad;
    EXPECT_FALSE(bad.ParseXml(u"\\ShellDisk\\Bad.dat", true));
    EXPECT_EQ(bad.GetItemNums(), 0);
    EXPECT_FALSE(bad.IfDataReady());
    EXPECT_FALSE(bad.ParseXml(u"\\ShellDisk\\Missing.dat", true));
  });
}

TEST(FolderListing, FileKinds) {
  // Case is ignored, and an extension with no name before it does not count.
  const struct {
    std::u16string name;
    bool music, photo;
  } cases[] = {
      {u"a.mp3", true, false},      {u"A.WMA", true, false}, {u"b.Wav", true, false},   {u".mp3", false, false},
      {u"x.mp3.mp3", false, false}, {u"p.jpg", false, true}, {u"p.jpeg", false, false}, {u"mp3", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CFolderListing::IsMusicFile(c.name), c.music) << std::string(c.name.begin(), c.name.end());
    EXPECT_EQ(CFolderListing::IsPhotoFile(c.name), c.photo) << std::string(c.name.begin(), c.name.end());
  }
}

}  // namespace
