// The picture scan on a simulated device's folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ce/files.h"
#include "ce/sim/device.h"
#include "media/pictarn/scan/folder_scan.h"
#include "platform/tests/test_device.h"

namespace pictarn {
namespace {

// Each UTF-16 unit is cut down to one char, so the result is exact only for ASCII text, which is
// what these tests use.
std::string Narrow(const mfc::CString& s) { return std::string(s.str().begin(), s.str().end()); }

// Hands back a raw new item. The lists below set ownsElements to 1, so they delete what this
// allocates.
media::CScanItem* MakeItem(const mfc::CString& name, const mfc::CString& fullPath) {
  return new media::CScanItem(name, fullPath);
}

class FolderScanTest : public ::testing::Test {
 protected:
  // The patterns are lower case on purpose: names such as A.JPG then match only if case is
  // ignored.
  FolderScanTest() : device_(ce::test::Options(dir_)), process_(device_.NewProcess(u"album")) {
    patterns_.Add(u"*.jpg");
    patterns_.Add(u"*.jpeg");
  }
  // A host file under the device root, e.g. "SDMMC/DCIM/a.jpg".
  void File(const std::string& devicePath) {
    // devicePath must have no leading slash, because operator/ drops the device root when its
    // right side is absolute.
    const std::filesystem::path p = device_.FileSystemRoot() / devicePath;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  // Scan reads its result straight after this call, so body has to be finished when Run returns.
  void Run(std::function<void()> body) { process_->Run(std::move(body)); }
  // Full paths of the list, in order.
  static std::vector<std::string> Paths(const media::CObjectList& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.count(); ++i) out.push_back(Narrow(list.item(i)->fullPath()));
    return out;
  }
  // The list lives inside the body and deletes its items at the end of it, so the paths are copied
  // out as strings first.
  std::vector<std::string> Scan(const char16_t* start) {
    std::vector<std::string> paths;
    Run([&] {
      media::CObjectList list(4);
      list.ownsElements = 1;
      ScanFolderTree(start, patterns_, list, excluded_, MakeItem);
      paths = Paths(list);
    });
    return paths;
  }

