// The music database files: writer bytes, reader rules, loading, rescans and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <set>

#include "ce/files.h"
#include "media/songstore/library/database_reader.h"
#include "media/songstore/library/database_records.h"
#include "media/songstore/tests/music_db_fixture.h"

namespace songstore {
namespace {

using namespace test;

// Builds file contents from 16-bit words, low byte first: Words({0xA0F0, 0xA0F1}) gives the bytes
// F0 A0 F1 A0.
std::string Words(std::initializer_list<uint16_t> words) {
  std::string s;
  for (uint16_t w : words) s += Le16(w);
  return s;
}
// A field is its word, a length and the text without a terminator. The length counts UTF-16 units,
// not bytes: field 2 with "A" is 0xA002, 1 and two bytes of text.
std::string FieldRecord(uint16_t field, std::u16string_view text) {
  return Words({static_cast<uint16_t>(0xA000 + field), static_cast<uint16_t>(text.size())}) + Utf16Le(text);
}
// A whole item stands between the start word 0xA0F0 and the end word 0xA0F1. Path comes before
// title because the reader refuses fields out of order.
std::string Item(std::u16string_view path, std::u16string_view title) {
  return Words({0xA0F0}) + FieldRecord(1, path) + FieldRecord(2, title) + Words({0xA0F1});
}

class MusicDatabaseTest : public MusicDeviceTest {};

TEST_F(MusicDatabaseTest, WriterGoldenBytes) {
  auto db = NewDatabase();
  Run([&] {
    // Empty texts get no field record, so this item is expected as its start and end words alone,
    // four bytes.
    CFileInfo empty;
    EXPECT_TRUE(db->AddMusicItem(&empty));
    EXPECT_TRUE(db->SaveDatabase(u"\\MyFlashDisk\\_Music.db", 0));
    CFileInfo longTitle;
    longTitle.m_strFilePath = u"\\SDMMC\\x.mp3";
    longTitle.m_strTitle = mfc::CString(u'T', 300);
    longTitle.m_strAuthor = u"Me";
    EXPECT_TRUE(db->AddMusicItem(&longTitle));
    // The database holds two items by now, yet the bytes expected below contain just the second: a
    // save for one storage leaves the other's items out.
    EXPECT_TRUE(db->SaveDatabase(u"\\SDMMC\\_Music.db", 1));
  });
  EXPECT_EQ(ReadHostFile(Host("MyFlashDisk/_Music.db")), std::string("\xF0\xA0\xF1\xA0", 4));
  const std::string card = Words({0xA0F0}) + FieldRecord(1, u"\\SDMMC\\x.mp3") +
                           FieldRecord(2, std::u16string(256, u'T')) + FieldRecord(4, u"Me") + Words({0xA0F1});
  EXPECT_EQ(ReadHostFile(Host("SDMMC/_Music.db")), card);
  // The check file holds the free bytes as UTF-16 decimal text, no terminator.
  EXPECT_EQ(ReadHostFile(Host("SDMMC/_MusicCheck.dc")), Utf16Le(u"9000000"));
  // The temporary file must be gone once the save is done.
  EXPECT_FALSE(std::filesystem::exists(Host("SDMMC/_Music.db~")));

  // Read back: the title is its first 256 units.
  WriteHostFile(Host("SDMMC/x.mp3"), "x");
  // A listed song has to exist on the card for the read to succeed, hence the one-byte x.mp3
  // written just before.
  auto again = NewDatabase();
  Run([&] { EXPECT_TRUE(again->ReadDatabase(u"\\SDMMC\\_Music.db", 1)); });
  ASSERT_EQ(again->m_ItemCount, 1);
  EXPECT_EQ(again->Item(0)->m_strTitle, mfc::CString(u'T', 256));
  // The record has no field for the storage, so the 1 cannot come from the file's contents.
  EXPECT_EQ(again->Item(0)->m_byStorage, 1);
}

// Each case is a complete database file with the outcome of reading it. In this table a refused
// file gives a false result and one scan, an accepted one gives true and none.
TEST_F(MusicDatabaseTest, ReaderRules) {
  // These one-byte files hold no tags, so a scan titles them by file name. That tells a rescanned
  // "a.mp3" from a title "A" read out of the database.
  WriteHostFile(Host("SDMMC/a.mp3"), "x");
  WriteHostFile(Host("SDMMC/b.mp3"), "x");
  const std::string a = Item(u"\\SDMMC\\a.mp3", u"A");
  const std::string b = Item(u"\\SDMMC\\b.mp3", u"B");
  // An item left open after its path; the cases append the damage, or the rest of a good item, to
  // it.
  const std::string head = Words({0xA0F0}) + FieldRecord(1, u"\\SDMMC\\a.mp3");
  struct Case {
    const char* label;
    std::string bytes;
    bool result;
    std::vector<std::string> titles;  // in file order
    bool rescanned;
  } cases[] = {
      {"two items", a + b, true, {"A", "B"}, false},
      // Anything the writer does not write is damage: the storage is scanned again.
      {"item without end word at the end of the file: rescan",
       a + head + FieldRecord(2, u"C"),
       false,
       {"a.mp3", "b.mp3"},
       true},
      {"length 0: rescan", head + Words({0xA002, 0}) + b, false, {"a.mp3", "b.mp3"}, true},
      {"length 257: rescan", head + Words({0xA002, 257}) + b, false, {"a.mp3", "b.mp3"}, true},
      {"field word 0xA005: rescan", head + Words({0xA005}) + b, false, {"a.mp3", "b.mp3"}, true},
      {"words left of a bad item do not start one: rescan",
       head + Words({0xA002, 0, 0xA0F1}) + b,
       false,
       {"a.mp3", "b.mp3"},
       true},
      {"text cut short: rescan", b + head + Words({0xA002, 10}) + "ab", false, {"a.mp3", "b.mp3"}, true},
      {"a word between records: rescan",
       head + Words({0x1234, 0x0001}) + FieldRecord(2, u"S") + Words({0xA0F1}),
       false,
       {"a.mp3", "b.mp3"},
       true},
      {"a field twice: rescan",
       head + FieldRecord(2, u"Old") + FieldRecord(2, u"New") + Words({0xA0F1}),
       false,
       {"a.mp3", "b.mp3"},
       true},
      {"fields out of order: rescan",
       Words({0xA0F0}) + FieldRecord(2, u"T") + FieldRecord(1, u"\\SDMMC\\a.mp3") + Words({0xA0F1}),
       false,
       {"a.mp3", "b.mp3"},
       true},
      {"a file name that is not the path's: rescan",
       Words({0xA0F0}) + FieldRecord(0, u"b.mp3") + FieldRecord(1, u"\\SDMMC\\a.mp3") + Words({0xA0F1}),
       false,
       {"a.mp3", "b.mp3"},
       true},
      {"text ends at its first zero unit",
       head + FieldRecord(2, std::u16string(u"Zer\0o", 5)) + Words({0xA0F1}),
       true,
       {"Zer"},
       false},
      {"bad start word: rescan", a + Words({0xA0F2}) + b, false, {"a.mp3", "b.mp3"}, true},
      {"4-byte file: rescan", Words({0xA0F0, 0xA0F1}), false, {"a.mp3", "b.mp3"}, true},
      {"empty file: rescan", "", false, {"a.mp3", "b.mp3"}, true},
      {"vanished song: rescan", a + Item(u"\\SDMMC\\gone.mp3", u"G"), false, {"a.mp3", "b.mp3"}, true},
  };
  for (const Case& c : cases) {
    // Written anew for each case, because a rescan in the case before has replaced the file.
    WriteHostFile(Host("SDMMC/_MusicENGLISH.db"), c.bytes);
    auto db = NewDatabase();
    bool result = false;
    Run([&] { result = db->ReadDatabase(u"\\SDMMC\\_MusicENGLISH.db", 1); });
    EXPECT_EQ(result, c.result) << c.label;
    std::vector<std::string> titles = Titles(*db);
    // A rescan's order is not part of this test, so its titles are sorted. Titles read from the
    // file are compared in file order.
    if (c.rescanned) std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, c.titles) << c.label;
    EXPECT_EQ(db->ScanCount(), c.rescanned ? 1 : 0) << c.label;
    // A rescan writes under the name it was given, with no second language word.
    EXPECT_FALSE(std::filesystem::exists(Host("SDMMC/_MusicENGLISHENGLISH.db"))) << c.label;
  }
}

TEST_F(MusicDatabaseTest, PrepareKeepsOrRebuildsTheStoredFile) {
  Song("SDMMC/Rock/one.mp3", "One");
  Song("SDMMC/Rock/two.mp3", "Two");
  Song("MyFlashDisk/Music/flash.mp3", "Flash");
  {
    auto db = NewDatabase();
    Run([&] { EXPECT_TRUE(db->PrepareDatabase()); });
    // No database is stored yet, so the card and the flash disk are scanned once each.
    EXPECT_EQ(db->ScanCount(), 2);
    EXPECT_EQ(Titles(*db), (std::vector<std::string>{"Flash", "One", "Two"}));
  }
  for (const char* name : {"SDMMC/_MusicENGLISH.db", "SDMMC/_Music.db", "SDMMC/_MusicCheck.dc",
                           "MyFlashDisk/_MusicENGLISH.db", "MyFlashDisk/_Music.db"}) {
    EXPECT_TRUE(std::filesystem::exists(Host(name))) << name;
  }
  // The file under the plain name is an exact copy of the one for the shell language.
  EXPECT_EQ(ReadHostFile(Host("SDMMC/_Music.db")), ReadHostFile(Host("SDMMC/_MusicENGLISH.db")));

  // Each case changes the device, then a new database prepares: scans of the card expected.
  struct Case {
    const char* label;
    std::function<void()> change;
    int scans;
  } cases[] = {
      {"nothing changed", [] {}, 0},
      {"free space 39999 less", [&] { free_.free["\\SDMMC"] -= 39999; }, 0},
      {"free space 40000 less", [&] { free_.free["\\SDMMC"] -= 40000; }, 1},
      {"free space unknown", [&] { free_.free.erase("\\SDMMC"); }, 1},
      {"4-byte database",
       [&] {
         // Start and end word form a complete empty item, just what the writer produces for one,
         // and still a file of this size leads to a scan.
         WriteHostFile(Host("SDMMC/_MusicENGLISH.db"), Words({0xA0F0, 0xA0F1}));
       },
       1},
      {"empty database", [&] { WriteHostFile(Host("SDMMC/_MusicENGLISH.db"), ""); }, 1},
      {"bad start word",
       [&] {
         // Six bytes, longer than the case above, so the wrong start word is what gets tested and
         // not the size.
         WriteHostFile(Host("SDMMC/_MusicENGLISH.db"), Words({0xA0F2, 0, 0}));
       },
       1},
      {"vanished song", [&] { std::filesystem::remove(Host("SDMMC/Rock/two.mp3")); }, 1},
      {"database deleted", [&] { std::filesystem::remove(Host("SDMMC/_MusicENGLISH.db")); }, 1},
  };
  for (const Case& c : cases) {
    // Undoes the free space change of the case before. The limit is 40000 bytes: against 9000000
    // stored, 8960001 free keeps the database and 8960000 has the card scanned again.
    free_.free["\\SDMMC"] = 9000000;
    {
      // Its own scans do not count. It brings the stored files in line with whatever the previous
      // case deleted or damaged, so that the next change is the sole difference.
      auto settle = NewDatabase();  // a stored file that matches the device as it is now
      Run([&] { settle->PrepareDatabase(); });
    }
    c.change();
    auto db = NewDatabase();
    Run([&] { db->PrepareDatabase(); });
    // The changes touch the card alone, so the flash disk adds nothing to the count.
    EXPECT_EQ(db->ScanCount(), c.scans) << c.label;
  }
  // A new shell language: its own file, scanned once, then copied to the plain name.
  free_.free["\\SDMMC"] = 9000000;
  SetShellLanguage(1);
  auto french = NewDatabase();
  Run([&] { french->PrepareDatabase(); });
  // Neither storage has a file for this language yet, which makes one scan for each.
  EXPECT_EQ(french->ScanCount(), 2);
  EXPECT_TRUE(std::filesystem::exists(Host("MyFlashDisk/_MusicFRENCH.db")));
  EXPECT_EQ(ReadHostFile(Host("MyFlashDisk/_Music.db")), ReadHostFile(Host("MyFlashDisk/_MusicFRENCH.db")));
  // Outside 0..29 the English name is used.
  SetShellLanguage(77);
  auto other = NewDatabase();
  Run([&] { other->PrepareDatabase(); });
  // No scan at all shows that the English files left by the cases above were found and accepted.
  EXPECT_EQ(other->ScanCount(), 0);
}

// Where the texts of a database file lie: item starts, and the text bytes of the fields a
// flip cannot be told in (title, album, artist: no checksum guards them).
struct DatabaseLayout {
  // Byte offsets of the start words. The first is 0, and each later one is also a length at which
  // a cut leaves whole items.
  std::set<size_t> itemStarts;
  // Half-open byte ranges, from the first byte of a text to the one after its last.
  std::vector<std::pair<size_t, size_t>> freeTexts;
};

// Expects an undamaged file, since the lengths in it are followed without a check. Jumping over
// the texts keeps their bytes from being taken for marker words. A title word at byte 30 with
// length 4 has its text in bytes 34 to 41, and the walk goes on at 42.
DatabaseLayout LayoutOf(const std::string& file) {
  DatabaseLayout layout;
  auto word = [&](size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8);
  };
  for (size_t at = 0; at + 2 <= file.size();) {
    const uint16_t w = word(at);
    if (w == 0xA0F0) layout.itemStarts.insert(at);
    if (w >= 0xA000 && w <= 0xA004) {
      const size_t n = word(at + 2);
      // File name (0xA000) and path (0xA001) are left out because damage there is noticed: the
      // name has to match the path and the path has to lead to a song.
      if (w >= 0xA002) layout.freeTexts.emplace_back(at + 4, at + 4 + 2 * n);
      at += 4 + 2 * n;
    } else {
      at += 2;
    }
  }
  return layout;
}

