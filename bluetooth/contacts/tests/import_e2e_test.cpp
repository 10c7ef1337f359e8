// The phone-book import on real pieces: the contacts program asks the phone program, whose
// Bluetooth library downloads both stores of btsim's phone into the contacts library and
// saves; the list follows through the reload. Busy and unsupported phone books, and downloads that
// do not arrive whole, bring the old contacts back. A call-out from the
// list reaches the module as a dial of the mobile number.
#include <cstdlib>
#include <fstream>

#include "bluetooth/pairlink/bt_setting_data.h"
#include "bluetooth/phonedeck/phonedeck.h"
#include "bluetooth/contacts/tests/contacts_fixture.h"
#include "tools/btsim/bt_device.h"
#include "tools/btsim/btsim.h"
#include "platform/tests/golden.h"

namespace contacts_test {
namespace {

constexpr char kPhones[] = R"(module name="Navigator" address=0018E4000001
phone address=00112233AABB name="Anna" accept=2,3,5 profile_chars=21
dial phone=00112233AABB answer_after=2
)";

constexpr char kStores[] = R"(store phone=00112233AABB store=1 format=1
contact phone=00112233AABB store=1 name="Zoe" number=0170111
contact phone=00112233AABB store=1 name="Bob" number=0170222
contact phone=00112233AABB store=1 name="Mia" number=0170333
store phone=00112233AABB store=2 format=2
contact phone=00112233AABB store=2 name="Carl" number=0170444
contact phone=00112233AABB store=2 name="Anton" number=0170555
)";

const std::vector<Person> kOld = {{u"Old", u"One", u"0999"}, {u"Old", u"Two", u"0998"}};

// The device, btsim with a connected phone, the phone program and the contacts program.
class ImportRig {
 public:
  explicit ImportRig(const std::string& scenario) : dev_(dir_) {
    std::string error;
    auto parsed = btsim::ParseScenario(scenario, &error);
    EXPECT_TRUE(parsed) << error;
    sim_ = std::make_shared<btsim::BtSim>(std::move(*parsed));
    _BT_SETTING_DATA_ s;
    s.power = 1;
    const auto bytes = pairlink::EncodeSettings(s);
    const auto folder = dev_.Device().FileSystemRoot() / "ShellDisk" / "Shell" / "BtData";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "BTSettings.dat", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 16);
    Phonedeck_Install(dev_.Device());
    btsim::AttachToDevice(dev_.Device(), sim_);
    peer_ = std::make_unique<Partner>(dev_.Device(), u"Peer", true);
    Seed(*peer_, kOld);
  }
  ~ImportRig() { peer_.reset(); }

  // The phone program, a search, the phone "Anna" on hands-free, then the contacts program.
  void Start() {
    dev_.Timed([] {
      ce::PROCESS_INFORMATION info{};
      ASSERT_TRUE(ce::CreateProcess(u"\\ShellDisk\\Shell\\Phonedeck.exe", nullptr, nullptr, nullptr, ce::FALSE, 0,
                                    nullptr, nullptr, nullptr, &info));
      ce::CloseHandle(info.hProcess);
      ce::CloseHandle(info.hThread);
      ce::Sleep(3000);  // the module power-cycles and reports itself
    });
    const ce::HWND menu = dev_.Find(shell::kTitlePhone);
    ASSERT_TRUE(menu);
    dev_.Timed([&] { ce::PostMessage(menu, shell::WM_AP_BT_MENU_COMMAND, shell::kPageConnection, 0); });
    dev_.Wait(800);
    dev_.Tap({438, 66});  // "BTN_SEARCH"
    dev_.Wait(15000);
    dev_.Tap({200, 62});   // the phone found
    dev_.Tap({438, 116});  // "BTN_CONNECT"
    dev_.Wait(500);
    dev_.Tap({240, 85});  // "BTN_PROF_HF"
    // Connected: the connection page leaves by itself.
    ASSERT_TRUE(dev_.WaitFor([&] { return Status() == 3 && !ConnectPageShown(); }, 32000));
    dev_.Start();
    dev_.Send(WM_AP_CONTACTS_SHOW, 0);
    dev_.Wait(300);
  }
  bool ConnectPageShown() {
    bool shown = false;
    dev_.Timed([&] {
      const ce::HWND h = ce::FindWindow(nullptr, u"Bluetooth Connect");
      ce::RECT r{};
      shown = h && ce::IsWindowVisible(h) && ce::GetWindowRect(h, &r) && r.right > r.left;
    });
    return shown;
  }
  ce::DWORD Status() {
    ce::DWORD v = 0;
    dev_.Timed([&] { v = LumRegistryGetFlag(u"BluetoothStatus"); });
    return v;
  }
  std::vector<contacts::ProgressStep> Steps() {
    std::vector<contacts::ProgressStep> out;
    dev_.InContacts([&](contacts::CContactsListDlg& page) { out = page.Transfer().Steps(); });
    return out;
  }
  bool ImportBusy() {
    bool busy = false;
    dev_.InContacts([&](contacts::CContactsListDlg& page) { busy = page.Transfer().importBusy; });
    return busy;
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> out;
    dev_.InContacts([&](contacts::CContactsListDlg&) {
      PimContactFields f;
      for (int i = 0; i < LumPimGetItemCount(); ++i)
        if (LumPimGetContact(i, &f)) out.push_back(std::u16string(f.text[kPimFirstName]) + u" " + f.text[kPimLastName]);
    });
    return out;
  }
  std::vector<std::u16string> FileNames() {
    std::vector<std::u16string> out;
    for (const auto& r : ReadContactsFile(dev_.Device().FileSystemRoot() / "ShellDisk/Shell/Contacts.db"))
      out.push_back(r[kPimFirstName] + u" " + r[kPimLastName]);
    return out;
  }
  int Index(const std::string& command) {
    const auto cmds = sim_->Commands();
    for (size_t i = 0; i < cmds.size(); ++i)
      if (cmds[i] == command) return static_cast<int>(i);
    return -1;
  }
  void ExpectGolden(const std::string& name) {
    ce::test::ExpectGolden(ce::sim::CaptureScreen(dev_.Device()), "bluetooth/contacts/tests/golden", name);
  }

  ce::test::TempDir dir_;
  ContactsDevice dev_;
  std::shared_ptr<btsim::BtSim> sim_;
  std::unique_ptr<Partner> peer_;
};

