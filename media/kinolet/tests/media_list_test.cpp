// Media items and lists, the now-playing queue and the user play list's view.
#include <gtest/gtest.h>

#include "media/kinolet/library/media_list.h"
#include "media/kinolet/library/now_playing_list.h"
#include "media/kinolet/library/user_play_list.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet::media_list_test {
namespace {

using test::PlayerDevice;

// Checks media lists, the now-playing queue and the user play list through their public calls,
// inside a simulated player's Run. Add hands new items over to a list, and the resulting order is
// read back with Names or by comparing item pointers. A Log hung on a list records what it
// announces, so a test can require that exactly one code arrives, or none. Log is declared after
// the list it listens to and so is destroyed first, which is why those tests remove it at the end.
class Log : public CListener {
 public:
  // One notification fills the same index in all three vectors. The base class still handles the
  // call and supplies the return value.
  int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override {
    codes.push_back(code);
    senders.push_back(sender);
    values.push_back(value);
    return CListener::OnNotify(code, sender, value);
  }
  void Clear() {
    codes.clear();
    senders.clear();
    values.clear();
  }
  std::vector<int32_t> codes;
  std::vector<CNotifier*> senders;
  std::vector<intptr_t> values;
};

// Position -1 appends. The list takes the item over, so callers keep the pointer only to compare
// or change it and never delete it.
CMediaItem* Add(CMediaList& list, const std::u16string& path, int32_t type = kMediaVideo) {
  auto* item = new CMediaItem(&list);
  item->SetPath(path);
  item->SetMediaType(type);
  list.InsertItem(item, -1);
  return item;
}

// Reads through GetItemCount and GetItem, so the result is the order the list presents, which
// after a sort differs from the order of insertion. Names come without folder and extension:
// "\\SDMMC\\b.mp4" gives "b".
std::vector<std::string> Names(const CMediaList& list) {
  std::vector<std::string> out;
  for (int32_t i = 0; i < list.GetItemCount(); ++i) out.push_back(test::Narrow(list.GetItem(i)->GetName()));
  return out;
}

TEST(MediaListTest, SortingIsAViewOverTheItems) {
  PlayerDevice dev;
  dev.Run([] {
    CMediaList list(u"root");
    Log log;
    list.AddListener(&log);
    // Even an empty list announces a sort.
    list.Sort(1, true);
    EXPECT_EQ(log.codes, std::vector<int32_t>{kNotifySorted});
    EXPECT_EQ(list.GetItem(0), nullptr);
    Add(list, u"\\SDMMC\\b.mp4");
    Add(list, u"\\SDMMC\\A.mp4");
    Add(list, u"\\SDMMC\\c.mp4");
    log.Clear();
    // Mode 0 keeps the order of insertion and sends nothing, unlike the unknown mode 99 below.
    list.Sort(0, true);
    EXPECT_TRUE(log.codes.empty());
    EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "A", "c"}));
    list.Sort(1, false);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "b", "A"}));
    EXPECT_EQ(list.GetItem(-1), nullptr);
    list.Sort(1, true);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "b", "c"}));
    Add(list, u"\\SDMMC\\0.mp4");  // after the sorted ones until the next sort
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "b", "c", "0"}));
    list.Sort(1, true);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"0", "A", "b", "c"}));
    // The rest of the view stays sorted without another Sort: 0, A, b, c less A leaves 0, b, c,
    // whereas the order of insertion would give b, c, 0.
    ASSERT_TRUE(list.RemoveItemAt(1));  // "A"
    EXPECT_EQ(Names(list), (std::vector<std::string>{"0", "b", "c"}));
    log.Clear();
    list.Sort(99, true);  // unknown mode: not sorted, still notified
    EXPECT_EQ(log.codes, std::vector<int32_t>{kNotifySorted});
    list.RemoveListener(&log);
  });
}

