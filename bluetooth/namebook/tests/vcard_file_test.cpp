// vCard files through the exports: card names, named exports, reading files, and every exported
// card read back by an independent parser (python3-vobject).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>

#include "bluetooth/namebook/tests/namebook_test_device.h"
#include "ce/systime.h"

namespace {

using namebook::test::Fields;
using namebook::test::FieldText;
using namebook::test::NamebookDevice;

// Lists the file names in the contacts folder of the simulated card. The iterator throws when the
// folder does not exist, so an export that created no folder fails the test here.
std::set<std::string> CardFiles(NamebookDevice& dev) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dev.Host("\\SDMMC\\Contacts"))) {
    names.insert(e.path().filename().string());
  }
  return names;
}

// Both names hold a character that a file name cannot have, so the test also shows what takes its
// place.
TEST(VCardFile, CardExportNamesAFileByNameAndTimeAndNeverOverwrites) {
  NamebookDevice dev;
  auto p = dev.Program(u"contacts", u"\\ShellDisk\\Shell\\Contacts.exe");
  std::string stamp;
  NamebookDevice::WithNamebook(*p, [&] {
    PimContactFields f = Fields({u"Jo/hn", u"Do:e"});
    ASSERT_TRUE(LumPimAddContact(&f));
    // The export reads the local time itself, so the stamp is taken just before it in the same
    // program, with the field widths the file name uses: 4 + 5 * 2 = 14 digits.
    ce::SYSTEMTIME t{};
    ce::GetLocalTime(&t);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                  t.wSecond);
    stamp = text;
    // A null file name asks for the generated name in the card folder.
    EXPECT_TRUE(LumPimGenerateVCard(0, nullptr));
    EXPECT_TRUE(LumPimGenerateVCard(0, nullptr));  // the same second: the last three digits move on
  });
  const std::set<std::string> files = CardFiles(dev);
  ASSERT_EQ(files.size(), 2u);
  for (const std::string& name : files) {
    // "Jo/hn" becomes "Jo hn" (5 characters) and "Do:e" becomes "Do e" (4), so the stamp starts at
    // position 9.
    EXPECT_EQ(name.substr(0, 9), "Jo hnDo e");
    EXPECT_EQ(name.substr(9, 14), stamp);
    // Name, stamp, three digits and ".vcf" make 30 characters.
    EXPECT_EQ(name.size(), 9u + 14u + 3u + 4u);
    // The spaces stand in the card too, because the names are changed before the text is built.
    const std::string card = namebook::test::ReadHostFile(dev.Host("\\SDMMC\\Contacts\\" + name));
    EXPECT_NE(card.find("\r\nN:Do e;Jo hn\r\nFN:Do eJo hn\r\n"), std::string::npos);
  }
  // The working file lies in the program's own folder and must be gone after the copy.
  EXPECT_FALSE(std::filesystem::exists(dev.Host("\\ShellDisk\\Shell\\__Temp.vcf")));
}

TEST(VCardFile, NamedExportLosesOnlyATrailingVcfAndEndsAsBak) {
  NamebookDevice dev;
  auto p = dev.Program(u"contacts", u"\\ShellDisk\\Shell\\Contacts.exe");
  NamebookDevice::WithNamebook(*p, [&] {
    PimContactFields f = Fields({u"Ann"});
    ASSERT_TRUE(LumPimAddContact(&f));
    // The extension is matched in any case, so the working file is "cfv" and the result "cfv.bak".
    EXPECT_TRUE(LumPimGenerateVCard(0, u"\\MyFlashDisk\\cfv.VCF"));
    EXPECT_TRUE(LumPimGenerateVCard(0, u"\\MyFlashDisk\\cfv.VCF"));  // replaces its .bak
    EXPECT_TRUE(LumPimGenerateVCard(7, u"\\MyFlashDisk\\none"));     // outside the book: an empty card
    // The working file cannot be created in a folder that does not exist, so the export fails
    // before it copies anything.
    EXPECT_FALSE(LumPimGenerateVCard(0, u"\\NoSuchFolder\\x.vcf"));
  });
  EXPECT_TRUE(std::filesystem::exists(dev.Host("\\MyFlashDisk\\cfv.bak")));
  // "cfv" is the working file, deleted once its copy exists.
  EXPECT_FALSE(std::filesystem::exists(dev.Host("\\MyFlashDisk\\cfv")));
  EXPECT_NE(namebook::test::ReadHostFile(dev.Host("\\MyFlashDisk\\none.bak")).find("\r\nN:;\r\n"), std::string::npos);
}