TEST(ImportE2e, ThePhoneBookReplacesTheContactsAndACallOutDials) {
  ImportRig rig(std::string(kPhones) + kStores);
  rig.Start();
  ASSERT_EQ(rig.Names().size(), 2u);
  ASSERT_TRUE(rig.dev_.Enabled(contacts::CContactsListDlg::kSync));
  rig.dev_.Tap(kTapSync);
  ASSERT_TRUE(rig.dev_.Answer(true)) << "the import asks first";
  rig.dev_.Wait(100);
  EXPECT_EQ(rig.dev_.Count(), 0) << "emptied before the phone answers";
  ASSERT_TRUE(rig.dev_.WaitFor([&] { return !rig.ImportBusy(); }, 30000));
  ASSERT_TRUE(rig.dev_.WaitFor([&] { return rig.dev_.Count() == 5; }, 5000));
  EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"Anton ", u"Bob ", u"Carl ", u"Mia ", u"Zoe "}));
  EXPECT_EQ(rig.FileNames(), rig.Names()) << "the phone program saved the download";
  EXPECT_GE(rig.Index("(PS)"), 0);
  EXPECT_GE(rig.Index("(PP)"), 0) << "both stores";
  // The box counted what the phone program stored, and its bar cycled in steps of ten.
  std::vector<std::u16string> texts;
  std::vector<int> positions;
  for (const auto& s : rig.Steps()) {
    if (s.position < 0)
      texts.push_back(s.text);
    else
      positions.push_back(s.position);
  }
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), u"Importing......");
  // The first store's count shows while the phone program waits before the second store.
  EXPECT_NE(std::find(texts.begin(), texts.end(), u"Importing... : 3"), texts.end());
  std::vector<std::u16string> notices;
  rig.dev_.InContacts([&](contacts::CContactsListDlg& page) { notices = page.Transfer().Notices(); });
  EXPECT_EQ(notices, (std::vector<std::u16string>{u"Phone book imported : 5\nReceived : 5, left out : 0"}))
      << "the phone program's counts";
  for (size_t i = 1; i < positions.size(); ++i) EXPECT_EQ(positions[i], (positions[i - 1] + 10) % 110);
  rig.dev_.Wait(2000);  // the notice of the count
  rig.ExpectGolden("imported_list");

  rig.dev_.Tap(RowPoint(3));  // Mia
  rig.dev_.Wait(300);
  rig.dev_.Tap(kTapCallOut);
  ASSERT_TRUE(rig.dev_.WaitFor([&] { return rig.Index("(i0170333)") >= 0; }, 5000)) << "the phone program dials";
}