// Each mode sorts three items whose keys are 2, 0, 1, so ascending order is items 1, 2, 0. No item
// keeps its place, so a mode that left the order of insertion alone would fail at every position.
TEST(MediaListTest, SortKeys) {
  struct Case {
    int32_t mode;
    std::function<void(CMediaItem&, int)> set;  // value for item i (0, 1, 2 given as 2, 0, 1)
  };
  // Mode 12's letters for 0, 1, 2 are A, b, C. Comparing character codes would give A, C, b, so
  // the expected order holds only if case is ignored. Mode 9's keys are 4.0, 0.0 and 2.0, far
  // enough apart to count as different.
  const Case cases[] = {
      {2, [](CMediaItem& it, int v) { it.SetFileSize(static_cast<uint64_t>(v)); }},
      {3, [](CMediaItem& it, int v) { it.SetFileTime(static_cast<uint64_t>(v)); }},
      {5, [](CMediaItem& it, int v) { it.SetFormat(v); }},
      {8, [](CMediaItem& it, int v) { it.extraInt[2] = v; }},
      {9, [](CMediaItem& it, int v) { it.extraReal = v * 2.0; }},
      {10,
       [](CMediaItem& it, int v) {
         // The first number is the same for all three items, so the second one has to decide.
         it.extraShort[0] = 3;
         it.extraShort[1] = static_cast<int16_t>(v);
       }},
      {11, [](CMediaItem& it, int v) { it.extraShort[3] = static_cast<int16_t>(v); }},
      {12, [](CMediaItem& it,
              int v) { it.SetTagText1(std::u16string(1, static_cast<char16_t>(v == 1 ? u'b' : u'A' + v))); }},
      {13, [](CMediaItem& it, int v) { it.SetTagText3(std::u16string(1, static_cast<char16_t>(u'a' + v))); }},
      {14, [](CMediaItem& it, int v) { it.SetTagText2(std::u16string(1, static_cast<char16_t>(u'a' + v))); }},
      {15, [](CMediaItem& it, int v) { it.SetTagText4(std::u16string(1, static_cast<char16_t>(u'a' + v))); }},
  };
  PlayerDevice dev;
  dev.Run([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.mode);
      CMediaList list;
      const int values[3] = {2, 0, 1};
      CMediaItem* items[3];
      for (int i = 0; i < 3; ++i) {
        // The names x0, x1, x2 rise in order of insertion, so sorting by name instead of the
        // mode's key would fail too.
        items[i] = Add(list, u"\\x" + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u".mp4");
        c.set(*items[i], values[i]);
      }
      list.Sort(c.mode, true);
      EXPECT_EQ(list.GetItem(0), items[1]);
      EXPECT_EQ(list.GetItem(1), items[2]);
      EXPECT_EQ(list.GetItem(2), items[0]);
    }
    // Reals less than 1 apart compare equal.
    CMediaList list;
    CMediaItem* a = Add(list, u"\\a.mp4");
    CMediaItem* b = Add(list, u"\\b.mp4");
    a->extraReal = 0.9;
    b->extraReal = 0.1;
    list.Sort(9, true);
    // Checks that both items survive the sort, not which of the two comes first.
    EXPECT_EQ(list.GetItemCount(), 2);
  });
}

TEST(MediaListTest, MovingUsesListPositionsAndSendsOneCode) {
  PlayerDevice dev;
  dev.Run([] {
    CMediaList list;
    CMediaItem* a = Add(list, u"\\a.mp4");
    CMediaItem* b = Add(list, u"\\b.mp4");
    CMediaItem* c = Add(list, u"\\c.mp4");
    Log log;
    list.AddListener(&log);
    // Moving the first item up or the last one down counts as success, but changes nothing and
    // sends no code. Only an item of another list makes a move fail, as with foreign below.
    EXPECT_TRUE(list.MoveItemUp(a));
    EXPECT_TRUE(list.MoveItemDown(c));
    EXPECT_TRUE(log.codes.empty());
    // c goes from position 2 to 1, which gives a, c, b. The swap is announced by a single code,
    // not by a removal and an insertion.
    EXPECT_TRUE(list.MoveItemUp(c));
    EXPECT_EQ(log.codes, std::vector<int32_t>{kNotifyItemMovedUp});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "b"}));
    log.Clear();
    EXPECT_TRUE(list.MoveItemDown(a));
    EXPECT_EQ(log.codes, std::vector<int32_t>{kNotifyItemMovedDown});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "a", "b"}));
    CMediaList other;
    CMediaItem* foreign = Add(other, u"\\f.mp4");
    EXPECT_FALSE(list.MoveItemUp(foreign));
    EXPECT_FALSE(list.RemoveItem(foreign));  // fails, deletes nothing
    EXPECT_EQ(other.GetItem(0), foreign);
    EXPECT_EQ(foreign->GetName(), u"f");
    EXPECT_FALSE(list.InsertItem(nullptr, 0));
    EXPECT_EQ(list.IndexOf(b), 2);
    list.RemoveListener(&log);
  });
}

