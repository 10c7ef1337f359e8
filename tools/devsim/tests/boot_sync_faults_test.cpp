// The phone-book Sync on the booted device, by taps, with a phone that fails mid-way: a link
// dropped at points of the download (both stores), a store that never ends, a phone silent for
// 40 s. Every row keeps the old book and the person reads that the download was interrupted and
// the contacts are unchanged; a whole download replaces the book (400 of its 450 contacts: the
// store's room) and the closing notice counts what came, what was stored and what was left out.
// NAV_FULL_SWEEP=1 drops the link at ten points instead of three.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "ce/sim/screen.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/testsupport/screen_ocr.h"

namespace boot_sync_faults_test {

std::string Devsim(const std::string& command, std::vector<std::string> args, int* code) {
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  args.insert(args.begin(), command);
  std::ostringstream out, err;
  *code = set.Main(args, out, err);
  return out.str() + err.str();
}

// A root with one contact, the phone of 300 + 150 contacts, the Sync's taps.
class SyncRig {
 public:
  SyncRig() : dir_(std::filesystem::temp_directory_path() / ("boot_sync_faults_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "old.vcf")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Old;Olga\r\nTEL;CELL;VOICE:0170999\r\nEND:VCARD\r\n";
    int code = 0;
    const std::string o = Devsim("contacts", {"--root", Seed(), "--import", (dir_ / "old.vcf").string()}, &code);
    EXPECT_EQ(code, 0) << o;
  }
  ~SyncRig() { std::filesystem::remove_all(dir_); }

  std::string Seed() const { return (dir_ / "seed").string(); }

  static std::string Phones(const std::string& extra) {
    std::ostringstream p;
    p << "module name=\"Navigator\" address=0018E4000001\n"
         "phone address=00112233AABB name=\"Anna\" accept=2,3,5 profile_chars=21\n"
         "store phone=00112233AABB store=1 format=1\n";
    for (int i = 0; i < 300; ++i)
      p << "contact phone=00112233AABB store=1 name=\"First" << i << "\" number=0170" << i << "\n";
    p << "store phone=00112233AABB store=2 format=2\n";
    for (int i = 0; i < 150; ++i)
      p << "contact phone=00112233AABB store=2 name=\"Second" << i << "\" number=0171" << i << "\n";
    return p.str() + extra;
  }

  struct Run {
    std::string output;      // devsim boot's report
    std::string list;        // "devsim contacts --list" afterwards
    std::string screenText;  // what the screen said, read back, lower case
  };

  // One boot of 115 s: the taps of the Sync, the phones with `extra`, the fault script.
  Run Boot(const std::string& name, const std::string& extra, const std::string& faults,
           const std::vector<double>& shots) {
    Run run;
    const auto root = dir_ / name;
    std::filesystem::copy(Seed(), root, std::filesystem::copy_options::recursive);
    std::ofstream(dir_ / "phones.txt") << Phones(extra);
    std::ofstream script(dir_ / "sync_taps.txt");
    script << "tap 16:441,166\n"   // the communication tab
              "tap 18:197,85\n"    // Connect
              "tap 21:438,66\n"    // search
              "tap 36:200,62\n"    // the phone found
              "tap 38:438,116\n"   // connect
              "tap 40:240,85\n"    // hands-free
              "tap 46:303,85\n"    // Contacts
              "tap 49:355,250\n"   // Sync
              "tap 51:144,208\n";  // Yes
    std::vector<std::string> shotFiles;
    for (double t : shots) {
      shotFiles.push_back((root / ("shot_" + std::to_string(static_cast<int>(t * 10)) + ".png")).string());
      script << "shot " << t << ":" << shotFiles.back() << "\n";
    }
    script.close();
    std::vector<std::string> args = {"--seconds", "115",
                                     "--root",    root.string(),
                                     "--bt",      (dir_ / "phones.txt").string(),
                                     "--script",  (dir_ / "sync_taps.txt").string()};
    if (!faults.empty()) {
      std::ofstream(dir_ / "faults.txt") << faults;
      args.push_back("--bt-faults");
      args.push_back((dir_ / "faults.txt").string());
    }
    int code = 0;
    run.output = Devsim("boot", args, &code);
    EXPECT_EQ(code, 0) << run.output;
    run.list = Devsim("contacts", {"--root", root.string(), "--list"}, &code);
    EXPECT_EQ(code, 0) << run.list;
    for (const std::string& file : shotFiles) {
      std::string error;
      auto image = ce::sim::ReadPng(file, &error);
      EXPECT_TRUE(image) << error;
      if (!image) continue;
      if (auto text = testsupport::OcrText(*image)) run.screenText += testsupport::OcrLowered(*text) + "\n";
    }
    return run;
  }

  std::filesystem::path dir_;
};

bool OldBook(const std::string& list) {
  return list.rfind("1 contacts", 0) == 0 && list.find("Olga") != std::string::npos;
}

int Received(const std::string& output) {
  int n = 0;
  for (size_t at = output.find("< <L"); at != std::string::npos; at = output.find("< <L", at + 1)) ++n;
  return n;
}

TEST(BootSyncFaults, AWholeDownloadReplacesTheBookAndCountsIt) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  SyncRig rig;
  // The notice shows for a second and a half after the last entry; shots every half second.
  std::vector<double> shots;
  for (double t = 62; t <= 70; t += 0.5) shots.push_back(t);
  const SyncRig::Run run = rig.Boot("whole", "", "", shots);
  EXPECT_EQ(Received(run.output), 450);
  // The contacts store holds 400: the rest is left out, and said so.
  EXPECT_EQ(run.list.rfind("400 contacts", 0), 0u) << run.list.substr(0, 80);
  EXPECT_EQ(run.list.find("Olga"), std::string::npos);
  // "Phone book imported : 400" / "Received : 450, left out : 50" as tesseract reads the box.
  EXPECT_NE(run.screenText.find("phone book imp"), std::string::npos) << run.screenText;
  EXPECT_NE(run.screenText.find("ed : 400\nreceived : 450, left"), std::string::npos) << run.screenText;
  EXPECT_NE(run.screenText.find(": 50\n"), std::string::npos) << run.screenText;
}

TEST(BootSyncFaults, ADownloadThatFailsMidWayKeepsTheOldBookAndSaysSo) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  struct Row {
    std::string name, extra, faults;
  };
  std::vector<Row> rows = {
      {"drop_after_100", "store phone=00112233AABB store=1 format=1 drop_after=100\n", ""},
      {"drop_after_50_second", "store phone=00112233AABB store=2 format=2 drop_after=50\n", ""},
      {"end_none", "store phone=00112233AABB store=1 format=1 end=none\n", ""},
      {"silent_40s", "", "mute tx t=53000 40000\n"},
  };
  // The link dropped at points of the download: Sync's Yes is at 51 s; the first store streams
  // from 51.15 s to 57.2 s, the phone program asks for the second at 59.7 s, which streams from
  // 59.8 s to 62.85 s.
  const bool full = std::getenv("NAV_FULL_SWEEP") != nullptr;
  const std::vector<int> points =
      full ? std::vector<int>{51300, 52200, 53500, 54800, 56000, 57100, 58500, 59900, 61200, 62700}
           : std::vector<int>{52200, 58500, 61200};
  for (int ms : points)
    rows.push_back({"disconnect_" + std::to_string(ms), "", "disconnect t=" + std::to_string(ms) + "\n"});
  SyncRig rig;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const SyncRig::Run run = rig.Boot(row.name, row.extra, row.faults, {112});
    const int received = Received(run.output);
    EXPECT_GT(received, 0);
    EXPECT_LT(received, 450);
    EXPECT_TRUE(OldBook(run.list)) << received << " entries received; " << run.list.substr(0, 80);
    EXPECT_NE(run.screenText.find("interrupted"), std::string::npos) << run.screenText;
    EXPECT_NE(run.screenText.find("unchanged"), std::string::npos) << run.screenText;
  }
}