TEST(ImportE2e, ABusyOrMissingPhoneBookBringsTheOldContactsBack) {
  struct Case {
    const char* answer;
    const char16_t* question;
  } cases[] = {{"Z2", u"Phone book busy"}, {"Z6", u"The phone has no phone book service"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    ImportRig rig(std::string(kPhones) + "store phone=00112233AABB store=1 answer=" + c.answer + "\n");
    rig.Start();
    rig.dev_.Tap(kTapSync);
    ASSERT_TRUE(rig.dev_.Answer(true));
    ASSERT_TRUE(rig.dev_.WaitFor([&] { return static_cast<bool>(rig.dev_.Find(u"WynConfirmBox")); }, 30000))
        << "the phone's answer is told";
    EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"Old One", u"Old Two"})) << "the old contacts are back";
    EXPECT_EQ(rig.FileNames(), rig.Names());
    ASSERT_TRUE(rig.dev_.Answer(true));
    ASSERT_TRUE(rig.dev_.WaitFor([&] { return !rig.ImportBusy(); }, 3000));
  }
}

constexpr char16_t kInterrupted[] = u"Phone book download interrupted. Your contacts are unchanged.";

// A download that does not arrive whole (the link drops in either store, or a store's end
// report never comes and the phone falls silent) never replaces the book: the old contacts stay
// in the list and in the file, and the person is told in a box.
TEST(ImportE2e, ADownloadThatIsNotWholeKeepsTheOldContactsAndSaysSo) {
  const char* cases[] = {
      "store phone=00112233AABB store=1 format=1 drop_after=2\n",
      "store phone=00112233AABB store=2 format=2 drop_after=1\n",
      "store phone=00112233AABB store=1 format=1 end=none\n",
  };
  for (const char* fault : cases) {
    SCOPED_TRACE(fault);
    ImportRig rig(std::string(kPhones) + kStores + fault);
    rig.Start();
    rig.dev_.Tap(kTapSync);
    ASSERT_TRUE(rig.dev_.Answer(true));
    ASSERT_TRUE(rig.dev_.WaitFor([&] { return static_cast<bool>(rig.dev_.Find(u"WynConfirmBox")); }, 60000))
        << "the interruption is told";
    std::vector<std::u16string> notices;
    rig.dev_.InContacts([&](contacts::CContactsListDlg& page) { notices = page.Transfer().Notices(); });
    EXPECT_EQ(notices, (std::vector<std::u16string>{kInterrupted}));
    ASSERT_TRUE(rig.dev_.WaitFor([&] { return rig.dev_.Count() == 2; }, 5000)) << rig.dev_.Count();
    EXPECT_EQ(rig.Names(), (std::vector<std::u16string>{u"Old One", u"Old Two"}));
    EXPECT_EQ(rig.FileNames(), rig.Names());
    // A lost link cancels the download; a silent store is found broken by the phone program itself.
    if (std::string_view(fault).find("end=none") == std::string_view::npos) {
      EXPECT_GE(rig.Index("(PQ)"), 0) << "the download is cancelled";
    }
    ASSERT_TRUE(rig.dev_.Answer(true));
    ASSERT_TRUE(rig.dev_.WaitFor([&] { return !rig.ImportBusy(); }, 3000));
    rig.dev_.Wait(3000);  // a late save of the phone program would show here
    EXPECT_EQ(rig.FileNames(), (std::vector<std::u16string>{u"Old One", u"Old Two"}));
  }
}

