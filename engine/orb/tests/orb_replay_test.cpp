// Replay of two real days of broadcast ephemerides: the first day up to a cutoff goes
// through the entry points, the extension predicts, and the records the engine would get
// are compared with the IGS final orbits and the second day's broadcast ephemerides.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "engine/orb/orb_archive.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_ext_eph.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/orb_time.h"
#include "engine/orb/tests/orb_accuracy.h"
#include "engine/orb/tests/orb_replay_support.h"
#include "engine/orb/tests/orb_test_model.h"
#include "tools/testsupport/sp3_orbit.h"

namespace {

using namespace orbtest;

constexpr int kWeek = 1590;
constexpr double kCutoffSow = 4 * 86400.0 + 16 * 3600.0;  // 2010-07-01 16:00 GPS
constexpr double kLight = 299792458.0;
// Issue date of the model: a few days before the data, as a device would hold it.
constexpr int32_t kModelIssueMjd = 55373;

std::string Gnss(const char* name) { return std::string(NAV_DATA_DIR) + "/gnss/" + name; }

struct Errors {
  std::vector<double> d3, radial, along, cross, clock, broadcast;
};

double AbsPercentile(const std::vector<double>& v, double q) {
  std::vector<double> a;
  for (double x : v) {
    a.push_back(std::fabs(x));
  }
  return Percentile(a, q);
}

bool Truth(const Sp3File& day1, const Sp3File& day2, int prn, double sow, double pos[3], double vel[3]) {
  const Sp3File& f = sow < 5 * 86400.0 ? day1 : day2;
  double a[3], b[3];
  if (!Sp3_Interpolate_Pos(f, 'G', prn, kWeek, sow, pos) || !Sp3_Interpolate_Pos(f, 'G', prn, kWeek, sow - 0.5, a) ||
      !Sp3_Interpolate_Pos(f, 'G', prn, kWeek, sow + 0.5, b)) {
    return false;
  }
  for (int k = 0; k < 3; ++k) {
    vel[k] = b[k] - a[k];
  }
  return true;
}

// The later broadcast ephemeris valid at a time (newest toe not after it by more than 2 h).
const RinexNavEph* LaterBroadcast(const std::vector<RinexNavEph>& later, int prn, double sow) {
  const RinexNavEph* best = nullptr;
  double best_gap = 1e99;
  for (const RinexNavEph& e : later) {
    if (e.prn != prn || e.health != 0) {
      continue;
    }
    const double gap = std::fabs(GpsSeconds(static_cast<int>(e.week), e.toe) - GpsSeconds(kWeek, sow));
    if (gap < best_gap && gap <= 7200.0) {
      best_gap = gap;
      best = &e;
    }
  }
  return best;
}

class OrbReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir_.File("ORBT000A"), ModelBytes(kModelIssueMjd - 399, kModelIssueMjd));
    Orb_Set_Path(*ctx_, dir_.Prefix().c_str());
    ASSERT_EQ(1, Orb_Init(*ctx_));
    std::string error;
    ASSERT_TRUE(Rinex_Read_Nav(Gnss("brdc1820.10n"), &day1_, &error)) << error;
    ASSERT_TRUE(Rinex_Read_Nav(Gnss("brdc1830.10n"), &day2_, &error)) << error;
    ASSERT_TRUE(Sp3_Read(Gnss("igs15904.sp3"), &sp3_day1_, &error)) << error;
    ASSERT_TRUE(Sp3_Read(Gnss("igs15905.sp3"), &sp3_day2_, &error)) << error;
  }

  ScratchDir dir_;
  std::unique_ptr<OrbContext> ctx_ = NewContext();
  RinexNavFile day1_, day2_;
  Sp3File sp3_day1_, sp3_day2_;
};

