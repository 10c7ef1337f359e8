// Phone-book download from the simulated phone: both stores, refusals, a cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bluetooth/namebook/namebook_exports.h"
#include "bluetooth/namebook/namebook_module.h"
#include "bluetooth/pairlink/cbt.h"
#include "ce/loader.h"
#include "ce/sim/catalogue.h"
#include "bluetooth/pairlink/tests/bt_fixture.h"

namespace {

using pairlink_test::BtDevice;
using pairlink_test::EventWindow;
using pairlink_test::RecordingSink;

// An entry whose name is 60 bytes long is dropped when it is parsed, so a contact of this name
// must reach neither the sink nor the contacts library, although its number is sound.
const std::string kLongName(60, 'X');

// The store and contact lines passed in have to repeat the address given here, since that is the
// phone the helpers below connect to.
std::string Scenario(const std::string& stores) {
  return "phone address=00112233AABB name=\"Anna\" accept=2,5\n" + stores;
}

// Connects the hands-free profile of the scenario's phone.
void Connect(CBT& bt, EventWindow& w) {
  // A failed ASSERT leaves only this helper, not its caller. A test that must stop with it wraps
  // the call in ASSERT_NO_FATAL_FAILURE.
  ASSERT_TRUE(bt.ConnectPhoneAddress("00112233AABB"));
  ASSERT_TRUE(w.WaitFor([&] { return bt.GetHFPState() == BT_HFP_CONNECTED; }, 5000));
}

// Connects to the scenario's phone and starts the phone-book download into `sink`.
void StartDownload(CBT& bt, EventWindow& w, RecordingSink& sink) {
  // The order matters: the window must exist before its handle is passed on, the target must be
  // set before connecting or the early events are missed, and the sink must be in place before the
  // download, which otherwise goes to the contacts library.
  w.Create();
  bt.SetMsgTarget(w.hwnd);
  bt.SetPhonebookSink(&sink);
  Connect(bt, w);
  ASSERT_TRUE(bt.DownloadPhonebook());
}

// Five contacts go in and four come out. The dropped one sits in the middle of the first store, so
// the test also shows that an unusable entry neither ends its store nor disturbs those after it.
TEST(PairlinkPhonebook, DownloadsBothStoresAndDropsTheLongName) {
  BtDevice dev("pb_both", Scenario("store phone=00112233AABB store=1 format=1\n"
                                   "contact phone=00112233AABB store=1 name=\"Bob Smith\" number=0123456789\n"
                                   "contact phone=00112233AABB store=1 name=\"" +
                                   kLongName +
                                   "\" number=555\n"
                                   "contact phone=00112233AABB store=1 name=\"Carol\" number=+49301234567\n"
                                   "store phone=00112233AABB store=2 format=2\n"
                                   "contact phone=00112233AABB store=2 name=\"Dave\" number=0987654321\n"
                                   "contact phone=00112233AABB store=2 name=\"\xC3\x89mile\" number=+33123\n"));
  // Declared outside Run so that its contents can still be compared once the window and bt are
  // gone.
  RecordingSink sink;
  dev.Run([&] {
    EventWindow w;
    CBT bt(true);
    ASSERT_NO_FATAL_FAILURE(StartDownload(bt, w, sink));
    ASSERT_TRUE(w.WaitFor([&] { return sink.Saves() == 1; }, 20000));
    // One state for each store as it begins, then 0 at the end.
    EXPECT_EQ(w.Values(BT_EVT_PHONEBOOK_STATE), (std::vector<intptr_t>{1, 2, 0}));
    // The running number continues across the stores and skips nothing for the dropped entry: Bob
    // Smith 1, Carol 2, Dave 3, Émile 4.
    EXPECT_EQ(w.Values(BT_EVT_CONTACT_SAVED), (std::vector<intptr_t>{1, 2, 3, 4}));
    EXPECT_EQ(bt.GetPhoneBookDownloadCount(), 4);
  });
  const auto got = sink.Contacts();
  // The scenario text is UTF-8, so the bytes C3 89 must come back as the single unit U+00C9. Store
  // 2 uses format 2, which carries names as hexadecimal digits.
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"Bob Smith", u"0123456789"}, {u"Carol", u"+49301234567"}, {u"Dave", u"0987654321"}, {u"\u00C9mile", u"+33123"}};
  EXPECT_EQ(got, expected);
  EXPECT_NE(dev.CommandIndex("(PP)"), -1);
}

