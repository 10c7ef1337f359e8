// Making, filling, deleting from and reordering the user's play lists in the explorer.
#include <gtest/gtest.h>

#include <filesystem>

#include "media/kinolet/library/user_play_list.h"
#include "media/kinolet/screens/user_list_editing.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet {
namespace {

using test::Narrow;
using test::PlayerDevice;

// Appends a file to the list, since -1 means the end, and leaves the item with the list: callers
// never delete it. With present false the item stays in the list but is hidden from the entries on
// screen.
CMediaItem* AddFile(CMediaList& list, const std::u16string& path, bool present = true) {
  auto* item = new CMediaItem(&list);
  item->SetPath(path);
  item->SetValid(present);
  list.InsertItem(item, -1);
  return item;
}

// Reads the list as the screen shows it: child lists come before files, and hidden files are left
// out. An entry holds either a list, shown by name, or an item, shown by path.
std::vector<std::string> Visible(const CMediaList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < UserListEntryCount(list); ++i) {
    const UserListEntry e = UserListEntryAt(list, i);
    out.push_back(e.list ? Narrow(e.list->GetName()) : Narrow(e.item->GetPath()));
  }
  return out;
}

TEST(UserListEditingTest, NewListTakesTheFirstFreeNumberCaseSensitively) {
  PlayerDevice dev;
  dev.Run([] {
    struct Case {
      std::vector<std::u16string> children;
      const char* expected;
    };
    // The rows cover an empty list, a gap that gets filled, names that differ only in case and so
    // do not take the number, and children out of order.
    const Case cases[] = {
        {{}, "MyList01"},
        {{u"MyList01", u"MyList03"}, "MyList02"},
        {{u"MyList01", u"mylist02", u"MYLIST02"}, "MyList02"},
        {{u"MyList02", u"MyList01"}, "MyList03"},
    };
    for (const Case& c : cases) {
      CUserPlayList root(u"MyList");
      for (const auto& name : c.children) root.InsertChild(new CUserPlayList(name, &root), -1);
      EXPECT_EQ(Narrow(NextUserListName(root)), c.expected);
    }
    // New lists are made in the shown list, so they nest; a page full of lists scrolls to
    // the new one.
    const CExplorerPager pager(2, 2, true);
    const CUserListEditor editor(pager);
    CUserPlayList root(u"MyList");
    GridPlace place;
    CMediaList* inner = nullptr;
    for (int i = 0; i < 4; ++i) inner = editor.NewList(root, place);
    EXPECT_EQ(Narrow(inner->GetName()), "MyList04");
    // The fourth list is entry 3. With the pager's last argument true, entries start at window 1,
    // so a 2 by 2 page has room for three and the new list opens the next page. Checked before the
    // next NewList call, which changes place again.
    EXPECT_EQ(place.offset, 3);
    EXPECT_EQ(place.window, 1);
    EXPECT_EQ(UserListEntryAt(root, pager.EntryAt(place.offset, place.window)).list, inner);
    CMediaList* nested = editor.NewList(*inner, place);
    EXPECT_EQ(nested->GetParent(), inner);
    // Numbers are counted among the children of the list that receives the new one, so MyList01 is
    // free here although the root has one too.
    EXPECT_EQ(Narrow(nested->GetName()), "MyList01");
  });
}

TEST(UserListEditingTest, DeleteTakesMarkedAndHighlightedEntriesTogether) {
  PlayerDevice dev;
  dev.Run([] {
    const CExplorerPager pager(3, 2, false);
    const CUserListEditor editor(pager);
    CUserPlayList list(u"MyList01");
    CMediaList* child = new CUserPlayList(u"Trips", &list);
    list.InsertChild(child, -1);
    AddFile(*child, u"\\SDMMC\\inner.mp4");
    CMediaItem* files[5];
    // Trips is entry 0, so files[i] is entry i + 1. The pointers are used only before Delete.
    for (int i = 0; i < 5; ++i) files[i] = AddFile(list, u"\\SDMMC\\f" + test::Wide(std::to_string(i)) + u".mp4");
    files[0]->SetChecked(true);
    files[2]->SetChecked(true);
    files[4]->SetChecked(true);
    // Window 4 is not marked itself; it goes together with the three marked files.
    GridPlace place{0, 4};  // files[3] highlighted
    EXPECT_TRUE(editor.Buttons(list, place).remove);
    EXPECT_TRUE(editor.Delete(list, place));
    EXPECT_EQ(Visible(list), (std::vector<std::string>{"Trips", "\\SDMMC\\f1.mp4"}));
    // The first entry removed was f0 at window 1, so the highlight lands on window 0.
    EXPECT_EQ(place.window, 0) << "the window before the first removed one";
    // A highlighted list goes with its whole subtree.
    place = {0, 0};
    EXPECT_TRUE(editor.Delete(list, place));
    EXPECT_EQ(Visible(list), (std::vector<std::string>{"\\SDMMC\\f1.mp4"}));
    // Nothing chosen: nothing removed.
    place = {0, 3};
    // Only f1 is left, so window 3 is empty and no mark remains.
    EXPECT_FALSE(editor.Buttons(list, place).remove);
    EXPECT_FALSE(editor.Delete(list, place));
  });
}