TEST_F(OrbReplayTest, PredictionsMeetTheAccuracyGoalsAgainstPreciseOrbits) {
  int fed = 0;
  for (const RinexNavEph& e : SortedEphemerides(day1_)) {
    if (GpsSeconds(e.toc_week, e.toc_sow) > GpsSeconds(kWeek, kCutoffSow)) {
      continue;
    }
    fed += PutEphemeris(*ctx_, e) ? 1 : 0;
  }
  ASSERT_GT(fed, 100);
  ASSERT_GT(Orb_Get_Due_Count(*ctx_, 0, 0), 20);
  const auto begin = std::chrono::steady_clock::now();
  RunPasses(*ctx_, kWeek, static_cast<int>(kCutoffSow));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  uint8_t hours[32];
  ASSERT_EQ(1, Orb_Get_Avail(*ctx_, kWeek, static_cast<int>(kCutoffSow), hours));
  int predicted = 0;
  for (uint8_t h : hours) {
    predicted += h > 24 ? 1 : 0;
  }
  std::printf("fed %d ephemerides; predictions of 32 satellites took %.1f s; %d satellites hold more than 24 h\n", fed,
              seconds, predicted);
  EXPECT_GE(predicted, 28);

  // A satellite whose own broadcast orbit disagrees with the precise one has no usable truth.
  bool usable[33] = {};
  for (const RinexNavEph& e : day1_.eph) {
    double pos[3], clock = 0.0, truth[3], vel[3];
    Rinex_Sv_Position(e, static_cast<int>(e.week), e.toe, pos, &clock);
    if (e.prn >= 1 && e.prn <= 32 && e.health == 0 && Truth(sp3_day1_, sp3_day2_, e.prn, e.toe, truth, vel) &&
        std::hypot(pos[0] - truth[0], pos[1] - truth[1], pos[2] - truth[2]) < 100.0) {
      usable[e.prn] = true;
    }
  }
  const double bins[5] = {0.0, 6.0, 12.0, 24.0, 36.0};
  Errors err[4];
  double worst = 0.0;
  int worst_sv = 0;
  for (int prn = 1; prn <= 32; ++prn) {
    if (!usable[prn]) {
      std::printf("PRN %d left out: its broadcast orbit is not the precise orbit's satellite\n", prn);
      continue;
    }
    for (double h = 0.0; h < 36.0; h += 0.25) {
      const double sow = kCutoffSow + h * 3600.0;
      uint8_t record[48];
      if (!Orb_Get_Ext_Eph(*ctx_, prn, kWeek, static_cast<int>(sow), record)) {
        continue;
      }
      RinexNavEph eph;
      ASSERT_TRUE(RecordToEphemeris(record, kWeek, &eph));
      double pos[3], clock = 0.0, truth[3], vel[3];
      Rinex_Sv_Position(eph, kWeek, eph.toe, pos, &clock);
      if (!Truth(sp3_day1_, sp3_day2_, prn, eph.toe, truth, vel)) {
        continue;
      }
      const int bin = h < 6 ? 0 : h < 12 ? 1 : h < 24 ? 2 : 3;
      double d[3] = {pos[0] - truth[0], pos[1] - truth[1], pos[2] - truth[2]};
      const double rn = std::sqrt(truth[0] * truth[0] + truth[1] * truth[1] + truth[2] * truth[2]);
      const double hv[3] = {truth[1] * vel[2] - truth[2] * vel[1], truth[2] * vel[0] - truth[0] * vel[2],
                            truth[0] * vel[1] - truth[1] * vel[0]};
      const double hn = std::sqrt(hv[0] * hv[0] + hv[1] * hv[1] + hv[2] * hv[2]);
      const double rhat[3] = {truth[0] / rn, truth[1] / rn, truth[2] / rn};
      const double chat[3] = {hv[0] / hn, hv[1] / hn, hv[2] / hn};
      const double ahat[3] = {chat[1] * rhat[2] - chat[2] * rhat[1], chat[2] * rhat[0] - chat[0] * rhat[2],
                              chat[0] * rhat[1] - chat[1] * rhat[0]};
      const double r = d[0] * rhat[0] + d[1] * rhat[1] + d[2] * rhat[2];
      const double a = d[0] * ahat[0] + d[1] * ahat[1] + d[2] * ahat[2];
      const double c = d[0] * chat[0] + d[1] * chat[1] + d[2] * chat[2];
      const double d3 = std::sqrt(r * r + a * a + c * c);
      err[bin].d3.push_back(d3);
      err[bin].radial.push_back(r);
      err[bin].along.push_back(a);
      err[bin].cross.push_back(c);
      if (d3 > worst) {
        worst = d3;
        worst_sv = prn;
      }
      double sp3_clock = 0.0;
      const Sp3File& f = eph.toe < 5 * 86400.0 ? sp3_day1_ : sp3_day2_;
      if (Sp3_Interpolate_Clock(f, 'G', prn, kWeek, eph.toe, &sp3_clock)) {
        err[bin].clock.push_back((eph.af0 - sp3_clock) * kLight);
      }
      if (const RinexNavEph* later = LaterBroadcast(day2_.eph, prn, eph.toe)) {
        double bpos[3], bclock = 0.0;
        Rinex_Sv_Position(*later, kWeek, eph.toe, bpos, &bclock);
        err[bin].broadcast.push_back(std::sqrt((pos[0] - bpos[0]) * (pos[0] - bpos[0]) +
                                               (pos[1] - bpos[1]) * (pos[1] - bpos[1]) +
                                               (pos[2] - bpos[2]) * (pos[2] - bpos[2])));
      }
    }
  }
  std::printf(
      "horizon  count | 3-D med/95%% | radial med/95%% | along med/95%% | cross med/95%% | clock med/95%% "
      "| vs later broadcast 3-D med  (metres)\n");
  for (int b = 0; b < 4; ++b) {
    const Errors& e = err[b];
    std::printf("%2.0f-%2.0f h %6zu | %6.2f %7.2f | %6.2f %7.2f | %6.2f %7.2f | %6.2f %7.2f | %6.2f %7.2f | %6.2f\n",
                bins[b], bins[b + 1], e.d3.size(), Percentile(e.d3, 0.5), Percentile(e.d3, 0.95),
                AbsPercentile(e.radial, 0.5), AbsPercentile(e.radial, 0.95), AbsPercentile(e.along, 0.5),
                AbsPercentile(e.along, 0.95), AbsPercentile(e.cross, 0.5), AbsPercentile(e.cross, 0.95),
                AbsPercentile(e.clock, 0.5), AbsPercentile(e.clock, 0.95), Percentile(e.broadcast, 0.5));
  }
  std::printf("largest 3-D error %.1f m (PRN %d)\n", worst, worst_sv);
  for (int b = 0; b < 4; ++b) {
    ASSERT_GT(err[b].d3.size(), 50u) << b;
  }
  std::vector<double> first_day;
  for (int b = 0; b < 3; ++b) {
    first_day.insert(first_day.end(), err[b].d3.begin(), err[b].d3.end());
  }
  EXPECT_LE(Percentile(first_day, 0.5), 10.0);
  EXPECT_LE(Percentile(err[3].d3, 0.5), 25.0);
  EXPECT_LE(worst, 500.0);
}

