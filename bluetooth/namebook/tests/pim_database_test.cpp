// The contacts database service through its exports, in one and in several guest processes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "bluetooth/namebook/contacts_protocol.h"
#include "app_shell/lumapilib/lumapi.h"
#include "bluetooth/namebook/tests/namebook_test_device.h"
#include "ce/registry.h"

namespace {

using namebook::test::Fields;
using namebook::test::FieldText;
using namebook::test::NamebookDevice;

// Drives the contacts library through its exported calls inside simulated programs: editing and
// sorting the book, its file and registry values, and what several processes see of one another.
// The single-process tests load the library with WithNamebook and call it directly. The
// multi-process tests start further programs on their own threads, use named events to put the
// steps in order, and record what the window procedures saw through global pointers that the test
// sets before those threads start. The two program paths lie in different folders because the
// default place of the book follows the program that loads the library first.
constexpr const char16_t* kShellProgram = u"\\ShellDisk\\Shell\\Contacts.exe";
constexpr const char16_t* kOtherProgram = u"\\ShellDisk\\Other\\Phone.exe";

// Gives an empty string both when the key cannot be opened and when the value is missing, since
// the buffer starts zeroed.
std::u16string StoredPath() {
  ce::HKEY key;
  char16_t buffer[256] = {};
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, 0, &key) != ce::ERROR_SUCCESS) return u"";
  // The size is in bytes, 512 here, not in characters.
  ce::DWORD size = sizeof buffer;
  ce::RegQueryValueEx(key, kValueContactsDatabasePath, nullptr, nullptr, reinterpret_cast<ce::BYTE*>(buffer), &size);
  ce::RegCloseKey(key);
  return buffer;
}

void StorePath(const std::u16string& path) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, &disposition);
  // The registry wants the length in bytes with the terminator included: the six characters of
  // "\SDMMC" make 2 * (6 + 1) = 14.
  ce::RegSetValueEx(key, kValueContactsDatabasePath, 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(path.c_str()),
                    static_cast<ce::DWORD>(2 * (path.size() + 1)));
  ce::RegCloseKey(key);
}

// Keeps the order of the list, so comparing the result with a literal also checks the sorting.
std::vector<std::u16string> Names(int field) {
  std::vector<std::u16string> out;
  for (int i = 0; i < LumPimGetItemCount(); ++i) {
    PimContactFields f{};
    LumPimGetContact(i, &f);
    out.push_back(FieldText(f, field));
  }
  return out;
}

TEST(PimDatabase, ExportsThirtyOneNamesWithTheOlderAliases) {
  NamebookDevice dev;
  dev.Program(u"p", kShellProgram)->Run([] {
    const ce::HMODULE m = ce::LoadLibrary(u"Namebook.dll");
    ASSERT_TRUE(m);
    const char* names[] = {"LumPimAddContact",
                           "LumPimUpdateContact",
                           "LumPimDeleteContact",
                           "LumPimDeleteAllContact",
                           "LumPimGetItemCount",
                           "LumPimGetContact",
                           "LumPimGetEntireContact",
                           "LumPimGetIndexByUniqueId",
                           "LumPimGetUniqueId",
                           "LumPimGetContactByPhone",
                           "LumPimGetFirstLetterItemIndex",
                           "LumPimSetOrderType",
                           "LumPimGetOrderType",
                           "LumPimContactsSortItem",
                           "LumPimReadDatabase",
                           "LumPimSaveDatabase",
                           "LumPimIsValidVcard",
                           "LumPimAddVcard",
                           "LumPimGetVcardNumbersLeftOut",
                           "LumPimGenerateVCard",
                           "LumPimSetCuurentAppHandle",
                           "LumPimSetContactsAppHandle",
                           "LumPimShowContacts",
                           "LumPimCloseContactsApp",
                           "LumPimSelectContacts",
                           "LumPimGetSelectedItems",
                           "LumPimSetSelectedItems",
                           "LumPimIsValidVcard2005",
                           "LumPimAddVcard2005",
                           "LumPimGetContactByPhone2005",
                           "LumPimGetFirstLetterItemIndex2005",
                           "LumPimGenerateVCard2005"};
    EXPECT_EQ(std::size(names), 32u);
    for (const char* name : names) EXPECT_NE(ce::GetProcAddress(m, name), nullptr) << name;
    for (const char* base : {"LumPimIsValidVcard", "LumPimAddVcard", "LumPimGetContactByPhone",
                             "LumPimGetFirstLetterItemIndex", "LumPimGenerateVCard"}) {
      // Two missing names would compare equal as null, so this check relies on the loop above
      // having found all of them.
      EXPECT_EQ(ce::GetProcAddress(m, base), ce::GetProcAddress(m, (std::string(base) + "2005").c_str()));
    }
    ce::FreeLibrary(m);
  });
}