TEST(MediaListTest, ChangesBelowAListReachItsListeners) {
  PlayerDevice dev;
  dev.Run([] {
    CMediaList root(u"root");
    auto* child = new CMediaList(u"child", &root);
    // Inserted before the Log is attached, so that only the later changes to the item are
    // recorded.
    root.InsertChild(child, -1);
    CMediaItem* item = Add(*child, u"\\a.mp4");
    Log log;
    root.AddListener(&log);
    item->SetPlayed(true);
    item->SetPlayed(true);  // no change: no notification
    item->SetPath(u"\\dir\\noext");
    EXPECT_EQ(item->GetName(), u"noext");
    item->SetThumbnail(ce::HBITMAP{});
    item->SetThumbnail(ce::HBITMAP{});  // always notifies
    // Five setter calls give four notifications, as the repeated SetPlayed sends none.
    ASSERT_EQ(log.codes.size(), 4u);
    for (int32_t code : log.codes) EXPECT_EQ(code, kNotifyItemChanged);
    // The root passes on the item itself as the sender, not the child list in between; the value
    // tells which field changed.
    EXPECT_EQ(log.senders[0], item);
    EXPECT_EQ(log.values, (std::vector<intptr_t>{kFieldPlayed, kFieldPath, kFieldThumbnail, kFieldThumbnail}));
    EXPECT_EQ(item->HasThumbnailFlag(), 0);
    log.Clear();
    // An item destroyed while its list follows it: the list forgets it.
    auto* loose = new CMediaItem(child);
    // The item was never inserted: being constructed with the list is enough for the list to
    // follow it.
    EXPECT_TRUE(child->Listener()->Follows(loose));
    delete loose;
    EXPECT_FALSE(child->Listener()->Follows(loose));
    EXPECT_TRUE(log.codes.empty());
    ASSERT_TRUE(child->RemoveItem(item));
    EXPECT_EQ(log.codes, std::vector<int32_t>{kNotifyItemRemoved});
    root.RemoveListener(&log);
  });
}

TEST(MediaListTest, IdsCountFromTwentyAndFindByIdSearchesDepthFirst) {
  PlayerDevice dev;
  dev.Run([] {
    std::vector<std::unique_ptr<CMediaList>> five;
    // The five lists take ids 20 to 24, so the next one gets 25. Other tests create lists too, so
    // these numbers need the count to start afresh here.
    for (int i = 0; i < 5; ++i) five.push_back(std::make_unique<CMediaList>());
    EXPECT_EQ(five.front()->GetId(), 20);
    CMediaList sixth;
    EXPECT_EQ(sixth.GetId(), 25);
    auto* a = new CMediaList(u"a", &sixth);
    auto* b = new CMediaList(u"b", a);
    sixth.InsertChild(a, -1);
    a->InsertChild(b, -1);
    EXPECT_EQ(sixth.FindById(b->GetId()), b);
    EXPECT_EQ(sixth.FindById(999), nullptr);
    CMediaList copy;
    Add(*b, u"\\x.mp4");
    // The copy reaches all levels: the item x sits in b, two lists below the one copied.
    sixth.CopyTo(&copy);
    ASSERT_EQ(copy.GetChildCount(), 1);
    ASSERT_EQ(copy.GetChild(0)->GetChildCount(), 1);
    EXPECT_EQ(copy.GetChild(0)->GetChild(0)->GetItem(0)->GetName(), u"x");
  });
}

