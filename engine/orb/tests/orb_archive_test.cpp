// The broadcast-ephemeris archive: word decoding and positions against an independent
// IS-GPS-200 evaluation of the same RINEX records, the ring's slot rules, the span, the
// orbit check and the clock grades.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/orb/orb_archive.h"
#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/orb_time.h"
#include "engine/orb/tests/orb_replay_support.h"
#include "engine/orb/tests/orb_test_model.h"

namespace {

using namespace orbtest;

constexpr int kModuleWeek = 566;  // GPS week 1590

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir_.File("ORBT000A"), ModelBytes(55373 - 399, 55373));
    Orb_Set_Path(*ctx_, dir_.Prefix().c_str());
    ASSERT_EQ(1, Orb_Init(*ctx_));
    std::string error;
    ASSERT_TRUE(Rinex_Read_Nav(std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n", &nav_, &error)) << error;
  }
  // The decoded words of the first healthy record of a satellite.
  OrbBroadcastEph Decoded(int prn, RinexNavEph* source = nullptr) {
    for (const RinexNavEph& e : nav_.eph) {
      RawEphRecord raw{};
      if (e.prn == prn && e.health == 0 && NavEnc_Raw_Eph_From_Rinex(e, 0, &raw)) {
        uint32_t words[24];
        for (int i = 0; i < 24; ++i) {
          words[i] = raw.eph.words[i] & 0xFFFFFFu;
        }
        if (source != nullptr) {
          *source = e;
        }
        return Orb_Decode_Eph_Words(words);
      }
    }
    ADD_FAILURE() << "no record of PRN " << prn;
    return OrbBroadcastEph{};
  }
  // Adds a copy of an ephemeris at another toe and IODC; result of the archive.
  int Add(OrbBroadcastEph eph, int32_t toe, uint8_t iodc, OrbArchiveRecord* rec, int week = kModuleWeek) {
    eph.toe = toe;
    eph.toc = toe;
    eph.iodc = iodc;
    eph.week = static_cast<int16_t>(week & 0x3FF);
    return Orb_Arc_Add_Eph(*ctx_, 5, &eph, rec);
  }
  int32_t Time(int32_t sow, int week = kModuleWeek) { return week * 604800 + sow; }

  ScratchDir dir_;
  std::unique_ptr<OrbContext> ctx_ = NewContext();
  RinexNavFile nav_;
};

TEST_F(ArchiveTest, WordsAndPositionsMatchTheRinexRecord) {
  for (int prn : {2, 5, 17, 31}) {
    RinexNavEph e;
    const OrbBroadcastEph d = Decoded(prn, &e);
    EXPECT_NEAR(e.sqrt_a, d.sqrt_a, 1e-6) << prn;
    EXPECT_NEAR(e.e, d.e, 1e-9) << prn;
    EXPECT_NEAR(e.i0, d.i0, 1e-8) << prn;
    EXPECT_NEAR(e.omega_dot, d.omega_dot, 1e-15) << prn;
    EXPECT_NEAR(e.af0, d.af0, 1e-9) << prn;
    EXPECT_EQ(static_cast<int>(e.toe), d.toe) << prn;
    EXPECT_EQ(static_cast<int>(e.week) & 0x3FF, d.week) << prn;
    EXPECT_EQ(static_cast<int>(e.iodc) & 0xFF, d.iodc) << prn;
    // The fifth-order series against the iterated Kepler solution, two hours either side.
    for (double dt = -7200.0; dt <= 7200.0; dt += 900.0) {
      double ours[3], ref[3], clock = 0.0;
      Orb_Eph_To_State(d.week, e.toe + dt, d, ours);
      Rinex_Sv_Position(e, static_cast<int>(e.week), e.toe + dt, ref, &clock);
      EXPECT_LT(std::hypot(ours[0] - ref[0], ours[1] - ref[1], ours[2] - ref[2]), 0.05) << prn << " " << dt;
    }
  }
}