// What the phone sent but the book could not take is counted in the closing notice: a name
// with the protocol's closing bracket, an empty name, and entries beyond the 400 the store holds.
TEST(ImportE2e, TheClosingNoticeCountsWhatCameWhatWasStoredAndWhatWasLeftOut) {
  std::string stores =
      "store phone=00112233AABB store=1 format=1\n"
      "contact phone=00112233AABB store=1 name=\"Bo>b\" number=0170111\n"
      "contact phone=00112233AABB store=1 name=\"\" number=0170222\n"
      "store phone=00112233AABB store=2 format=2\n";
  for (int i = 0; i < 450; ++i)
    stores += "contact phone=00112233AABB store=2 name=\"P" + std::to_string(i) + "\" number=0" +
              std::to_string(5000 + i) + "\n";
  ImportRig rig(std::string(kPhones) + stores);
  rig.Start();
  rig.dev_.Tap(kTapSync);
  ASSERT_TRUE(rig.dev_.Answer(true));
  ASSERT_TRUE(rig.dev_.WaitFor([&] { return rig.ImportBusy(); }, 2000));
  ASSERT_TRUE(rig.dev_.WaitFor([&] { return !rig.ImportBusy(); }, 90000)) << "the import ends";
  std::vector<std::u16string> notices;
  rig.dev_.InContacts([&](contacts::CContactsListDlg& page) { notices = page.Transfer().Notices(); });
  EXPECT_EQ(notices, (std::vector<std::u16string>{u"Phone book imported : 400\nReceived : 452, left out : 52"}));
  ASSERT_TRUE(rig.dev_.WaitFor([&] { return rig.dev_.Count() == 400; }, 5000)) << rig.dev_.Count();
  EXPECT_EQ(rig.FileNames().size(), 400u);
}

// A store of n contacts "<prefix> <i>" with numbers from `first` on; a Windows-1252 name first.
std::string Store(int store, int format, int n, const std::string& prefix, int first) {
  const std::string head =
      "store phone=00112233AABB store=" + std::to_string(store) + " format=" + std::to_string(format) + "\n";
  std::string text = head;
  for (int i = 0; i < n; ++i) {
    const std::string name = i == 0 ? "\xC5\x92"
                                      "dipe \xE2\x82\xAC"
                                      "uro \xC5\xA0" +
                                          prefix
                                    : prefix + " " + std::to_string(i);
    text += "contact phone=00112233AABB store=" + std::to_string(store) + " name=\"" + name + "\" number=0" +
            std::to_string(first + i) + "\n";
  }
  return text;
}

// The phone book streams more than the port's receive queue holds while the phone program
// asks for the second store: every contact arrives, names in the device's code page.
TEST(ImportE2e, EveryContactOfALargePhoneBookArrives) {
  struct Case {
    int firstCount, firstFormat, secondCount, secondFormat;
  } cases[] = {{1, 1, 300, 2}, {300, 1, 1, 2}, {1, 2, 300, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.firstCount) + "/" + std::to_string(c.secondCount) + " format " +
                 std::to_string(c.firstFormat));
    ImportRig rig(std::string(kPhones) + Store(1, c.firstFormat, c.firstCount, "First", 1000) +
                  Store(2, c.secondFormat, c.secondCount, "Second", 5000));
    rig.Start();
    rig.dev_.Tap(kTapSync);
    ASSERT_TRUE(rig.dev_.Answer(true));
    ASSERT_TRUE(rig.dev_.WaitFor([&] { return rig.ImportBusy(); }, 2000));
    ASSERT_TRUE(rig.dev_.WaitFor([&] { return !rig.ImportBusy(); }, 90000)) << "the import ends";
    const int total = c.firstCount + c.secondCount;
    ASSERT_TRUE(rig.dev_.WaitFor([&] { return rig.dev_.Count() == total; }, 5000)) << rig.dev_.Count();
    const std::vector<std::u16string> names = rig.Names();
    EXPECT_EQ(rig.FileNames(), names);
    for (const std::u16string prefix : {u"First", u"Second"}) {
      EXPECT_NE(std::find(names.begin(), names.end(), u"\u0152dipe \u20ACuro \u0160" + prefix + u" "), names.end())
          << "Windows-1252 letters";
    }
    std::vector<std::u16string> notices;
    rig.dev_.InContacts([&](contacts::CContactsListDlg& page) { notices = page.Transfer().Notices(); });
    const std::string count = std::to_string(total);
    const std::u16string n(count.begin(), count.end());
    EXPECT_EQ(notices,
              (std::vector<std::u16string>{u"Phone book imported : " + n + u"\nReceived : " + n + u", left out : 0"}));
  }
}

}  // namespace
}  // namespace contacts_test
