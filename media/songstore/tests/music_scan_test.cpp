// The music folder walk and the item filler on temporary device trees.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ce/files.h"
#include "ce/sim/device.h"
#include "media/songstore/scan/item_filler.h"
#include "media/songstore/scan/music_scan.h"
#include "media/songstore/tests/tag_fixtures.h"
#include "platform/tests/test_device.h"

namespace songstore {
namespace {

using namespace test;

// Lays out small song trees on a temporary simulated device, then checks which paths the folder
// walk returns and which fields the item filler sets. Host files are written first. The walk and
// the filler then run inside a device process, and their results come back as narrow text for
// comparison. Each wide character is simply cut to one char, which is enough because the paths and
// tags used here are ASCII.
std::string Narrow(const mfc::CString& s) { return std::string(s.str().begin(), s.str().end()); }

class MusicScanTest : public ::testing::Test {
 protected:
  MusicScanTest() : device_(ce::test::Options(dir_)), process_(device_.NewProcess(u"scan")) {
    // Extensions are given without a dot and in lower case; "c.MP3" is still found, so matching
    // ignores case.
    extensions_.Add(u"mp3");
    extensions_.Add(u"wma");
  }
  std::filesystem::path Host(const std::string& devicePath) { return device_.FileSystemRoot() / devicePath; }
  void File(const std::string& devicePath, const std::string& bytes = "x") { WriteHostFile(Host(devicePath), bytes); }
  // Walks the folder with the fixture's extension and exclusion lists. The paths are copied out
  // inside the process call, because the object list ends with the lambda.
  std::vector<std::string> Scan(const char16_t* folder) {
    std::vector<std::string> paths;
    process_->Run([&] {
      media::CObjectList list(4);
      list.ownsElements = 1;
      ScanFolder(folder, extensions_, list, excluded_);
      for (int32_t i = 0; i < list.count(); ++i) paths.push_back(Narrow(list.item(i)->fullPath()));
    });
    return paths;
  }