// The card's database damaged every way a file can be: cut at every length and a bit flipped
// at every byte. The reader refuses every damaged file but two kinds that pass every check: a
// cut between two items (a shorter database of whole items) and a flip inside a title, album or
// artist text (no checksum guards them). A refused file is rebuilt by a scan (the hand cases:
// cut to 600 bytes, a length word and an end word flipped).
TEST_F(MusicDatabaseTest, ADamagedDatabaseIsRebuiltByAScan) {
  // Song i is stored as "i.mp3", and the titles are in the same order, so this list also serves as
  // the expected result after a rescan.
  const std::vector<std::string> titles = {"Autumn", "Blue", "Cold", "Dawn", "Echo", "Fire"};
  for (size_t i = 0; i < titles.size(); ++i)
    Song("SDMMC/Music/" + std::to_string(i) + ".mp3", titles[i], "Artist " + titles[i], "Album");
  {
    auto first = NewDatabase();
    Run([&] { first->PrepareDatabase(); });
  }
  const std::filesystem::path stored = Host("SDMMC/_MusicENGLISH.db");
  const std::string whole = ReadHostFile(stored);
  const DatabaseLayout layout = LayoutOf(whole);
  // Makes sure the layout was understood before the expectations for thousands of damaged files
  // are built on it.
  ASSERT_EQ(layout.itemStarts.size(), titles.size());
  auto inFreeText = [&](size_t at) {
    for (const auto& [begin, end] : layout.freeTexts)
      if (at >= begin && at < end) return true;
    return false;
  };

  struct Row {
    std::string label;
    std::string bytes;
    // Whether the reader is expected to accept the file in spite of the damage.
    bool passesChecks;
  };
  // For a file of n bytes this makes n - 1 cuts and 2n flips: 1000 bytes give 999 + 2000 = 2999
  // rows.
  std::vector<Row> rows;
  for (size_t length = 1; length < whole.size(); ++length)
    rows.push_back({"cut to " + std::to_string(length), whole.substr(0, length), layout.itemStarts.count(length) == 1});
  for (size_t at = 0; at < whole.size(); ++at) {
    // The lowest and the highest bit of the byte. On the low byte of a start word, 0xF0, they give
    // 0xF1, which makes it an end word, and 0x70, which makes it no known word.
    for (const uint8_t mask : {0x01, 0x80}) {
      std::string flipped = whole;
      flipped[at] = static_cast<char>(flipped[at] ^ mask);
      rows.push_back({"bit " + std::to_string(mask) + " of byte " + std::to_string(at), flipped, inFreeText(at)});
    }
  }
  size_t passed = 0, refused = 0, wrong = 0;
  for (const Row& row : rows) {
    // Read straight from memory, so that the many rows need neither a device file nor a scan.
    MemoryDatabaseBytes bytes(row.bytes);
    std::set<std::string> paths;
    // As the loader does: a song whose file is not on the card stops the read.
    const DatabaseStop stop = ReadDatabaseItems(bytes, 500, [&](CFileInfo& item) {
      const mfc::CString& path = item.m_strFilePath;
      // Noted before the check below, so the set also holds a path that is then refused.
      paths.insert(Narrow(path));
      for (size_t i = 0; i < titles.size(); ++i)
        if (path == mfc::CString(u"\\SDMMC\\Music\\" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".mp3"))
          return true;
      return false;
    });
    // Any other stop reason means the reader gave up on the file.
    const bool used = stop == DatabaseStop::kEnd;
    (used ? passed : refused)++;
    if (used != row.passesChecks) ++wrong;
    EXPECT_EQ(used, row.passesChecks) << row.label;
    // A flip in a free text must not cost a song, so all six paths are still there. A cut between
    // items rightly lists fewer.
    if (used && row.label.starts_with("bit")) {
      EXPECT_EQ(paths.size(), titles.size()) << row.label;
    }
  }
  std::cout << "damaged databases: " << rows.size() << " tried, " << passed << " pass every check, " << refused
            << " refused, " << wrong << " judged wrongly\n";

  // Refused files are rebuilt: every song is listed again and the file is whole again.
  auto at = [&](uint16_t word, int nth) {
    // Finds the occurrence number nth, counted from 0, by searching on two bytes behind the last
    // match. The word has to occur that often, or the offset is useless.
    size_t found = 0;
    for (int n = 0; n <= nth; ++n) found = whole.find(Le16(word), n == 0 ? 0 : found + 2);
    return found;
  };
  struct Hand {
    const char* label;
    // The flipped length belongs to the second title, "Blue": 4 becomes 0x14, 20 units, so the
    // text swallows the records after it. The flipped end word is the third item's, 0xA0F1 turned
    // into 0x00F1. The substr offsets replace two bytes and keep the file's length.
    std::string bytes;
  } const hands[] = {
      {"cut to 600", whole.substr(0, 600)},
      {"title length word flipped",
       whole.substr(0, at(0xA002, 1) + 2) + Le16(0x0014) + whole.substr(at(0xA002, 1) + 4)},
      {"end word flipped", whole.substr(0, at(0xA0F1, 2)) + Le16(0x00F1) + whole.substr(at(0xA0F1, 2) + 2)},
  };
  for (const Hand& hand : hands) {
    WriteHostFile(stored, hand.bytes);
    auto db = NewDatabase();
    Run([&] { db->PrepareDatabase(); });
    // The order has to match as well, not just the set of titles.
    EXPECT_EQ(Titles(*db), titles) << hand.label;
    EXPECT_EQ(ReadHostFile(stored), whole) << hand.label << ": the scan writes the file again";
  }
}