// The contacts as "devsim contacts --list" prints them: (first name, mobile phone).
std::vector<std::pair<std::string, std::string>> Pairs(const std::string& list) {
  std::vector<std::pair<std::string, std::string>> out;
  std::istringstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("  first name: ", 0) == 0) out.push_back({line.substr(14), ""});
    if (line.rfind("  mobile phone: ", 0) == 0 && !out.empty()) out.back().second = line.substr(16);
  }
  return out;
}

// Faults at points of the Sync: the module silent 5 s or 40 s, the link dropped, a garbled byte,
// and an over-long line (a 300-character name, whose length byte wraps). After each, the stored
// book is the old one or holds only whole entries of the phone's book, never the old one mixed
// with new ones, and a person who lost the download reads why.
TEST(BootSyncFaults, SweepOfFaultsOverTheDownload) {
  struct Kind {
    const char* name;
    const char* faults;  // with %d for the device time
    const char* extra;   // phone-book lines
  } kinds[] = {
      {"silent_5s", "mute tx t=%d 5000\n", ""},
      {"silent_40s", "mute tx t=%d 40000\n", ""},
      {"link_dropped", "disconnect t=%d\n", ""},
      {"garbled_byte", "corrupt tx t=%d 1\n", ""},
  };
  std::vector<std::tuple<std::string, std::string, std::string>> rows;
  for (const Kind& k : kinds)
    for (int ms : {53500, 58500, 61200}) {
      char faults[64];
      std::snprintf(faults, sizeof faults, k.faults, ms);
      rows.emplace_back(std::string(k.name) + "_" + std::to_string(ms), faults, k.extra);
    }
  const std::string longName(300, 'X');
  for (int store : {1, 2})
    rows.emplace_back(
        "long_line_store" + std::to_string(store), "",
        "contact phone=00112233AABB store=" + std::to_string(store) + " name=\"" + longName + "\" number=0170999\n");
  SyncRig rig;
  for (const auto& [name, faults, extra] : rows) {
    SCOPED_TRACE(name);
    const SyncRig::Run run = rig.Boot(name, extra, faults, {});
    const auto pairs = Pairs(run.list);
    ASSERT_FALSE(pairs.empty()) << run.list.substr(0, 80);
    const bool old = OldBook(run.list);
    const bool told = run.output.find("\"WynConfirmBox\"") != std::string::npos;
    if (old) {
      EXPECT_TRUE(told) << "the interruption is shown";
      continue;
    }
    // A new book: only whole entries of the phone's, with their own numbers.
    for (const auto& [first, mobile] : pairs) {
      const bool a = first.rfind("First", 0) == 0, b = first.rfind("Second", 0) == 0;
      ASSERT_TRUE(a || b) << first << " " << mobile;
      EXPECT_EQ(mobile, (a ? "0170" : "0171") + first.substr(a ? 5 : 6)) << first;
    }
    EXPECT_FALSE(told) << "a download that ended is not called interrupted";
  }
}

}  // namespace boot_sync_faults_test