TEST(PimDatabase, FullBookIndexesAndDeletes) {
  NamebookDevice dev;
  NamebookDevice::WithNamebook(*dev.Program(u"p", kShellProgram), [] {
    // Stops one short of the limit of 400, so that the next add is the last one to succeed.
    for (int i = 0; i < 399; ++i) {
      PimContactFields f = Fields({u"n" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26))});
      ASSERT_TRUE(LumPimAddContact(&f));
    }
    PimContactFields f = Fields({u"last"});
    EXPECT_TRUE(LumPimAddContact(&f));  // the 400th
    EXPECT_FALSE(LumPimAddContact(&f));
    EXPECT_FALSE(LumPimAddVcard(u"\\SDMMC\\any.vcf"));
    EXPECT_FALSE(LumPimAddContact(nullptr));
    // The return value is the number of contacts removed.
    EXPECT_EQ(LumPimDeleteAllContact(), 400);

    for (const char16_t* n : {u"cat", u"ape", u"bee"}) {
      PimContactFields c = Fields({n});
      ASSERT_TRUE(LumPimAddContact(&c));
    }
    EXPECT_EQ(Names(kPimFirstName), (std::vector<std::u16string>{u"ape", u"bee", u"cat"}));
    const int beeId = LumPimGetUniqueId(1);
    EXPECT_EQ(beeId, 402);  // ids are never reused: 400 before, then cat and ape
    // Removing "ape" moves "bee" from index 1 to index 0, while its unique id stays the same. An
    // index is good until the next change of the book, an id beyond it.
    EXPECT_TRUE(LumPimDeleteContact(0));
    EXPECT_EQ(Names(kPimFirstName), (std::vector<std::u16string>{u"bee", u"cat"}));
    EXPECT_EQ(LumPimGetIndexByUniqueId(beeId), 0);
    // Two contacts are left, so 2 is the first index past the end.
    for (int bad : {-1, 2, 100}) {
      SCOPED_TRACE(bad);
      PimContactFields out{};
      EXPECT_FALSE(LumPimDeleteContact(bad));
      EXPECT_FALSE(LumPimUpdateContact(bad, &out));
      EXPECT_FALSE(LumPimGetContact(bad, &out));
      EXPECT_EQ(LumPimGetUniqueId(bad), -1);
    }
    PimContactFields upd = Fields({u"ant"});
    EXPECT_TRUE(LumPimUpdateContact(1, &upd));  // cat -> ant sorts first
    EXPECT_EQ(Names(kPimFirstName), (std::vector<std::u16string>{u"ant", u"bee"}));
    CPimContact whole;
    // The 77 is a marker: the call fills in the fields but must leave the id of the caller's
    // object as it was.
    whole.m_nUniqueId = 77;
    EXPECT_TRUE(LumPimGetEntireContact(0, &whole));
    EXPECT_EQ(whole.m_field[kPimFirstName].str(), u"ant");
    EXPECT_EQ(whole.m_nUniqueId, 77);
    // The number is in the fifth text slot. Its blanks and dashes do not count in the search, so
    // it matches 01715551234.
    PimContactFields phone = Fields({u"pho", u"", u"", u"", u"0171 - 555 12-34"});
    ASSERT_TRUE(LumPimAddContact(&phone));
    PimContactFields found{};
    EXPECT_TRUE(LumPimGetContactByPhone(u"01715551234", &found));
    EXPECT_EQ(FieldText(found, kPimFirstName), u"pho");
    // A country code is not equated with the leading 0, so this form of the number finds nothing.
    EXPECT_FALSE(LumPimGetContactByPhone(u"+4901715551234", &found));
    // The list is now ant, bee, pho, which puts the first name with "p" at index 2.
    EXPECT_EQ(LumPimGetFirstLetterItemIndex(u"p"), 2);
  });
}

