// The explorer's storage roots, category helpers and the music list's tag groups.
#include <gtest/gtest.h>

#include <map>

#include "media/kinolet/screens/explorer_sources.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet {
namespace {

using test::Narrow;
using test::PlayerDevice;

// Checks the helpers that fill the explorer's folder tree and choose its categories. Storage roots
// come from a parameter text, and music groups come from a tag reader; both take callbacks, so the
// tests decide which folders hold files and which tags can be read. This helper lists child names
// in sorted order, which is why the expected roots are alphabetical and not in the order of the
// text.
std::vector<std::string> ChildNames(const CMediaFolder& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetChildCount(); ++i) out.push_back(Narrow(list.GetSortedFolder(i)->GetName()));
  return out;
}

TEST(ExplorerSourcesTest, StorageRootsFromTheParameterText) {
  PlayerDevice dev;
  dev.Run([] {
    struct Case {
      std::u16string text;
      std::vector<std::string> roots;
      const char* startPath;
    };
    // A '|' ends a root rather than separating two, so text after the last one is dropped. Text
    // with no '|' adds no roots and comes back as the start path, with an empty text giving "\".
    const Case cases[] = {
        {u"\\SDMMC|\\MyFlashDisk|", {"MyFlashDisk", "SDMMC"}, ""},
        {u"\\SDMMC|\\MyFlashDisk", {"SDMMC"}, ""},                // no final '|': only the first
        {u"\\SDMMC|\\Empty|", {"SDMMC"}, ""},                     // a folder without files is left out
        {u"\\|", {""}, ""},                                       // "\" is taken even without files
        {u"\\Storage Card\\Video", {}, "\\Storage Card\\Video"},  // no '|': the start folder
        {u"", {}, "\\"},
    };
    // Only \Empty reports no files, so none of the listed folders has to exist on the device.
    const auto holdsFiles = [](const std::u16string& path) { return path != u"\\Empty"; };
    for (const Case& c : cases) {
      SCOPED_TRACE(Narrow(c.text));
      CMediaFolder root(u"Root");
      EXPECT_EQ(Narrow(MakeStorageRoots(root, c.text, holdsFiles)), c.startPath);
      EXPECT_EQ(ChildNames(root), c.roots);
      // In the cases that pass this test SDMMC is the only root, so the last sorted child is that
      // one. Its name loses the leading backslash but its path keeps it.
      if (!c.roots.empty() && c.roots[0] == "SDMMC") {
        EXPECT_EQ(Narrow(root.GetSortedFolder(root.GetChildCount() - 1)->GetPath()), "\\SDMMC");
      }
    }
  });
}

TEST(ExplorerSourcesTest, CategoryCycleSelectorsAndStartParameters) {
  EXPECT_EQ(NextCategoryInCycle(kCategoryFolder), kCategoryMyVideo);
  EXPECT_EQ(NextCategoryInCycle(kCategoryMyPhoto), kCategoryFolder);
  // My List is not reached by stepping on from the photo category, yet stepping from it still
  // leads back to the folder category.
  EXPECT_EQ(NextCategoryInCycle(kCategoryMyList), kCategoryFolder);
  EXPECT_EQ(CategorySelector(kCategoryMyMusic), 2);
  EXPECT_EQ(StartFolderParameter(kCategoryMyMusic), 204);
  EXPECT_EQ(kAddToQueueCategories & CategoryBit(kCategoryMyPhoto), 0);
  EXPECT_EQ(kAddToQueueCategories & CategoryBit(kCategoryMyList), CategoryBit(kCategoryMyList));
}

