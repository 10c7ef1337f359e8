// The stores "ARC.BIN" and "ORB.BIN" and the satellite mask.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_file.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/orb_time.h"
#include "engine/orb/tests/orb_test_model.h"

namespace {

namespace s = orb::store;

// Drives the two store files and the satellite mask through the module's calls, checking results
// both through those calls and in the raw files. Each test gets its own scratch directory and a
// context whose path points there. Tests that alter bytes behind the module's back call Restart,
// so that a new context reads them from disk. The directory is declared before the context and so
// outlives it.
class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override { Orb_Set_Path(*ctx_, dir_.Prefix().c_str()); }
  // The module starts again and reads its stores from the files (after a test changed them).
  void Restart() {
    // The path belongs to the context, so a new one needs it set again.
    ctx_ = orbtest::NewContext();
    Orb_Set_Path(*ctx_, dir_.Prefix().c_str());
  }
  std::vector<uint8_t> ReadAll(const char* name) {
    std::vector<uint8_t> bytes(static_cast<size_t>(Orb_File_Size_Of(dir_.File(name).c_str())));
    EXPECT_EQ(1, Orb_File_Read_At(dir_.File(name).c_str(), 0, bytes.data(), static_cast<long>(bytes.size())));
    return bytes;
  }
  // Arc i carries mark + i, so a value read back tells which write it came from and at which
  // place: mark 100 gives 123 in arc 23.
  OrbPredictionRecord Record(uint8_t new_fit, uint8_t days, uint16_t arcs, double mark) {
    OrbPredictionRecord r;
    r.start = 14400;
    r.new_fit = new_fit;
    r.days = days;
    r.arc_count = arcs;
    for (int i = 0; i < arcs; ++i) {
      r.arcs[i].c[0][0] = mark + i;
    }
    r.params[0] = mark;
    return r;
  }
  orbtest::ScratchDir dir_;
  std::unique_ptr<OrbContext> ctx_ = orbtest::NewContext();
};

TEST_F(StoreFixture, FreshPredictionFileLayout) {
  ASSERT_EQ(1, Orb_Pred_Create(*ctx_));
  const std::vector<uint8_t> bytes = ReadAll("ORB.BIN");
  ASSERT_EQ(342528u, bytes.size());
  // The magic number fills the last four bytes, 342524 to 342527.
  EXPECT_EQ(0x75DB9C97u, orb::GetU32(bytes.data() + 342524));
  for (int sv = 0; sv < 32; ++sv) {
    // Index entries are 8 bytes apart and begin with a time; -1 means that none is set.
    EXPECT_EQ(-1, orb::GetI32(bytes.data() + s::kIndexOffset + 8 * sv));
  }
}

TEST_F(StoreFixture, WrongMagicRebuildsTheIndexOnly) {
  ASSERT_EQ(1, Orb_Pred_Create(*ctx_));
  ASSERT_EQ(1, Orb_Pred_Write_Sv(*ctx_, 3, Record(1, 2, 24, 5.0)));
  const uint8_t junk[4] = {1, 2, 3, 4};
  // Destroys only the magic number, so the record of satellite 3 has to survive the repair.
  ASSERT_EQ(1, Orb_File_Write_At(dir_.File("ORB.BIN").c_str(), 342524, junk, 4));
  Restart();
  OrbIndex index;
  // A preset other than -1 shows that the read really filled the entry.
  index.entry[0].time = 77;
  ASSERT_EQ(1, Orb_Index_Read(*ctx_, &index));
  EXPECT_EQ(-1, index.entry[0].time);
  EXPECT_EQ(0x75DB9C97u, orb::GetU32(ReadAll("ORB.BIN").data() + 342524));
  OrbPredictionTrailer t;
  ASSERT_EQ(1, Orb_Pred_Read_Trailer(*ctx_, 3, &t));
  EXPECT_EQ(24, t.arc_count);
}

