// The music list's groups from the tags of real files, read through the tag plug-in.
#include <gtest/gtest.h>

#include "media/kinolet/io/id3_reader.h"
#include "media/kinolet/screens/explorer_sources.h"
#include "media/kinolet/tests/engine_test_support.h"
#include "platform/plugins/ks_id3/ks_id3.h"

namespace kinolet {
namespace {

using test::EngineDevice;
using test::Narrow;

// Encodes three short tagged clips and adds one file without tags, then lets BuildMusicGroups sort
// them into artist, album and genre groups through the tag reader. The plug-in is installed before
// the run, because CId3Reader must report itself available before the groups are built.
TEST(MusicGroupsTest, ArtistsSplitByCaseFromTaggedFiles) {
  EngineDevice dev;
  struct Song {
    const char* name;
    const char* artist;
    const char* album;
    const char* genre;
  };
  const Song songs[] = {{"a.mp3", "Rock Band", "First", "Rock"},
                        {"b.mp3", "rock band", "First", "Rock"},
                        {"c.mp3", "Jazz Trio", "Late", "Jazz"}};
  for (const Song& s : songs) {
    // The artist is quoted because it contains a space; the album and genre values have none.
    dev.Clip(s.name, std::string("-f lavfi -i sine=duration=0.3 -metadata title=") + s.name + " -metadata artist='" +
                         s.artist + "' -metadata album=" + s.album + " -metadata genre=" + s.genre +
                         " -id3v2_version 3 -c:a libmp3lame -b:a 32k");
  }
  dev.Write("SDMMC/untagged.mp3", "not an mp3");
  ASSERT_TRUE(ks::InstallKsId3(dev.device(), u"\\ShellDisk\\VideoPlayer\\Filters\\ksID3.Dll"));
  dev.Run([&] {
    CMediaFolder music(u"All Music");
    // The insertion order sets the index used by names below: 0 for artists, 1 for albums, 2 for
    // genres.
    for (const char16_t* name : {u"Artists", u"Albums", u"Genres"})
      music.InsertChild(new CMediaFolder(name, &music), -1);
    // c.mp3 goes in first, yet its album "Late" is expected after "First", so the groups cannot
    // simply follow the order of the files.
    for (const char16_t* path : {u"\\SDMMC\\c.mp3", u"\\SDMMC\\a.mp3", u"\\SDMMC\\b.mp3", u"\\SDMMC\\untagged.mp3"}) {
      ASSERT_TRUE(music.AddFile(path));
    }
    CId3Reader reader;
    ASSERT_TRUE(reader.IsAvailable());
    ASSERT_TRUE(BuildMusicGroups(music, Id3TagReader(reader)));
    auto names = [&](int32_t k) {
      std::vector<std::string> out;
      const CMediaList* g = music.GetChild(k);
      for (int32_t i = 0; i < g->GetChildCount(); ++i) {
        out.push_back(Narrow(g->GetChild(i)->GetName()) + ":" + std::to_string(g->GetChild(i)->GetItemCount()));
      }
      return out;
    };
    // Each list's counts add up to three, so the untagged file is in no group. The two spellings
    // of the artist stay apart, while their common album holds both songs.
    EXPECT_EQ(names(0), (std::vector<std::string>{"Jazz Trio:1", "Rock Band:1", "rock band:1"}));
    EXPECT_EQ(names(1), (std::vector<std::string>{"First:2", "Late:1"}));
    EXPECT_EQ(names(2), (std::vector<std::string>{"Jazz:1", "Rock:2"}));
  });
}

}  // namespace
}  // namespace kinolet
