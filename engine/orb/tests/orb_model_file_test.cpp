// The model file: a generated file starts the module; damaged copies are refused; the
// start-up stamp comparison; the data directory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_file.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_model_file.h"
#include "engine/orb/orb_model_layout.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/tests/orb_test_model.h"

namespace {

namespace m = orb::model;
namespace s = orb::store;

// Builds a complete model file in memory, writes it whole, edited or not at all into a scratch
// directory, and checks what Orb_Init makes of it. Init() is the common route: file to disk, fresh
// context, path, start. What one start leaves on disk, namely the model file and the stores
// ARC.BIN, ORB.BIN and the index, is what the next start finds, so several tests depend on the
// order of their starts. Later tests use that to check marks kept in the file, the week stamps of
// model and stores, and the reset by a newer model. The last test needs no model and covers only
// how paths are formed.
class ModelFixture : public ::testing::Test {
 protected:
  // The generated file of the year before the data's last day.
  std::vector<uint8_t> Model() { return orbtest::ModelBytes(60866, 61265); }
  // Returns Orb_Init's result, 1 for an accepted start and 0 for a refused one. The context is
  // replaced but the directory is kept, so a second call in one test acts like a restart: memory
  // is lost and the stores stay. The model file is rewritten each time, which also wipes any mark
  // made in it.
  int Init(const std::vector<uint8_t>& bytes) {
    orbtest::WriteBytes(dir_.File("ORBT000A"), bytes);
    ctx_ = orbtest::NewContext();
    Orb_Set_Path(*ctx_, dir_.Prefix().c_str());
    return Orb_Init(*ctx_);
  }
  // Declared before ctx_, so it is destroyed after it and the directory outlives the context that
  // uses it.
  orbtest::ScratchDir dir_;
  std::unique_ptr<OrbContext> ctx_ = orbtest::NewContext();
};

TEST_F(ModelFixture, GeneratedModelStartsTheModule) {
  const std::vector<uint8_t> bytes = Model();
  ASSERT_EQ(1, Init(bytes));
  EXPECT_EQ(kOrbReady, ctx_->state);
  // Issued on 2026-08-13 (MJD 61265): week (61265 - 51549) / 7 = 1388 = 26 * 52 + 36.
  EXPECT_EQ(26, Orb_Header_Year(ctx_->model.header));
  EXPECT_EQ(36, Orb_Header_Week(ctx_->model.header));
  // Header weeks count from MJD 51549, module seconds from GPS week 1024 (MJD 51412). The bases
  // lie 137 days apart, and 137 * 86400 = 11836800.
  EXPECT_EQ(1388 * 604800 + 11836800, ctx_->model_epoch);
  EXPECT_EQ(1365, ctx_->model.nutation.term_count);
  // Both end days count: 61265 - 60866 + 1 = 400 rows, the most a file may hold, as the refused
  // case with 401 shows.
  EXPECT_EQ(400, ctx_->model.eop.count);
  EXPECT_EQ(12, ctx_->model.gravity.degree);
  EXPECT_EQ(32, ctx_->model.satellite_count);
  // In triangular order, n(n+1)/2 + m, degree 2 and order 0 fall at index 3.
  EXPECT_EQ(ctx_->model.gravity.c[3], ctx_->model.c20_reserve);
  // The stores exist with their sizes and the index carries the model's stamp.
  EXPECT_EQ(s::kArchiveFileSize, Orb_File_Size_Of(dir_.File("ARC.BIN").c_str()));
  EXPECT_EQ(s::kPredictionFileSize, Orb_File_Size_Of(dir_.File("ORB.BIN").c_str()));
  EXPECT_EQ(26, ctx_->index.year);
  EXPECT_EQ(36, ctx_->index.week);
  // A second start on the same stores is accepted as well.
  EXPECT_EQ(1, Init(bytes));
}

TEST_F(ModelFixture, DamagedCopiesAreRefused) {
  const std::vector<uint8_t> good = Model();
  // The EOP and day tables have no fixed place; their offsets come from the header, so edits
  // inside them start from these values.
  const int32_t eop = orb::GetI32(good.data() + m::kHeaderEopOffset);
  const int32_t day = orb::GetI32(good.data() + m::kHeaderDayTableOffset);
  const auto size = static_cast<int32_t>(good.size());
  using Edit = std::function<void(std::vector<uint8_t>&)>;
  // Returns an edit that overwrites one 32-bit field at a byte offset from the start of the file.
  // The capture is by value because the edit runs long after put has returned.
  auto put = [](int32_t offset, int32_t value) -> Edit {
    return [=](std::vector<uint8_t>& b) { orb::PutI32(b.data() + offset, value); };
  };
  auto put_double = [](int32_t offset, double value) -> Edit {
    return [=](std::vector<uint8_t>& b) { orb::PutF64(b.data() + offset, value); };
  };
  const struct {
    const char* what;
    Edit edit;
  } cases[] = {
      {"day-table header one byte short",
       [](std::vector<uint8_t>& b) {
         // The offset in the header stays valid here; only the last byte of the table's own header
         // is cut off.
         b.resize(static_cast<size_t>(orb::GetI32(b.data() + m::kHeaderDayTableOffset) + m::kDayTableHeaderSize - 1));
       }},
      {"truncated inside the fixed blocks", [](std::vector<uint8_t>& b) { b.resize(70000); }},
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"nutation terms 1366", put(m::kNutationOffset + m::kNutationTermCount, 1366)},
      {"nutation terms negative", put(m::kNutationOffset + m::kNutationTermCount, -1)},
      {"EOP rows 401", put(eop + m::kEopRowCount, 401)},
      {"satellites 33", put(m::kSatelliteTableOffset + m::kSatelliteCount, 33)},
      {"gravity degree 13", put(m::kGravityOffset + m::kGravityDegree, 13)},
      {"gravity degree 4", put(m::kGravityOffset + m::kGravityDegree, 4)},
      {"ocean-tide multiplier 7", [](std::vector<uint8_t>& b) { b[m::kOceanTideOffset + m::kOceanMultipliers] = 7; }},
      {"EOP table past the end", put(m::kHeaderEopOffset, size - 100)},
      {"EOP table over the fixed blocks", put(m::kHeaderEopOffset, 1000)},
      {"EOP table offset negative", put(m::kHeaderEopOffset, -8)},
      {"prediction past the end", put(m::kHeaderEopPredictionOffset, size - 50)},
      {"day table past the end", put(m::kHeaderDayTableOffset, size)},
      {"day table missing", put(m::kHeaderDayTableOffset, 0)},
      {"day table span zero", put_double(day + m::kDayTableSpan, 0.0)},
      {"day table start NaN", put_double(day + m::kDayTableStart, std::numeric_limits<double>::quiet_NaN())},
      {"day table first record negative", put(day + m::kDayTableFirst, -1)},
      {"nutation phase not a number",
       put_double(m::kNutationOffset + m::kNutationPhase + 8, std::numeric_limits<double>::quiet_NaN())},
      {"nutation rate out of range", put_double(m::kNutationOffset + m::kNutationRate, 1e30)},
      {"ocean-tide rate infinite",
       put_double(m::kOceanTideOffset + m::kOceanRate, std::numeric_limits<double>::infinity())},
      {"format 2453", put(m::kHeaderFormat, 2453)},
      {"withdrawn", put(m::kHeaderFormat, -1)},
      {"model year beyond module time", [](std::vector<uint8_t>& b) { b[m::kHeaderYear] = 255; }},
  };
  for (const auto& c : cases) {
    // Each case starts from the good bytes, so exactly one thing is wrong at a time and a refusal
    // can be tied to its name.
    std::vector<uint8_t> bytes = good;
    c.edit(bytes);
    EXPECT_EQ(0, Init(bytes)) << c.what;
    EXPECT_EQ(kOrbDisabled, ctx_->state) << c.what;
  }
  // The unchanged file still loads after all that.
  EXPECT_EQ(1, Init(good));
}