TEST(ExplorerSourcesTest, StatusTextAndInitialCategory) {
  struct Case {
    std::u16string path;
    const char* text;
  };
  // The first path component is dropped only when another folder follows it. \SDMMC\Video\a.mp4
  // becomes \Video\a.mp4, but \SDMMC\a.mp4 stays whole.
  for (const Case& c : {Case{u"\\SDMMC\\Video\\a.mp4", "\\Video\\a.mp4"}, Case{u"\\a.mp4", "\\a.mp4"},
                        Case{u"a.mp4", "a.mp4"}, Case{u"\\SDMMC\\a.mp4", "\\SDMMC\\a.mp4"}}) {
    EXPECT_EQ(Narrow(ExplorerStatusText(c.path)), c.text);
  }
  const auto all = [](int32_t) { return true; };
  const auto noFolder = [](int32_t c) { return c != kCategoryFolder; };
  const auto onlyPhoto = [](int32_t c) { return c == kCategoryMyPhoto; };
  EXPECT_EQ(InitialCategory(false, all), kCategoryFolder);
  // A true first argument passes over the folder category even though the predicate allows it.
  EXPECT_EQ(InitialCategory(true, all), kCategoryMyVideo);
  EXPECT_EQ(InitialCategory(false, noFolder), kCategoryMyVideo);
  EXPECT_EQ(InitialCategory(true, onlyPhoto), kCategoryMyPhoto);
  // With no category allowed the result is 0, which callers must be ready for.
  EXPECT_EQ(InitialCategory(false, [](int32_t) { return false; }), 0);
}

TEST(ExplorerSourcesTest, MusicGroupsByTagSplitByCaseAndBuiltOnce) {
  PlayerDevice dev;
  dev.Run([] {
    CMediaFolder music(u"All Music");
    // The insertion order fixes the child indexes that groups(k) uses below: 0 artists, 1 albums,
    // 2 genres.
    for (const char16_t* name : {u"Artists", u"Albums", u"Genres"}) {
      music.InsertChild(new CMediaFolder(name, &music), -1);
    }
    // path -> tag texts 1..4 (title, artist, album, genre); "d" cannot be read.
    const std::map<std::u16string, TagTexts> tags = {
        {u"\\SDMMC\\a.mp3", {u"A", u"Rock Band", u"First", u"Rock"}},
        {u"\\SDMMC\\b.mp3", {u"B", u"rock band", u"First", u""}},
        {u"\\SDMMC\\c.mp3", {u"C", u"Jazz Trio", u"", u"Jazz"}},
    };
    // The items go in out of order, c first, so that finding a.mp3 at index 0 later proves that
    // they were sorted.
    for (const char16_t* path : {u"\\SDMMC\\c.mp3", u"\\SDMMC\\a.mp3", u"\\SDMMC\\b.mp3", u"\\SDMMC\\d.mp3"}) {
      auto* item = new CMediaItem(&music);
      item->SetPath(path);
      music.InsertItem(item, -1);
    }
    int reads = 0;
    const TagReader reader = [&](const std::u16string& path, TagTexts& out) {
      // Failed reads count too, so the four files make four reads even though d.mp3 yields no
      // tags.
      ++reads;
      const auto it = tags.find(path);
      if (it == tags.end()) return false;
      out = it->second;
      return true;
    };
    ASSERT_TRUE(BuildMusicGroups(music, reader));
    auto groups = [&](int32_t k) {
      std::vector<std::string> out;
      const CMediaList* g = music.GetChild(k);
      for (int32_t i = 0; i < g->GetChildCount(); ++i) {
        out.push_back(Narrow(g->GetChild(i)->GetName()) + ":" + std::to_string(g->GetChild(i)->GetItemCount()));
      }
      return out;
    };
    // Names differing only in case form separate groups. d.mp3 appears in none, and an empty tag
    // makes no group: c.mp3 is missing from the albums and b.mp3 from the genres.
    EXPECT_EQ(groups(0), (std::vector<std::string>{"Jazz Trio:1", "Rock Band:1", "rock band:1"}));
    EXPECT_EQ(groups(1), (std::vector<std::string>{"First:2"}));
    EXPECT_EQ(groups(2), (std::vector<std::string>{"Jazz:1", "Rock:1"}));
    EXPECT_TRUE(music.IsGrouped());
    EXPECT_EQ(Narrow(music.GetItem(0)->GetPath()), "\\SDMMC\\a.mp3") << "sorted by name again";
    // A second call on a grouped list returns false before reading any tag and leaves the existing
    // groups as they were.
    EXPECT_FALSE(BuildMusicGroups(music, reader));
    EXPECT_EQ(reads, 4) << "tags are read once";
    EXPECT_EQ(groups(0).size(), 3u);
  });
}

}  // namespace
}  // namespace kinolet
