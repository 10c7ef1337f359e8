// The phone-book Sync on the booted device, by taps, with a phone that fails mid-way: a link
// dropped at points of the download (both stores), a store that never ends, a phone silent for
// 40 s or for 5 s mid-store, bytes lost. Every row keeps the old book and the person reads that the download was
// interrupted and the contacts are unchanged; a whole download replaces the book (400 of its 450 contacts: the store's
// room) and the closing notice counts what came, what was stored and what was left out. NAV_FULL_SWEEP=1 drops the link
// at ten points instead of three, and silences it at seven; the sanitizer builds run a sample of the rows holding
// every kind of fault, every store and every point.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tools/devsim/tests/bt_boot_rig.h"
#include "tools/testsupport/row_sample.h"

namespace boot_sync_faults_test {

using devsim::test::OldBook;
using devsim::test::Pairs;
using devsim::test::Received;
using devsim::test::SyncRig;

TEST(BootSyncFaults, AWholeDownloadReplacesTheBookAndCountsIt) {
  if (!testsupport::OcrAvailable()) GTEST_SKIP() << "tesseract is not installed";
  SyncRig rig;
  // The notice shows for a second and a half after the last entry; shots every half second.
  std::vector<double> shots;
  for (double t = 62; t <= 70; t += 0.5) shots.push_back(t);
  const SyncRig::SyncRun run = rig.Boot("whole", "", "", shots);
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
    std::string kind;  // the row's class in the sanitizer builds' sample
  };
  std::vector<Row> rows = {
      {"drop_after_100", "store phone=00112233AABB store=1 format=1 drop_after=100\n", "", "drop_store1"},
      {"drop_after_50_second", "store phone=00112233AABB store=2 format=2 drop_after=50\n", "", "drop_store2"},
      {"end_none", "store phone=00112233AABB store=1 format=1 end=none\n", "", "end_none"},
      {"silent_40s", "", "mute tx t=53000 40000\n", "silent_40s"},
  };
  // The link dropped at points of the download: Sync's Yes is at 51 s; the first store streams
  // from 51.15 s to 57.2 s, the phone program asks for the second at 59.7 s, which streams from
  // 59.8 s to 62.85 s.
  const bool full = std::getenv("NAV_FULL_SWEEP") != nullptr;
  const std::vector<int> points =
      full ? std::vector<int>{51300, 52200, 53500, 54800, 56000, 57100, 58500, 59900, 61200, 62700}
           : std::vector<int>{52200, 58500, 61200};
  for (int ms : points)
    rows.push_back({"disconnect_" + std::to_string(ms), "", "disconnect t=" + std::to_string(ms) + "\n", "disconnect"});
  // The phone silent for 5 s mid-store: the entries of those seconds are lost, yet the store's
  // end report comes, so only the silence itself shows that the book did not arrive whole.
  const std::vector<int> silences =
      full ? std::vector<int>{51200, 52500, 54000, 55500, 59900, 60500, 61500} : std::vector<int>{51500, 55500, 60500};
  for (int ms : silences)
    rows.push_back({"silent_5s_" + std::to_string(ms), "", "mute tx t=" + std::to_string(ms) + " 5000\n", "silent_5s"});
  // Bytes lost here and there (2 %): a frame's end or middle goes, so two entries run into one.
  for (int ms : {53000, 60000})
    rows.push_back({"bytes_lost_" + std::to_string(ms), "", "lose tx t=" + std::to_string(ms) + " 20\n", "bytes_lost"});
  SyncRig rig;
  for (const Row& row : rowsample::Sample(rows, [](const Row& r) { return r.kind; })) {
    SCOPED_TRACE(row.name);
    const SyncRig::SyncRun run = rig.Boot(row.name, row.extra, row.faults, {112});
    const int received = Received(run.output);
    EXPECT_GT(received, 0);
    EXPECT_LT(received, 450);
    EXPECT_TRUE(OldBook(run.list)) << received << " entries received; " << run.list.substr(0, 80);
    EXPECT_NE(run.screenText.find("interrupted"), std::string::npos) << run.screenText;
    EXPECT_NE(run.screenText.find("unchanged"), std::string::npos) << run.screenText;
  }
}

// Faults at points of the Sync: the module silent 40 s, the link dropped, a garbled byte,
// and an over-long line (a 300-character name, whose length byte wraps). After each, the stored
// book is the old one or holds only whole entries of the phone's book, never the old one mixed
// with new ones, and a person who lost the download reads why.
TEST(BootSyncFaults, SweepOfFaultsOverTheDownload) {
  struct Kind {
    const char* name;
    const char* faults;  // with %d for the device time
    const char* extra;   // phone-book lines
  } kinds[] = {
      {"silent_40s", "mute tx t=%d 40000\n", ""},
      {"link_dropped", "disconnect t=%d\n", ""},
      {"garbled_byte", "corrupt tx t=%d 1\n", ""},
  };
  // A row: its name, faults and phone-book lines, and its classes in the sanitizer builds' sample
  // (every kind and every point at least once).
  using Row = std::tuple<std::string, std::string, std::string, rowsample::Classes>;
  std::vector<Row> rows;
  for (const Kind& k : kinds)
    for (int ms : {53500, 58500, 61200}) {
      char faults[64];
      std::snprintf(faults, sizeof faults, k.faults, ms);
      rows.emplace_back(std::string(k.name) + "_" + std::to_string(ms), faults, k.extra,
                        rowsample::Classes{k.name, std::to_string(ms)});
    }
  const std::string longName(300, 'X');
  for (int store : {1, 2})
    rows.emplace_back(
        "long_line_store" + std::to_string(store), "",
        "contact phone=00112233AABB store=" + std::to_string(store) + " name=\"" + longName + "\" number=0170999\n",
        rowsample::Classes{"long_line", "store" + std::to_string(store)});
  SyncRig rig;
  for (const auto& [name, faults, extra, classes] :
       rowsample::Sample(rows, [](const Row& r) { return std::get<3>(r); })) {
    SCOPED_TRACE(name);
    const SyncRig::SyncRun run = rig.Boot(name, extra, faults, {});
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
