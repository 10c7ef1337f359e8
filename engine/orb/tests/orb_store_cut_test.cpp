// The power goes at every point of one store: on the next start "ARC.BIN" and "ORB.BIN"
// hold either what they held before the store or what the whole store wrote, never a mix,
// and the module goes on archiving and counting due work.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_pass.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/tests/orb_cut_files.h"
#include "engine/orb/tests/orb_replay_support.h"
#include "engine/orb/tests/orb_test_model.h"

namespace orb_store_cut_test {
namespace {

using namespace orbtest;
namespace fs = std::filesystem;

// Proves that one store operation is all or nothing across both files. Each test fills a base
// directory and passes its store to CutEverywhere, which runs it once uncut to count the file
// operations and keep the finished files. It then repeats the store from restored base files, cut
// at each operation in turn, and starts a new context on what is left. Both files must then match
// the base state or both the finished one. The work directory is rebuilt before each run, so no
// run sees the remains of another.
constexpr int kWeek = 1590;
// Seconds into the GPS week, which begins on Sunday: 4 * 86400 + 6 * 3600 = 367200, a Thursday.
constexpr double kMorning = 4 * 86400.0 + 6 * 3600.0;  // 2010-07-01 06:00 GPS

// A file that cannot be opened gives the same empty vector as an empty file.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int, so that a stored byte 0xFF stays distinct from EOF.
    int c;
    while ((c = std::fgetc(f)) != EOF) {
      bytes.push_back(static_cast<uint8_t>(c));
    }
    std::fclose(f);
  }
  return bytes;
}

using Files = std::map<std::string, std::vector<uint8_t>>;

// Keyed by bare file name, so that a snapshot of the base directory can be restored into the work
// directory.
Files Snapshot(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::directory_iterator(dir)) {
    files[e.path().filename().string()] = ReadFile(e.path());
  }
  return files;
}

// The directory is removed first; otherwise extra files left by a cut run would survive into the
// next one.
void Restore(const Files& files, const fs::path& dir) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& [name, bytes] : files) {
    WriteBytes((dir / name).string(), bytes);
  }
}

class StoreCutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(Rinex_Read_Nav(std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n", &nav_, &error)) << error;
    base_ = fs::path(dir_.Prefix()) / "base";
    fs::create_directories(base_);
    // Static, so the model bytes are built once and reused by the later tests of the process.
    static const std::vector<uint8_t> model = ModelBytes(55373 - 399, 55373);
    WriteBytes((base_ / "ORBT000A").string(), model);
  }

  // Starts the module on `dir`. The open hook is set before Orb_Init, so whatever the start opens
  // through it goes to CutOpen too, and Orb_Init must return 1 even then. The context keeps a bare
  // pointer to `cut`, which therefore has to outlive it.
  std::unique_ptr<OrbContext> Start(const fs::path& dir, CutFiles* cut) {
    auto ctx = NewContext();
    if (cut != nullptr) {
      ctx->files.open = CutOpen;
      ctx->files.user = cut;
    }
    Orb_Set_Path(*ctx, (dir.string() + "/").c_str());
    EXPECT_EQ(1, Orb_Init(*ctx));
    return ctx;
  }

  // Ephemerides of the morning in transmission order, those of `withheld` left out.
  void FeedMorning(OrbContext& ctx, int withheld) {
    // PRNs begin at 1, so a `withheld` of 0 leaves nothing out.
    for (const RinexNavEph& e : SortedEphemerides(nav_)) {
      if (e.prn != withheld && GpsSeconds(e.toc_week, e.toc_sow) <= GpsSeconds(kWeek, kMorning)) {
        PutEphemeris(ctx, e);
      }
    }
  }

  // The first healthy ephemeris of a satellite sent after a time.
  RinexNavEph Ephemeris(int prn, double after_sow) {
    for (const RinexNavEph& e : SortedEphemerides(nav_)) {
      if (e.prn == prn && e.health == 0 && GpsSeconds(e.toc_week, e.toc_sow) > GpsSeconds(kWeek, after_sow)) {
        return e;
      }
    }
    // ADD_FAILURE does not leave the function, so some ephemeris still has to be returned.
    ADD_FAILURE() << "no ephemeris of PRN " << prn;
    return nav_.eph.front();
  }

  // Runs `store` on the base files cut at every operation and checks each outcome.
  void CutEverywhere(const std::function<void(OrbContext&)>& store) {
    const Files before = Snapshot(base_);
    const int due_before = Orb_Get_Due_Count(*Start(base_, nullptr), 0, 0);
    const fs::path work = fs::path(dir_.Prefix()) / "work";
    CutFiles whole;
    Restore(before, work);
    store(*Start(work, &whole));
    const Files after = Snapshot(work);
    // If the store changed nothing, old and new content would be equal and the comparison after
    // each cut could not tell them apart.
    ASSERT_NE(before.at("ARC.BIN") == after.at("ARC.BIN") && before.at("ORB.BIN") == after.at("ORB.BIN"), true)
        << "the store changed nothing";
    ASSERT_GT(whole.ops, 3);
    for (int op = 0; op < whole.ops; ++op) {
      for (bool half : {false, true}) {
        // Only a write can be left half done. The names come from the uncut run, which holds for
        // the cut run because both start from the same files.
        if (half && whole.names[op].find("write") == std::string::npos) {
          continue;
        }
        SCOPED_TRACE("cut at " + whole.names[op] + (half ? ", half of it written" : ""));
        Restore(before, work);
        CutFiles cut;
        cut.cut = op;
        cut.half = half;
        // The temporary context dies at the end of this statement, so its memory is lost as in a
        // power failure and only the files remain.
        store(*Start(work, &cut));
        // The next start sees the old or the new content of both stores.
        auto ctx = Start(work, nullptr);
        // Taken after Start, so that the start has had its chance to complete or undo an
        // interrupted store.
        const Files seen = Snapshot(work);
        const bool old_content =
            seen.at("ARC.BIN") == before.at("ARC.BIN") && seen.at("ORB.BIN") == before.at("ORB.BIN");
        const bool new_content = seen.at("ARC.BIN") == after.at("ARC.BIN") && seen.at("ORB.BIN") == after.at("ORB.BIN");
        EXPECT_TRUE(old_content || new_content);
        const int due = Orb_Get_Due_Count(*ctx, 0, 0);
        // The store may change the count, so only the presence of work is required: 3 before may
        // become 1, but not 0.
        EXPECT_GE(due, due_before > 0 ? 1 : 0);
        // Archiving goes on: a later ephemeris of PRN 9 reaches its ring.
        OrbArchiveRecord ring;
        // None of the tests stores to PRN 9 in the cut step, so its ring holds the morning's data,
        // and an ephemeris after 10:00 must be newer than those.
        ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx, 9, &ring));
        const int32_t newest = ring.newest_eph_time;
        ASSERT_TRUE(PutEphemeris(*ctx, Ephemeris(9, kMorning + 4 * 3600.0)));
        ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx, 9, &ring));
        EXPECT_GT(ring.newest_eph_time, newest);
      }
    }
  }

  ScratchDir dir_;
  fs::path base_;
  RinexNavFile nav_;
};

