// The contact list on the device: buttons by mode and phone state, the picker for another
// program, deleting several contacts (a save after each, reloads elsewhere) and the call-out's
// registry strings and event.
#include <atomic>

#include "bluetooth/contacts/tests/contacts_fixture.h"
#include "ce/sim/storage.h"

namespace contacts_test {
namespace {

using Id = contacts::CContactsListDlg::Id;

// The directory is declared before the device, so it is made first and removed only after the
// device that works in it is gone.
class ListTest : public ::testing::Test {
 protected:
  ce::test::TempDir dir_;
  ContactsDevice dev_{dir_};
};

// Seeded out of order, but the list shows them by first name: rows 0 to 4 are Anna, Bert, Carl,
// Dora and Emil. The row numbers in the tests below count on that; row 2, for example, is Carl
// with 0333.
const std::vector<Person> kPeople = {{u"Dora", u"Dietz", u"0444"},
                                     {u"Anna", u"Arndt", u"0111"},
                                     {u"Carl", u"Cramer", u"0333"},
                                     {u"Bert", u"Brandt", u"0222"},
                                     {u"Emil", u"Ernst", u"0555"}};

// The cases share one running program, so each needs the list to open with nothing selected: the
// first case taps row 1, and the second expects call-out and delete to be disabled again.
TEST_F(ListTest, ButtonsFollowTheModeTheSelectionAndThePhone) {
  Partner peer(dev_.Device(), u"Peer", true);
  Seed(peer, kPeople);
  dev_.Start();
  ce::sim::InsertStorageCard(dev_.Device());
  struct Case {
    const char* name;
    int mode;
    ce::DWORD bluetooth;
    const char16_t* profile;
    bool select;
    // A button named in one or more of these lists must be visible. Being in `shown` alone says
    // nothing about whether it is enabled, which is why the case without a phone names call-out
    // and sync under `disabled`: greyed, but still on screen.
    std::vector<Id> shown, enabled, disabled;
  } cases[] = {
      {"browse, connected, one selected",
       0,
       3,
       u"2",
       true,
       {Id::kCallOut, Id::kSync, Id::kDelete, Id::kNew},
       {Id::kCallOut, Id::kSync, Id::kDelete, Id::kNew},
       {}},
      {"browse, connected, none selected",
       0,
       3,
       u"2",
       false,
       {Id::kCallOut, Id::kSync, Id::kDelete, Id::kNew},
       {Id::kSync, Id::kNew},
       {Id::kCallOut, Id::kDelete}},
      {"browse, no phone", 0, 1, u"0", true, {Id::kNew}, {Id::kDelete}, {Id::kCallOut, Id::kSync}},
      {"browse, phone on dial-up", 0, 3, u"8", true, {Id::kNew}, {Id::kDelete}, {Id::kCallOut, Id::kSync}},
      {"pick one", 1, 3, u"2", true, {Id::kSet}, {}, {}},
      {"pick several", 2, 3, u"2", true, {Id::kSet}, {}, {}},
      {"export, card in, one selected",
       3,
       3,
       u"2",
       true,
       {Id::kExport, Id::kSelectAll},
       {Id::kExport, Id::kSelectAll},
       {}},
      {"export, card in, none selected",
       3,
       3,
       u"2",
       false,
       {Id::kExport, Id::kSelectAll},
       {Id::kSelectAll},
       {Id::kExport}},
  };
  // No case names kInvertSelect, so the loop below expects it to be hidden in every mode.
  const std::vector<Id> all = {Id::kCallOut, Id::kSync,   Id::kSet,       Id::kNew,
                               Id::kDelete,  Id::kExport, Id::kSelectAll, Id::kInvertSelect};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dev_.SetFlag(u"BluetoothStatus", c.bluetooth);
    dev_.SetText(u"Platform", u"LatConnProfile", c.profile);
    dev_.Send(WM_AP_CONTACTS_SHOW, static_cast<ce::WPARAM>(c.mode));
    if (c.select) dev_.Tap(RowPoint(1));
    dev_.Wait(300);  // the phone poll
    for (Id id : all) {
      const bool expected = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end() ||
                            std::find(c.enabled.begin(), c.enabled.end(), id) != c.enabled.end() ||
                            std::find(c.disabled.begin(), c.disabled.end(), id) != c.disabled.end();
      EXPECT_EQ(dev_.Visible(id), expected) << "button " << id;
    }
    for (Id id : c.enabled) EXPECT_TRUE(dev_.Enabled(id)) << "button " << id;
    for (Id id : c.disabled) EXPECT_FALSE(dev_.Enabled(id)) << "button " << id;
    // Leaves the mode before the next case opens the list again. A right edge of 0 is how these
    // tests recognise a window that is out of view.
    dev_.Tap(kTapReturn);
    EXPECT_EQ(dev_.Rect(shell::kTitleContacts).right, 0) << "the return button shrinks the window";
  }
}

// What the Delete button looks like follows the selection: disabled with none, enabled with one.
TEST_F(ListTest, DeleteLooksAsItWorks) {
  Partner peer(dev_.Device(), u"Peer", true);
  Seed(peer, kPeople);
  dev_.Start();
  dev_.Send(WM_AP_CONTACTS_SHOW, 0);
  dev_.Wait(300);
  const ce::RECT del{kTapDelete.x - 20, kTapDelete.y - 12, kTapDelete.x + 20, kTapDelete.y + 12};
  ASSERT_FALSE(dev_.Enabled(Id::kDelete));
  // The screen as it stands is compared with the same area after a repaint. They would differ if
  // the button changed state without being drawn again.
  const auto [noneShown, noneFresh] = dev_.ShownAndRepainted(del);
  EXPECT_EQ(noneShown.argb, noneFresh.argb) << "none selected";
  dev_.Tap(RowPoint(1));
  dev_.Wait(300);
  ASSERT_TRUE(dev_.Enabled(Id::kDelete));
  const auto [oneShown, oneFresh] = dev_.ShownAndRepainted(del);
  EXPECT_EQ(oneShown.argb, oneFresh.argb) << "one selected";
  EXPECT_NE(oneFresh.argb, noneFresh.argb) << "enabled and disabled look apart";
  dev_.Tap(RowPoint(1));  // unselected again
  dev_.Wait(300);
  ASSERT_FALSE(dev_.Enabled(Id::kDelete));
  // Only the picture on screen counts here: it must have gone back to the disabled look captured
  // at the start.
  EXPECT_EQ(dev_.ShownAndRepainted(del).first.argb, noneFresh.argb);
}

// A picker call blocks its caller until the user ends the pick, so the call runs on a thread of
// the other program while the test does the tapping.
TEST_F(ListTest, APickStoresThePositionsRestoresTheWriterAndReleasesTheCaller) {
  Partner peer(dev_.Device(), u"Peer", true);
  Seed(peer, kPeople);
  Partner writer(dev_.Device(), u"Bluetooth WRITE SMS", false, 480, 272);
  dev_.Start();
  struct Case {
    const char* name;
    int mode;
    std::vector<int> rows;
    ce::POINT end;
    // The stored form is two bytes for each position, low byte first, in list order and not in tap
    // order: rows tapped as 4, 0, 2 give 0,0 2,0 4,0.
    std::vector<uint8_t> stored;
  } cases[] = {
      {"one for the SMS writer", 1, {3}, kTapSet, {3, 0}},
      {"several", 2, {4, 0, 2}, kTapSet, {0, 0, 2, 0, 4, 0}},
      {"returned", 2, {1}, kTapReturn, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -1 means that the call has not returned yet. The thread writes to this local, so the round
    // has to see the answer before it ends.
    std::atomic<int> answered{-1};
    peer.Process().StartThread([&answered, &c] {
      answered = LumPimSelectContacts(c.mode, 0);
      return ce::DWORD{0};
    });
    // The list must fill the 480 pixel wide screen before the taps, or they would land on whatever
    // is shown at that moment.
    ASSERT_TRUE(dev_.WaitFor([&] { return dev_.Rect(shell::kTitleContacts).right == 480; }, 3000));
    if (c.mode == 1) {
      EXPECT_EQ(dev_.Rect(u"Bluetooth WRITE SMS").right, 0) << "the writer is out of view";
    }
    for (int row : c.rows) dev_.Tap(RowPoint(row));
    EXPECT_EQ(answered.load(), -1) << "the caller waits";
    dev_.Tap(c.end);
    ASSERT_TRUE(dev_.WaitFor([&] { return answered.load() != -1; }, 3000));
    // The call gives 1 after the return button too. A caller can tell that nothing was picked only
    // by the empty stored selection.
    EXPECT_EQ(answered.load(), 1);
    EXPECT_EQ(dev_.SelectedItems(), c.stored);
    EXPECT_EQ(dev_.Rect(shell::kTitleContacts).right, 0);
    EXPECT_EQ(dev_.Rect(u"Bluetooth WRITE SMS").right, 480) << "the writer keeps or gets back the screen";
    int selected = -1;
    // No selection may remain, or the next pick would begin with rows already marked.
    dev_.InContacts([&](contacts::CContactsListDlg& page) { selected = page.List().GetCurrentSelectedNums(); });
    EXPECT_EQ(selected, 0);
  }
}

// Deletes rows 0, 2 and 4 (Anna, Carl, Emil). Positions shift as contacts go: removing 0 and then
// 2 in ascending order would take Anna and then Dora, so the names left over show whether the
// right ones were hit.
TEST_F(ListTest, DeletingThreeSelectedContactsReachesTheFileAndTheOtherPrograms) {
  Partner peer(dev_.Device(), u"Peer", true);
  Seed(peer, kPeople);
  dev_.Start();
  dev_.Send(WM_AP_CONTACTS_SHOW, 0);
  dev_.InContacts([](contacts::CContactsListDlg& page) {
    page.List().SetIfMultiSelect(true);
    for (int item : {0, 2, 4}) page.List().SetItemSelected(item, true);
  });
  dev_.Wait(300);
  // Forgets what arrived during the start, so that the reload counted below comes from the
  // deletion.
  peer.Clear();
  dev_.Tap(kTapDelete);
  ASSERT_TRUE(dev_.Answer(true));
  dev_.Wait(500);
  // The library's watcher merges saves that follow each other closely into one reload.
  EXPECT_GE(peer.Messages(WM_AP_CONTACTS_RELOADED).size(), 1u) << "the other program reloads";
  std::vector<std::u16string> left;
  // Read inside the other program, so the names come from its own view of the contacts and not
  // from that of the list.
  peer.Run([&] {
    PimContactFields f;
    for (int i = 0; i < LumPimGetItemCount(); ++i)
      if (LumPimGetContact(i, &f)) left.push_back(f.text[kPimFirstName]);
  });
  EXPECT_EQ(left, (std::vector<std::u16string>{u"Bert", u"Dora"}));
  EXPECT_EQ(dev_.Count(), 2);
  const auto file = ReadContactsFile(dev_.Device().FileSystemRoot() / "ShellDisk/Shell/Contacts.db");
  ASSERT_EQ(file.size(), 2u);
}

// The two registry strings are written in both phone states; only the event depends on the
// connection.
TEST_F(ListTest, CallOutWritesTheContactAndSignalsThePhoneOnlyWhileConnected) {
  Partner peer(dev_.Device(), u"Peer", true);
  Seed(peer, kPeople);
  dev_.Start();
  for (ce::DWORD status : {3u, 1u}) {
    SCOPED_TRACE(status);
    dev_.SetFlag(u"BluetoothStatus", status);
    // Emptied in each round, so that the number found later was written in this round.
    dev_.SetText(u"Platform", u"EventHandsfreeCallout", u"");
    dev_.Send(WM_AP_CONTACTS_SHOW, 0);
    ce::HANDLE event{};
    // Created before the call-out, auto-reset and not signalled. Being named, it can be set from
    // another program.
    dev_.Tester().Run([&] { event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EventHandsfreeCallout"); });
    dev_.Tap(RowPoint(2));
    dev_.Wait(200);
    if (status == 3) {
      ASSERT_TRUE(dev_.Enabled(Id::kCallOut));
    }
    // Called directly and not by a tap, because without a connection the button is disabled and a
    // tap would not get here.
    dev_.InContacts([](contacts::CContactsListDlg& page) { page.OnCallOut(); });
    EXPECT_EQ(dev_.Text(u"EventHandsfreeCallout"), u"0333");
    EXPECT_EQ(dev_.Text(u"EventhandsfreeCallerName"), u"Carl");
    bool signalled = false;
    dev_.Tester().Run([&] {
      // A timeout of 0 only looks at the state: the event stays signalled until a wait takes it,
      // so a signal sent earlier is still seen.
      signalled = ce::WaitForSingleObject(event, 0) == ce::WAIT_OBJECT_0;
      ce::CloseHandle(event);
    });
    EXPECT_EQ(signalled, status == 3);
    dev_.Tap(kTapReturn);
  }
}

TEST_F(ListTest, HoldingNextMovesOneItemEvery50MsUntilRelease) {
  Partner peer(dev_.Device(), u"Peer", true);
  // Forty names, NA to NZ and then NA to NN again, give the list enough rows to scroll through the
  // whole press.
  std::vector<Person> many;
  for (int i = 0; i < 40; ++i)
    many.push_back({u"N" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)), u"", u""});
  Seed(peer, many);
  dev_.Start();
  dev_.Send(WM_AP_CONTACTS_SHOW, 0);
  const ce::POINT next{370, 166};  // "BTN_LIST1_NEXT"
  dev_.Press(next);
  dev_.Wait(500);
  dev_.Release(next);
  int top = -1;
  dev_.InContacts([&](contacts::CContactsListDlg& page) { top = page.List().GetTop(); });
  // 500 ms at one step per 50 ms is 10, plus the one at the press makes 11. The tolerance of 1
  // allows for a timer tick at either edge.
  EXPECT_NEAR(top, 11, 1) << "one step at the press, then one per 50 ms";
  dev_.Wait(500);
  int after = -1;
  dev_.InContacts([&](contacts::CContactsListDlg& page) { after = page.List().GetTop(); });
  EXPECT_EQ(after, top) << "the release stops it";
}

TEST_F(ListTest, ASecondStartLeavesTheFirstInstanceAlone) {
  dev_.Start();
  // A marker value: if the process could not be created, the assertion leaves only the lambda, the
  // marker stays and the check below fails.
  ce::DWORD exitCode = 1234;
  dev_.Timed([&] {
    ce::PROCESS_INFORMATION info{};
    ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Contacts.exe", nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr,
                                  nullptr, nullptr, &info));
    EXPECT_EQ(ce::WaitForSingleObject(info.hProcess, 3000), ce::WAIT_OBJECT_0) << "the second start ends";
    ce::GetExitCodeProcess(info.hProcess, &exitCode);
    ce::CloseHandle(info.hProcess);
    ce::CloseHandle(info.hThread);
  });
  EXPECT_NE(exitCode, 1234u);
  // The same window handle as before, so the first instance was not replaced by a new one.
  EXPECT_EQ(dev_.Find(shell::kTitleContacts), dev_.Window()) << "the first one still runs";
}

}  // namespace
}  // namespace contacts_test