TEST_F(StoreFixture, ExtensionsAppendWithinLimits) {
  ASSERT_EQ(1, Orb_Pred_Create(*ctx_));
  ASSERT_EQ(1, Orb_Pred_Write_Sv(*ctx_, 7, Record(1, 2, 24, 100.0)));
  OrbPredictionRecord ext = Record(0, 1, 12, 200.0);
  // An extension's own start is ignored: the trailer keeps 14400 while the counts add up to 2 + 1
  // = 3 days and 24 + 12 = 36 arcs.
  ext.start = 999;
  ASSERT_EQ(1, Orb_Pred_Write_Sv(*ctx_, 7, ext));
  OrbPredictionTrailer t;
  ASSERT_EQ(1, Orb_Pred_Read_Trailer(*ctx_, 7, &t));
  EXPECT_EQ(3, t.days);
  EXPECT_EQ(36, t.arc_count);
  EXPECT_EQ(14400, t.start);
  OrbPredictionRecord back;
  ASSERT_EQ(1, Orb_Pred_Read_Sv(*ctx_, 7, &back));
  // Arc 23 is the last of the fit, 100 + 23, and arc 24 the first of the extension.
  EXPECT_EQ(123.0, back.arcs[23].c[0][0]);
  EXPECT_EQ(200.0, back.arcs[24].c[0][0]);
  // A fourth day, or a 41st arc, leaves the record as it is.
  EXPECT_EQ(0, Orb_Pred_Write_Sv(*ctx_, 7, Record(0, 1, 1, 300.0)));
  // Setting the days back to 2 leaves room for one more, so the next refusal can only come from
  // the arcs: 36 + 5 = 41.
  ASSERT_EQ(1, Orb_Pred_Write_Trailer(*ctx_, 7, 14400, 2, 36));
  EXPECT_EQ(0, Orb_Pred_Write_Sv(*ctx_, 7, Record(0, 1, 5, 300.0)));
  ASSERT_EQ(1, Orb_Pred_Read_Trailer(*ctx_, 7, &t));
  EXPECT_EQ(36, t.arc_count);
  // A new fit replaces from arc 0, whatever was stored.
  ASSERT_EQ(1, Orb_Pred_Write_Sv(*ctx_, 7, Record(1, 1, 12, 400.0)));
  ASSERT_EQ(1, Orb_Pred_Read_Sv(*ctx_, 7, &back));
  EXPECT_EQ(12, back.arc_count);
  EXPECT_EQ(400.0, back.arcs[0].c[0][0]);
  double params[15];
  OrbPredictionArc last;
  double last_start = 0.0;
  ASSERT_EQ(1, Orb_Pred_Read_Last_Arc(*ctx_, 7, &last, &last_start, params));
  // Twelve arcs end with index 11, hence 400 + 11, and that arc starts 11 * 7200 s after the
  // record's start.
  EXPECT_EQ(411.0, last.c[0][0]);
  EXPECT_DOUBLE_EQ(Orb_Seconds_To_Mjd(14400 + 11 * 7200), last_start);
  EXPECT_EQ(400.0, params[0]);
}

TEST_F(StoreFixture, DamagedCountsAndSizesAreRefused) {
  ASSERT_EQ(1, Orb_Pred_Create(*ctx_));
  uint8_t count[2];
  // One more than the 40 arcs a record can hold. The offset is used without a satellite offset, so
  // it hits satellite 1.
  orb::PutU16(count, 41);
  ASSERT_EQ(1, Orb_File_Write_At(dir_.File("ORB.BIN").c_str(), s::kTrailerArcCount, count, 2));
  Restart();
  OrbPredictionTrailer t;
  EXPECT_EQ(0, Orb_Pred_Read_Trailer(*ctx_, 1, &t));
  OrbPredictionRecord r;
  EXPECT_EQ(0, Orb_Pred_Read_Sv(*ctx_, 1, &r));
  uint8_t hours[32];
  // A trailer that is refused counts as no hours left.
  Orb_Pred_Hours_Left(*ctx_, 0, 0, hours);
  EXPECT_EQ(0, hours[0]);
  // A shortened file is replaced by a fresh one; the call itself does nothing.
  std::FILE* f = std::fopen(dir_.File("ORB.BIN").c_str(), "wb");
  std::fputs("short", f);
  std::fclose(f);
  Restart();
  EXPECT_EQ(0, Orb_Pred_Write_Trailer(*ctx_, 2, 0, 1, 1));
  EXPECT_EQ(342528, Orb_File_Size_Of(dir_.File("ORB.BIN").c_str()));
  // Satellites are numbered 1 to 32, so both neighbours of the range are refused.
  EXPECT_EQ(0, Orb_Pred_Read_Trailer(*ctx_, 0, &t));
  EXPECT_EQ(0, Orb_Pred_Read_Trailer(*ctx_, 33, &t));
}