TEST(PimDatabase, FileLocationIsFixedByTheFirstProgramAndRoundTripsAllFields) {
  NamebookDevice dev;
  std::vector<std::u16string> all;
  // The fields get the distinct texts fA, fB, fC and so on, so two fields swapped on the way to
  // the file and back would show.
  for (int i = 0; i < kPimFieldCount; ++i) all.push_back(u"f" + std::u16string(1, static_cast<char16_t>(u'A' + i)));
  NamebookDevice::WithNamebook(*dev.Program(u"first", kShellProgram), [&] {
    // Loading the library is enough to store the path; nothing has been added or saved yet.
    EXPECT_EQ(StoredPath(), u"\\ShellDisk\\Shell\\Contacts.db");
    PimContactFields empty{};
    ASSERT_TRUE(LumPimAddContact(&empty));
    EXPECT_TRUE(LumPimSaveDatabase());
    // A contact without text is written as its start and end marks alone, four bytes in all.
    EXPECT_EQ(namebook::test::ReadHostFile(dev.Host("\\ShellDisk\\Shell\\Contacts.db")),
              std::string("\xF0\xA0\xF1\xA0"));
    PimContactFields f{};
    for (int i = 0; i < kPimFieldCount; ++i) std::copy(all[i].begin(), all[i].end(), f.text[i]);
    ASSERT_TRUE(LumPimAddContact(&f));
    EXPECT_TRUE(LumPimSaveDatabase());
  });
  const std::string bytes = namebook::test::ReadHostFile(dev.Host("\\ShellDisk\\Shell\\Contacts.db"));
  // The empty contact sorts first and takes four bytes. Then come the start mark of the second
  // record, the tag 0xA000, the length 4 for the two characters of "fA", and "f" itself. The
  // literal holds zero bytes, so its length of 12 has to be given.
  EXPECT_EQ(bytes.substr(0, 12), std::string("\xF0\xA0\xF1\xA0\xF0\xA0\x00\xA0\x04\x00\x66\x00", 12));
  EXPECT_FALSE(std::filesystem::exists(dev.Host("\\ShellDisk\\Shell\\Contacts.db.tmp")));
  NamebookDevice::WithNamebook(*dev.Program(u"second", kOtherProgram), [&] {
    // The stored path wins over the folder of the second program, so both programs share one book.
    EXPECT_EQ(StoredPath(), u"\\ShellDisk\\Shell\\Contacts.db");
    ASSERT_EQ(LumPimGetItemCount(), 2);
    PimContactFields f{};
    ASSERT_TRUE(LumPimGetContact(1, &f));
    for (int i = 0; i < kPimFieldCount; ++i) EXPECT_EQ(FieldText(f, i), all[i]);
    EXPECT_TRUE(LumPimReadDatabase());
  });
}

TEST(PimDatabase, PathOutsideTheVolumesIsRefused) {
  for (const std::u16string bad :
       {u"\\..\\..\\etc\\x.db", u"\\Nowhere\\x.db", u"C:\\x.db", u"\\SDMMC\\..\\x.db", u"\\SDMMC"}) {
    // A fresh device for each path keeps a replacement stored in one round from hiding the next
    // bad path.
    NamebookDevice dev;
    auto p = dev.Program(u"p", kOtherProgram);
    p->Run([&] { StorePath(bad); });
    NamebookDevice::WithNamebook(*p, [&] {
      // A refused path is overwritten in the registry with the default in the program's own
      // folder. No book has been saved there, so the read that follows reports failure.
      EXPECT_EQ(StoredPath(), u"\\ShellDisk\\Other\\Contacts.db");
      EXPECT_FALSE(LumPimReadDatabase());
    });
  }
  NamebookDevice dev;
  auto p = dev.Program(u"p", kOtherProgram);
  // A path on a known volume is kept as it stands, even with another file name than Contacts.db.
  p->Run([&] { StorePath(u"\\MyFlashDisk\\book.db"); });
  NamebookDevice::WithNamebook(*p, [&] {
    PimContactFields f = Fields({u"x"});
    LumPimAddContact(&f);
    EXPECT_TRUE(LumPimSaveDatabase());
  });
  EXPECT_TRUE(std::filesystem::exists(dev.Host("\\MyFlashDisk\\book.db")));
}