TEST_F(MusicDatabaseTest, AbsentCardYieldsNoItemsAndNoFiles) {
  std::filesystem::remove_all(Host("SDMMC"));
  Song("MyFlashDisk/a.mp3", "A");
  auto db = NewDatabase();
  // A missing card is no failure: the preparation still succeeds with the songs of the flash disk.
  Run([&] { EXPECT_TRUE(db->PrepareDatabase()); });
  EXPECT_EQ(db->m_ItemCount, 1);
  // The song was made without an album, and this exact spelling is the text the database puts in
  // its place.
  EXPECT_EQ(Narrow(db->Item(0)->m_strAlbum), "Unknow");
  // Preparing must not create the card's folder by writing a database or check file into it.
  EXPECT_FALSE(std::filesystem::exists(Host("SDMMC")));
}

TEST_F(MusicDatabaseTest, FiveHundredItemsAtMost) {
  auto db = NewDatabase();
  std::string file;
  // The same path 501 times: duplicates are not merged, so each copy counts towards the limit.
  for (int i = 0; i < 501; ++i) file += Item(u"\\SDMMC\\a.mp3", u"T");
  WriteHostFile(Host("SDMMC/a.mp3"), "x");
  WriteHostFile(Host("SDMMC/big.db"), file);
  Run([&] {
    // The item beyond the limit is dropped without making the read a failure.
    EXPECT_TRUE(db->ReadDatabase(u"\\SDMMC\\big.db", 1));
    EXPECT_EQ(db->m_ItemCount, 500);
    CFileInfo extra;
    // Both ways of adding, by a filled item and by path, have to refuse when the list is full.
    EXPECT_FALSE(db->AddMusicItem(&extra));
    EXPECT_FALSE(db->AddMusicItem(u"\\SDMMC\\a.mp3", 1));
    EXPECT_EQ(db->m_ItemCount, 500);
    // A refused item uses up no identifier either.
    EXPECT_EQ(db->m_UniqueIdNums, 500);
  });
}