TEST(UserListEditingTest, DeletingAPageEmptyShowsThePreviousPage) {
  PlayerDevice dev;
  dev.Run([] {
    const CExplorerPager pager(2, 2, false);
    const CUserListEditor editor(pager);
    CUserPlayList list(u"MyList01");
    for (int i = 0; i < 5; ++i) AddFile(list, u"\\SDMMC\\f" + test::Wide(std::to_string(i)) + u".mp4");
    // A page has four windows, so f4 is alone on the second page. Deleting it leaves nothing at
    // offset 4, and the highlight goes to the last window of the page before.
    GridPlace place{4, 0};
    EXPECT_TRUE(editor.Delete(list, place));
    EXPECT_EQ(place, (GridPlace{0, 3}));
  });
}

TEST(UserListEditingTest, MovesWorkInListOrderPastHiddenFiles) {
  PlayerDevice dev;
  dev.Run([] {
    const CExplorerPager pager(2, 2, false);
    const CUserListEditor editor(pager);
    CUserPlayList list(u"MyList01");
    AddFile(list, u"\\SDMMC\\a.mp4");
    AddFile(list, u"\\SDMMC\\missing.mp4", false);
    AddFile(list, u"\\SDMMC\\b.mp4");
    EXPECT_EQ(Visible(list), (std::vector<std::string>{"\\SDMMC\\a.mp4", "\\SDMMC\\b.mp4"}));
    // Window 1 is b, the second visible entry but the third item in the list, behind the hidden
    // file.
    GridPlace place{0, 1};
    EXPECT_TRUE(editor.Buttons(list, place).moveUp);
    EXPECT_TRUE(editor.MoveUp(list, place));
    // b passed the hidden file only: the visible order stays.
    EXPECT_EQ(Visible(list), (std::vector<std::string>{"\\SDMMC\\a.mp4", "\\SDMMC\\b.mp4"}));
    // GetListItem counts hidden files too. The order is now a, b, missing, which is how the move
    // can be seen although the screen looks the same.
    EXPECT_EQ(Narrow(list.GetListItem(1)->GetPath()), "\\SDMMC\\b.mp4");
    EXPECT_EQ(place.window, 0);
    // Down from the last window goes to the next page's first window.
    CUserPlayList longer(u"MyList02");
    for (int i = 0; i < 6; ++i) AddFile(longer, u"\\SDMMC\\f" + test::Wide(std::to_string(i)) + u".mp4");
    // f3 moves from position 3 to 4, and the highlight follows it across the page boundary. The
    // files then run f0, f1, f2, f4, f3, f5.
    place = {0, 3};
    EXPECT_TRUE(editor.MoveDown(longer, place));
    EXPECT_EQ(place, (GridPlace{4, 0}));
    EXPECT_EQ(Narrow(longer.GetItem(4)->GetPath()), "\\SDMMC\\f3.mp4");
    // A single visible file cannot move; a highlighted list entry is never moved.
    CUserPlayList single(u"MyList03");
    single.InsertChild(new CUserPlayList(u"Inner", &single), -1);
    AddFile(single, u"\\SDMMC\\only.mp4");
    AddFile(single, u"\\SDMMC\\gone.mp4", false);
    place = {0, 1};
    // Only removal is offered: the hidden file does not count as a neighbour to move past, and
    // neither does the child list.
    EXPECT_EQ(editor.Buttons(single, place), (UserListButtons{true, false, false}));
    place = {0, 0};
    EXPECT_FALSE(editor.MoveDown(single, place));
  });
}