// Two stores of 1000 entries, one in each format: far more than the port's receive queue holds
// while the second store is asked for. Every entry arrives, in order.
TEST(PairlinkPhonebook, EveryEntryOfTwoLargeStoresArrives) {
  std::string stores;
  std::vector<std::pair<std::u16string, std::u16string>> expected;
  for (int store = 1; store <= 2; ++store) {
    stores += "store phone=00112233AABB store=" + std::to_string(store) + " format=" + std::to_string(store) + "\n";
    for (int i = 0; i < 1000; ++i) {
      const std::string name = "Person " + std::to_string(store) + "-" + std::to_string(i);
      // Numbers are unique over both stores, 10100000 to 10100999 and then 10200000 to 10200999,
      // so a lost, doubled or swapped entry shows up in the final comparison.
      const std::string number = std::to_string(10000000 + store * 100000 + i);
      stores += "contact phone=00112233AABB store=" + std::to_string(store) + " name=\"" + name +
                "\" number=" + number + "\n";
      // Copying char by char into UTF-16 is right only because these names and numbers are plain
      // ASCII.
      expected.emplace_back(std::u16string(name.begin(), name.end()), std::u16string(number.begin(), number.end()));
    }
  }
  BtDevice dev("pb_large", Scenario(stores));
  RecordingSink sink;
  dev.Run([&] {
    EventWindow w;
    CBT bt(true);
    ASSERT_NO_FATAL_FAILURE(StartDownload(bt, w, sink));
    // On a timeout the message gives the number of contacts that had arrived, which tells a stall
    // from a slow run.
    ASSERT_TRUE(w.WaitFor([&] { return sink.Saves() == 1; }, 120000)) << sink.Contacts().size();
    EXPECT_EQ(w.Values(BT_EVT_PHONEBOOK_STATE), (std::vector<intptr_t>{1, 2, 0}));
    EXPECT_EQ(bt.GetPhoneBookDownloadCount(), 2000);
  });
  EXPECT_EQ(sink.Contacts(), expected);
}

// Names of format 1 are in the device's code page, Windows-1252, not Latin-1.
TEST(PairlinkPhonebook, EightBitNamesReadInTheDevicesCodePage) {
  // The euro sign is byte 0x80 in Windows-1252 but a control character in Latin-1, and the letters
  // S and Z with caron and the OE ligature differ likewise. The é is 0xE9 in both and serves as
  // the control. Store 2 checks format 3 with the curly quotes, 0x93 and 0x94.
  BtDevice dev("pb_cp1252",
               Scenario("store phone=00112233AABB store=1 format=1\n"
                        "contact phone=00112233AABB store=1 name=\"\xE2\x82\xAC \xC5\xA0 \xC5\xBD "
                        "\xC5\x92 \xC3\xA9\" number=0123\n"
                        "store phone=00112233AABB store=2 format=3\n"
                        "contact phone=00112233AABB store=2 name=\"\xE2\x80\x9Cq\xE2\x80\x9D\" number=0456\n"));
  RecordingSink sink;
  dev.Run([&] {
    EventWindow w;
    CBT bt(true);
    ASSERT_NO_FATAL_FAILURE(StartDownload(bt, w, sink));
    ASSERT_TRUE(w.WaitFor([&] { return sink.Saves() == 1; }, 20000));
  });
  const std::vector<std::pair<std::u16string, std::u16string>> expected = {
      {u"\u20AC \u0160 \u017D \u0152 \u00E9", u"0123"}, {u"\u201Cq\u201D", u"0456"}};
  EXPECT_EQ(sink.Contacts(), expected);
}

