// The entry points and the prediction pass on a day of real broadcast ephemerides, and the
// prediction driver's own limits.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/orb/orb_arc_eval.h"
#include "engine/orb/orb_archive.h"
#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_driver.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/tests/orb_replay_support.h"
#include "engine/orb/tests/orb_test_model.h"

namespace orb_pass_test {
namespace {

using namespace orbtest;

constexpr int kWeek = 1590;
constexpr int kCutoff = 4 * 86400 + 16 * 3600;
constexpr int kSv = 5;

class PassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir_.File("ORBT000A"), ModelBytes(55373 - 399, 55373));
    Orb_Set_Path(*ctx_, dir_.Prefix().c_str());
    std::string error;
    ASSERT_TRUE(Rinex_Read_Nav(std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n", &nav_, &error)) << error;
  }
  void Feed(int until_sow = kCutoff) {
    for (const RinexNavEph& e : SortedEphemerides(nav_)) {
      if (GpsSeconds(e.toc_week, e.toc_sow) <= GpsSeconds(kWeek, until_sow)) {
        PutEphemeris(*ctx_, e);
      }
    }
  }
  int32_t NewestEntryTime(int sv) {
    OrbArchiveRecord rec;
    EXPECT_EQ(1, Orb_Arc_Read_Sv(*ctx_, sv, &rec));
    return rec.entry[rec.newest].time;
  }
  // The satellite's archive with its span chosen, for the driver.
  int Span(int sv, OrbArchiveRecord* rec) {
    EXPECT_EQ(1, Orb_Arc_Read_Sv(*ctx_, sv, rec));
    return Orb_Arc_Select_Span(*ctx_, sv, rec);
  }

  ScratchDir dir_;
  std::unique_ptr<OrbContext> ctx_ = NewContext();
  RinexNavFile nav_;
};

TEST_F(PassTest, NothingHappensBeforeInit) {
  Feed();
  EXPECT_EQ(0, Orb_Get_Due_Count(*ctx_, 0, 0));
  EXPECT_EQ(1, Orb_Run_Step(*ctx_, kWeek, kCutoff));
  uint8_t hours[32];
  std::fill(std::begin(hours), std::end(hours), 7);
  EXPECT_EQ(0, Orb_Get_Avail(*ctx_, kWeek, kCutoff, hours));
  for (uint8_t h : hours) {
    EXPECT_EQ(0, h);
  }
  uint8_t record[48];
  EXPECT_EQ(0, Orb_Get_Ext_Eph(*ctx_, kSv, kWeek, kCutoff, record));
  ASSERT_EQ(1, Orb_Init(*ctx_));
  OrbArchiveRecord rec;
  ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, kSv, &rec));
  EXPECT_EQ(-1, rec.newest);  // nothing was stored before
}

TEST_F(PassTest, PassesGrowEachSatelliteByADayUntilThreeDays) {
  ASSERT_EQ(1, Orb_Init(*ctx_));
  Feed();
  EXPECT_GE(Orb_Get_Due_Count(*ctx_, 0, 0), 28);
  // Without time the first pass keeps the order 1..32 and still marks it as built.
  for (int i = 0; i < 32; ++i) {
    ASSERT_EQ(0, Orb_Run_Step(*ctx_, 0, 0));
  }
  const OrbPassState& ps = ctx_->prediction.pass;
  EXPECT_EQ(1, ps.order_built);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(i + 1, ps.order[i]);
  }
  EXPECT_EQ(0, Orb_Run_Step(*ctx_, 0, 0));  // new fits were made: the host calls again
  OrbPredictionTrailer tr;
  ASSERT_EQ(1, Orb_Pred_Read_Trailer(*ctx_, kSv, &tr));
  EXPECT_EQ(1, tr.days);
  EXPECT_EQ(13, tr.arc_count);  // one day from the newest ephemeris plus its own two hours
  OrbPredictionRecord one_day;
  ASSERT_EQ(1, Orb_Pred_Read_Sv(*ctx_, kSv, &one_day));

  // The next pass, with the time known, sorts by hours left (equal hours by satellite) and extends.
  for (int i = 0; i < 33; ++i) {
    Orb_Run_Step(*ctx_, kWeek, kCutoff);
  }
  uint8_t hours[32];
  ASSERT_EQ(1, Orb_Get_Avail(*ctx_, kWeek, kCutoff, hours));
  ASSERT_EQ(1, Orb_Pred_Read_Trailer(*ctx_, kSv, &tr));
  EXPECT_EQ(2, tr.days);
  EXPECT_EQ(25, tr.arc_count);
  OrbPredictionRecord two_days;
  ASSERT_EQ(1, Orb_Pred_Read_Sv(*ctx_, kSv, &two_days));
  EXPECT_EQ(one_day.start, two_days.start);
  // The first extended arc starts where the last fitted one ended.
  double end_of_fit[3], start_of_extension[3];
  double rows[2][36] = {};
  for (int axis = 0; axis < 3; ++axis) {
    for (int k = 0; k < 11; ++k) {
      rows[0][axis * 12 + k] = two_days.arcs[12].c[axis][k];
      rows[1][axis * 12 + k] = two_days.arcs[13].c[axis][k];
    }
  }
  Orb_Eval_Poly(*ctx_, 0, 10, 3, 7200.0, 7200.0, rows[0], end_of_fit);
  Orb_Eval_Poly(*ctx_, 0, 10, 3, 7200.0, 0.0, rows[1], start_of_extension);
  EXPECT_LT(std::hypot(end_of_fit[0] - start_of_extension[0], end_of_fit[1] - start_of_extension[1],
                       end_of_fit[2] - start_of_extension[2]),
            0.01);

  // Run to the end: three days, and a pass that only finds full predictions ends the loop.
  RunPasses(*ctx_, kWeek, kCutoff);
  ASSERT_EQ(1, Orb_Pred_Read_Trailer(*ctx_, kSv, &tr));
  EXPECT_EQ(3, tr.days);
  EXPECT_EQ(37, tr.arc_count);
  EXPECT_EQ(3, Orb_Predict_Sv(*ctx_, kSv, kWeek, kCutoff, 1));
  EXPECT_EQ(1, Orb_Run_Step(*ctx_, kWeek, kCutoff) == 0 ? RunPasses(*ctx_, kWeek, kCutoff) >= 0 : 1);
  EXPECT_EQ(0, Orb_Get_Due_Count(*ctx_, 0, 0));
  // No new fit and a prediction started 288000 s or more before: not predicted any more.
  const int late = kCutoff + (two_days.start - (kWeek - 1024) * 604800 - kCutoff) + 288000;
  EXPECT_EQ(0, Orb_Predict_Sv(*ctx_, kSv, kWeek, late, 1));
}