TEST_F(ArchiveTest, StoredSamplesAreInertialAndComeBackEarthFixed) {
  RinexNavEph e;
  const OrbBroadcastEph d = Decoded(5, &e);
  OrbArchiveRecord rec;
  ASSERT_EQ(1, Orb_Arc_Add_Eph(*ctx_, 5, &d, &rec));
  const int32_t toe2 = static_cast<int32_t>(std::lround(e.toe / 7200.0)) * 7200;
  for (int k = 0; k < 8; ++k) {
    const int32_t sow = toe2 - 7200 + 900 * k;
    double in[3] = {rec.entry[0].position[k][0], rec.entry[0].position[k][1], rec.entry[0].position[k][2]};
    double ef[3], ref[3], clock = 0.0;
    Orb_Convert_Frame(*ctx_, kOrbToEarthFixed, Orb_Gps_To_Mjd(kModuleWeek, sow), in, ef);
    Rinex_Sv_Position(e, static_cast<int>(e.week), sow, ref, &clock);
    EXPECT_LT(std::hypot(ef[0] - ref[0], ef[1] - ref[1], ef[2] - ref[2]), 0.05) << k;
    // Inertial and Earth-fixed differ by the Earth's rotation: kilometres, not millimetres.
    EXPECT_GT(std::hypot(in[0] - ref[0], in[1] - ref[1], in[2] - ref[2]), 1.0e5) << k;
  }
}

TEST_F(ArchiveTest, ToeSlotsAndRepeatedEphemerides) {
  const OrbBroadcastEph d = Decoded(5);
  OrbArchiveRecord rec;
  ASSERT_EQ(1, Add(d, 3584, 10, &rec));
  EXPECT_EQ(Time(0 - 7200), rec.entry[rec.newest].time);  // lower 7200-s multiple
  ASSERT_EQ(1, Add(d, 3600, 11, &rec));
  EXPECT_EQ(Time(7200 - 7200), rec.entry[rec.newest].time);
  EXPECT_EQ(1, rec.newest);
  EXPECT_EQ(0, Add(d, 3600, 11, &rec));  // same toe, same IODC
  ASSERT_EQ(1, Add(d, 3600, 12, &rec));  // same toe, new IODC: overwrites
  EXPECT_EQ(1, rec.newest);
  EXPECT_EQ(12, rec.iodc);
  EXPECT_EQ(0, Add(d, 0, 13, &rec));  // older than the newest
  OrbBroadcastEph sick = d;
  sick.health = 1;
  EXPECT_EQ(0, Add(sick, 14400, 14, &rec));
  EXPECT_EQ(0, Add(d, 0, 15, &rec, 400));  // before the model's epoch
}

TEST_F(ArchiveTest, RingWrapsAndRestartsAfterAGap) {
  const OrbBroadcastEph d = Decoded(5);
  OrbArchiveRecord rec;
  for (int k = 0; k < 25; ++k) {
    ASSERT_EQ(1, Add(d, 7200 * k, static_cast<uint8_t>(k), &rec)) << k;
  }
  EXPECT_EQ(0, rec.newest);  // the 25th overwrote slot 0
  EXPECT_EQ(1, rec.oldest);
  // 273601 s after the newest entry: the ring restarts with the new entry alone.
  const int32_t newest = rec.entry[rec.newest].time;
  const int32_t sow = newest - Time(0) + 7200 + 273601 - 1;  // toe whose entry time lies 273601 s later
  const int32_t toe = (sow + 7200) / 7200 * 7200;
  ASSERT_EQ(1, Add(d, toe, 99, &rec));
  ASSERT_GT(rec.entry[rec.newest].time - newest, 273600);
  EXPECT_EQ(rec.oldest, rec.newest);
}

TEST_F(ArchiveTest, SpanSelection) {
  const OrbBroadcastEph d = Decoded(5);
  const struct {
    int entries;
    int32_t gap_before_last;  // extra seconds before the newest entry
    int result;
    int span;
  } cases[] = {
      {11, 0, 1, 11},      // 20 hours of 2-hour entries: all of them
      {7, 0, 1, 7},        // 12 hours, one revolution: all of them
      {6, 0, 3, 6},        // 10 hours: all of them, a span short of a revolution
      {2, 0, 3, 2},        // two entries 2 hours apart: both
      {1, 0, 2, 1},        // one entry: the newest alone
      {12, 129600, 2, 1},  // entries 136800 s apart (above 129600) end the span at the newest
  };
  for (const auto& c : cases) {
    ASSERT_EQ(1, Orb_Arc_Reset(*ctx_));
    OrbArchiveRecord rec;
    ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 5, &rec));
    for (int k = 0; k < c.entries; ++k) {
      const int32_t toe = 7200 * k + (k == c.entries - 1 ? c.gap_before_last : 0);
      ASSERT_EQ(1, Add(d, (toe + 3599) / 7200 * 7200, static_cast<uint8_t>(k), &rec));
      ASSERT_EQ(1, Orb_Arc_Write_Entry(*ctx_, 5, rec));
    }
    EXPECT_EQ(c.result, Orb_Arc_Select_Span(*ctx_, 5, &rec)) << c.entries;
    EXPECT_EQ(c.span, rec.span_entries) << c.entries;
    int samples = 0;
    double mjd = 0.0, pos[3], last = 0.0;
    while (Orb_Arc_Next_Position(&rec, &mjd, pos) == 1) {
      EXPECT_GT(mjd, last);
      last = mjd;
      ++samples;
    }
    EXPECT_EQ(8 * c.span, samples);
    EXPECT_DOUBLE_EQ(rec.span_end + 7.0 * 900.0 / 86400.0, last);
    if (c.gap_before_last > 0) {
      OrbArchiveRecord stored;
      ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 5, &stored));
      EXPECT_EQ(stored.newest, stored.oldest);  // the older entries are dropped for good
    }
  }
}

