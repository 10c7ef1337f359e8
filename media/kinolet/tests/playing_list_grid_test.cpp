// The play-list screen's page, highlight, buttons and edits of the queue.
#include <gtest/gtest.h>

#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/screens/playing_list_grid.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet {
namespace {

using test::PlayerDevice;

void FillQueue(CNowPlayingList& queue, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    auto* item = new CMediaItem(&queue);
    item->SetPath(u"\\SDMMC\\clip" + test::Wide(std::to_string(i)) + u".mp4");
    queue.InsertItem(item, -1);
  }
}

TEST(PlayingListGridTest, OpensWithTheCurrentItemInTheLastWindowAndKeepsIt) {
  PlayerDevice dev;
  dev.Run([] {
    CNowPlayingList queue;
    FillQueue(queue, 10);
    CMediaItem* current = queue.GetItem(6);
    queue.SetCurrent(current);
    CPlayingListGrid grid(queue, 4);
    grid.Open();
    EXPECT_EQ(grid.Offset(), 3);
    EXPECT_EQ(grid.Highlight(), 3);
    EXPECT_EQ(grid.ItemAt(3), current);
    // The current item cannot be deleted.
    EXPECT_FALSE(grid.Buttons().remove);
    EXPECT_FALSE(grid.DeleteHighlighted());
    EXPECT_EQ(queue.GetItemCount(), 10);
    // A pick of the current item does not restart it; another item becomes current.
    EXPECT_FALSE(grid.Pick(3));
    EXPECT_TRUE(grid.Pick(0));
    EXPECT_EQ(queue.GetCurrent(), queue.GetItem(3));
  });
}

TEST(PlayingListGridTest, EditsMoveTheFocusAcrossPages) {
  PlayerDevice dev;
  dev.Run([] {
    CNowPlayingList queue;
    FillQueue(queue, 9);
    queue.SetCurrent(queue.GetItem(0));
    CPlayingListGrid grid(queue, 4);
    grid.Open();
    // Moving the first item up changes nothing but the highlight.
    CMediaItem* first = queue.GetItem(0);
    EXPECT_TRUE(grid.MoveHighlightedUp());
    EXPECT_EQ(queue.GetItem(0), first);
    EXPECT_EQ(grid.Offset(), 0);
    EXPECT_EQ(grid.Highlight(), 3);
    // Down from the last window: the item and the focus go to the next page.
    CMediaItem* fourth = queue.GetItem(3);
    EXPECT_TRUE(grid.MoveHighlightedDown());
    EXPECT_EQ(queue.GetItem(4), fourth);
    EXPECT_EQ(grid.Offset(), 4);
    EXPECT_EQ(grid.ItemAt(grid.Highlight()), fourth);
    // The queue's last item alone in the first window of its page: deleting it shows the
    // previous page with its last window highlighted.
    grid.NextPage();
    EXPECT_EQ(grid.Offset(), 8);
    grid.Tap(0);
    EXPECT_TRUE(grid.Buttons().remove);
    EXPECT_TRUE(grid.DeleteHighlighted());
    EXPECT_EQ(queue.GetItemCount(), 8);
    EXPECT_EQ(grid.Offset(), 4);
    EXPECT_EQ(grid.Highlight(), 3);
    // Paging never shows an empty page.
    grid.NextPage();
    EXPECT_EQ(grid.Offset(), 4);
    grid.SetSlider(7);
    EXPECT_EQ(grid.Offset(), 4);
    grid.SetSlider(8);
    EXPECT_EQ(grid.Offset(), 4);
  });
}

TEST(PlayingListGridTest, ButtonsFollowPageAndHighlight) {
  PlayerDevice dev;
  dev.Run([] {
    CNowPlayingList queue;
    FillQueue(queue, 6);
    queue.SetCurrent(queue.GetItem(0));
    CPlayingListGrid grid(queue, 4);
    grid.Open();
    PlayingListButtons b = grid.Buttons();
    EXPECT_TRUE(b.slider);
    EXPECT_FALSE(b.up);
    EXPECT_TRUE(b.down);
    EXPECT_FALSE(b.moveUp);
    EXPECT_TRUE(b.moveDown);
    grid.NextPage();
    grid.Tap(1);  // the queue's last item
    b = grid.Buttons();
    EXPECT_TRUE(b.up);
    EXPECT_FALSE(b.down);
    EXPECT_TRUE(b.moveUp);
    EXPECT_FALSE(b.moveDown);
    EXPECT_TRUE(b.remove);
    grid.Tap(3);  // an empty window clears the highlight
    EXPECT_EQ(grid.Highlight(), -1);
    EXPECT_FALSE(grid.DeleteHighlighted());
    EXPECT_FALSE(grid.MoveHighlightedDown());
  });
}

}  // namespace
}  // namespace kinolet