TEST(UserPlayListTest, ItemsOfMissingFilesAreHiddenFromTheView) {
  PlayerDevice dev;
  dev.Run([] {
    CUserPlayList list(u"MyList");
    CMediaItem* a = Add(list, u"\\a.mp4");
    CMediaItem* b = Add(list, u"\\b.mp4");
    CMediaItem* c = Add(list, u"\\c.mp4");
    // The view closes the gap: c moves from position 2 to 1, and IndexOf counts in the same way,
    // giving -1 for the hidden item.
    b->SetValid(false);
    EXPECT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItem(0), a);
    EXPECT_EQ(list.GetItem(1), c);
    EXPECT_EQ(list.GetItem(2), nullptr);
    EXPECT_EQ(list.IndexOf(c), 1);
    EXPECT_EQ(list.IndexOf(b), -1);
  });
}

// ---- now playing ----

TEST(NowPlayingTest, FillTakesNonPhotosAndPicksTheCurrentItem) {
  PlayerDevice dev;
  dev.Run([] {
    CMediaList source;
    Add(source, u"\\p1.jpg", kMediaPhoto);
    Add(source, u"\\v1.mp4", kMediaVideo)->SetChecked(true);
    Add(source, u"\\p2.jpg", kMediaPhoto)->SetChecked(true);
    Add(source, u"\\a1.mp3", kMediaAudio);
    CNowPlayingList queue;
    EXPECT_EQ(queue.GetId(), 4);
    Log log;
    queue.AddListener(&log);
    // Position 1 counts in the filled queue, not in the source: without the photos the queue is
    // v1, a1, so a1 becomes current, although v1 is at 1 in the source.
    ASSERT_TRUE(queue.Fill(&source, 1, true));
    EXPECT_EQ(Names(queue), (std::vector<std::string>{"v1", "a1"}));
    EXPECT_EQ(queue.GetCurrent(), queue.GetItem(1));
    EXPECT_EQ(log.codes, std::vector<int32_t>{kNotifyQueueFilled});
    // p2 is checked as well but stays out, because photos are dropped whichever items are asked
    // for.
    queue.Fill(&source, 0, false);  // the selected ones only
    EXPECT_EQ(Names(queue), (std::vector<std::string>{"v1"}));
    // Parameter 93 holds the position used when Fill is given -1. Here 1 picks a1; the 7 below
    // lies past the two items.
    TheRegMng().SetIntValue(93, 1);
    queue.Fill(&source, -1, true);  // stored position
    EXPECT_EQ(queue.GetCurrent()->GetName(), u"a1");
    TheRegMng().SetIntValue(93, 7);
    queue.Fill(&source, -1, true);  // none there: the first
    EXPECT_EQ(queue.GetCurrent()->GetName(), u"v1");
    CMediaList photos;
    Add(photos, u"\\p.jpg", kMediaPhoto);
    log.Clear();
    // A source with nothing playable still replaces the old queue, clears the current item and
    // sends the code.
    queue.Fill(&photos, 0, true);
    EXPECT_EQ(queue.GetItemCount(), 0);
    EXPECT_EQ(queue.GetCurrent(), nullptr);
    EXPECT_EQ(log.codes, std::vector<int32_t>{kNotifyQueueFilled});
    queue.RemoveListener(&log);
  });
}

TEST(NowPlayingTest, StepWrapsAroundAndNeedsItems) {
  PlayerDevice dev;
  dev.Run([] {
    CNowPlayingList queue;
    EXPECT_FALSE(queue.Step(true));
    CMediaItem* a = Add(queue, u"\\a.mp4");
    EXPECT_TRUE(queue.Step(false));  // back without a current item: none
    EXPECT_EQ(queue.GetCurrent(), nullptr);
    // Forward without a current item starts at the first one.
    EXPECT_TRUE(queue.Step(true));
    EXPECT_EQ(queue.GetCurrent(), a);
    EXPECT_TRUE(queue.Step(true));  // one item: stays
    EXPECT_EQ(queue.GetCurrent(), a);
    CMediaItem* b = Add(queue, u"\\b.mp4");
    CMediaItem* c = Add(queue, u"\\c.mp4");
    struct Move {
      bool forward;
      CMediaItem* expected;
    };
    // Starting from a, forward goes b, c and wraps to a; back then wraps to c and goes on to b.
    for (const Move m : {Move{true, b}, Move{true, c}, Move{true, a}, Move{false, c}, Move{false, b}}) {
      EXPECT_TRUE(queue.Step(m.forward));
      EXPECT_EQ(queue.GetCurrent(), m.expected);
    }
    Log log;
    queue.AddListener(&log);
    queue.Next();
    queue.Prev();
    EXPECT_EQ(log.codes, (std::vector<int32_t>{kNotifyQueueNext, kNotifyQueuePrev}));
    CMediaItem stranger(nullptr);
    EXPECT_FALSE(queue.SetCurrent(&stranger));
    // Removing the current item leaves the queue without one; it does not move on to a neighbour.
    queue.RemoveItem(queue.GetCurrent());
    EXPECT_EQ(queue.GetCurrent(), nullptr);
    queue.RemoveListener(&log);
  });
}

