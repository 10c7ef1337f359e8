// The pointer array, the owning object list and the folder path helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "media/pictarn/lists/folder_path.h"
#include "media/pictarn/lists/item_array.h"
#include "media/pictarn/lists/object_list.h"

namespace media {
namespace {

// Distinct pointer values; the array never dereferences them.
void* P(intptr_t n) { return reinterpret_cast<void*>(0x1000 + 8 * n); }

// Smaller requests, zero and negative ones included, are raised to 4; larger ones are taken as
// they are.
TEST(ItemArray, CapacityNeverBelowFour) {
  for (int32_t initial : {-5, 0, 1, 3, 4}) EXPECT_EQ(CItemArray(initial).capacity(), 4) << initial;
  EXPECT_EQ(CItemArray(10).capacity(), 10);
}

// Growth by 4 up to 8, by 16 up to 64, then by a quarter; only when full.
TEST(ItemArray, GrowsThroughTheCapacitySequence) {
  // The last fixed step is 60 + 16 = 76. From there a quarter is added, rounded down: 76 + 19 =
  // 95, 95 + 23 = 118, and so on to 356 + 89 = 445.
  const std::vector<int32_t> expected = {4, 8, 12, 28, 44, 60, 76, 95, 118, 147, 183, 228, 285, 356, 445};
  CItemArray array(4);
  std::vector<int32_t> seen = {array.capacity()};
  for (int32_t i = 0; i < 445; ++i) {
    const int32_t before = array.capacity();
    EXPECT_EQ(array.Add(P(i)), i);
    if (array.capacity() != before) {
      // i is the count before the Add, so growth may happen only when it equals the old capacity,
      // as with the fifth element in four slots.
      EXPECT_EQ(i, before) << "grew before it was full";
      seen.push_back(array.capacity());
    }
  }
  EXPECT_EQ(seen, expected);
  // Every pointer must have survived all the moves to larger blocks.
  for (int32_t i = 0; i < 445; ++i) ASSERT_EQ(array.GetAt(i), P(i));
}

// The inserts arrive out of order but must end as P(0) to P(4). The fifth one grows the block from
// 4 to 8 slots, the capacity checked after the removals.
TEST(ItemArray, InsertRemoveGetAndFind) {
  CItemArray array(0);
  array.InsertAt(0, P(1));  // empty: like Add
  array.InsertAt(1, P(3));  // at count: appends
  array.InsertAt(1, P(2));
  array.InsertAt(-7, P(0));  // outside the contract: inserts at the front, stays inside the block
  array.InsertAt(99, P(4));
  ASSERT_EQ(array.count(), 5);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(array.GetAt(i), P(i));
  EXPECT_EQ(array.GetAt(-1), nullptr);
  EXPECT_EQ(array.GetAt(5), nullptr);

  // An index out of range gives null and leaves the array as it was.
  EXPECT_EQ(array.RemoveAt(-1), nullptr);
  EXPECT_EQ(array.RemoveAt(5), nullptr);
  EXPECT_EQ(array.count(), 5);
  EXPECT_EQ(array.RemoveAt(4), P(4));  // the last: nothing moves
  EXPECT_EQ(array.RemoveAt(1), P(1));
  EXPECT_EQ(array.count(), 3);
  EXPECT_EQ(array.GetAt(1), P(2));
  EXPECT_EQ(array.capacity(), 8);  // removing never shrinks

  // The array is now P(0), P(2), P(3), P(2), so a search from the front finds index 1, not 3.
  array.Add(P(2));
  EXPECT_EQ(array.Find(P(2)), 1);  // the first of two
  EXPECT_EQ(array.Find(P(9)), -1);
  EXPECT_EQ(CItemArray(4).Find(P(0)), -1);
}

// Unlike RemoveAt, RemoveAll gives up the grown block. The 13th element is the one that takes 12
// slots to 28. A second call on the empty array changes nothing, and the array can be filled
// again.
TEST(ItemArray, RemoveAllGoesBackToFourSlots) {
  CItemArray array(4);
  for (int i = 0; i < 13; ++i) array.Add(P(i));
  EXPECT_EQ(array.capacity(), 28);
  array.RemoveAll();
  EXPECT_EQ(array.count(), 0);
  EXPECT_EQ(array.capacity(), 4);
  array.RemoveAll();
  EXPECT_EQ(array.capacity(), 4);
  EXPECT_EQ(array.Add(P(1)), 0);
}

TEST(ItemArray, DestructorLeavesTheElements) {
  auto* text = new std::string("kept");
  {
    CItemArray array(4);
    array.Add(text);
  }
  EXPECT_EQ(*text, "kept");  // ASan reports a use after free if the array freed it
  delete text;
}

// Logs its id on destruction, so a test sees which items were deleted and in what order. The
// vector must outlive the item.
class CountedItem : public CScanItem {
 public:
  CountedItem(int id, std::vector<int>* deleted) : CScanItem(u"n", u"p"), id_(id), deleted_(deleted) {}
  ~CountedItem() override { deleted_->push_back(id_); }