// The same download without a sink, so the entries take the default way into the contacts library
// and are read back through its own functions.
TEST(PairlinkPhonebook, DownloadsIntoTheContactsLibrary) {
  BtDevice dev("pb_namebook", Scenario("store phone=00112233AABB store=1 format=1\n"
                                       "contact phone=00112233AABB store=1 name=\"Bob Smith\" number=0123456789\n"
                                       "contact phone=00112233AABB store=1 name=\"" +
                                       kLongName +
                                       "\" number=555\n"
                                       "store phone=00112233AABB store=2 format=2\n"
                                       "contact phone=00112233AABB store=2 name=\"\xC3\x89mile\" number=+33123\n"));
  ASSERT_TRUE(Namebook_Install(*dev.device));
  // The database file looked for at the end lies in the folder of this program path.
  ce::sim::SetProgramPath(*dev.phone, u"\\ShellDisk\\Shell\\Phonedeck.exe");
  dev.Run([&] {
    const ce::HMODULE namebook = ce::LoadLibrary(u"\\Windows\\Namebook.dll");
    ASSERT_TRUE(namebook);
    {
      EventWindow w;
      w.Create();
      CBT bt(true);  // downloads go to the contacts library by default
      bt.SetMsgTarget(w.hwnd);
      Connect(bt, w);
      ASSERT_TRUE(bt.DownloadPhonebook());
      // With no sink to count saves, the full sequence of states marks the end. The comparison is
      // exact, so an extra or repeated state makes the wait time out.
      ASSERT_TRUE(w.WaitFor([&] { return w.Values(BT_EVT_PHONEBOOK_STATE) == std::vector<intptr_t>{1, 2, 0}; }, 20000));
      ASSERT_EQ(LumPimGetItemCount(), 2);
      PimContactFields f{};
      ASSERT_TRUE(LumPimGetContactByPhone(u"+33123", &f));
      EXPECT_EQ(std::u16string(f.text[0]), u"\u00C9mile");
      ASSERT_TRUE(LumPimGetContactByPhone(u"0123456789", &f));
      EXPECT_EQ(std::u16string(f.text[0]), u"Bob Smith");
      // The whole of "Bob Smith" stays in the first field; it is not split at the space.
      EXPECT_EQ(std::u16string(f.text[1]), u"");
    }
    // The inner scope has closed, so bt, which stores through this library, is destroyed before
    // the library is released.
    ce::FreeLibrary(namebook);
  });
  EXPECT_TRUE(dev.HostFileExists("ShellDisk/Shell/Contacts.db"));
}

// A store refused by the phone ends the download at once with the refusal's word, the first store
// as the second; nothing of the new book is kept.
TEST(PairlinkPhonebook, RefusedStoresEndTheDownload) {
  const struct {
    int store;
    const char* answer;
    intptr_t event;
  } cases[] = {
      {1, "Z2", PB_PHONE_BUSY}, {1, "Z6", PB_NOT_SUPPORTED}, {2, "Z2", PB_PHONE_BUSY}, {2, "Z6", PB_NOT_SUPPORTED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.store) + " " + c.answer);
    const std::string store = std::to_string(c.store);
    // Ann is always in store 1. When store 2 is the one refused, she has already been received,
    // and the checks on the sink show that even then nothing is saved.
    BtDevice dev(std::string("pb_") + store + c.answer,
                 Scenario("store phone=00112233AABB store=" + store + " answer=" + c.answer +
                          "\ncontact phone=00112233AABB store=1 name=\"Ann\" number=0170001\n"));
    RecordingSink sink;
    dev.Run([&] {
      EventWindow w;
      w.Create();
      CBT bt(true);
      bt.SetMsgTarget(w.hwnd);
      bt.SetPhonebookSink(&sink);
      Connect(bt, w);
      bt.DownloadPhonebook();
      ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_PHONEBOOK_STATE, c.event); }, 8000));
      // Taken before the sleep, as it is compared below with the time of the request. The sleep
      // then gives a stray later state time to appear.
      const uint32_t told = ce::GetTickCount();
      ce::Sleep(3000);
      // Nothing but the idle state after the refusal: no store said to be under way.
      const std::vector<intptr_t> states = w.Values(BT_EVT_PHONEBOOK_STATE);
      const auto refusal = std::find(states.begin(), states.end(), c.event);
      ASSERT_NE(refusal, states.end());
      for (auto it = refusal + 1; it != states.end(); ++it)
        EXPECT_EQ(*it, PB_IDLE) << "the download goes on after the refusal";
      // (PS) asks for the first store and (PP) for the second.
      const std::string asked = c.store == 1 ? "(PS)" : "(PP)";
      for (const btsim::LogEntry& e : dev.sim->Log())
        if (e.fromDevice && e.text == asked) {
          // The subtraction is unsigned: a refusal told before the request was sent would wrap to
          // a huge value and fail too.
          EXPECT_LT(told - e.deviceMs, 500u) << "the refusal is told late";
        }
      if (c.store == 1) {
        EXPECT_EQ(dev.CommandIndex("(PP)"), -1);
      }
    });
    EXPECT_EQ(sink.Saves(), 0);
    EXPECT_EQ(sink.Discards(), 1) << "the stored book is read back";
  }
}

