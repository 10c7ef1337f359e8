// Sort orders, folder views, the play list and the random play order.
#include <gtest/gtest.h>

#include <algorithm>

#include "media/songstore/tests/music_db_fixture.h"

namespace songstore {
namespace {

using namespace test;

class MusicOrdersTest : public MusicDeviceTest {
 protected:
  // Adds records (title, album, author).
  void Add(CMusicDatabase& db, std::initializer_list<std::array<const char16_t*, 3>> items) {
    Run([&] {
      for (const auto& t : items) {
        CFileInfo item;
        item.m_strTitle = t[0];
        item.m_strAlbum = t[1];
        item.m_strAuthor = t[2];
        ASSERT_TRUE(db.AddMusicItem(&item));
      }
    });
  }
  // Titles of the current view (selector 0) or of a list.
  std::vector<std::string> View(CMusicDatabase& db, int32_t list = 0) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < db.GetItemCount(list); ++i) {
      CFileInfo item;
      EXPECT_TRUE(db.GetMusicItem(i, &item, list));
      out.push_back(Narrow(list == 0 && (db.GetOrderType() == ORDER_ALBUM || db.GetOrderType() == ORDER_AUTHOR) &&
                                   db.GetLevelType() == 0
                               ? (db.GetOrderType() == ORDER_ALBUM ? item.m_strAlbum : item.m_strAuthor)
                               : item.m_strTitle));
    }
    return out;
  }
};

TEST_F(MusicOrdersTest, TitleAlbumAndAuthorOrders) {
  auto db = NewDatabase();
  Add(*db, {{u"beta", u"B", u"Zed"},
            {u"Alpha", u"A", u"amy"},
            {u"alpha", u"best", u"Amy"},
            {u"Beta", u"Best", u"zed"},
            {u"gamma", u"A", u"Amy"}});
  EXPECT_EQ(View(*db), (std::vector<std::string>{"Alpha", "alpha", "Beta", "beta", "gamma"}));
  db->SetOrderType(ORDER_ALBUM);
  // Best and best: one album, named by its first song ("Beta" sorts before "alpha" with case).
  EXPECT_EQ(View(*db), (std::vector<std::string>{"A", "B", "Best"}));
  EXPECT_EQ(db->GetLevelType(), 0);
  ASSERT_TRUE(db->SortMusicSubFolder(2));
  EXPECT_EQ(db->GetLevelType(), 1);
  EXPECT_EQ(View(*db), (std::vector<std::string>{"Beta", "alpha"}));  // with case: 'B' < 'a'
  EXPECT_FALSE(db->SortMusicSubFolder(3));
  EXPECT_FALSE(db->SortMusicSubFolder(-1));
  db->SetOrderType(ORDER_AUTHOR);
  EXPECT_EQ(View(*db).size(), 2u);
  db->SetOrderType(ORDER_AUTHOR);  // the same order again: back to level 0
  EXPECT_EQ(db->GetLevelType(), 0);
  db->SetOrderType(ORDER_TITLE);
  EXPECT_EQ(db->m_FolderCount, 0);
  CFileInfo out;
  EXPECT_FALSE(db->GetMusicItem(5, &out, 0));
  EXPECT_FALSE(db->GetMusicItem(0, nullptr, 0));
}

TEST_F(MusicOrdersTest, PlayListFromAnAlbum) {
  auto db = NewDatabase();
  Add(*db, {{u"a1", u"A", u""}, {u"a2", u"A", u""}, {u"a3", u"A", u""}, {u"b1", u"B", u""}, {u"b2", u"B", u""}});
  db->SetOrderType(ORDER_ALBUM);
  EXPECT_EQ(db->GetItemCount(0), 2);
  EXPECT_FALSE(db->SortPlayList(ORDER_ALBUM, 0));  // level 0 lists no songs
  ASSERT_TRUE(db->SortMusicSubFolder(1));
  EXPECT_EQ(db->GetItemCount(0), 2);
  ASSERT_TRUE(db->SortPlayList(ORDER_TITLE, 0));
  EXPECT_EQ(View(*db, 1), (std::vector<std::string>{"b1", "b2"}));
  db->SetOrderType(ORDER_PLAYLIST);
  EXPECT_EQ(db->GetItemCount(0), 2);
  EXPECT_EQ(View(*db, 0), (std::vector<std::string>{"b1", "b2"}));
  db->SetOrderType(ORDER_TITLE);
  ASSERT_TRUE(db->SortPlayList(ORDER_TITLE, 0));
  EXPECT_EQ(db->GetItemCount(1), 5);
}

TEST_F(MusicOrdersTest, RandomListIsAPermutation) {
  auto db = NewDatabase();
  Add(*db, {{u"s0", u"", u""}, {u"s1", u"", u""}, {u"s2", u"", u""}, {u"s3", u"", u""}, {u"s4", u"", u""}});
  ASSERT_TRUE(db->SortPlayList(ORDER_TITLE, 0));
  struct Case {
    const char* label;
    std::vector<int32_t> generator;
    int32_t current;
    bool keepFirst;
    std::vector<int32_t> want;
  } cases[] = {
      // pool 01234 -> pick 2, pool 0143; k 0 -> 0, pool 314; k 1 -> 1, pool 34; k 5%2 -> 4; k 7%1 -> 3
      {"keepFirst puts the current song first", {0, 1, 5, 7}, 2, true, {2, 0, 1, 4, 3}},
      // k 0 finds the current song 0 and takes slot 1 instead; then always slot 0
      {"without keepFirst the current song moves on", {0, 0, 0, 0, 0}, 0, false, {1, 0, 3, 2, 4}},
      {"any numbers give a permutation", {12345, 999, 31, 7, 32767}, 3, false, {}},
  };
  for (const Case& c : cases) {
    FakeRandom random(c.generator);
    db->SetRandomSource(&random);
    Run([&] { ASSERT_TRUE(db->SortRandomList(c.current, c.keepFirst)) << c.label; });
    std::vector<int32_t> got;
    for (int32_t i = 0; i < db->GetItemCount(2); ++i) got.push_back(db->GetItemFromRandomList(i));
    if (!c.want.empty()) {
      EXPECT_EQ(got, c.want) << c.label;
    }
    std::vector<int32_t> sorted = got;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4})) << c.label;
    if (c.keepFirst) {
      EXPECT_EQ(got.front(), c.current) << c.label;
    } else {
      EXPECT_NE(got.front(), c.current) << c.label;
    }
  }
  CFileInfo item;
  ASSERT_TRUE(db->GetMusicItem(0, &item, 2));
  db->DeleteRandomIndex();
  EXPECT_EQ(db->GetItemFromRandomList(3), -1);
  EXPECT_FALSE(db->GetMusicItem(0, &item, 2));
  EXPECT_EQ(db->GetItemFromRandomList(500), -1);
  // A play list of one song without keepFirst: the single entry 0.
  auto one = NewDatabase();
  Add(*one, {{u"only", u"", u""}});
  ASSERT_TRUE(one->SortPlayList(ORDER_TITLE, 0));
  Run([&] { ASSERT_TRUE(one->SortRandomList(0, false)); });
  EXPECT_EQ(one->GetItemFromRandomList(0), 0);
  // Nothing to shuffle: false, random list unchanged.
  auto none = NewDatabase();
  Run([&] { EXPECT_FALSE(none->SortRandomList(0, true)); });
  EXPECT_FALSE(none->SortPlayList(ORDER_TITLE, 0));
}

}  // namespace
}  // namespace songstore