TEST_F(ModelFixture, MissingFileLeavesTheModuleDisabled) {
  // No model file was written, so the context made with the fixture meets an empty directory.
  Orb_Set_Path(*ctx_, dir_.Prefix().c_str());
  EXPECT_EQ(0, Orb_Init(*ctx_));
  EXPECT_EQ(kOrbDisabled, ctx_->state);
}

TEST_F(ModelFixture, WithdrawAndAgedMarkPersist) {
  const std::vector<uint8_t> bytes = Model();
  ASSERT_EQ(1, Init(bytes));
  ASSERT_EQ(1, Orb_Model_Mark_Aged(*ctx_));
  // Starts by hand instead of through Init(), which would rewrite the model file and lose the
  // mark. The new context can know of the mark only from disk.
  auto again = orbtest::NewContext();
  Orb_Set_Path(*again, dir_.Prefix().c_str());
  // An aged model is still accepted; only the state differs from a normal start.
  EXPECT_EQ(1, Orb_Init(*again));
  EXPECT_EQ(kOrbAged, again->state);
  ASSERT_EQ(1, Orb_Model_Withdraw(*again));
  // Withdrawal is stored as format -1, the same value that the damaged-copy test writes by hand
  // and sees refused.
  EXPECT_EQ(-1, Orb_Header_Format(again->model.header));
  auto third = orbtest::NewContext();
  Orb_Set_Path(*third, dir_.Prefix().c_str());
  EXPECT_EQ(0, Orb_Init(*third));
  EXPECT_EQ(kOrbDisabled, third->state);
}