// A module restart between the stores interrupts the download: the restarted module is not asked
// for the second store, and the book stays as it was.
TEST(PairlinkPhonebook, AModuleRestartBetweenTheStoresInterruptsTheDownload) {
  const std::string stores =
      "contact phone=00112233AABB store=1 name=\"Ann\" number=0170001\n"
      "contact phone=00112233AABB store=2 name=\"Bob\" number=0170002\n";
  uint64_t asked = 0, ended = 0;  // the second store's request and the first one's end, unfaulted
  {
    // A first run without a fault measures when the gap between the stores falls. The second run
    // can use these times only because both follow the same course up to the restart.
    BtDevice dev("pb_clean", Scenario(stores));
    RecordingSink sink;
    dev.Run([&] {
      EventWindow w;
      CBT bt(true);
      ASSERT_NO_FATAL_FAILURE(StartDownload(bt, w, sink));
      ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_PHONEBOOK_STATE, PB_IDLE); }, 15000));
    });
    for (const btsim::LogEntry& e : dev.sim->Log()) {
      // Only the first <Be> counts; without the test for 0, a later one would overwrite the end of
      // the first store.
      if (!e.fromDevice && e.text == "<Be>" && ended == 0) ended = e.deviceMs;
      if (e.fromDevice && e.text == "(PP)") asked = e.deviceMs;
    }
    // A gap of more than a second keeps the restart at least half a second away from either
    // neighbour.
    ASSERT_TRUE(ended != 0 && asked > ended + 1000);
  }
  // The restart goes in the middle of the gap: with an end at 6000 and a request at 8000 it would
  // come at 7000.
  BtDevice dev("pb_restart", Scenario(stores), "restart t=" + std::to_string((ended + asked) / 2) + "\n");
  RecordingSink sink;
  dev.Run([&] {
    EventWindow w;
    CBT bt(true);
    ASSERT_NO_FATAL_FAILURE(StartDownload(bt, w, sink));
    ASSERT_TRUE(w.WaitFor([&] { return w.Has(BT_EVT_PHONEBOOK_STATE, PB_STREAM_BROKEN); }, 15000))
        << dev.sim->LogText();
    // Long enough for a request for the second store, or a further state, to show itself if the
    // download had gone on.
    ce::Sleep(5000);
    EXPECT_EQ(w.Values(BT_EVT_PHONEBOOK_STATE).back(), PB_STREAM_BROKEN);
    EXPECT_FALSE(w.Has(BT_EVT_PHONEBOOK_STATE, PB_NOT_SUPPORTED));
  });
  EXPECT_EQ(dev.CommandIndex("(PP)"), -1);
  EXPECT_EQ(sink.Saves(), 0);
}

// A hundred entries keep the first store busy long enough for the cancel to land inside it.
TEST(PairlinkPhonebook, CancelDuringTheFirstStore) {
  std::string stores = "store phone=00112233AABB store=1 format=1\n";
  for (int i = 0; i < 100; ++i)
    stores += "contact phone=00112233AABB store=1 name=\"Person " + std::to_string(i) +
              "\" number=" + std::to_string(1000 + i) + "\n";
  BtDevice dev("pb_cancel", Scenario(stores));
  RecordingSink sink;
  dev.Run([&] {
    EventWindow w;
    CBT bt(true);
    ASSERT_NO_FATAL_FAILURE(StartDownload(bt, w, sink));
    ASSERT_TRUE(w.WaitFor([&] { return sink.Contacts().size() >= 3; }, 5000));
    ASSERT_TRUE(bt.CancelDownloadPhonebook());
    // Read without waiting: the idle state must have been delivered by the time the cancel
    // returns.
    EXPECT_EQ(w.Values(BT_EVT_PHONEBOOK_STATE).back(), PB_IDLE);
    // The two bounds prove that the cancel came in mid-store. The count outlives the cancel,
    // whereas the sink is emptied.
    EXPECT_GT(bt.GetPhoneBookReceivedCount(), 2);
    EXPECT_LT(bt.GetPhoneBookReceivedCount(), 100);
    ce::Sleep(5000);
    EXPECT_TRUE(sink.Contacts().empty()) << "nothing more is taken after the cancel";
    EXPECT_EQ(sink.Saves(), 0) << "a part of the book never replaces the stored one";
    EXPECT_EQ(sink.Discards(), 1) << "the stored book is read back";
    // The next download starts at once: the cancel left the ended event set.
    const ce::DWORD before = ce::GetTickCount();
    // This comes after the checks on the sink because a new download would change what they see.
    // The limit applies to the call itself, not to the download.
    ASSERT_TRUE(bt.DownloadPhonebook());
    EXPECT_LT(ce::GetTickCount() - before, 1000u);
  });
  EXPECT_NE(dev.CommandIndex("(PQ)"), -1);
  // Holds for both downloads: the second has only just begun when bt is destroyed.
  EXPECT_EQ(dev.CommandIndex("(PP)"), -1);
}

}  // namespace
