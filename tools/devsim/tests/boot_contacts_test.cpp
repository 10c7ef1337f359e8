// devsim boot --bt with the contacts program: the phone connected by taps, the launcher's
// Contacts request, Sync answered with Yes, the phone book downloaded from both stores, a tap on
// a contact and Call; then "devsim contacts --list" on the same root shows what was stored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "tools/devsim/device_image.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/tests/bt_boot_rig.h"
#include "tools/testsupport/screen_ocr.h"

namespace {

// Runs one devsim command in process on a fresh command set, with the command's name put before
// its arguments. The exit code goes out through the pointer. The returned text is standard output
// followed by the error text, so a listing that begins with its count can be tested at position 0.
std::string Devsim(const std::string& command, std::vector<std::string> args, int* code) {
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  args.insert(args.begin(), command);
  std::ostringstream out, err;
  *code = set.Main(args, out, err);
  return out.str() + err.str();
}

// One boot does the whole path from pairing to dialling. A separate contacts command then reads
// the same root, so the book is checked as it was stored and not only as the page showed it.
TEST(BootContacts, SyncThenCallFromTheContactList) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_contacts_" + std::to_string(::getpid()));
  // Makes the parent directory and the card folder in one call; the files below need the parent to
  // exist.
  std::filesystem::create_directories(dir / "card");
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the boot reads it. Two stores with different formats hold three contacts, and both must arrive
  // for the count of 3 below.
  std::ofstream(dir / "phones.txt") << "module name=\"Navigator\" address=0018E4000001\n"
                                       "phone address=00112233AABB name=\"Anna\" accept=2,3,5 profile_chars=21\n"
                                       "dial phone=00112233AABB answer_after=2\n"
                                       "store phone=00112233AABB store=1 format=1\n"
                                       "contact phone=00112233AABB store=1 name=\"Zoe\" number=0170111\n"
                                       "contact phone=00112233AABB store=1 name=\"Bob\" number=0170222\n"
                                       "store phone=00112233AABB store=2 format=2\n"
                                       "contact phone=00112233AABB store=2 name=\"Anton\" number=0170555\n";
  // Times are device seconds, and each tap relies on the page the one before it opened. Yes at 44
  // leaves 16 seconds for the download before the list is tapped at 60. In name order the list is
  // Anton, Bob, Zoe, and y 98 falls in the second row.
  std::ofstream(dir / "script.txt") << "event 8:launch=19\n"   // Connect on the communication tab
                                       "tap 10:438,66\n"       // search
                                       "tap 25:200,62\n"       // the phone found
                                       "tap 26:438,116\n"      // connect
                                       "tap 28:240,85\n"       // hands-free
                                       "event 40:launch=20\n"  // Contacts
                                       "tap 42:355,250\n"      // Sync
                                       "tap 44:144,208\n"      // Yes
                                       "tap 60:150,98\n"       // the second contact: Bob
                                       "tap 61:430,175\n";     // Call
  int code = 0;
  const std::string o =
      Devsim("boot",
             {"--seconds", "70", "--root", (dir / "root").string(), "--bt", (dir / "phones.txt").string(), "--card",
              (dir / "card").string(), "--script", (dir / "script.txt").string()},
             &code);
  ASSERT_EQ(code, 0) << o;
  EXPECT_NE(o.find("start Contacts.exe"), std::string::npos) << o;
  // The searches for module commands start at the log's heading, so the same text printed earlier
  // in the output cannot satisfy them.
  const size_t log = o.find("Bluetooth module log:");
  ASSERT_NE(log, std::string::npos);
  EXPECT_NE(o.find("> (PS)", log), std::string::npos);
  EXPECT_NE(o.find("> (PP)", log), std::string::npos);
  EXPECT_NE(o.find("> (i0170222)", log), std::string::npos) << "Call dials Bob's mobile number";
  // The listing has to run before the directory is removed, because it reads the root the boot
  // left behind. Removal comes before the checks, so a failed listing leaves no files in the
  // temporary directory.
  const std::string list = Devsim("contacts", {"--root", (dir / "root").string(), "--list"}, &code);
  std::filesystem::remove_all(dir);
  ASSERT_EQ(code, 0) << list;
  EXPECT_NE(list.find("3 contacts"), std::string::npos) << list;
  // The phone book gives Zoe before Bob, and Anton comes from the other store, so this order shows
  // that the list is sorted across both stores and not kept as it arrived.
  EXPECT_LT(list.find("Anton"), list.find("Bob"));
  EXPECT_LT(list.find("Bob"), list.find("Zoe"));
}