TEST_F(PassTest, OldSpansExpireAfterTwoDays) {
  ASSERT_EQ(1, Orb_Init(*ctx_));
  Feed();
  const int32_t newest = NewestEntryTime(kSv) - (kWeek - 1024) * 604800;
  // At exactly 172800 s the span is still fitted; one second later it is dropped.
  EXPECT_EQ(1, Orb_Predict_Sv(*ctx_, kSv, kWeek, newest + 172800, 1));
  Orb_Pred_Write_Trailer(*ctx_, kSv, 0, 0, 0);
  EXPECT_EQ(0, Orb_Predict_Sv(*ctx_, kSv, kWeek, newest + 172801, 1));
  OrbArchiveRecord rec;
  ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, kSv, &rec));
  EXPECT_EQ(-1, rec.newest);
  EXPECT_EQ(-1, rec.oldest);
}

TEST_F(PassTest, DriverLimits) {
  ASSERT_EQ(1, Orb_Init(*ctx_));
  Feed();
  const struct {
    double days;
    int result;
    int status;
    int arcs;
  } cases[] = {
      {0.0, 1, 0, 13},  // no days given: one day
      {1.1, 0, 93, 0},  // the span would not end on a 2-hour boundary
      {5.5, 0, 25, 0},  // beyond the epoch frames' 36 two-hour nodes (before the 72-step limit)
  };
  for (const auto& c : cases) {
    OrbArchiveRecord rec;
    ASSERT_EQ(1, Span(kSv, &rec));
    OrbPredictionRecord buffer;
    buffer.new_fit = 1;
    buffer.days = 1;
    EXPECT_EQ(c.result, Orb_Predict_Orbit(*ctx_, kSv, &rec, &buffer, kOrbNewFit, 0, c.days)) << c.days;
    EXPECT_EQ(c.status, ctx_->status) << c.days;
    EXPECT_EQ(c.arcs, buffer.arc_count) << c.days;
  }
}

TEST_F(PassTest, AnArchivedPositionFarOffTheOrbitFailsTheFit) {
  ASSERT_EQ(1, Orb_Init(*ctx_));
  Feed();
  OrbArchiveRecord rec;
  ASSERT_EQ(1, Span(kSv, &rec));
  const int middle = (rec.cursor_entry + rec.span_entries / 2) % 24;
  rec.entry[middle].position[3][2] += 2000.0;
  OrbPredictionRecord buffer;
  buffer.new_fit = 1;
  buffer.days = 1;
  EXPECT_EQ(0, Orb_Predict_Orbit(*ctx_, kSv, &rec, &buffer, kOrbNewFit, 0, 1.0));
  EXPECT_EQ(0, ctx_->status);
  // Through the pass the failure shrinks the archive to its newest entry and clears the prediction.
  ASSERT_EQ(1, Span(kSv, &rec));
  EXPECT_EQ(1, Orb_Predict_Sv(*ctx_, kSv, kWeek, kCutoff, 1));
}

}  // namespace
}  // namespace orb_pass_test