 private:
  int id_;
  std::vector<int>* deleted_;
};

TEST(ObjectList, RemoveAllDeletesOnlyOwnedElementsLastFirst) {
  std::vector<int> deleted;
  // These items belong to the test. keep is declared after deleted, so it is destroyed first and
  // its items can still log.
  std::vector<std::unique_ptr<CountedItem>> keep;
  {
    CObjectList list(4);
    EXPECT_EQ(list.ownsElements, 0);
    for (int i = 0; i < 3; ++i) {
      keep.push_back(std::make_unique<CountedItem>(i, &deleted));
      list.elements().Add(keep.back().get());
    }
    list.RemoveAll();
    EXPECT_TRUE(deleted.empty());
    EXPECT_EQ(list.count(), 0);

    // Turned on only after the borrowed items have left the list; otherwise they would be deleted
    // here and again by keep.
    list.ownsElements = 1;
    for (int i = 10; i < 15; ++i) list.elements().Add(new CountedItem(i, &deleted));
    list.elements().InsertAt(2, nullptr);  // skipped
    list.RemoveAll();
    EXPECT_EQ(deleted, (std::vector<int>{14, 13, 12, 11, 10}));
    // Six entries, the null included, had grown the array to 8 slots.
    EXPECT_EQ(list.elements().capacity(), 4);
    deleted.clear();
    list.elements().Add(new CountedItem(20, &deleted));
  }
  EXPECT_EQ(deleted, (std::vector<int>{20}));  // the destructor empties an owning list
}

// The result has one backslash at the joint and one at the end, whether or not the parts already
// bring theirs.
TEST(FolderPath, JoinsWithBackslashes) {
  const struct {
    const char16_t* first;
    const char16_t* second;
    const char16_t* joined;
  } cases[] = {
      {u"\\", u"SDMMC", u"\\SDMMC\\"},
      {u"\\SDMMC\\", u"DCIM", u"\\SDMMC\\DCIM\\"},
      {u"\\MyFlashDisk", u"Photos\\", u"\\MyFlashDisk\\Photos\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeFolderPath(c.first, c.second), mfc::CString(c.joined));
}

// True means the folder may be used. Sub passes although its parent is excluded, so a walk leaves
// out a whole tree only by not entering the excluded folder.
TEST(FolderPath, ExcludedFoldersMatchWholePathsWithoutCase) {
  mfc::CStringArray excluded;
  EXPECT_TRUE(IsFolderNotExcluded(u"\\SDMMC\\Maps\\", excluded));
  excluded.Add(u"\\SDMMC\\Maps\\");
  excluded.Add(u"\\SDMMC\\Vero\\");
  EXPECT_FALSE(IsFolderNotExcluded(u"\\SDMMC\\Maps\\", excluded));
  EXPECT_FALSE(IsFolderNotExcluded(u"\\sdmmc\\VERO\\", excluded));
  EXPECT_TRUE(IsFolderNotExcluded(u"\\SDMMC\\Maps2\\", excluded));
  EXPECT_TRUE(IsFolderNotExcluded(u"\\SDMMC\\Maps\\Sub\\", excluded));
}

}  // namespace
}  // namespace media