  // Declaration order matters: the device is built from the directory and the process from the
  // device, and they are destroyed in reverse.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
  mfc::CStringArray extensions_;
  mfc::CStringArray excluded_;
};

// Files and folders share one order that ignores case: "a.mp3" precedes "B.wma", and "top.mp3"
// comes after everything under Jazz and Rock. "notes.txt" drops out by its extension.
TEST_F(MusicScanTest, ScanListOrder) {
  File("SDMMC/top.mp3");
  File("SDMMC/Rock/B.wma");
  File("SDMMC/Rock/a.mp3");
  File("SDMMC/Rock/c.MP3");
  File("SDMMC/Rock/notes.txt");
  File("SDMMC/Rock/Live/x.mp3");
  File("SDMMC/Jazz/j.wma");
  File("SDMMC/Rock/folder.mp3/inner.wma");  // a folder named like a song is not a file entry
  EXPECT_EQ(Scan(u"\\SDMMC\\"), (std::vector<std::string>{
                                    "\\SDMMC\\Jazz\\j.wma",
                                    "\\SDMMC\\Rock\\a.mp3",
                                    "\\SDMMC\\Rock\\B.wma",
                                    "\\SDMMC\\Rock\\c.MP3",
                                    "\\SDMMC\\Rock\\folder.mp3\\inner.wma",
                                    "\\SDMMC\\Rock\\Live\\x.mp3",
                                    "\\SDMMC\\top.mp3",
                                }));
}

// The hidden attribute stops the walk at a folder but not at a file: Secret is skipped with its
// song, while "hidden.mp3" is listed.
TEST_F(MusicScanTest, HiddenExcludedRootAndLinks) {
  File("SDMMC/Shown/.keep");
  File("SDMMC/Shown/hidden.mp3");
  File("SDMMC/Secret/s.mp3");
  File("SDMMC/Maps/m.mp3");
  File("SDMMC/Maps/Deep/d.mp3");
  File("MyFlashDisk/Music/f.mp3");
  File("ShellDisk/Shell/click.mp3");
  File("Windows/w.mp3");
  // A link that loops back to the card and one that leads out of the device: never followed.
  std::filesystem::create_directory_symlink(Host("SDMMC"), Host("SDMMC/Loop"));
  std::filesystem::create_directory_symlink("/", Host("SDMMC/Out"));
  // A link to a file is left out as well, even though its name has a listed extension.
  std::filesystem::create_symlink(Host("SDMMC/Maps/m.mp3"), Host("SDMMC/Shown/link.mp3"));
  process_->Run([] {
    ce::SetFileAttributes(u"\\SDMMC\\Secret", ce::FILE_ATTRIBUTE_HIDDEN);
    ce::SetFileAttributes(u"\\SDMMC\\Shown\\hidden.mp3", ce::FILE_ATTRIBUTE_HIDDEN);
  });
  // The exclusion matches despite its different case, and it covers Maps together with the Deep
  // folder below it.
  excluded_.Add(u"\\sdmmc\\maps\\");
  EXPECT_EQ(Scan(u"\\SDMMC\\"), (std::vector<std::string>{"\\SDMMC\\Shown\\hidden.mp3"}));
  // From the device root, the songs under ShellDisk and Windows are missing although neither
  // folder is in the exclusion list.
  EXPECT_EQ(Scan(u"\\"), (std::vector<std::string>{"\\MyFlashDisk\\Music\\f.mp3", "\\SDMMC\\Shown\\hidden.mp3"}));
  EXPECT_TRUE(Scan(u"\\NoSuchFolder\\").empty());
}

// Each field falls back on its own: the title to the file name, the author to "Unknow", the album
// to the parent folder's name. A song directly in \SDMMC gets "Unknow" as album, not "SDMMC". The
// file "gone.mp3" is never created, yet filling succeeds with the same fallbacks.
TEST_F(MusicScanTest, ItemFillerFallbacks) {
  File("SDMMC/Rock/a.mp3", std::string(300, 'x'));
  File("SDMMC/root.mp3", std::string(300, 'x'));
  File("SDMMC/Rock/album.mp3", std::string(300, 'x') + Id3v1("", "", "Only Album"));
  File("MyFlashDisk/Music/full.wma", AsfFile(AsfContent(u"Song", u"Band")));
  File("SDMMC/Rock/empty.wma", AsfFile(""));
  struct Case {
    const char16_t* path;
    const char* name;
    const char* title;
    const char* author;
    const char* album;
  } cases[] = {
      {u"\\SDMMC\\Rock\\a.mp3", "a.mp3", "a.mp3", "Unknow", "Rock"},
      {u"\\SDMMC\\root.mp3", "root.mp3", "root.mp3", "Unknow", "Unknow"},
      {u"\\SDMMC\\Rock\\album.mp3", "album.mp3", "album.mp3", "Unknow", "Only Album"},
      {u"\\MyFlashDisk\\Music\\full.wma", "full.wma", "Song", "Band", "Music"},
      {u"\\SDMMC\\Rock\\empty.wma", "empty.wma", "empty.wma", "Unknow", "Rock"},
      {u"\\SDMMC\\Rock\\gone.mp3", "gone.mp3", "gone.mp3", "Unknow", "Rock"},
  };
  process_->Run([&] {
    for (const Case& c : cases) {
      CFileInfo item;
      // A reused item must not keep its earlier title when the file has no tag.
      item.m_strTitle = u"stale";
      EXPECT_TRUE(FillItemFromFile(item, c.path, 1252));
      EXPECT_EQ(Narrow(item.m_strFileName), c.name);
      EXPECT_EQ(item.m_strFilePath, c.path);
      EXPECT_EQ(Narrow(item.m_strTitle), c.title) << c.name;
      EXPECT_EQ(Narrow(item.m_strAuthor), c.author) << c.name;
      EXPECT_EQ(Narrow(item.m_strAlbum), c.album) << c.name;
    }
  });
}

TEST(MakeFilePath, JoinsWithOneBackslash) {
  EXPECT_EQ(MakeFilePath(u"\\SDMMC", u"a.mp3"), u"\\SDMMC\\a.mp3");
  // A trailing backslash on the name is dropped too, so a folder path comes out without one.
  EXPECT_EQ(MakeFilePath(u"\\SDMMC\\", u"Rock\\"), u"\\SDMMC\\Rock");
}

}  // namespace
}  // namespace songstore