TEST_F(MusicDatabaseTest, SaveLeavesTheOldFileWhenItCannotWrite) {
  WriteHostFile(Host("SDMMC/_Music.db"), "old contents");
  std::filesystem::create_directories(Host("SDMMC/_Music.db~"));  // the temporary name cannot be a file
  auto db = NewDatabase();
  Run([&] {
    CFileInfo item;
    item.m_strTitle = u"New";
    db->AddMusicItem(&item);
    // The new contents go to the temporary name first, so a failure there happens before the old
    // database is touched.
    EXPECT_FALSE(db->SaveDatabase(u"\\SDMMC\\_Music.db", 0));
  });
  EXPECT_EQ(ReadHostFile(Host("SDMMC/_Music.db")), "old contents");
}

TEST_F(MusicDatabaseTest, ExcludedFoldersFromTheIniFile) {
  // Folders are separated by commas and come back with a closing backslash: "\SDMMC\Maps" becomes
  // "\SDMMC\Maps\". An empty value and a missing file both give the single entry "\".
  struct Case {
    const char* ini;
    std::vector<std::string> want;
  } cases[] = {
      {"[NavFolder]\r\nFolder=\\SDMMC\\Maps,\\MyFlashDisk\\Navi\r\n", {"\\SDMMC\\Maps\\", "\\MyFlashDisk\\Navi\\"}},
      {"[NavFolder]\r\nFolder=\r\n", {"\\"}},
      {nullptr, {"\\"}},
  };
  for (const Case& c : cases) {
    // Clears what the case before wrote, so that the null entry really runs without a file.
    std::filesystem::remove(Host("ShellDisk/Shell/DOVadeviZarEzudov.ini"));
    if (c.ini) WriteHostFile(Host("ShellDisk/Shell/DOVadeviZarEzudov.ini"), c.ini);
    auto db = NewDatabase();
    std::vector<std::string> got;
    // The list is there without any call to PrepareDatabase.
    for (int i = 0; i < db->ExcludedFolders().GetSize(); ++i) got.push_back(Narrow(db->ExcludedFolders()[i]));
    EXPECT_EQ(got, c.want) << (c.ini ? c.ini : "no file");
  }
  // An excluded folder is not scanned.
  WriteHostFile(Host("ShellDisk/Shell/DOVadeviZarEzudov.ini"), "[NavFolder]\r\nFolder=\\SDMMC\\Maps\r\n");
  Song("SDMMC/Maps/voice.mp3", "Voice");
  Song("SDMMC/Music/song.mp3", "Song");
  auto db = NewDatabase();
  Run([&] { db->PrepareDatabase(); });
  // The single entry "\" in the cases above does not appear here: with a real folder named, the
  // song outside it is still found.
  EXPECT_EQ(Titles(*db), (std::vector<std::string>{"Song"}));
}

}  // namespace
}  // namespace songstore