// A record meets the module's own prediction over the 800 s the engine uses it: the record
// read back and evaluated as the engine does against the stored arcs taken Earth-fixed.
// Elements osculating at the toe drift 10-20 m off by the end.
TEST_F(OrbReplayTest, RecordsFollowThePredictionOverTheirUse) {
  for (const RinexNavEph& e : SortedEphemerides(day1_)) {
    if (GpsSeconds(e.toc_week, e.toc_sow) <= GpsSeconds(kWeek, kCutoffSow)) {
      PutEphemeris(*ctx_, e);
    }
  }
  RunPasses(*ctx_, kWeek, static_cast<int>(kCutoffSow));
  const int module_week = Orb_Module_Week(kWeek);
  std::vector<double> departures;
  double worst = 0.0;
  for (int prn = 1; prn <= 32; ++prn) {
    OrbPredictionRecord prediction;
    if (!Orb_Pred_Read_Sv(*ctx_, prn, &prediction) || prediction.arc_count == 0) {
      continue;
    }
    for (double h = 0.0; h < 48.0; h += 1.75) {
      const int at = static_cast<int>(kCutoffSow + h * 3600.0);
      uint8_t record[48];
      if (!Orb_Get_Ext_Eph(*ctx_, prn, kWeek, at, record)) {
        continue;
      }
      RinexNavEph eph;
      ASSERT_TRUE(RecordToEphemeris(record, kWeek, &eph));
      for (int dt = 0; dt <= 800; dt += 100) {
        const int sow = static_cast<int>(eph.toe) + dt;
        double inertial[3], fixed[3], pos[3], clock = 0.0;
        if (!Orb_Pred_Position(*ctx_, module_week, sow, prediction, inertial)) {
          continue;
        }
        Orb_Convert_Frame(*ctx_, kOrbToEarthFixed, Orb_Gps_To_Mjd(module_week, sow), inertial, fixed);
        Rinex_Sv_Position(eph, kWeek, sow, pos, &clock);
        const double d = std::hypot(pos[0] - fixed[0], pos[1] - fixed[1], pos[2] - fixed[2]);
        departures.push_back(d);
        worst = std::max(worst, d);
      }
    }
  }
  std::printf("records against the prediction over their use: median %.2f m, 95%% %.2f m, largest %.2f m (%zu)\n",
              Percentile(departures, 0.5), Percentile(departures, 0.95), worst, departures.size());
  ASSERT_GT(departures.size(), 1000u);
  EXPECT_LE(Percentile(departures, 0.5), 2.0);
  EXPECT_LE(worst, 5.0);
}