// A Sync cut short by the end of the run (a power cut) at points of the download: the stored book
// is the old one or the whole new one, never less.
TEST(BootContacts, ASyncCutShortKeepsTheOldBookOrTheWholeNewOne) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_contacts_cut_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // 60 and 30 entries make the 90 contacts that a complete download must store.
  std::ofstream(dir / "phones.txt") << devsim::test::SyncPhones(60, 30);
  std::ofstream(dir / "script.txt") << devsim::test::kSyncTaps;
  // The single old contact, Olga, marks the book that was there before the Sync; her name is how
  // the old book is recognised below.
  std::ofstream(dir / "old.vcf")
      << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Old;Olga\r\nTEL;CELL;VOICE:0170999\r\nEND:VCARD\r\n";
  int code = 0;
  // The old book is imported once into a seed root. Each cut then works on its own copy, so a book
  // stored by one run cannot be taken for the old or the new book in the next.
  const std::string seed = (dir / "seed").string();
  const std::string imported = Devsim("contacts", {"--root", seed, "--import", (dir / "old.vcf").string()}, &code);
  ASSERT_EQ(code, 0) << imported;
  ASSERT_NE(imported.find("saved 1 contacts"), std::string::npos) << imported;
  // Counts the runs that really ended inside the download. Without it the test could pass with
  // each cut falling before the first entry or after the last.
  int cutMidway = 0;
  for (const char* seconds : {"52", "53.5", "55", "60"}) {
    SCOPED_TRACE(seconds);
    const auto root = dir / (std::string("root_") + seconds);
    std::filesystem::copy(seed, root, std::filesystem::copy_options::recursive);
    const std::string o = Devsim("boot",
                                 {"--seconds", seconds, "--root", root.string(), "--bt", (dir / "phones.txt").string(),
                                  "--script", (dir / "script.txt").string()},
                                 &code);
    ASSERT_EQ(code, 0) << o;
    int received = 0;
    // Each "< <L" in the output counts as one entry received; starting again at the next character
    // moves the search past the match just found.
    for (size_t at = o.find("< <L"); at != std::string::npos; at = o.find("< <L", at + 1)) ++received;
    const std::string list = Devsim("contacts", {"--root", root.string(), "--list"}, &code);
    ASSERT_EQ(code, 0) << list;
    // rfind with position 0 matches only at the start of the text. A plain find for "1 contacts"
    // would also accept a partial book of 31 or 61 contacts.
    const bool old = list.rfind("1 contacts", 0) == 0 && list.find("Olga") != std::string::npos;
    const bool whole = list.rfind("90 contacts", 0) == 0;
    EXPECT_TRUE(old || whole) << received << " entries received; " << list.substr(0, list.find('\n'));
    // From 1 to 89 entries received means the run stopped partway, whichever book was kept.
    if (received > 0 && received < 90) ++cutMidway;
    // Compared as a string, since comparing the pointers would not compare the text. The longest
    // run has to finish the Sync, so keeping the old book is no longer accepted there.
    if (std::string(seconds) == "60") {
      EXPECT_TRUE(whole);
    }
  }
  // Of the four runs the 60-second one must store the whole book, which leaves the three shorter
  // ones to fall inside the download.
  EXPECT_GE(cutMidway, 3) << "the cuts fall inside the download";
  std::filesystem::remove_all(dir);
}