TEST(PimDatabase, SameOrderTypeTouchesNothing) {
  NamebookDevice dev;
  NamebookDevice::WithNamebook(*dev.Program(u"p", kShellProgram), [] {
    EXPECT_EQ(LumPimGetOrderType(), 0u);
    LumPimSetOrderType(0);
    EXPECT_EQ(LumRegistryGetFlag(kValueContactsOrderType), 0u);
    ce::HKEY key;
    ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, 0, &key), ce::ERROR_SUCCESS);
    // The flag reads as 0 both when it is missing and when it holds 0, so the value is queried
    // directly. Setting the type already in force must not create it.
    EXPECT_NE(ce::RegQueryValueEx(key, kValueContactsOrderType, nullptr, nullptr, nullptr, nullptr), ce::ERROR_SUCCESS);
    LumPimSetOrderType(1);
    EXPECT_EQ(ce::RegQueryValueEx(key, kValueContactsOrderType, nullptr, nullptr, nullptr, nullptr), ce::ERROR_SUCCESS);
    ce::RegCloseKey(key);
    EXPECT_EQ(LumRegistryGetFlag(kValueContactsOrderType), 1u);
  });
}

TEST(PimDatabase, SelectedItemsRoundTrip) {
  NamebookDevice dev;
  NamebookDevice::WithNamebook(*dev.Program(u"p", kShellProgram), [] {
    const ce::BYTE items[] = {1, 0, 5, 0};
    EXPECT_EQ(LumPimSetSelectedItems(items, sizeof items), ce::ERROR_SUCCESS);
    ce::BYTE out[8] = {};
    ce::DWORD size = sizeof out;
    EXPECT_EQ(LumPimGetSelectedItems(out, &size), ce::ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(out[2], 5);
    EXPECT_EQ(LumPimSetSelectedItems(nullptr, 0), ce::ERROR_SUCCESS);
    // The size is the room in the buffer on the way in and the bytes delivered on the way out, so
    // it has to be set again before a second call.
    size = sizeof out;
    EXPECT_EQ(LumPimGetSelectedItems(out, &size), ce::ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
  });
}

// ---- Several processes ------------------------------------------------------------------------

// What process B's window saw; the test reads it after B has finished.
struct Observed {
  std::atomic<int> reloads{0};
  // No real count is -1, so this value still there at the end means that the reload message did
  // not arrive.
  std::atomic<int> count_at_reload{-1};
  std::vector<int> ids_after_reload;
  ce::DWORD order_seen = 0;
  std::vector<std::u16string> last_names_after_order;
};
// A window procedure has no parameter for test data, so it finds its record here. The pointer must
// be set before B starts and stay valid until B's message loop has ended.
Observed* g_observed = nullptr;

constexpr ce::UINT kCheckOrder = ce::WM_APP + 1;
constexpr ce::UINT kQuit = ce::WM_APP + 2;

// Runs on B's thread from its message loop, so the library calls in it see B's own copy of the
// book. The events are opened by name and reset by hand, so a signal set before the other side
// waits is not lost.
ce::LRESULT PeerWindow(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wp, ce::LPARAM lp) {
  switch (msg) {
    case WM_AP_CONTACTS_RELOADED:
      g_observed->count_at_reload = LumPimGetItemCount();
      for (int i = 0; i < LumPimGetItemCount(); ++i) g_observed->ids_after_reload.push_back(LumPimGetUniqueId(i));
      ++g_observed->reloads;
      ce::SetEvent(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"B_reloaded"));
      return 0;
    case kCheckOrder:
      // The posted check can overtake the change of order, so this waits up to 100 * 10 ms = 1
      // second for the new type to reach B.
      for (int i = 0; i < 100 && LumPimGetOrderType() != 1; ++i) ce::Sleep(10);
      g_observed->order_seen = LumPimGetOrderType();
      g_observed->last_names_after_order = Names(kPimLastName);
      ce::SetEvent(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"B_checked"));
      return 0;
    case kQuit:
      ce::PostQuitMessage(0);
      return 0;
    default:
      return ce::DefWindowProc(hwnd, msg, wp, lp);
  }
}