TEST_F(ModelFixture, ReserveRestoresTheChangedValues) {
  ASSERT_EQ(1, Init(Model()));
  const double c20 = ctx_->model.gravity.c[3];
  const uint8_t digit = ctx_->model.tide_waves[304];
  ctx_->model.gravity.c[3] += 1e-9;
  ctx_->model.tide_waves[304] = 0;
  Orb_Model_Restore(*ctx_);
  // Exact comparison: the restored value must equal the saved one, not merely come close to it.
  EXPECT_EQ(c20, ctx_->model.gravity.c[3]);
  EXPECT_EQ(digit, ctx_->model.tide_waves[304]);
}

TEST_F(ModelFixture, DaySliceReadsTwoRecordsOrNothing) {
  std::vector<uint8_t> bytes = Model();
  const int32_t day = orb::GetI32(bytes.data() + m::kHeaderDayTableOffset);
  const double start_jd = orb::GetF64(bytes.data() + day + m::kDayTableStart);
  // Three records of 32 days, numbered from 2, each filled with its number.
  bytes.resize(static_cast<size_t>(day + m::kDayTableHeaderSize));
  orb::PutI32(bytes.data() + day + m::kDayTableFirst, 2);
  for (uint8_t k = 2; k < 5; ++k) {
    bytes.insert(bytes.end(), m::kDayRecordSize, k);
  }
  // The table's start is the date of record 0, even when the file begins at a later record. Moving
  // it back 2 * 32 = 64 days puts the start of record 2 at start_jd.
  orb::PutF64(bytes.data() + day + m::kDayTableStart, start_jd - 64.0);
  ASSERT_EQ(1, Init(bytes));
  const double mjd0 = start_jd - orb::kJdMinusMjd;
  // Record 2 covers start_jd .. +32: it and record 3 are read.
  ASSERT_EQ(1, Orb_Model_Day_Slice(*ctx_, mjd0 + 1.0));
  EXPECT_EQ(2, ctx_->day_buffer.records[0]);
  // The two records lie back to back in the buffer, so the second begins one record size in.
  EXPECT_EQ(3, ctx_->day_buffer.records[m::kDayRecordSize]);
  EXPECT_DOUBLE_EQ(mjd0 + 1.0 + orb::kJdMinusMjd, ctx_->day_buffer.jd);
  // Record 4 has no successor; records before the first are not in the file.
  EXPECT_EQ(0, Orb_Model_Day_Slice(*ctx_, mjd0 + 65.0));
  // One day before record 2 falls in record 1, which is below the first number stored.
  EXPECT_EQ(0, Orb_Model_Day_Slice(*ctx_, mjd0 - 1.0));
  // No integer record number can hold this date; it must be refused like any other day outside the
  // table.
  EXPECT_EQ(0, Orb_Model_Day_Slice(*ctx_, 1e300));
}