TEST(VCardFile, ImportCheckAndRefusal) {
  NamebookDevice dev;
  auto p = dev.Program(u"contacts", u"\\ShellDisk\\Shell\\Contacts.exe");
  std::filesystem::copy_file(std::string(NAV_SOURCE_DIR) + "/bluetooth/namebook/tests/data/phone_export.vcf",
                             dev.Host("\\SDMMC\\phone.vcf"));
  // The temporary stream is destroyed at the end of the statement, which writes out and closes the
  // file before the exports open it.
  std::ofstream(dev.Host("\\SDMMC\\empty.vcf")) << "nothing here\r\n";
  NamebookDevice::WithNamebook(*p, [&] {
    EXPECT_TRUE(LumPimIsValidVcard(u"\\SDMMC\\phone.vcf"));
    EXPECT_FALSE(LumPimIsValidVcard(u"\\SDMMC\\missing.vcf"));
    EXPECT_FALSE(LumPimAddVcard(u"\\SDMMC\\missing.vcf"));
    // A refused file must leave the book as it was.
    EXPECT_EQ(LumPimGetItemCount(), 0);
    EXPECT_TRUE(LumPimAddVcard(u"\\SDMMC\\phone.vcf"));
    EXPECT_EQ(LumPimGetVcardNumbersLeftOut(), 2);  // two more home numbers found no field
    // Cleared first, so the code checked below can only come from the refused import.
    ce::SetLastError(0);
    EXPECT_FALSE(LumPimAddVcard(u"\\SDMMC\\empty.vcf"));  // opens, nothing recognised: no empty contact
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_DATA);
    ASSERT_EQ(LumPimGetItemCount(), 1);
    PimContactFields f{};
    ASSERT_TRUE(LumPimGetContact(0, &f));
    EXPECT_EQ(FieldText(f, kPimLastName), u"M\u00FCller");
    EXPECT_EQ(FieldText(f, kPimMobilePhone), u"+49 171 5550000");  // the card's first mobile number
    EXPECT_EQ(FieldText(f, kPimOtherPhone), u"+49 171 5551234");   // its second, where there was room
  });
}

struct IndependentCase {
  // In the order of the field numbers, from the first name to the e-mail address; a shorter list
  // leaves the remaining fields empty.
  std::vector<std::u16string> fields;
  std::string expected;  // what vobject reads, UTF-8, '|'-separated as vobject_dump.py prints it
};

TEST(VCardFile, EveryExportedCardReadsTheSameInAnIndependentParser) {
  // The expected line has 18 columns in another order than the fields: last name first, and work
  // before home. The "Solo" case fills the last name alone, hence one value and 17 separators. A
  // line break inside a street is printed as a backslash and "n", which keeps each card on one
  // line.
  const std::vector<IndependentCase> cases = {
      {{u"Ming", u"Wang", u"010-1", u"010-2", u"139 1", u"77", u"1 Long St", u"Beijing", u"BJ", u"100000", u"China",
        u"9 Work Rd", u"Tianjin", u"TJ", u"300000", u"PRC", u"Acme", u"ming@example.com"},
       "Wang|Ming|Acme|010-2|010-1|139 1|77|ming@example.com|9 Work Rd|Tianjin|TJ|300000|PRC|1 Long St|Beijing|BJ|"
       "100000|China"},
      {{u"J\u00FCrgen", u"M\u00FCller", u"", u"", u"+49 171 5551234", u"", u"Hauptstra\u00DFe 1\r\nHinterhaus",
        u"Berlin", u"", u"10115", u"Deutschland", u"", u"", u"", u"", u"", u"Caf\u00E9 \u20AC", u""},
       "M\xC3\xBCller|J\xC3\xBCrgen|Caf\xC3\xA9 \xE2\x82\xAC|||+49 171 5551234||||||||"
       "Hauptstra\xC3\x9F"
       "e 1\\nHinterhaus|Berlin||10115|Deutschland"},
      {{u"", u"Solo"}, "Solo" + std::string(17, '|')},
  };
  NamebookDevice dev;
  auto p = dev.Program(u"contacts", u"\\ShellDisk\\Shell\\Contacts.exe");
  std::vector<std::string> paths;
  // A failed ASSERT in here leaves only the lambda, so the code after it can run with fewer paths
  // than cases.
  NamebookDevice::WithNamebook(*p, [&] {
    for (size_t i = 0; i < cases.size(); ++i) {
      // Zeroed for each case: the copy below writes no terminator and relies on the zeros behind
      // the text.
      PimContactFields f{};
      for (size_t k = 0; k < cases[i].fields.size(); ++k) {
        std::copy(cases[i].fields[k].begin(), cases[i].fields[k].end(), f.text[k]);
      }
      // Emptying the book makes the contact added next number 0, the one exported below.
      LumPimDeleteAllContact();
      ASSERT_TRUE(LumPimAddContact(&f));
      // The case number becomes a single digit, which holds for up to ten cases.
      const std::u16string name = u"\\MyFlashDisk\\card" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      ASSERT_TRUE(LumPimGenerateVCard(0, name.c_str()));
      // The parser gets the ".bak" file, since a named export ends under that name.
      paths.push_back(dev.Host("\\MyFlashDisk\\card" + std::to_string(i) + ".bak").string());
    }
  });
  std::string command =
      std::string(NAV_DEBIAN_PYTHON) + " " + NAV_SOURCE_DIR + "/bluetooth/namebook/tests/vobject_dump.py";
  // One run of the script reads all cards, and its output follows the order of these paths.
  for (const std::string& path : paths) command += " " + path;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  // The output is read to its end before pclose, which waits for the script; a script still
  // writing into a full pipe would never finish.
  std::array<char, 4096> chunk{};
  while (size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) out.append(chunk.data(), n);
  ASSERT_EQ(pclose(pipe), 0) << "python3-vobject missing? (tools/setup.sh installs it)\n" << out;
  std::istringstream lines(out);
  // Lines and cases are matched by position alone, so a missing line stops the test instead of
  // shifting the comparison.
  for (const IndependentCase& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, c.expected);
  }
}

}  // namespace