// The same day cut off at 08:00, 12:00 and 16:00, each record evaluated at its toe and over
// the 800 s that the engine uses it for.
TEST_F(OrbReplayTest, AccuracyOverEachRecordsValidityAndSeveralCutoffs) {
  PreciseOrbits precise;
  ASSERT_TRUE(precise.Read(Gnss("igs15904.sp3"), Gnss("igs15905.sp3"), Gnss("brdc1820.10n")));
  for (const double hour : {8.0, 12.0, 16.0}) {
    const double cutoff = 4 * 86400.0 + hour * 3600.0;
    ScratchDir dir;
    WriteBytes(dir.File("ORBT000A"), ModelBytes(kModelIssueMjd - 399, kModelIssueMjd));
    auto ctx = NewContext();
    Orb_Set_Path(*ctx, dir.Prefix().c_str());
    ASSERT_EQ(1, Orb_Init(*ctx));
    for (const RinexNavEph& e : SortedEphemerides(day1_)) {
      if (GpsSeconds(e.toc_week, e.toc_sow) <= GpsSeconds(kWeek, cutoff)) {
        PutEphemeris(*ctx, e);
      }
    }
    RunPasses(*ctx, kWeek, static_cast<int>(cutoff));
    Accuracy at_toe;
    const Accuracy whole =
        MeasureRecords(*ctx, precise, kWeek, cutoff, {0.0, 200.0, 400.0, 600.0, 800.0}, nullptr, &at_toe);
    char what[64];
    std::snprintf(what, sizeof what, "cut-off %02.0f:00, at each toe", hour);
    PrintAccuracy(what, at_toe);
    std::snprintf(what, sizeof what, "cut-off %02.0f:00, over 800 s", hour);
    PrintAccuracy(what, whole);
    for (int b = 0; b < 3; ++b) {
      ASSERT_GT(whole.d3[b].size(), 50u) << hour << " " << b;
    }
    // What holds at every cut-off, over the validity: medians under 5, 10 and 15 m, no
    // record past the engine's 500 m gate. At 08:00 the day's ephemerides span less than a
    // revolution: the orbit is fitted on them with the force model's own accelerations.
    EXPECT_LE(Percentile(whole.d3[0], 0.5), 5.0) << hour;
    EXPECT_LE(Percentile(whole.d3[1], 0.5), 10.0) << hour;
    EXPECT_LE(Percentile(whole.d3[2], 0.5), 15.0) << hour;
    EXPECT_LE(whole.worst, orb::arc::kOrbitGate) << hour;
  }
}