TEST(PimDatabase, SaveInOneProcessReloadsTheOthersAndOrderChangesResort) {
  NamebookDevice dev;
  Observed observed;
  g_observed = &observed;
  auto b = dev.Program(u"B", kOtherProgram);
  b->StartThread([] {
    const ce::HMODULE m = ce::LoadLibrary(u"\\Windows\\Namebook.dll");
    PimContactFields own = Fields({u"own"});
    LumPimAddContact(&own);  // id 0 in B, never saved
    const ce::HWND w = namebook::test::MakeWindow(&PeerWindow, u"PeerB");
    // The window is registered before B_ready is set, so A cannot save before B is able to hear of
    // it.
    LumPimSetCuurentAppHandle(w);
    ce::SetEvent(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"B_ready"));
    namebook::test::RunMessageLoop();
    ce::DestroyWindow(w);
    ce::FreeLibrary(m);
    ce::SetEvent(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"B_done"));
    return ce::DWORD{0};
  });
  dev.Program(u"A", kShellProgram)->Run([&] {
    ce::WaitForSingleObject(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"B_ready"), ce::INFINITE);
    const ce::HMODULE m = ce::LoadLibrary(u"\\Windows\\Namebook.dll");
    for (const auto& [first, last] : std::vector<std::pair<std::u16string, std::u16string>>{
             {u"Zoe", u"Adams"}, {u"Al", u"Young"}, {u"Mia", u"Berg"}}) {
      PimContactFields f = Fields({first, last});
      ASSERT_TRUE(LumPimAddContact(&f));
    }
    ASSERT_TRUE(LumPimSaveDatabase());
    // Added after the save, so it exists in A's memory alone. Had A reloaded its own save, the
    // count below would be 3 instead of 4.
    PimContactFields unsaved = Fields({u"unsaved"});
    ASSERT_TRUE(LumPimAddContact(&unsaved));
    ASSERT_EQ(ce::WaitForSingleObject(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"B_reloaded"), 10000),
              ce::WAIT_OBJECT_0);
    // Leaves time for a reload in A to show itself, because its absence cannot be waited for.
    ce::Sleep(2000);
    EXPECT_EQ(LumPimGetItemCount(), 4);  // A did not reload: its unsaved contact is still there

    const ce::HWND peer = ce::FindWindow(u"PeerB", u"PeerB");
    LumPimSetOrderType(1);
    ce::PostMessage(peer, kCheckOrder, 0, 0);
    ASSERT_EQ(ce::WaitForSingleObject(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"B_checked"), 10000),
              ce::WAIT_OBJECT_0);
    ce::PostMessage(peer, kQuit, 0, 0);
    ce::WaitForSingleObject(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"B_done"), 10000);
    ce::FreeLibrary(m);
  });
  EXPECT_EQ(observed.reloads, 1);
  // Three and not four: the reload replaced B's list, and its unsaved contact "own" went with it.
  EXPECT_EQ(observed.count_at_reload, 3);
  // The ids were noted in list order, which follows the names, so they are sorted before the
  // comparison.
  std::sort(observed.ids_after_reload.begin(), observed.ids_after_reload.end());
  EXPECT_EQ(observed.ids_after_reload, (std::vector<int>{1, 2, 3}));  // ids go on after the reload
  EXPECT_EQ(observed.order_seen, 1u);
  // Type 1 sorts by last name. By first name (Al, Mia, Zoe) the same contacts would give Young,
  // Berg, Adams.
  EXPECT_EQ(observed.last_names_after_order, (std::vector<std::u16string>{u"Adams", u"Berg", u"Young"}));
  g_observed = nullptr;
}

