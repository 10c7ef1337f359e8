// The power goes at every file operation of a save of the contacts ("Contacts.db"): after the
// editor adds, changes or deletes a contact, and after a vCard import. The next start reads the
// book the person had before or the one saved, whole, never one that lost contacts.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app_shell/lumapilib/lumapi.h"
#include "bluetooth/namebook/tests/namebook_test_device.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace contacts_power_cut_test {

namespace fs = std::filesystem;
using namebook::test::Fields;
using namebook::test::FieldText;

// Sweeps a simulated power cut over the file operations of a contacts save and classifies what the
// next start reads. WithBook runs a piece of code in the contacts program on a device built over a
// given folder, and Book turns the loaded contacts into one comparable string. The scenario
// prepares a saved book of five, applies one change and saves it, then loads the folder again and
// compares the result with the old and the new book.
constexpr const char16_t* kContactsProgram = u"\\ShellDisk\\Shell\\Contacts.exe";

// The device is built anew for each call, so nothing but the files under r.root carries over from
// one call to the next. Apply comes after the installation and before the program exists, so the
// request is in place when the library loads. The operations are collected once fn has returned.
std::vector<ce::sim::FileOp> WithBook(const powercut::RunRequest& r, const std::function<void()>& fn) {
  ce::sim::DeviceOptions o;
  o.root = r.root;
  o.clock = ce::sim::ClockMode::Virtual;
  ce::sim::Device device(o);
  Namebook_Install(device);
  r.Apply(device);
  auto p = device.NewProcess(u"contacts");
  ce::sim::SetProgramPath(*p, kContactsProgram);
  namebook::test::NamebookDevice::WithNamebook(*p, fn);
  return ce::sim::FileOperations(device);
}

// The book as the contacts list shows it: one line per contact, every field.
std::string Book() {
  // The newline that ends each contact is also what the check counts to report how many contacts
  // were found.
  std::string out;
  for (int i = 0; i < LumPimGetItemCount(); ++i) {
    PimContactFields f{};
    LumPimGetContact(i, &f);
    for (int field = 0; field < kPimFieldCount; ++field) {
      for (char16_t c : FieldText(f, field)) out.push_back(c < 0x80 ? static_cast<char>(c) : '?');
      out += '|';
    }
    out += '\n';
  }
  return out;
}

struct BookCase {
  const char* name;
  std::function<void()> change;  // in the contacts program, before the save
};

class ContactsPowerCut : public testing::TestWithParam<BookCase> {};

TEST_P(ContactsPowerCut, TheBookIsOldOrNewAtEveryCut) {
  std::string oldBook;
  std::string newBook;
  powercut::Scenario s;
  s.name = std::string("contacts: ") + GetParam().name;
  s.prepare = [&](const fs::path& root) {
    for (const char* folder : {"ShellDisk/Shell", "SDMMC/Contacts", "MyFlashDisk"})
      fs::create_directories(root / "fs" / folder);
    std::ofstream(root / "fs" / "SDMMC" / "Contacts" / "import.vcf", std::ios::binary)
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Wang;Ming\r\nTEL;CELL:+49 171 5551234\r\nEND:VCARD\r\n";
    WithBook({root, std::nullopt, {}}, [&] {
      for (const char16_t* name : {u"Anna", u"Bernd", u"Carla", u"Dieter", u"Eva"}) {
        PimContactFields f = Fields({name, u"Person", u"0301234567", u"0407654321"});
        ASSERT_TRUE(LumPimAddContact(&f));
      }
      ASSERT_TRUE(LumPimSaveDatabase());
      // Taken after the save from the same loaded book, so it is the text a later start has to
      // reproduce.
      oldBook = Book();
    });
  };
  s.run = [&](const powercut::RunRequest& r) {
    return WithBook(r, [&] {
      GetParam().change();
      const bool saved = LumPimSaveDatabase();
      // The new book is recorded in the run without a cut, so that run has to come before a check
      // can recognise it.
      if (!r.cut) {
        EXPECT_TRUE(saved);
        newBook = Book();
      }
    });
  };
  s.is_save = powercut::OnFiles({"Contacts.db", "Contacts.db.tmp"});
  s.check = [&](const fs::path& root, std::string* detail) {
    std::string seen;
    // An empty request loads the book with no cut, as the next start would.
    WithBook({root, std::nullopt, {}}, [&] { seen = Book(); });
    *detail = std::to_string(std::count(seen.begin(), seen.end(), '\n')) + " contacts";
    if (seen == newBook) return powercut::Found::New;
    if (seen == oldBook) return powercut::Found::Old;
    return powercut::Found::Lost;
  };
  powercut::SweepKeepsOldOrNew(s, 2);
  // If the change had no effect, both texts would be equal and a cut that lost the change would
  // still pass as New.
  EXPECT_NE(oldBook, newBook);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, ContactsPowerCut,
    testing::Values(BookCase{"add",
                             [] {
                               PimContactFields f = Fields({u"Frank", u"Neu", u"0891112223"});
                               ASSERT_TRUE(LumPimAddContact(&f));
                             }},
                    BookCase{"change",
                             [] {
                               PimContactFields f = Fields({u"Bernd", u"Anders", u"0309999999"});
                               // The five names were added in alphabetical order, so index 1 is
                               // Bernd, and index 2 in the delete case is Carla.
                               ASSERT_TRUE(LumPimUpdateContact(1, &f));
                             }},
                    BookCase{"delete", [] { ASSERT_TRUE(LumPimDeleteContact(2)); }},
                    BookCase{"vCard import", [] { ASSERT_TRUE(LumPimAddVcard(u"\\SDMMC\\Contacts\\import.vcf")); }}),
    [](const testing::TestParamInfo<BookCase>& i) {
      // GoogleTest accepts letters, digits and underscores in a parameter name, so "vCard import"
      // becomes "vCard_import".
      std::string n = i.param.name;
      for (char& ch : n)
        if (ch == ' ') ch = '_';
      return n;
    });

}  // namespace contacts_power_cut_test