// A prediction whose position sits a given distance from the broadcast sample.
TEST_F(ArchiveTest, OrbitCheckFlagsAbove500Metres) {
  const OrbBroadcastEph d = Decoded(5);
  for (const double offset : {500.0, 501.0}) {
    OrbArchiveRecord rec;
    ASSERT_EQ(1, Orb_Arc_Reset(*ctx_));
    ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 5, &rec));
    ASSERT_EQ(1, Add(d, 14400, 1, &rec));
    const double* p = rec.entry[rec.newest].position[7].data();
    OrbPredictionRecord pred;
    pred.new_fit = 1;
    pred.days = 1;
    pred.start = Time(0);
    pred.arc_count = 12;
    for (int k = 0; k < 12; ++k) {
      pred.arcs[k].c[0][0] = p[0] + offset;
      pred.arcs[k].c[1][0] = p[1];
      pred.arcs[k].c[2][0] = p[2];
    }
    ASSERT_EQ(1, Orb_Pred_Write_Sv(*ctx_, 5, pred));
    const int flagged = Orb_Check_Orbit(*ctx_, 5, kModuleWeek, 14400 - 900, p);
    OrbPredictionTrailer tr;
    ASSERT_EQ(1, Orb_Pred_Read_Trailer(*ctx_, 5, &tr));
    OrbIndex index;
    ASSERT_EQ(1, Orb_Index_Read(*ctx_, &index));
    if (offset > 500.0) {
      EXPECT_EQ(1, flagged);
      EXPECT_EQ(1, index.entry[4].orbit_flag);
      EXPECT_EQ(0, tr.arc_count);  // cleared for a new fit
    } else {
      EXPECT_EQ(0, flagged);
      EXPECT_EQ(0, index.entry[4].orbit_flag);
      EXPECT_EQ(12, tr.arc_count);
    }
  }
}

TEST_F(ArchiveTest, ClockGrades) {
  const struct {
    double drift;
    int grade;
  } cases[] = {{2.6e-12, 4}, {2.54e-12, 3}, {1.3e-12, 3}, {1.0e-12, 2}, {6.0e-13, 1}, {5.0e-13, 0}};
  int32_t b = Time(100000);
  for (const auto& c : cases) {
    ctx_->index.entry[6] = OrbIndexEntry{};
    const int32_t gap = 10000;
    ASSERT_EQ(1, Orb_Grade_Clock(*ctx_, 7, kModuleWeek, b - Time(0), 1e-5 + c.drift * gap, b - gap, 1e-5, 0.0));
    EXPECT_EQ(c.grade, ctx_->index.entry[6].clock_grade) << c.drift;
    b += 20000;
  }
}

TEST_F(ArchiveTest, StoreThroughTheEntryPointAndSatelliteMask) {
  uint32_t words[24] = {};
  RinexNavEph e;
  Decoded(9, &e);
  RawEphRecord raw{};
  ASSERT_TRUE(NavEnc_Raw_Eph_From_Rinex(e, 0, &raw));
  for (int i = 0; i < 24; ++i) {
    words[i] = raw.eph.words[i] & 0xFFFFFFu;
  }
  ctx_->sv_mask[8] = 0;
  Orb_Put_Eph(*ctx_, 9, words);
  OrbArchiveRecord rec;
  ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 9, &rec));
  EXPECT_EQ(-1, rec.newest);
  ctx_->sv_mask[8] = 1;
  EXPECT_EQ(0, Orb_Put_Eph(*ctx_, 9, words));
  ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx_, 9, &rec));
  EXPECT_EQ(0, rec.newest);
  EXPECT_EQ(Time(static_cast<int32_t>(e.toe)), rec.newest_eph_time);
}

}  // namespace