TEST_F(ModelFixture, StampComparisonAtStart) {
  const std::vector<uint8_t> bytes = Model();
  ASSERT_EQ(1, Init(bytes));
  // Stores stamped by a newer model: this one is older than the stores.
  OrbIndex index = ctx_->index;
  // The model is stamped year 26, week 36, so week 37 makes the stores one week newer.
  index.week = 37;
  ASSERT_EQ(1, Orb_Index_Write(*ctx_, index));
  EXPECT_EQ(0, Init(bytes));
  EXPECT_EQ(kOrbModelOlderThanStores, ctx_->state);
  // Same stamp: 11 satellites found off their predictions within three days withdraw
  // the model; 10 do not.
  for (int flagged : {10, 11}) {
    orbtest::WriteBytes(dir_.File("ORBT000A"), bytes);
    index = ctx_->index;
    // Back to the model's own week, so that neither side is newer and the satellite flags decide.
    index.week = 36;
    for (int sv = 0; sv < 32; ++sv) {
      index.entry[sv] = OrbIndexEntry{};
      if (sv < flagged) {
        // Times step back 20000 s per satellite. The eleventh is 10 * 20000 = 200000 s behind the
        // first, inside three days (259200 s), so every flagged entry counts.
        index.entry[sv].time = 500000000 - sv * 20000;
        index.entry[sv].orbit_flag = 1;
      }
    }
    ASSERT_EQ(1, Orb_Index_Write(*ctx_, index));
    EXPECT_EQ(flagged == 10 ? 1 : 0, Init(bytes)) << flagged;
    if (flagged == 11) {
      EXPECT_EQ(kOrbDisabled, ctx_->state);
      // The withdrawal shows in the header held in memory as well as in the refused start.
      EXPECT_EQ(-1, orb::GetI32(&ctx_->model.header.bytes[m::kHeaderFormat]));
    }
  }
  // A newer model resets the stores: rings emptied, trailers and index entries cleared,
  // the shadow state kept.
  orbtest::WriteBytes(dir_.File("ORBT000A"), bytes);
  // Week 30 is before the model's 36, so now the model is the newer side. The index still holds
  // the 11 flagged entries of the last round, which gives the reset something to clear.
  index.week = 30;
  index.entry[0].shadow_state = 2;
  // The context is still disabled from the start with 11 flags, yet this and the following store
  // calls are expected to succeed on it.
  ASSERT_EQ(1, Orb_Index_Write(*ctx_, index));
  OrbArchiveRecord rec;
  ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 4, &rec));
  // Gives satellite 4 a ring that is not empty; without it the -1 checks after the restart would
  // prove nothing.
  rec.oldest = 1;
  rec.newest = 3;
  ASSERT_EQ(1, Orb_Arc_Save_Trailer(*ctx_, 4, rec));
  ASSERT_EQ(1, Orb_Pred_Write_Trailer(*ctx_, 4, 7200, 2, 24));
  ASSERT_EQ(1, Init(bytes));
  // The reset also moves the stamp to the model's week, so the next start with this model compares
  // as equal.
  EXPECT_EQ(36, ctx_->index.week);
  // A time of -1 marks an entry without data, just as -1 in oldest and newest marks an empty ring.
  EXPECT_EQ(-1, ctx_->index.entry[0].time);
  EXPECT_EQ(0, ctx_->index.entry[0].orbit_flag);
  EXPECT_EQ(2, ctx_->index.entry[0].shadow_state);
  ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 4, &rec));
  EXPECT_EQ(-1, rec.oldest);
  EXPECT_EQ(-1, rec.newest);
  OrbPredictionTrailer trailer;
  ASSERT_EQ(1, Orb_Pred_Read_Trailer(*ctx_, 4, &trailer));
  EXPECT_EQ(0, trailer.arc_count);
}

TEST(OrbPathTest, PathsAreFormedAndBounded) {
  auto ctx = orbtest::NewContext();
  EXPECT_EQ(1, Orb_Set_Path(*ctx, "\\Storage\\GPS\\"));
  EXPECT_STREQ("\\Storage\\GPS\\ORBT000A", ctx->paths.model);
  EXPECT_STREQ("\\Storage\\GPS\\STDTESTIF.BIN", ctx->paths.mask);
  // The directory is a plain prefix and no separator is added, so a caller must end it with one.
  EXPECT_EQ(1, Orb_Set_Path(*ctx, "/data/gps"));
  EXPECT_STREQ("/data/gpsARC.BIN", ctx->paths.archive);
  // 255 characters is the longest directory accepted. With the 13 of STDTESTIF.BIN the path has
  // 268 characters plus the terminator.
  const std::string longest(255, 'd');
  EXPECT_EQ(1, Orb_Set_Path(*ctx, longest.c_str()));
  EXPECT_EQ(longest + "STDTESTIF.BIN", ctx->paths.mask);
  // Longer directories, or none, leave every path empty: nothing opens.
  const std::string too_long(256, 'd');
  // The result is 1 even for a refused directory, so it does not tell a caller that the paths were
  // left empty; the later Orb_Init does, by returning 0.
  EXPECT_EQ(1, Orb_Set_Path(*ctx, too_long.c_str()));
  EXPECT_STREQ("", ctx->paths.model);
  EXPECT_STREQ("", ctx->paths.prediction);
  EXPECT_EQ(1, Orb_Set_Path(*ctx, nullptr));
  EXPECT_STREQ("", ctx->paths.archive);
  EXPECT_EQ(0, Orb_Init(*ctx));
}

}  // namespace