TEST_F(StoreFixture, HoursLeft) {
  ASSERT_EQ(1, Orb_Pred_Create(*ctx_));
  const int32_t start = 604800 * 10;
  // Twelve two-hour arcs cover exactly 24 hours from the start of week 10.
  ASSERT_EQ(1, Orb_Pred_Write_Trailer(*ctx_, 1, start, 1, 12));
  uint8_t hours[32];
  Orb_Pred_Hours_Left(*ctx_, 10, 0, hours);
  EXPECT_EQ(24, hours[0]);
  // Begun hours count in full: one second in, 23.9997 hours remain and give 24. At 3601 s it is
  // 22.9997, giving 23, and half an hour before the start 24.5 gives 25.
  Orb_Pred_Hours_Left(*ctx_, 10, 1, hours);
  EXPECT_EQ(24, hours[0]);
  Orb_Pred_Hours_Left(*ctx_, 10, 3601, hours);
  EXPECT_EQ(23, hours[0]);
  Orb_Pred_Hours_Left(*ctx_, 9, 604800 - 1800, hours);  // in the hour before the start
  EXPECT_EQ(25, hours[0]);
  // One second past the end gives 0, not a negative count wrapped into a byte. Satellite 2, which
  // was never written, also gives 0.
  Orb_Pred_Hours_Left(*ctx_, 10, 86401, hours);
  EXPECT_EQ(0, hours[0]);
  EXPECT_EQ(0, hours[1]);
}

TEST_F(StoreFixture, ArchiveRecords) {
  ASSERT_EQ(1, Orb_Arc_Ensure(*ctx_));
  EXPECT_EQ(151744, Orb_File_Size_Of(dir_.File("ARC.BIN").c_str()));
  OrbArchiveRecord rec;
  // A fresh record has an empty ring and no last fit, both marked by -1.
  ASSERT_EQ(1, Orb_Arc_Load_Sv(*ctx_, 32, &rec));
  EXPECT_EQ(-1, rec.oldest);
  EXPECT_EQ(-1, rec.last_fit);
  rec.oldest = 0;
  // The newest index names the slot being stored, so the time and positions are set in entry 5.
  rec.newest = 5;
  rec.entry[5].time = 123456;
  rec.entry[5].position[7][2] = -2.5e7;
  rec.newest_eph_time = 123000;
  rec.af0 = 1e-5;
  rec.iodc = 77;
  ASSERT_EQ(1, Orb_Arc_Write_Entry(*ctx_, 32, rec));
  OrbArchiveRecord back;
  ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 32, &back));
  EXPECT_EQ(5, back.newest);
  EXPECT_EQ(123456, back.entry[5].time);
  EXPECT_EQ(-2.5e7, back.entry[5].position[7][2]);
  EXPECT_EQ(77, back.iodc);
  int32_t time = 0;
  // af1 and af2 start at 1, so a zero afterwards must have come from the file.
  double af0 = 0, af1 = 1, af2 = 1;
  ASSERT_EQ(1, Orb_Arc_Read_Clock(*ctx_, 32, &time, &af0, &af1, &af2));
  EXPECT_EQ(123000, time);
  EXPECT_EQ(1e-5, af0);
  EXPECT_EQ(0.0, af1);
  // Dropping all but the newest entry moves the oldest index up from 0 to 5; the record is read
  // again to see this in the file.
  ASSERT_EQ(1, Orb_Arc_Keep_Newest(*ctx_, 32, &back));
  ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 32, &back));
  EXPECT_EQ(5, back.oldest);
  // A ring index outside 0..23, or only one of them -1, reads as an empty ring.
  for (const auto& [oldest, newest] : {std::pair<int16_t, int16_t>{24, 5}, {-1, 3}, {0, -1}}) {
    back.oldest = oldest;
    back.newest = newest;
    ASSERT_EQ(1, Orb_Arc_Save_Trailer(*ctx_, 32, back));
    ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 32, &rec)) << oldest << " " << newest;
    EXPECT_EQ(-1, rec.oldest);
    EXPECT_EQ(-1, rec.newest);
    // Only the ring indexes are reset; the rest of the trailer still reads as stored.
    EXPECT_EQ(123000, rec.newest_eph_time);
  }
  ASSERT_EQ(1, Orb_Arc_Reset(*ctx_));
  ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 32, &rec));
  EXPECT_EQ(-1, rec.newest);
  EXPECT_EQ(0, Orb_Arc_Read_Sv(*ctx_, 0, &rec));
  EXPECT_EQ(0, Orb_Arc_Read_Sv(*ctx_, 33, &rec));
}

