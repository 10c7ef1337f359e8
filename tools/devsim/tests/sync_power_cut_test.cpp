// The power goes at every file operation of the phone-book Sync's save, on the booted device that
// the person drives by taps: the next start reads the old book (one contact) or the whole new one
// (the store's 400 of the phone's 450), never a part of it and never none. A cut write keeps half
// of its bytes, or all but one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tools/devsim/tests/bt_boot_rig.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/testsupport/power_cut_sweep.h"

namespace devsim::test {
namespace sync_power_cut_test {

namespace fs = std::filesystem;

class SyncPowerCut : public ::testing::TestWithParam<std::optional<uint64_t>> {
 protected:
  static void SetUpTestSuite() {
    dir_ = new powercut::TempRoot();
    std::ofstream(Dir() / "old.vcf")
        << "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Old;Olga\r\nTEL;CELL;VOICE:0170999\r\nEND:VCARD\r\n";
    std::ofstream(Dir() / "phones.txt") << SyncPhones(300, 150);
    std::ofstream(Dir() / "taps.txt") << kSyncTaps;
    const auto r =
        RunDevsim({"contacts", "--root", (Dir() / "seed").string(), "--import", (Dir() / "old.vcf").string()});
    ASSERT_EQ(r.code, 0) << r.err;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static fs::path Dir() { return dir_->path(); }
  static powercut::TempRoot* dir_;
};
powercut::TempRoot* SyncPowerCut::dir_ = nullptr;

TEST_P(SyncPowerCut, TheNextStartReadsTheOldBookOrTheWholeNewOne) {
  std::string oldBook, newBook;
  powercut::Scenario s;
  s.name = "phone-book Sync";
  s.prepare = [](const fs::path& root) { fs::copy(Dir() / "seed", root, fs::copy_options::recursive); };
  s.run = [](const powercut::RunRequest& r) {
    const auto out = RunDevsim(r.DevsimArgs({"boot", "--seconds", "66", "--bt", (Dir() / "phones.txt").string(),
                                             "--script", (Dir() / "taps.txt").string()}));
    EXPECT_EQ(out.code, 0) << out.err;
    return r.Operations();
  };
  s.is_save = powercut::OnFiles({"Contacts.db", "Contacts.db.tmp"});
  s.write_bytes_kept = GetParam();
  // The book as the contacts program reads it at the next start.
  s.check = [&](const fs::path& root, std::string* detail) {
    const auto r = RunDevsim({"contacts", "--root", root.string(), "--list"});
    *detail = r.out.substr(0, r.out.find('\n'));
    if (newBook.empty()) {
      newBook = r.out;  // the uncut run's, checked below
      return r.out.rfind("400 contacts", 0) == 0 ? powercut::Found::New : powercut::Found::Lost;
    }
    return r.out == newBook ? powercut::Found::New : r.out == oldBook ? powercut::Found::Old : powercut::Found::Lost;
  };
  oldBook = RunDevsim({"contacts", "--root", (Dir() / "seed").string(), "--list"}).out;
  ASSERT_EQ(oldBook.rfind("1 contacts", 0), 0u) << oldBook;
  // The new file made, written, put in place.
  const powercut::SweepTable t = powercut::SweepKeepsOldOrNew(s, 3, 50);
  EXPECT_GE(t.Old(), 1u);
}

INSTANTIATE_TEST_SUITE_P(WriteKeeps, SyncPowerCut, ::testing::Values(std::nullopt, 16119),
                         [](const ::testing::TestParamInfo<std::optional<uint64_t>>& i) {
                           return i.param ? "keeps_" + std::to_string(*i.param) + "_bytes" : std::string("keeps_half");
                         });

}  // namespace sync_power_cut_test
}  // namespace devsim::test