  // Order matters here: device_ is built from dir_ and process_ from device_, and destruction runs
  // the other way round.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
  mfc::CStringArray patterns_;
  mfc::CStringArray excluded_;
};

TEST_F(FolderScanTest, PatternsMatchTheExtensionWithoutCase) {
  struct Case {
    const char16_t* name;
    bool matches;
  };
  // Only the last extension counts, so a.jpg.txt fails, while a bare "jpg" without a dot passes.
  // Four of the six names match.
  const Case cases[] = {{u"IMG_0001.JPG", true}, {u"scan.jpeg", true},  {u"a.jpg.txt", false},
                        {u"jpg", true},          {u"photo.png", false}, {u"x.JpEg", true}};
  Run([&] {
    media::CObjectList list(4);
    list.ownsElements = 1;
    for (const Case& c : cases) {
      EXPECT_EQ(AddFileIfMatching(c.name, c.name, patterns_, list, MakeItem), c.matches) << Narrow(c.name);
    }
    EXPECT_EQ(list.count(), 4);
  });
}

// Files and subfolders share one sorted sequence, and a subfolder is walked at its own place in
// it: Album's picture lands between A.JPG and b.jpg. Maps is excluded through the differently
// cased "maps", while Maps2 stays in because whole paths are compared.
TEST_F(FolderScanTest, WalksDepthFirstSortedWithoutCaseSkippingHiddenAndExcluded) {
  File("MyFlashDisk/b.jpg");
  File("MyFlashDisk/A.JPG");
  File("MyFlashDisk/Album/c.jpg");
  File("MyFlashDisk/Album/notes.txt");
  File("MyFlashDisk/zz.jpeg");
  File("MyFlashDisk/secret.jpg");
  File("MyFlashDisk/Hidden/h.jpg");
  File("MyFlashDisk/Maps/m.jpg");
  File("MyFlashDisk/Maps2/m2.jpg");
  excluded_.Add(u"\\MyFlashDisk\\maps\\");
  // The attributes go on after the File calls, since they need existing entries.
  Run([] {
    ce::SetFileAttributes(u"\\MyFlashDisk\\secret.jpg", ce::FILE_ATTRIBUTE_HIDDEN);
    ce::SetFileAttributes(u"\\MyFlashDisk\\Hidden", ce::FILE_ATTRIBUTE_HIDDEN | ce::FILE_ATTRIBUTE_DIRECTORY);
  });
  EXPECT_EQ(Scan(u"\\MyFlashDisk\\"),
            (std::vector<std::string>{"\\MyFlashDisk\\A.JPG", "\\MyFlashDisk\\Album\\c.jpg", "\\MyFlashDisk\\b.jpg",
                                      "\\MyFlashDisk\\Maps2\\m2.jpg", "\\MyFlashDisk\\zz.jpeg"}));
}

// Pictures lying in the root itself still count. The order also shows the caseless sort: by
// character code, r.jpg would come after SDMMC.
TEST_F(FolderScanTest, RootEntersOnlyTheTwoStorageFolders) {
  File("MyFlashDisk/f.jpg");
  File("SDMMC/s.jpg");
  File("Windows/w.jpg");
  File("r.jpg");
  EXPECT_EQ(Scan(u"\\"), (std::vector<std::string>{"\\MyFlashDisk\\f.jpg", "\\r.jpg", "\\SDMMC\\s.jpg"}));
}

TEST_F(FolderScanTest, FollowsNoLinksAndStopsAtDepth32) {
  File("Elsewhere/outside.jpg");
  // Creating a symlink does not create its parent folder, so SDMMC has to exist first.
  std::filesystem::create_directories(device_.FileSystemRoot() / "SDMMC");
  std::filesystem::create_directory_symlink(device_.FileSystemRoot() / "Elsewhere",
                                            device_.FileSystemRoot() / "SDMMC" / "Link");
  std::string folder = "SDMMC";
  for (int depth = 1; depth <= 34; ++depth) {
    folder += "/d" + std::to_string(depth);
    File(folder + "/p.jpg");
  }
  const std::vector<std::string> paths = Scan(u"\\SDMMC\\");
  // Stops the test here on a wrong size, as front() below needs a non-empty vector. A followed
  // link would also add a picture.
  ASSERT_EQ(paths.size(), 32u);  // folders 1..32 below the start are entered, 33 and 34 not
  // Each folder's subfolder sorts before its p.jpg: the deepest picture comes first.
  EXPECT_EQ(std::count(paths.front().begin(), paths.front().end(), '\\'), 34);
  for (const std::string& p : paths) EXPECT_EQ(p.find("outside"), std::string::npos);
}

TEST_F(FolderScanTest, ListHoldsAtMost500AndRescanAppendsOrReplaces) {
  // Numbers from 1000 to 1599 all have four digits, so text order equals number order.
  for (int i = 0; i < 600; ++i) File("SDMMC/Many/" + std::to_string(1000 + i) + ".jpg");
  File("MyFlashDisk/one.jpg");
  // Works on one list across several calls, which Scan can't do because it makes a new list each
  // time.
  Run([&] {
    media::CObjectList list(4);
    list.ownsElements = 1;
    ScanFolderTree(u"\\MyFlashDisk\\", patterns_, list, excluded_, MakeItem);
    ASSERT_EQ(list.count(), 1);
    ScanFolder(u"\\SDMMC\\", patterns_, list, excluded_, MakeItem);  // appends
    ASSERT_EQ(list.count(), 500);
    EXPECT_EQ(Narrow(list.item(0)->GetName()), "one.jpg");
    // one.jpg takes index 0, so index 1 holds 1000.jpg and index 499 holds 1498.jpg.
    EXPECT_EQ(Narrow(list.item(499)->GetName()), "1498.jpg");
    // The result says that the name matched, not that it was stored: the full list stays at 500.
    EXPECT_TRUE(AddFileIfMatching(u"late.jpg", u"\\late.jpg", patterns_, list, MakeItem));
    EXPECT_EQ(list.count(), 500);
    EXPECT_EQ(ScanFolderTree(u"\\MyFlashDisk\\", patterns_, list, excluded_, MakeItem), 0);  // empties first
    EXPECT_EQ(list.count(), 1);
  });
}

TEST_F(FolderScanTest, MissingFolderAddsNothing) { EXPECT_TRUE(Scan(u"\\SDMMC\\").empty()); }

}  // namespace
}  // namespace pictarn