TEST_F(StoreFixture, InMemoryArcsAndStartTime) {
  OrbPredictionRecord r;
  Orb_Pred_Clear(&r);
  double coeffs[36] = {};
  // The 36 coefficients are 12 per axis, so index 12 is the first of y.
  coeffs[12] = 5.0;  // y axis, c0
  // Second of week 3599 rounds down, 3600 up.
  ASSERT_EQ(1, Orb_Pred_Add_Arc(&r, Orb_Gps_To_Mjd(2, 3599), coeffs));
  EXPECT_EQ(2 * 604800, r.start);
  EXPECT_EQ(5.0, r.arcs[0].c[1][0]);
  Orb_Pred_Clear(&r);
  ASSERT_EQ(1, Orb_Pred_Add_Arc(&r, Orb_Gps_To_Mjd(2, 3600), coeffs));
  EXPECT_EQ(2 * 604800 + 7200, r.start);
  for (int i = 1; i < 40; ++i) {
    ASSERT_EQ(1, Orb_Pred_Add_Arc(&r, 0.0, coeffs));
  }
  // The record is full at 40 arcs; the 41st is refused and leaves the count alone.
  EXPECT_EQ(0, Orb_Pred_Add_Arc(&r, 0.0, coeffs));
  EXPECT_EQ(40, r.arc_count);
}

TEST_F(StoreFixture, SatelliteMask) {
  // With no mask file in the directory, all 32 satellites are enabled.
  Orb_Read_Sv_Mask(*ctx_);
  for (uint8_t b : ctx_->sv_mask) {
    EXPECT_EQ(1, b);
  }
  // A file of 16 bytes covers only the first half of the mask. Its values are kept as they are, 9
  // and not 1, and the other 16 entries become 0 although the earlier read had set them to 1.
  std::vector<uint8_t> sixteen(16, 9);
  sixteen[4] = 0;
  orbtest::WriteBytes(dir_.File("STDTESTIF.BIN"), sixteen);
  Orb_Read_Sv_Mask(*ctx_);
  EXPECT_EQ(9, ctx_->sv_mask[0]);
  EXPECT_EQ(0, ctx_->sv_mask[4]);
  EXPECT_EQ(9, ctx_->sv_mask[15]);
  EXPECT_EQ(0, ctx_->sv_mask[16]);
  EXPECT_EQ(0, ctx_->sv_mask[31]);
}

}  // namespace
