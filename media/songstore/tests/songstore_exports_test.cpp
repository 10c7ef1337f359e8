// "Songstore.dll" bound by name, one database per process, and the exports called from three
// threads at once (the threads share the process's database).
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ce/kernel.h"
#include "ce/loader.h"
#include "media/songstore/songstore_exports.h"
#include "media/songstore/songstore_module.h"
#include "media/songstore/tests/music_db_fixture.h"

namespace songstore {
namespace {

using namespace test;

using PrepareFn = ce::BOOL (*)();
using CountFn = int32_t (*)(int32_t);
using GetItemFn = ce::BOOL (*)(int32_t, CFileInfo*, int32_t);
using AddFn = ce::BOOL (*)(const char16_t*, int32_t);
using SaveFn = ce::BOOL (*)(const char16_t*, int32_t);

// Loads the song store library inside simulated processes, looks its exports up by name and calls
// them through typed function pointers. The tests follow one database through the Lum functions,
// through the exported class members and through direct calls, which all have to see the same
// state within a process. A second process starts with an empty database, and a last test runs
// preparing and browsing on several threads together. A library has to be loaded before its names
// can be looked up, and each test body frees it at the end.
constexpr const char* kExportNames[] = {
    "LumAddMusicItem",    "LumDeleteMusicItem", "LumGetMusicItem",   "LumSetOrderType",          "LumGetOrderType",
    "LumSaveDatabase",    "LumReadDatabase",    "LumGetItemCount",   "LumSortMusicSubFolder",    "LumGetLevelType",
    "LumPrepareDatabase", "LumSortPlayList",    "LumSortRandomList", "LumGetItemFromRandomList", "LumDeletePlayIndex",
};

class SongstoreModuleTest : public MusicDeviceTest {
 protected:
  // The base fixture has already built the device and its folders when this runs. A constructor
  // cannot use ASSERT_TRUE, which returns on failure, so a failed install is only recorded here.
  SongstoreModuleTest() { EXPECT_TRUE(Songstore_Install(device_)); }
};

TEST_F(SongstoreModuleTest, FifteenExportsByNameAndOneDatabasePerProcess) {
  Song("SDMMC/Pop/a.mp3", "Alpha");
  Song("SDMMC/Pop/b.mp3", "Beta");
  Run([] {
    const ce::HMODULE module = ce::LoadLibrary(kSongstorePath);
    ASSERT_NE(module, ce::HMODULE{});
    for (const char* name : kExportNames) EXPECT_NE(ce::GetProcAddress(module, name), nullptr) << name;
    EXPECT_EQ(ce::GetProcAddress(module, "LumNoSuchExport"), nullptr);
    // The lookup returns an untyped address, so nothing checks these casts: the aliases above must
    // match the exported signatures exactly.
    auto prepare = reinterpret_cast<PrepareFn>(ce::GetProcAddress(module, "LumPrepareDatabase"));
    auto count = reinterpret_cast<CountFn>(ce::GetProcAddress(module, "LumGetItemCount"));
    auto get = reinterpret_cast<GetItemFn>(ce::GetProcAddress(module, "LumGetMusicItem"));
    auto add = reinterpret_cast<AddFn>(ce::GetProcAddress(module, "LumAddMusicItem"));
    auto save = reinterpret_cast<SaveFn>(ce::GetProcAddress(module, "LumSaveDatabase"));
    EXPECT_TRUE(prepare());
    EXPECT_EQ(count(0), 2);
    CFileInfo item;
    // Index 1 is the second song in title order, hence "Beta".
    EXPECT_TRUE(get(1, &item, 0));
    EXPECT_EQ(item.m_strTitle, u"Beta");
    // This path is already in the database from the scan; adding it again still makes a new
    // record, so the count goes from 2 to 3.
    EXPECT_TRUE(add(u"\\SDMMC\\Pop\\a.mp3", 1));
    EXPECT_EQ(count(0), 3);
    EXPECT_TRUE(save(u"\\SDMMC\\copy.db", 1));
    EXPECT_FALSE(save(nullptr, 1));
    ce::FreeLibrary(module);
  });
  // Another process has its own, empty database.
  auto other = device_.NewProcess(u"other");
  other->Run([] {
    const ce::HMODULE module = ce::LoadLibrary(kSongstorePath);
    ASSERT_NE(module, ce::HMODULE{});
    auto count = reinterpret_cast<CountFn>(ce::GetProcAddress(module, "LumGetItemCount"));
    // The first process ended with three records, so a count of 0 here shows that nothing is
    // shared between processes.
    EXPECT_EQ(count(0), 0);
    ce::FreeLibrary(module);
  });
  // Without its file the library is not available.
  std::filesystem::remove(Host("ShellDisk/Shell/Songstore.dll"));
  Run([] { EXPECT_EQ(ce::LoadLibrary(kSongstorePath), ce::HMODULE{}); });
}

// The class by name: the process's object and its members, the same database the Lum exports
// work on.
TEST_F(SongstoreModuleTest, TheClassIsExportedAndWorksOnTheProcesssDatabase) {
  Song("SDMMC/Pop/a.mp3", "Alpha", "Artist", "Pop Album");
  Song("SDMMC/Rock/b.mp3", "Beta", "Artist", "Rock Album");
  Song("SDMMC/Rock/c.mp3", "Gamma", "Other", "Rock Album");
  Run([] {
    const ce::HMODULE module = ce::LoadLibrary(kSongstorePath);
    ASSERT_NE(module, ce::HMODULE{});
    // Members are exported under their class name, so the prefix is joined on before each lookup.
    for (const char* member :
         {"PrepareDatabase",   "ParserDatabase",        "ParserMusicThread", "LoadDBFromFolderByLanguage",
          "LoadDBFromFolder",  "ReadDatabase",          "SaveDatabase",      "ReSearchFolder",
          "WriteCheckData",    "ReadCheckData",         "GetDirItems",       "AddMusicItem",
          "DeleteMusicItem",   "DeleteAllMusicInfo",    "SetOrderType",      "GetOrderType",
          "SortItemArray",     "SortItemArrayWithCase", "CompareByTitle",    "CompareByTitleNoCase",
          "CompareByAlbum",    "CompareByAlbumNoCase",  "CompareByAuthor",   "CompareByAuthorNoCase",
          "SortMusicFolder",   "SortMusicSubFolder",    "GetLevelType",      "GetItemCount",
          "GetMusicItem",      "SortPlayList",          "SortRandomList",    "GetItemFromRandomList",
          "DeleteFolderIndex", "DeleteSubFolderIndex",  "DeletePlayIndex",   "DeleteRandomIndex"}) {
      EXPECT_NE(ce::GetProcAddress(module, (std::string("CMusicDatabase::") + member).c_str()), nullptr) << member;
    }
    // Member functions are called as plain functions that take the object as their first argument.
    // The comparison function is the exception and takes no object.
    auto global = reinterpret_cast<CMusicDatabase* (*)()>(ce::GetProcAddress(module, "g_MusicDatabase"));
    auto prepare =
        reinterpret_cast<bool (*)(CMusicDatabase*)>(ce::GetProcAddress(module, "CMusicDatabase::PrepareDatabase"));
    auto setOrder = reinterpret_cast<void (*)(CMusicDatabase*, _ORDER_TYPE)>(
        ce::GetProcAddress(module, "CMusicDatabase::SetOrderType"));
    auto count = reinterpret_cast<int32_t (*)(const CMusicDatabase*, int32_t)>(
        ce::GetProcAddress(module, "CMusicDatabase::GetItemCount"));
    auto item = reinterpret_cast<bool (*)(const CMusicDatabase*, int32_t, CFileInfo*, int32_t)>(
        ce::GetProcAddress(module, "CMusicDatabase::GetMusicItem"));
    auto remove = reinterpret_cast<bool (*)(CMusicDatabase*, int32_t, bool)>(
        ce::GetProcAddress(module, "CMusicDatabase::DeleteMusicItem"));
    auto byTitle = reinterpret_cast<int (*)(const void*, const void*)>(
        ce::GetProcAddress(module, "CMusicDatabase::CompareByTitle"));
    // A failed assertion leaves only this lambda, but that is enough to keep the calls below from
    // going through a null pointer.
    ASSERT_TRUE(global && prepare && setOrder && count && item && remove && byTitle);
    CMusicDatabase* database = global();
    // The exported function and the direct call must give the same address; the checks below rely
    // on this when they mix both ways in.
    ASSERT_EQ(database, &MusicDatabase());
    EXPECT_TRUE(prepare(database));
    EXPECT_EQ(count(database, 0), 3);
    EXPECT_EQ(LumGetItemCount(0), 3) << "the Lum exports see the same object";
    setOrder(database, ORDER_ALBUM);  // folder level: the two albums
    EXPECT_EQ(LumGetOrderType(), ORDER_ALBUM);
    EXPECT_EQ(count(database, 0), 2);
    CFileInfo info;
    EXPECT_TRUE(item(database, 1, &info, 0));
    // Folders are sorted by name, so index 0 is "Pop Album" and index 1 is "Rock Album", which
    // holds two of the three songs.
    EXPECT_EQ(info.m_strAlbum, u"Rock Album");
    // Back to title order, so that indexes mean songs again: 0 is "Alpha" and 1 is "Beta".
    setOrder(database, ORDER_TITLE);
    const CFileInfo* alpha = database->Item(0);
    const CFileInfo* beta = database->Item(1);
    ASSERT_TRUE(alpha && beta);
    // The comparison takes pointers to the record pointers, as a qsort callback over an array of
    // pointers would. It has to run before the removal below, which takes out the record at index
    // 0.
    EXPECT_LT(byTitle(&alpha, &beta), 0);
    EXPECT_TRUE(remove(database, 0, true));
    EXPECT_EQ(LumGetItemCount(0), 2);
    // A null object is refused, not followed.
    EXPECT_FALSE(prepare(nullptr));
    EXPECT_EQ(count(nullptr, 0), 0);
    ce::FreeLibrary(module);
  });
}

// Shared by all three threads. The failure counter is atomic because a worker adds to it while
// others run; the round count is only read once they have started.
struct ThreadWork {
  std::atomic<int> failures{0};
  int rounds = 40;
};

// Each preparation must succeed even while the browsing threads change the order and the lists of
// the same database.
ce::DWORD PrepareLoop(ce::LPVOID p) {
  auto* work = static_cast<ThreadWork*>(p);
  for (int i = 0; i < work->rounds; ++i) {
    if (!LumPrepareDatabase()) ++work->failures;
  }
  return 0;
}

// Runs 40 * 20 = 800 rounds, alternating title and album order. Results are ignored on purpose:
// another thread can change the view between the count and a read, so an index below n may no
// longer exist. The play list call can also be refused, since the album folder level lists no
// songs.
ce::DWORD BrowseLoop(ce::LPVOID p) {
  auto* work = static_cast<ThreadWork*>(p);
  for (int i = 0; i < work->rounds * 20; ++i) {
    LumSetOrderType(i % 2 ? songstore::ORDER_ALBUM : songstore::ORDER_TITLE);
    const int32_t n = LumGetItemCount(0);
    CFileInfo item;
    for (int32_t k = 0; k < n; ++k) LumGetMusicItem(k, &item, 0);
    LumSortPlayList(songstore::ORDER_TITLE, 0);
    LumSortRandomList(0, ce::TRUE);
    LumGetItemFromRandomList(i % 5);
  }
  return 0;
}

TEST_F(SongstoreModuleTest, ExportsFromThreeThreadsAtOnce) {
  for (int i = 0; i < 6; ++i)
    Song("SDMMC/Album" + std::to_string(i % 2) + "/s" + std::to_string(i) + ".mp3", "S" + std::to_string(i));
  ThreadWork work;
  // The threads are created inside the process call so that they work on this process's database.
  // The work object lives outside the lambda and is still there for the final check.
  Run([&] {
    const ce::HMODULE module = ce::LoadLibrary(kSongstorePath);
    ASSERT_NE(module, ce::HMODULE{});
    ce::HANDLE threads[3] = {
        ce::CreateThread(nullptr, 0, &PrepareLoop, &work, 0, nullptr),
        ce::CreateThread(nullptr, 0, &BrowseLoop, &work, 0, nullptr),
        ce::CreateThread(nullptr, 0, &BrowseLoop, &work, 0, nullptr),
    };
    for (ce::HANDLE t : threads) {
      ASSERT_NE(t, ce::HANDLE{});
      // The wait is limited to two minutes per thread, so a deadlock shows up as a failed
      // expectation.
      EXPECT_EQ(ce::WaitForSingleObject(t, 120000), ce::WAIT_OBJECT_0);
      ce::CloseHandle(t);
    }
    // The size of the play list depends on how the threads interleaved, so only a non-negative
    // count can be expected.
    EXPECT_EQ(LumGetItemCount(1) >= 0, true);
    ce::FreeLibrary(module);
  });
  EXPECT_EQ(work.failures.load(), 0);
}

}  // namespace
}  // namespace songstore