// With the image table missing or the layout table cut, Contacts and the dial page come up on a
// plain background instead of over the launcher, and a tap says so and leaves the page: the
// launcher is back and opens the next page.
TEST(BootContacts, PagesWithoutTheirTablesShowPlainAndLeaveOnATap) {
  const auto dir = std::filesystem::temp_directory_path() / ("boot_tables_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "module.txt") << "module name=\"Navigator\" address=0018E4000001\n";
  for (const char* table : {"ImageTable.xml", "LayoutTable.xml"}) {
    SCOPED_TRACE(table);
    const auto root = dir / table;
    // Each table gets its own newly installed image, so the damage done for one case is not
    // present in the other.
    ASSERT_EQ(devsim::InstallImage("configured", root), "");
    const auto file = root / "fs" / "ShellDisk" / "Shell" / "resources" / table;
    // Removing a file that does not exist is no error, so without this check a moved table would
    // leave the image undamaged and the test would be looking at healthy pages.
    ASSERT_TRUE(std::filesystem::exists(file));
    if (std::string(table) == "ImageTable.xml") {
      std::filesystem::remove(file);
    } else {
      // Keeping the first half leaves a file that opens but breaks off partway, a different
      // failure from the missing file.
      std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
    }
    const auto shot = [&](const char* name) { return (root / name).string(); };
    // The launcher is pictured at 17, before any page opens, as the reference for the later shots.
    // Each page is then opened, pictured, tapped once in the middle and pictured again after it
    // should have gone.
    std::ofstream(dir / "script.txt") << "tap 16:441,166\n"  // the communication tab
                                         "shot 17:"
                                      << shot("launcher.png")
                                      << "\n"
                                         "tap 18:303,85\n"  // Contacts
                                         "shot 22:"
                                      << shot("contacts.png")
                                      << "\n"
                                         "tap 24:240,140\n"
                                         "shot 26:"
                                      << shot("back.png")
                                      << "\n"
                                         "tap 28:90,85\n"  // Call: the dial page
                                         "shot 30:"
                                      << shot("dial.png")
                                      << "\n"
                                         "tap 31:240,140\n"
                                         "shot 33:"
                                      << shot("back2.png") << "\n";
    int code = 0;
    const std::string o = Devsim("boot",
                                 {"--seconds", "34", "--root", root.string(), "--bt", (dir / "module.txt").string(),
                                  "--script", (dir / "script.txt").string()},
                                 &code);
    ASSERT_EQ(code, 0) << o;
    // The Call icon's place on the launcher: the page (plain without the image table) covers it,
    // and the launcher shows it again once the page has gone.
    std::string error;
    // The order here is the loop's, not the script's: 0 Contacts, 1 dial page, 2 and 3 the
    // launcher after each, 4 the reference launcher.
    std::vector<ce::sim::Image> shots;
    for (const char* name : {"contacts.png", "dial.png", "back.png", "back2.png", "launcher.png"}) {
      auto image = ce::sim::ReadPng(shot(name), &error);
      ASSERT_TRUE(image) << error;
      shots.push_back(std::move(*image));
    }
    // Gives the percentage, rounded down, of the 70 by 70 pixels around the Call icon that satisfy
    // the test. Of 4900 pixels, 4459 hits give 91, the least that passes a check for more than 90.
    // The mask leaves the top byte out of the comparison.
    auto share = [](const ce::sim::Image& image, auto&& same) {
      int hits = 0, all = 0;
      for (int y = 40; y < 110; ++y)
        for (int x = 56; x < 126; ++x, ++all) hits += same(x, y, image.At(x, y) & 0xFFFFFFu);
      return 100 * hits / all;
    };
    // The reference is taken after the last push_back, since a growing vector may move its images.
    const ce::sim::Image& launcher = shots[4];
    auto likeLauncher = [&](const ce::sim::Image& image) {
      return share(image, [&](int x, int y, uint32_t p) { return p == (launcher.At(x, y) & 0xFFFFFFu); });
    };
    EXPECT_LT(likeLauncher(shots[0]), 20) << "Contacts covers the launcher";
    EXPECT_LT(likeLauncher(shots[1]), 20) << "the dial page covers the launcher";
    EXPECT_GT(likeLauncher(shots[2]), 90) << "the launcher is back after Contacts";
    EXPECT_GT(likeLauncher(shots[3]), 90) << "the launcher is back after the dial page";
    // The exact background colour is checked only for the missing image table; for the cut layout
    // table, covering the launcher is enough.
    if (std::string(table) == "ImageTable.xml") {
      auto plain = [&](const ce::sim::Image& image) {
        return share(image, [](int, int, uint32_t p) { return p == 0x1A1E28u; });
      };
      EXPECT_GT(plain(shots[0]), 90);
      EXPECT_GT(plain(shots[1]), 60);  // the pad's labels
    }
    // Two pages are opened in the run, so the message has to appear exactly twice, once for each.
    size_t alerts = 0;
    for (size_t at = o.find("its layout or image table could not be read"); at != std::string::npos;
         at = o.find("its layout or image table could not be read", at + 1))
      ++alerts;
    EXPECT_EQ(alerts, 2u) << o;
  }
  std::filesystem::remove_all(dir);
}

// A damaged "Contacts.db" of BOB and Hans Meier (mobile, e-mail), opened by taps: the list shows
// each contact the file holds whole, never one made of both.
TEST(BootContacts, ADamagedBookShowsItsWholeContactsApart) {
  // Skips before anything is created, so no directory is left behind where text cannot be read.
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "needs tesseract";
  const auto dir = std::filesystem::temp_directory_path() / ("boot_damaged_book_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "module.txt") << "module name=\"Navigator\" address=0018E4000001\n";
  // Appends a 16-bit value low byte first, so 0xA0F0 is stored as F0 A0. The offsets bent below
  // rely on this order.
  auto word = [](std::string& b, uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
  };
  // A record is a start mark, then for each field a tag, a length in bytes and the text at two
  // bytes a character, then an end mark. BOB takes 2 + 2 + 2 + 6 + 2 = 14 bytes, so the second
  // record starts at offset 14.
  auto record = [&](const std::vector<std::pair<int, std::string>>& fields) {
    std::string b;
    word(b, 0xA0F0);
    for (const auto& [index, text] : fields) {
      word(b, static_cast<uint16_t>(0xA000 + index));
      word(b, static_cast<uint16_t>(2 * text.size()));
      for (char c : text) word(b, static_cast<uint8_t>(c));
    }
    word(b, 0xA0F1);
    return b;
  };
  const std::string bob = record({{0, "BOB"}});
  const std::string book = bob + record({{0, "Hans"}, {1, "Meier"}, {4, "+4930123456"}, {17, "hans@meier.example"}});
  // Flips the bits of the mask in one byte of a copy, so each case has a single fault and the book
  // itself stays whole for the next.
  auto bent = [&](size_t at, char mask) {
    std::string b = book;
    b[at] = static_cast<char>(b[at] ^ mask);
    return b;
  };
  // The capital in the first name keeps it from matching, so this finds the e-mail's text, at
  // offset 72. The length of 10 takes in the literal's closing zero as the high byte of "@".
  // Cutting 6 bytes later leaves "han" and no end mark.
  const size_t email = book.find(std::string("h\0a\0n\0s\0@", 10));
  // Offset 4 is the low byte of BOB's length: 6 becomes 0x46, or 70 bytes, which runs from offset
  // 6 to 76, over Hans Meier's names and into his e-mail. Offset 28 holds the low byte of the
  // last-name tag, and 0xA001 becomes 0xA000, a second first name in one record. Offset 12 turns
  // BOB's end mark 0xA0F1 into 0xA0B1, so the next start mark follows without an end.
  const struct Case {
    const char* name;
    std::string file;
    std::vector<std::string> rows;  // the first rows of the list, lower case ("": no contact)
  } cases[] = {
      {"first-name length bent", bent(4, 0x40), {"hans meier", ""}},
      {"last-name tag 0xA001 bent to the first name's", bent(bob.size() + 2 + 4 + 8, 0x01), {"bob", ""}},
      {"end mark bent", bent(bob.size() - 2, 0x40), {"bob", "hans meier"}},
      {"cut inside the e-mail", book.substr(0, email + 6), {"bob", "hans meier"}},
  };
  std::ofstream(dir / "script.txt") << "tap 16:441,166\ntap 18:303,85\nshot 22:" << (dir / "list.png").string() << "\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto root = dir / c.name;
    ASSERT_EQ(devsim::InstallImage("configured", root), "");
    // Replaces the installed book in binary mode, byte for byte; the temporary stream closes
    // before the boot opens the file.
    std::ofstream(root / "fs" / "ShellDisk" / "Shell" / "Contacts.db", std::ios::binary | std::ios::trunc) << c.file;
    int code = 0;
    const std::string o = Devsim("boot",
                                 {"--seconds", "23", "--root", root.string(), "--bt", (dir / "module.txt").string(),
                                  "--script", (dir / "script.txt").string()},
                                 &code);
    ASSERT_EQ(code, 0) << o;
    std::string error;
    // The cases share one script and one picture path, so the shot must be read before the next
    // run writes over it.
    const auto shot = ce::sim::ReadPng(dir / "list.png", &error);
    ASSERT_TRUE(shot) << error;
    for (size_t row = 0; row < c.rows.size(); ++row) {
      // Rows are 36 pixels apart: row 0 is read from y 47 to 77 and row 1 from 83 to 113.
      const int top = 47 + 36 * static_cast<int>(row);
      const std::string seen =
          testsupport::OcrLowered(testsupport::OcrText(*shot, {14, top, 336, top + 30}, 3, true).value_or("(no text)"));
      if (c.rows[row].empty()) {
        for (const char* name : {"bob", "hans", "meier"}) {
          EXPECT_EQ(seen.find(name), std::string::npos) << "row " << row << " is empty: " << seen;
        }
      } else {
        EXPECT_NE(seen.find(c.rows[row]), std::string::npos) << "row " << row << ": " << seen;
      }
      // Checked on rows with a contact too, because a merged entry would still contain the
      // expected name and pass the search above.
      EXPECT_FALSE(seen.find("bob") != std::string::npos && seen.find("hans") != std::string::npos)
          << "no contact made of both: " << seen;
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