TEST(NowPlayingTest, AdvanceInOrderAndShuffled) {
  PlayerDevice dev;
  dev.Run([] {
    CNowPlayingList queue;
    CMediaItem* a = Add(queue, u"\\a.mp4");
    queue.SetCurrent(a);
    queue.SetShuffle(true);
    EXPECT_TRUE(queue.Advance());  // one item, also under shuffle
    EXPECT_EQ(queue.GetCurrent(), a);
    CMediaItem* b = Add(queue, u"\\b.mp4");
    // Repeated because the choice is random: a single round could pass by luck.
    for (int i = 0; i < 20; ++i) {  // two items: always the other one
      CMediaItem* before = queue.GetCurrent();
      queue.Advance();
      EXPECT_NE(queue.GetCurrent(), before);
    }
    queue.SetShuffle(false);
    queue.SetCurrent(b);
    // b is the last item, so going on in order wraps to a.
    queue.Advance();
    EXPECT_EQ(queue.GetCurrent(), a);
    // Play-once under shuffle skips played items until all are played.
    CMediaItem* c = Add(queue, u"\\c.mp4");
    c->SetPlayed(false);
    a->SetPlayed(true);
    b->SetPlayed(true);
    queue.SetCurrent(a);
    queue.SetRepeatMode(CNowPlayingList::kPlayOnce);
    queue.SetShuffle(true);
    uint32_t next = 0;
    // The source counts up, so it cannot stay on a played item. It refers to the local next, which
    // is destroyed before the queue; the source set below replaces it first.
    queue.SetRandomSource([&next] { return next++; });
    queue.Advance();
    EXPECT_EQ(queue.GetCurrent(), c);
    // A source stuck on the current item still moves on.
    queue.SetRandomSource([] { return 2u; });
    // Now all three are played, so any item but the current c will do.
    c->SetPlayed(true);
    queue.Advance();
    EXPECT_NE(queue.GetCurrent(), c);
  });
}

TEST(NowPlayingTest, SettingsPersistThroughParameters) {
  PlayerDevice dev;
  dev.Run([] {
    TheRegMng().SetIntValue(4, 0);
    TheRegMng().SetIntValue(5, 1);
    {
      // The parameters are written before the queue exists, and the inner block destroys it before
      // the values are read back below.
      CNowPlayingList queue;
      EXPECT_EQ(queue.GetRepeatMode(), CNowPlayingList::kRepeatQueue);  // a stored 0 reads as 2
      EXPECT_TRUE(queue.GetShuffle());
      EXPECT_EQ(queue.GetDisplayTitle(), u"Can't Find Text!!!");
      Add(queue, u"\\a.mp4");
      queue.SetCurrent(Add(queue, u"\\b.mp4"));
      EXPECT_EQ(queue.GetDisplayTitle(), u"b");
      queue.SetRepeatMode(CNowPlayingList::kRepeatItem);
      queue.SetShuffle(false);
      queue.StorePlayPosition(1234);
      EXPECT_EQ(TheRegMng().GetIntValue(92, 0), 1234);
      EXPECT_EQ(TheRegMng().GetIntValue(91, 0), 1);
    }
    // The second arguments here differ from the expected values, so a match has to come from what
    // was stored. 93 holds the position of b, the current item.
    EXPECT_EQ(TheRegMng().GetIntValue(93, -1), 1);
    EXPECT_EQ(TheRegMng().GetIntValue(4, -1), 4);
    EXPECT_EQ(TheRegMng().GetIntValue(5, -1), 0);
    EXPECT_EQ(TheRegMng().GetIntValue(90, -1), 0);
  });
}

}  // namespace
}  // namespace kinolet::media_list_test