TEST(PimDatabase, KillDuringASaveKeepsTheOldBook) {
  // Real time is needed because the test thread polls the host's file system and sleeps outside
  // the simulated device.
  NamebookDevice dev(ce::sim::ClockMode::Real);
  NamebookDevice::WithNamebook(*dev.Program(u"old", kShellProgram), [] {
    PimContactFields f = Fields({u"Old", u"Book"});
    ASSERT_TRUE(LumPimAddContact(&f));
    ASSERT_TRUE(LumPimSaveDatabase());
  });
  const std::filesystem::path db = dev.Host("\\ShellDisk\\Shell\\Contacts.db");
  const std::string before = namebook::test::ReadHostFile(db);
  // A reader holds the book open, so the saver's replace waits and the kill lands inside the save.
  auto reader = dev.Program(u"reader", kOtherProgram);
  reader->StartThread([] {
    const ce::HANDLE h = ce::CreateFile(u"\\ShellDisk\\Shell\\Contacts.db", ce::GENERIC_READ, ce::FILE_SHARE_READ,
                                        nullptr, ce::OPEN_EXISTING, 0, nullptr);
    ce::SetEvent(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"held"));
    ce::WaitForSingleObject(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"let_go"), ce::INFINITE);
    ce::CloseHandle(h);
    return ce::DWORD{0};
  });
  auto saver = dev.Program(u"saver", kShellProgram);
  std::atomic<bool> saveReturned{false};
  saver->StartThread([&] {
    // Waiting for the reader's handle makes sure that the replace finds the book already open.
    ce::WaitForSingleObject(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"held"), ce::INFINITE);
    const ce::HMODULE m = ce::LoadLibrary(u"\\Windows\\Namebook.dll");
    // The library has loaded the one old contact, so 399 more fill the book to its limit of 400.
    for (int i = 0; i < 400 - 1; ++i) {
      PimContactFields f = Fields({u"New" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26))});
      LumPimAddContact(&f);
    }
    LumPimSaveDatabase();
    saveReturned = true;
    ce::FreeLibrary(m);
    return ce::DWORD{0};
  });
  const std::filesystem::path temporary = dev.Host("\\ShellDisk\\Shell\\Contacts.db.tmp");
  // The temporary file is the sign that the save has begun. The loop gives up after about two
  // seconds so that the test cannot hang.
  for (int i = 0; i < 2000 && !std::filesystem::exists(temporary); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  saver->Terminate(1);
  saver->WaitForExit();
  // Shows that the kill came before the save call returned; otherwise the unchanged book would
  // prove nothing.
  EXPECT_FALSE(saveReturned);
  dev.Program(u"release", kOtherProgram)->Run([] {
    // The book may be let go once the saver has ended. Any earlier, the waiting replace could go
    // through and put the new book in place.
    ce::SetEvent(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"let_go"));
  });
  EXPECT_EQ(namebook::test::ReadHostFile(db), before);
  NamebookDevice::WithNamebook(*dev.Program(u"after", kOtherProgram), [] {
    ASSERT_EQ(LumPimGetItemCount(), 1);
    EXPECT_EQ(Names(kPimFirstName), (std::vector<std::u16string>{u"Old"}));
    PimContactFields f = Fields({u"Next"});
    LumPimAddContact(&f);
    EXPECT_TRUE(LumPimSaveDatabase());  // a left-over temporary file is no obstacle
    // Reading the file again makes the count of 2 come from the saved book and not from memory.
    EXPECT_TRUE(LumPimReadDatabase());
    EXPECT_EQ(LumPimGetItemCount(), 2);
  });
}

// ---- The contacts window protocol ------------------------------------------------------------

struct ContactsWindowLog {
  std::atomic<int> shows{0};
  std::atomic<int> closes{0};
  ce::WPARAM last_mode = 0;
  ce::LPARAM last_argument = 0;
  bool answer = true;  // answer a selection at once (before the caller waits), else go away
};
ContactsWindowLog* g_contacts = nullptr;

