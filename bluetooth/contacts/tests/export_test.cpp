// The export to the storage card: three selected contacts give three cards that Debian's
// python3-vobject reads back with the same names and numbers, under the positions 0, 33, 66
// and 100; a card pulled or a USB mass-storage cable plugged mid-export stops it.
#include <cstdio>
#include <sstream>

#include "bluetooth/contacts/tests/contacts_fixture.h"
#include "ce/sim/storage.h"

namespace contacts_test {
namespace {

using Id = contacts::CContactsListDlg::Id;

// Drives the contacts page through taps and messages, then judges an export from two sides: the
// progress steps and box state read inside InContacts, and the .vcf files found under the device's
// file system root. The read helpers copy what they need into a local within the callback and
// return that. Tests seed contacts through a Partner and insert the card before starting the page,
// since the export button depends on both a card and a selection.
class ExportTest : public ::testing::Test {
 protected:
  std::vector<int> Positions() {
    std::vector<int> out;
    dev_.InContacts([&](contacts::CContactsListDlg& page) {
      for (const contacts::ProgressStep& s : page.Transfer().Steps())
        if (s.position >= 0) out.push_back(s.position);
    });
    return out;
  }
  bool BoxOpen() {
    bool open = false;
    dev_.InContacts([&](contacts::CContactsListDlg& page) { open = page.Transfer().BoxOpen(); });
    return open;
  }
  std::vector<std::filesystem::path> Cards() {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    // The error_code overload yields an end iterator when the folder cannot be opened, so a
    // missing folder counts as no cards instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(dev_.Device().FileSystemRoot() / "SDMMC" / "Contacts", ec))
      if (e.path().extension() == ".vcf") out.push_back(e.path());
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Many contacts, so that an export lasts some seconds.
  void SeedMany(Partner& peer, int n) {
    std::vector<Person> people;
    // Names repeat every 26 contacts: i = 0 and i = 26 both give "PA".
    for (int i = 0; i < n; ++i)
      people.push_back({u"P" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)), u"X", u"0"});
    Seed(peer, people);
  }
  void StartExport() {
    dev_.Send(WM_AP_CONTACTS_SHOW, 3);
    dev_.Tap(kTapSelectAll);
    dev_.Tap(kTapExport);
    ASSERT_TRUE(dev_.WaitFor([&] { return BoxOpen(); }, 3000));
  }

  // Must stay declared before dev_, which is built from it and has to be destroyed first.
  ce::test::TempDir dir_;
  ContactsDevice dev_{dir_};
};

TEST_F(ExportTest, ThreeSelectedContactsBecomeThreeCardsReadBackByVobject) {
  Partner peer(dev_.Device(), u"Peer", true);
  Seed(peer, {{u"Anna", u"Arndt", u"0111"},
              {u"Bert", u"Brandt", u"+49 222"},
              {u"Carl", u"Cramer", u"0333"},
              {u"Dora", u"Dietz", u"0444"}});
  ce::sim::InsertStorageCard(dev_.Device());
  dev_.Start();
  dev_.Send(WM_AP_CONTACTS_SHOW, 3);
  EXPECT_FALSE(dev_.Enabled(Id::kExport)) << "nothing selected yet";
  // Row 2, Carl, is skipped, so the result also shows that unselected contacts stay out.
  for (int row : {0, 1, 3}) dev_.Tap(RowPoint(row));
  ASSERT_TRUE(dev_.Enabled(Id::kExport));
  dev_.Tap(kTapExport);
  // The box is closed before the export begins as well, so the step count is needed to tell
  // finished from not yet started.
  ASSERT_TRUE(dev_.WaitFor([&] { return Positions().size() >= 5 && !BoxOpen(); }, 5000));
  // After the two zeros, each card moves the bar to done * 100 / 3 in whole numbers: 33, 66, 100.
  EXPECT_EQ(Positions(), (std::vector<int>{0, 0, 33, 66, 100}));
  const auto cards = Cards();
  ASSERT_EQ(cards.size(), 3u);
  std::string command =
      std::string(NAV_DEBIAN_PYTHON) + " " + NAV_SOURCE_DIR + "/bluetooth/namebook/tests/vobject_dump.py";
  for (const auto& c : cards) command += " " + c.string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char chunk[4096];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) out.append(chunk, n);
  ASSERT_EQ(pclose(pipe), 0) << "python3-vobject missing? (tools/setup.sh installs it)\n" << out;
  std::vector<std::string> people;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '|');) f.push_back(cell);
    // getline gives no cell after a trailing '|', so the count is checked before f[5] is read.
    ASSERT_GE(f.size(), 6u) << line;
    people.push_back(f[1] + " " + f[0] + " " + f[5]);  // given, family, CELL
  }
  std::sort(people.begin(), people.end());
  EXPECT_EQ(people, (std::vector<std::string>{"Anna Arndt 0111", "Bert Brandt +49 222", "Dora Dietz 0444"}));
}

TEST_F(ExportTest, ACardPulledMidExportCancelsIt) {
  Partner peer(dev_.Device(), u"Peer", true);
  SeedMany(peer, 300);
  ce::sim::InsertStorageCard(dev_.Device());
  dev_.Start();
  StartExport();
  dev_.Wait(1000);
  ce::sim::RemoveStorageCard(dev_.Device());
  ASSERT_TRUE(dev_.WaitFor([&] { return !BoxOpen(); }, 2000)) << "the box is cancelled";
  const auto positions = Positions();
  // back() on an empty vector is undefined, hence the fatal check.
  ASSERT_FALSE(positions.empty());
  // The box also closes after a complete export; a last position below 100 tells the two apart.
  EXPECT_LT(positions.back(), 100);
  EXPECT_FALSE(dev_.Enabled(Id::kExport)) << "no card";
}

TEST_F(ExportTest, AMassStorageCableMidExportStopsItAndFinishesThePage) {
  Partner peer(dev_.Device(), u"Peer", true);
  SeedMany(peer, 300);
  ce::sim::InsertStorageCard(dev_.Device());
  dev_.Start();
  StartExport();
  dev_.Wait(1000);
  // Set before the cable message is posted, so the value is in place when that message is handled.
  dev_.SetText(u"Drivers\\USB\\FunctionDrivers", u"DefaultClientDriver", u"Mass_Storage_Class");
  dev_.Post(shell::WM_AP_USB_CABLE, 1);
  ASSERT_TRUE(dev_.WaitFor([&] { return !BoxOpen(); }, 7000));
  EXPECT_LT(Positions().back(), 100);
  ASSERT_TRUE(dev_.WaitFor([&] { return dev_.Rect(shell::kTitleContacts).right == 0; }, 7000)) << "the page finished";
  EXPECT_LT(Cards().size(), 300u);
}

}  // namespace
}  // namespace contacts_test