// One station's day: the ephemerides a receiver at one place decodes (worked out from the
// broadcast orbits and the station's sky), handed over as they arrive with a pass after each,
// as the engine does, against the same ephemerides fed at once at the cut-off. Hours count
// from each satellite's newest ephemeris. Many satellites are seen for less than a
// revolution; they are fitted on what there is.
TEST_F(OrbReplayTest, OneStationsEphemeridesAsTheyArriveMeetTheSameFedAtOnce) {
  PreciseOrbits precise;
  ASSERT_TRUE(precise.Read(Gnss("igs15904.sp3"), Gnss("igs15905.sp3"), Gnss("brdc1820.10n")));
  const double station[3] = {36.1, 140.1, 50.0};
  // Twice the full day's replay at the toe (0-6, 6-12, 12-24 h), the goal of a device's own.
  const double kTwiceReplay[3] = {5.0, 8.2, 13.8};
  for (const double hour : {8.0, 16.0, 24.0}) {
    const double cutoff = 4 * 86400.0 + hour * 3600.0;
    const std::vector<ReceivedEphemeris> seen =
        StationEphemerides(day1_, station, GpsSeconds(kWeek, 4 * 86400.0), GpsSeconds(kWeek, cutoff));
    double newest[33] = {};
    for (const ReceivedEphemeris& r : seen) {
      newest[r.eph.prn] = std::max(newest[r.eph.prn], r.eph.toe);
    }
    Accuracy at_toe[2], whole[2];
    for (int arriving = 0; arriving < 2; ++arriving) {
      ScratchDir dir;
      WriteBytes(dir.File("ORBT000A"), ModelBytes(kModelIssueMjd - 399, kModelIssueMjd));
      auto ctx = NewContext();
      Orb_Set_Path(*ctx, dir.Prefix().c_str());
      ASSERT_EQ(1, Orb_Init(*ctx));
      for (const ReceivedEphemeris& r : seen) {
        PutEphemeris(*ctx, r.eph);
        if (arriving == 1 && Orb_Get_Due_Count(*ctx, 0, 0) > 0) {
          RunPasses(*ctx, kWeek, static_cast<int>(r.time - kWeek * 604800.0));
        }
      }
      RunPasses(*ctx, kWeek, static_cast<int>(cutoff));
      whole[arriving] =
          MeasureRecords(*ctx, precise, kWeek, 4 * 86400.0, {0.0, 400.0, 800.0}, newest, &at_toe[arriving]);
      char what[96];
      std::snprintf(what, sizeof what, "one station to %02.0f:00, %s, at each toe", hour,
                    arriving == 1 ? "as they arrive" : "at once");
      PrintAccuracy(what, at_toe[arriving]);
      std::snprintf(what, sizeof what, "one station to %02.0f:00, %s, over 800 s", hour,
                    arriving == 1 ? "as they arrive" : "at once");
      PrintAccuracy(what, whole[arriving]);
    }
    std::printf("one station to %02.0f:00: %zu ephemerides\n", hour, seen.size());
    for (int b = 0; b < 3; ++b) {
      ASSERT_GT(at_toe[1].d3[b].size(), 50u) << hour << " " << b;
      const double once = Percentile(at_toe[0].d3[b], 0.5);
      EXPECT_LE(Percentile(at_toe[1].d3[b], 0.5), 1.1 * once + 0.2) << hour << " " << b;
      EXPECT_LE(Percentile(whole[1].d3[b], 0.5), 1.1 * Percentile(whole[0].d3[b], 0.5) + 0.2) << hour << " " << b;
      // Eight hours of one station are a few passes: the goal holds from the afternoon on.
      if (hour >= 16.0) {
        EXPECT_LE(Percentile(at_toe[1].d3[b], 0.5), kTwiceReplay[b]) << hour << " " << b;
        EXPECT_LE(Percentile(whole[1].d3[b], 0.5), kTwiceReplay[b]) << hour << " " << b;
      }
    }
    EXPECT_LE(whole[1].worst, orb::arc::kOrbitGate) << hour;
  }
}

}  // namespace