// Plays the contacts program's side of the protocol: it logs what it is asked and, for a pick of
// several contacts, either signals the answer or closes itself, as the running case demands.
ce::LRESULT ContactsWindow(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wp, ce::LPARAM lp) {
  if (msg == WM_AP_CONTACTS_SHOW) {
    ++g_contacts->shows;
    g_contacts->last_mode = wp;
    g_contacts->last_argument = lp;
    if (wp == kContactsShowPickMany) {
      if (g_contacts->answer) {
        // This event resets itself after one wait. Set before the caller waits, it stays signalled
        // until that wait takes it, so an immediate answer is not lost.
        ce::SetEvent(ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEventContactsSelectReady));
      } else {
        // Posting the message lets this call return to its sender first; the window is destroyed
        // afterwards from the message loop.
        ce::PostMessage(hwnd, kQuit, 0, 0);
      }
    }
    return 0;
  }
  if (msg == WM_AP_CONTACTS_CLOSE) {
    ++g_contacts->closes;
    return 0;
  }
  if (msg == kQuit) {
    ce::DestroyWindow(hwnd);
    ce::PostQuitMessage(0);
    return 0;
  }
  return ce::DefWindowProc(hwnd, msg, wp, lp);
}

TEST(PimDatabase, ContactsWindowProtocol) {
  for (const bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    NamebookDevice dev;
    ContactsWindowLog log;
    log.answer = answer;
    g_contacts = &log;
    NamebookDevice::WithNamebook(*dev.Program(u"early", kOtherProgram), [] {
      EXPECT_FALSE(LumPimShowContacts(0));  // no window registered yet
      EXPECT_FALSE(LumPimSelectContacts(0, 0));
    });
    auto contacts = dev.Program(u"contacts", kShellProgram);
    contacts->StartThread([] {
      const ce::HMODULE m = ce::LoadLibrary(u"\\Windows\\Namebook.dll");
      // The window belongs to the thread that creates it, so the same thread has to run the
      // message loop below.
      LumPimSetContactsAppHandle(namebook::test::MakeWindow(&ContactsWindow, u"Contacts"));
      ce::SetEvent(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"contacts_ready"));
      namebook::test::RunMessageLoop();
      ce::FreeLibrary(m);
      ce::SetEvent(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"contacts_done"));
      return ce::DWORD{0};
    });
    NamebookDevice::WithNamebook(*dev.Program(u"caller", kOtherProgram), [&] {
      ce::WaitForSingleObject(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"contacts_ready"), ce::INFINITE);
      EXPECT_TRUE(LumPimShowContacts(3));
      // The log is read right after the call, so the window must have handled the message by the
      // time the call returns.
      EXPECT_EQ(log.last_mode, 3u);
      EXPECT_TRUE(LumPimCloseContactsApp());
      EXPECT_EQ(log.closes, 1);
      const ce::DWORD start = ce::GetTickCount();
      // With an answer the event ends the wait and the call succeeds. Without one, the call has to
      // notice that the window has gone and report failure.
      EXPECT_EQ(LumPimSelectContacts(static_cast<int>(kContactsShowPickMany), 42), answer ? ce::TRUE : ce::FALSE);
      EXPECT_EQ(log.last_argument, 42);
      if (!answer) {
        EXPECT_LE(ce::GetTickCount() - start, 2000u);  // noticed within the one-second checks
        EXPECT_FALSE(LumPimShowContacts(0));           // the window is gone
      } else {
        // In the other case the window has already closed itself. Either way the contacts program
        // leaves its loop, without which the wait below would not end.
        ce::PostMessage(ce::FindWindow(u"Contacts", u"Contacts"), kQuit, 0, 0);
      }
      ce::WaitForSingleObject(ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"contacts_done"), ce::INFINITE);
    });
    // Cleared after contacts_done, when the window procedure can no longer run and use the log
    // that is about to go out of scope.
    g_contacts = nullptr;
  }
}

}  // namespace