// PRN 5 is withheld from the base, which leaves its ring empty, marked by newest = -1. The inner
// block ends the context before CutEverywhere takes its snapshot of the base files.
TEST_F(StoreCutTest, FirstEphemerisOfAnEmptyRing) {
  {
    auto ctx = Start(base_, nullptr);
    FeedMorning(*ctx, 5);
    OrbArchiveRecord ring;
    ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx, 5, &ring));
    ASSERT_EQ(-1, ring.newest);
  }
  const RinexNavEph eph = Ephemeris(5, 0.0);
  CutEverywhere([&](OrbContext& ctx) { PutEphemeris(ctx, eph); });
}

TEST_F(StoreCutTest, EphemerisIntoARingOfSeveral) {
  {
    auto ctx = Start(base_, nullptr);
    FeedMorning(*ctx, 0);
    OrbArchiveRecord ring;
    ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx, 7, &ring));
    ASSERT_GE(ring.newest, 2);
  }
  // The first ephemeris after 06:00, hence later than those FeedMorning supplied, which reach up
  // to and including 06:00.
  const RinexNavEph eph = Ephemeris(7, kMorning);
  CutEverywhere([&](OrbContext& ctx) { PutEphemeris(ctx, eph); });
}

TEST_F(StoreCutTest, NewFitReplacingAStoredPrediction) {
  OrbPredictionRecord old_fit;
  // Week 566 is 1590 - 1024, the week within the 1024-week cycle; 566 * 604800 = 342316800 s fits
  // an int.
  old_fit.start = 566 * 604800;
  old_fit.new_fit = 1;
  old_fit.days = 2;
  old_fit.arc_count = 24;
  for (int i = 0; i < 24; ++i) {
    old_fit.arcs[i].c[0][0] = 2.6e7 + i;
  }
  {
    auto ctx = Start(base_, nullptr);
    FeedMorning(*ctx, 0);
    ASSERT_EQ(1, Orb_Pred_Write_Sv(*ctx, 11, old_fit));
  }
  // The new fit differs from the old in start, days, arc count, arc coefficients and parameters,
  // so a mixture of the two shows up wherever it occurs. It is also shorter, 13 arcs over 24,
  // which covers a store that does not overwrite every old arc.
  OrbPredictionRecord new_fit = old_fit;
  new_fit.start += 7200;
  new_fit.days = 1;
  new_fit.arc_count = 13;
  for (int i = 0; i < 13; ++i) {
    new_fit.arcs[i].c[1][3] = -1.5e4 - i;
  }
  new_fit.params[4] = 1e-9;
  // A cut run may fail to write, so any result that is not negative is accepted here; the file
  // comparison decides.
  CutEverywhere([&](OrbContext& ctx) { EXPECT_GE(Orb_Pred_Write_Sv(ctx, 11, new_fit), 0); });
}

}  // namespace
}  // namespace orb_store_cut_test
