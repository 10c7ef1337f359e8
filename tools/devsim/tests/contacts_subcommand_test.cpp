// devsim contacts on a kept device root: imports with refusals, the list, the order, the export.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/tests/test_device.h"
#include "tools/devsim/contacts_subcommand.h"
#include "tools/devsim/devsim_cli.h"

namespace {

struct Result {
  int code;
  std::string out;
  std::string err;
};

Result Devsim(const std::vector<std::string>& args) {
  devsim::CommandSet set;
  set.AddSubcommand("contacts", "contacts", devsim::ContactsSubcommand);
  std::ostringstream out, err;
  const int code = set.Main(args, out, err);
  return Result{code, out.str(), err.str()};
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(DevsimContacts, ImportsListsSortsAndExportsOnAKeptRoot) {
  ce::test::TempDir dir;
  const std::string root = (dir.path() / "root").string();
  const std::filesystem::path ann = dir.path() / "ann.vcf";
  const std::filesystem::path bob = dir.path() / "bob.vcf";
  WriteFile(ann, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Zeta;Ann\r\nTEL;CELL;VOICE:0171 555\r\nEND:VCARD\r\n");
  WriteFile(bob, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Alpha;Bob\r\nORG:M\xFCller AG\r\nEND:VCARD\r\n");
  const std::string phone = std::string(NAV_SOURCE_DIR) + "/bluetooth/namebook/tests/data/phone_export.vcf";

  Result r = Devsim({"contacts", "--root", root, "--import", ann.string(), "--import", bob.string(), "--import",
                     (dir.path() / "missing.vcf").string(), "--list"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("refused " + (dir.path() / "missing.vcf").string() + ": cannot be read"), std::string::npos)
      << r.err;
  EXPECT_NE(r.out.find("imported " + ann.string() + "\nimported " + bob.string() + "\nsaved 2 contacts\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("2 contacts, ordered by first name\ncontact 0\n  first name: Ann\n  last name: Zeta\n"
                       "  mobile phone: 0171 555\ncontact 1\n  first name: Bob\n  last name: Alpha\n"
                       "  company: M\xC3\xBCller AG\n"),
            std::string::npos)
      << r.out;

  // The same root keeps the book; the order is taken and kept.
  r = Devsim({"contacts", "--root", root, "--order", "last", "--import", phone, "--list"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("3 contacts, ordered by last name\ncontact 0\n  first name: Bob\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("imported " + phone + " (2 numbers left out: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("contact 1\n  first name: J\xC3\xBCrgen\n  last name: M\xC3\xBC"
                       "ller\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  home street: Hauptstra\xC3\x9F"
                       "e 1\\nHinterhaus\n"),
            std::string::npos)
      << r.out;

  const std::filesystem::path out = dir.path() / "cards";
  r = Devsim({"contacts", "--root", root, "--export", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].substr(0, 8), "AnnZeta2");
  EXPECT_EQ(names[1].substr(0, 8), "BobAlpha");
  std::ifstream card(out / names[1], std::ios::binary);
  std::ostringstream text;
  text << card.rdbuf();
  EXPECT_NE(text.str().find("\r\nN:Alpha;Bob\r\nFN:AlphaBob\r\nORG:M\xFCller AG\r\n"), std::string::npos);
}

// Cards as a person hands them in: one file holding two people adds the first and says so, a
// card with neither name nor number is refused, and an address holding "=" survives an export
// and a new import.
TEST(DevsimContacts, SeveralCardsEmptyCardsAndEqualsSigns) {
  ce::test::TempDir dir;
  const std::string root = (dir.path() / "root").string();
  const std::filesystem::path two = dir.path() / "two.vcf";
  const std::filesystem::path empty = dir.path() / "empty.vcf";
  const std::filesystem::path flat = dir.path() / "flat.vcf";
  WriteFile(two,
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Zeta;Ann\r\nTEL;CELL;VOICE:0171\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Alpha;Bob\r\nTEL;HOME;VOICE:0301\r\nEND:VCARD\r\n");
  WriteFile(empty, "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE:nothing\r\nEND:VCARD\r\n");
  WriteFile(flat,
            "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Weiss;Cleo\r\n"
            "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;Flat 3=3DB=0D=0ABack;Town=3D;;;Land\r\nEND:VCARD\r\n");
  Result r = Devsim({"contacts", "--root", root, "--import", two.string(), "--import", empty.string(), "--import",
                     flat.string(), "--list"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("imported " + two.string() + " (its first card only: the other cards were not read)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("refused " + empty.string() + ": no name or number in it\n"), std::string::npos) << r.err;
  const std::string listed =
      "2 contacts, ordered by first name\ncontact 0\n  first name: Ann\n  last name: Zeta\n"
      "  mobile phone: 0171\ncontact 1\n  first name: Cleo\n  last name: Weiss\n"
      "  home street: Flat 3=B\\nBack\n  home city: Town=\n  home country: Land\n";
  EXPECT_NE(r.out.find(listed), std::string::npos) << r.out;

  const std::filesystem::path out = dir.path() / "cards";
  r = Devsim({"contacts", "--root", root, "--export", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string again = (dir.path() / "again").string();
  std::vector<std::string> args = {"contacts", "--root", again, "--list"};
  for (const auto& e : std::filesystem::directory_iterator(out)) {
    args.push_back("--import");
    args.push_back(e.path().string());
  }
  r = Devsim(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(listed), std::string::npos) << "the same after export and import\n" << r.out;
}

// A card from another device (vCard 3.0, UTF-8, the name in FN only, five numbers in the TYPE=
// form): the contact takes the name and four numbers, and the person is told one was left out.
TEST(DevsimContacts, ACardOfAnotherDeviceSaysWhatWasLeftOut) {
  ce::test::TempDir dir;
  const std::string root = (dir.path() / "root").string();
  const std::filesystem::path card = dir.path() / "nat.vcf";
  WriteFile(card,
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nFN:N\xC3\xA4t D\xC3\xB6\r\nTEL;TYPE=CELL:0171\r\n"
            "TEL;TYPE=HOME:0301\r\nTEL;TYPE=WORK:0401\r\nTEL;TYPE=CELL:0172\r\nTEL;TYPE=CELL:0173\r\nEND:VCARD\r\n");
  const Result r = Devsim({"contacts", "--root", root, "--import", card.string(), "--list"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("imported " + card.string() +
                       " (1 number left out: a contact holds one home, work, mobile and other number)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("contact 0\n  first name: N\xC3\xA4t D\xC3\xB6\n  home phone: 0301\n  work phone: 0401\n"
                       "  mobile phone: 0171\n  other phone: 0172\n"),
            std::string::npos)
      << r.out;
}

TEST(DevsimContacts, BadOrderIsRefused) {
  const Result r = Devsim({"contacts", "--order", "middle"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("--order takes first or last"), std::string::npos) << r.err;
}

// The power cut inside the first save of the book: the run says where the power went, and the
// root holds no book (the cut write went to the temporary file), then the next run's import saves.
TEST(DevsimContacts, APowerCutSaysWhereThePowerWentAndLeavesTheFilesAsTheDeviceLeftThem) {
  ce::test::TempDir dir;
  const std::string root = (dir.path() / "root").string();
  const std::filesystem::path ann = dir.path() / "ann.vcf";
  WriteFile(ann, "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Zeta;Ann\r\nTEL;CELL;VOICE:0171 555\r\nEND:VCARD\r\n");
  const Result cut =
      Devsim({"contacts", "--root", root, "--import", ann.string(), "--power-cut", "op=2,file=Contacts.db.tmp"});
  EXPECT_EQ(cut.code, 0) << cut.err;
  EXPECT_NE(cut.out.find("power cut at "), std::string::npos) << cut.out;
  EXPECT_NE(cut.out.find("(write \\ShellDisk\\Shell\\Contacts.db.tmp by NamebookTool.exe"), std::string::npos)
      << cut.out;
  const std::filesystem::path shell = std::filesystem::path(root) / "fs" / "ShellDisk" / "Shell";
  EXPECT_FALSE(std::filesystem::exists(shell / "Contacts.db"));
  EXPECT_TRUE(std::filesystem::exists(shell / "Contacts.db.tmp")) << "the cut write stays as the device left it";
  const Result next = Devsim({"contacts", "--root", root, "--import", ann.string(), "--list"});
  EXPECT_EQ(next.code, 0) << next.err;
  EXPECT_NE(next.out.find("Ann"), std::string::npos) << next.out;
}

// A cut inside devsim's own install of the programs on a new root (its first file operations)
// is a cut like any other: the run says where the power went, and the next run installs again.
TEST(DevsimContacts, ACutInsideTheInstallOfThePrograms) {
  for (const char* op : {"op=1", "op=2", "op=3"}) {
    SCOPED_TRACE(op);
    ce::test::TempDir dir;
    const std::string root = (dir.path() / "root").string();
    const Result cut = Devsim({"contacts", "--root", root, "--list", "--power-cut", op});
    EXPECT_EQ(cut.code, 0) << cut.err;
    EXPECT_NE(cut.out.find("power cut at 0 s inside file operation "), std::string::npos) << cut.out << cut.err;
    EXPECT_EQ(cut.err.find("cannot install"), std::string::npos) << cut.err;
    const Result next = Devsim({"contacts", "--root", root, "--list"});
    EXPECT_EQ(next.code, 0) << next.err;
  }
}

}  // namespace