// Made, filled and reordered in one device run; the same in the next. Save drops a file that is
// missing for good; closing keeps it.
TEST(UserListEditingTest, UserListsSurviveARestart) {
  PlayerDevice first;
  first.Write("SDMMC/Video/a.mp4", "a");
  first.Write("SDMMC/Video/b.mp4", "b");
  first.Write("SDMMC/Video/c.mp4", "c");
  // A failed ASSERT inside a Run lambda leaves the lambda only, so the later device runs still
  // execute.
  first.Run([] {
    const CExplorerPager pager(2, 2, false);
    const CUserListEditor editor(pager);
    CMediaFolder video(u"All Video");
    video.AddFile(u"\\SDMMC\\Video\\a.mp4");
    video.AddFile(u"\\SDMMC\\Video\\b.mp4");
    video.AddFile(u"\\SDMMC\\Video\\c.mp4");
    CUserPlayList root(u"MyList");
    GridPlace place;
    CMediaList* list = editor.NewList(root, place);
    editor.AddCopies(*list, {video.GetItem(0), video.GetItem(1), video.GetItem(2)});
    // The stored order becomes a, c, b, which differs from the order of the folder. The later runs
    // can therefore tell a restored order from a rebuilt one.
    place = {0, 2};  // c
    ASSERT_TRUE(editor.MoveUp(*list, place));
    ASSERT_TRUE(root.SaveToFolder(nullptr));
  });
  std::filesystem::remove(first.Host("SDMMC/Video/b.mp4"));
  {
    // Works on the folder of the first device, so it sees the lists saved there. The block ends
    // this device before the next one starts, as a restart would.
    PlayerDevice second(first.dir());
    second.Run([] {
      CUserPlayList root(u"MyList");
      ASSERT_TRUE(root.LoadFromFolder(nullptr));
      ASSERT_EQ(root.GetChildCount(), 1);
      CMediaList* list = root.GetChild(0);
      EXPECT_EQ(Narrow(list->GetName()), "MyList01");
      // b is missing: hidden but kept in the list.
      EXPECT_EQ(Visible(*list), (std::vector<std::string>{"\\SDMMC\\Video\\a.mp4", "\\SDMMC\\Video\\c.mp4"}));
      // Counts the hidden file as well, unlike the visible entries above.
      EXPECT_EQ(list->GetListItemCount(), 3);
      ASSERT_TRUE(root.SaveToFolder(nullptr));  // closing keeps it
    });
  }
  // With the file back, b must reappear at its old place after c, which proves that the save in
  // the second run kept its entry.
  first.Write("SDMMC/Video/b.mp4", "b");
  {
    PlayerDevice third(first.dir());
    third.Run([] {
      CUserPlayList root(u"MyList");
      ASSERT_TRUE(root.LoadFromFolder(nullptr));
      EXPECT_EQ(Visible(*root.GetChild(0)),
                (std::vector<std::string>{"\\SDMMC\\Video\\a.mp4", "\\SDMMC\\Video\\c.mp4", "\\SDMMC\\Video\\b.mp4"}));
    });
  }
  std::filesystem::remove(first.Host("SDMMC/Video/b.mp4"));
  {
    PlayerDevice fourth(first.dir());
    fourth.Run([] {
      CUserPlayList root(u"MyList");
      ASSERT_TRUE(root.LoadFromFolder(nullptr));
      ASSERT_TRUE(root.SaveValidToFolder(nullptr));  // Save drops the missing file
    });
  }
  // Restored once more so that a dropped entry can be told from a hidden one: if the list still
  // held b, it would show again.
  first.Write("SDMMC/Video/b.mp4", "b");
  PlayerDevice fifth(first.dir());
  fifth.Run([] {
    CUserPlayList root(u"MyList");
    ASSERT_TRUE(root.LoadFromFolder(nullptr));
    // This count includes hidden files, so 2 means that b has really left the list.
    EXPECT_EQ(root.GetChild(0)->GetListItemCount(), 2) << "gone for good, even with the card back";
  });
}

TEST(UserListEditingTest, AddedCopiesBelongToTheUserList) {
  PlayerDevice dev;
  dev.Run([] {
    const CExplorerPager pager(2, 2, false);
    const CUserListEditor editor(pager);
    CMediaFolder video(u"All Video");
    const CMediaItem* a = AddFile(video, u"\\SDMMC\\a.mp4");
    const CMediaItem* b = AddFile(video, u"\\SDMMC\\b.mp4");
    CUserPlayList list(u"MyList01");
    // Passed in the reverse of the folder's order, to show that the copies keep the order given.
    editor.AddCopies(list, {b, a});
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(Narrow(list.GetItem(0)->GetPath()), "\\SDMMC\\b.mp4");
    EXPECT_EQ(list.GetItem(0)->GetParent(), &list);
    // Compares addresses: the list holds its own item with itself as parent, and the folder keeps
    // the original.
    EXPECT_NE(list.GetItem(0), b);
  });
}

}  // namespace
}  // namespace kinolet
