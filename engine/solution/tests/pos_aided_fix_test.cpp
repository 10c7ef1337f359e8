// Aided four-state fix, cluster exclusion and the three-satellite fix step on synthetic
// scenes with exact ranges and Dopplers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "engine/solution/kf_lsq_4state.h"
#include "engine/solution/kf_lsq_aided.h"
#include "engine/solution/pos_derive.h"
#include "engine/solution/pos_three_sv_fix.h"

namespace pos_aided_fix_test {
namespace {

constexpr double kC = 299792458.0;
constexpr double kL1 = 0.19029367279836487;
constexpr double kPi = 3.14159265358979323846;
constexpr int kWeek = 1590;
constexpr double kTow = 300000.0;

struct Sky {
  double az, el;  // degrees
};

struct Scene {
  double r[3], v[3];
  double b = 1.0e-4;  // s
  double d = 2.0e-7;  // s/s
  SvStateTable svs{};
  ChanMeasSet cms{};
  SvAzElTable azel{};
  uint8_t usable[32], eph_state[32], drop[32] = {}, excl[16] = {};
  std::unique_ptr<PosState> st = std::make_unique<PosState>();
  std::unique_ptr<PosEpochWork> w = std::make_unique<PosEpochWork>();
  PosFirstFixMemory mem{};

  Scene(double lat, double lon, double h, const std::vector<Sky>& sky, uint8_t eph = 1) {
    const GeoLLH llh{lat, lon, h};
    Geo_Conv_LLH_To_ECEF(&llh, &kWgs84Datum, r);
    float rot[3][3];
    Geo_Calc_NED_Matrix(&llh, rot);
    const double vned[3] = {3.0, -4.0, 0.5};
    for (int c = 0; c < 3; ++c) v[c] = rot[0][c] * vned[0] + rot[1][c] * vned[1] + rot[2][c] * vned[2];
    for (int i = 0; i < 32; ++i) {
      usable[i] = 1;
      eph_state[i] = 0;
    }
    w->week = kWeek;
    w->tow = kTow;
    w->excluded_chan = 0xFF;
    for (size_t k = 0; k < sky.size(); ++k) {
      const int sv = static_cast<int>(k) + 3;
      const double az = sky[k].az * kPi / 180, el = sky[k].el * kPi / 180;
      const double ned[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), -std::sin(el)};
      SvState& s = svs.sv[sv - 1];
      for (int c = 0; c < 3; ++c)
        s.pos[c] = r[c] + 2.02e7 * (rot[0][c] * ned[0] + rot[1][c] * ned[1] + rot[2][c] * ned[2]);
      s.clock_bias = 1e-5 * static_cast<double>(k);
      s.source_kind = kSvSourceEphemeris;
      s.ref_week = kWeek;
      s.ref_tow = static_cast<int32_t>(kTow);
      s.sv = static_cast<uint8_t>(sv);
      eph_state[sv - 1] = eph;
      azel.elev[sv - 1] = static_cast<int8_t>(sky[k].el);
      const int ch = static_cast<int>(k);
      w->sv[ch] = static_cast<uint8_t>(sv);
      w->chan_state[ch] = 14;
      w->level[ch] = 45;
      w->ref_level[ch] = 30;
      w->status_bits[ch] = 3 << 8;
      for (int i = 0; i < 4; ++i) w->lock_count[i][ch] = 2000;
      double los[3];
      const double rho = Geo_Calc_Range_LOS(los, r, s.pos);
      cms.pseudorange[ch] = rho + (b - s.clock_bias) * kC;
      double rate = 0.0;
      for (int c = 0; c < 3; ++c) rate += -v[c] * los[c];
      cms.doppler[ch] = static_cast<float>(-(rate + d * kC) / kL1);
    }
  }

  int Run(uint8_t* mark = nullptr, const PosAtmosphere* atm = nullptr) {
    return Kf_Run_Lsq_Aided(&svs, &cms, &azel, excl, usable, eph_state, drop, atm, st.get(), w.get(), &mem, mark);
  }
};

const std::vector<Sky> kSix = {{10, 60}, {80, 35}, {150, 50}, {220, 25}, {290, 40}, {350, 20}};

double Dist(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

TEST(AidedFix, RecoversPositionVelocityAndClock) {
  Scene s(0.6, 0.3, 120.0, kSix);
  for (int c = 0; c < 3; ++c) s.w->sol.pos[c] = s.r[c] + 3000.0 * (c + 1);
  ASSERT_EQ(s.Run(), 1);
  EXPECT_LT(Dist(s.w->sol.pos, s.r), 0.05);
  EXPECT_LT(Dist(s.w->sol.vel, s.v), 0.01);
  EXPECT_NEAR(s.w->sol.clk_bias, s.b, 1e-10);
  EXPECT_NEAR(s.w->sol.clk_drift, s.d, 1e-11);
  EXPECT_NEAR(s.w->sol.hgt, 120.0, 0.05);
  EXPECT_EQ(s.w->sol_valid, 1);
  EXPECT_EQ(s.st->start_byte, 1);
  EXPECT_EQ(s.st->aided_fix_block, 1);
  EXPECT_EQ(s.st->sel_countdown, 3);
  EXPECT_EQ(s.st->reset.flag, 0);
}

TEST(AidedFix, FarFromTheOldPositionRequestsReset30) {
  Scene s(0.6, 0.3, 120.0, kSix);
  for (int c = 0; c < 3; ++c) s.w->sol.pos[c] = s.r[c] + 150000.0;
  ASSERT_EQ(s.Run(), 1);
  EXPECT_LT(Dist(s.w->sol.pos, s.r), 0.05);
  EXPECT_EQ(s.st->reset.flag, 1);
  EXPECT_EQ(Reset_Code(s.st->reset.reason), 30);
}

TEST(AidedFix, TooFewRangesFail) {
  // Four Dopplers but a fourth pseudorange far outside the accepted residual.
  Scene s(0.6, 0.3, 120.0, {{10, 60}, {100, 35}, {200, 50}, {300, 40}});
  s.cms.pseudorange[3] += 7.0e8;
  for (int c = 0; c < 3; ++c) s.w->sol.pos[c] = s.r[c] + 1000.0;
  const double before = s.w->sol.pos[0];
  EXPECT_EQ(s.Run(), 0);
  EXPECT_EQ(s.w->sol.pos[0], before);
  EXPECT_EQ(s.st->start_byte, 0);
}

TEST(AidedFix, ImplausibleVelocityIsDiscarded) {
  Scene s(0.6, 0.3, 120.0, kSix);
  for (int ch = 0; ch < 6; ++ch) s.cms.doppler[ch] -= static_cast<float>(600.0 / kL1 * (ch % 2 ? 1 : 0.5));
  for (int k = 0; k < 3; ++k) s.w->sol.pos[k] = s.r[k] + 500.0;
  ASSERT_EQ(s.Run(), 1);
  EXPECT_LT(Dist(s.w->sol.pos, s.r), 0.05);  // the position stays
  EXPECT_EQ(s.w->sol.vel[0], 0.0);           // the velocity returns to the old one
  EXPECT_EQ(s.w->sol.clk_drift, 0.0);
}

TEST(AidedFix, ExtendedModeWithHeightPseudoMeasurement) {
  // Truth at 175 m: the pseudo-measurement agrees and the fix is exact.
  Scene s(0.6, 0.3, 175.0, {{10, 60}, {100, 35}, {200, 50}, {300, 40}}, 2);
  for (int c = 0; c < 3; ++c) s.w->sol.pos[c] = s.r[c] + 2000.0;
  ASSERT_EQ(s.Run(), 1);
  EXPECT_LT(Dist(s.w->sol.pos, s.r), 0.05);
  EXPECT_GE(s.mem.height_aid_count, 1);
  EXPECT_EQ(s.w->aided_fix_failed, 0);
  // Four satellites and the height make five ranges; with no broadcast ephemeris and a low
  // height-aid count the aided-fix block stays open.
  EXPECT_EQ(s.st->aided_fix_block, 0);
}

// A satellite known by its almanac only has an orbit kilometres off; its range (here 300 m
// off, as an almanac a few weeks old is) must not pull a fix that four ephemeris ranges make, nor
// its rate (here 50 m/s off) the fix's velocity. With fewer than four they still count towards
// the solve.
TEST(AidedFix, AlmanacRangeAndRateLeftOutOnceFourEphemerisRangesFix) {
  struct Case {
    const char* name;
    std::vector<Sky> sky;  // the last one known by its almanac
    bool fixed;            // four ephemeris ranges: the fix is accepted and exact
  };
  const Case cases[] = {
      {"five and one low", {{10, 60}, {80, 35}, {150, 50}, {220, 25}, {290, 40}, {350, 9}}, true},
      {"four and one high", {{10, 40}, {100, 35}, {200, 50}, {300, 30}, {45, 75}}, true},
      {"three and one", {{10, 60}, {130, 35}, {250, 50}, {320, 15}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(-0.8011, 1.2484, 5874.0, c.sky);
    const int alm_ch = static_cast<int>(c.sky.size()) - 1;
    s.svs.sv[s.w->sv[alm_ch] - 1].source_kind = kSvSourceAlmanac;
    s.eph_state[s.w->sv[alm_ch] - 1] = 0;
    s.cms.pseudorange[alm_ch] += 300.0;
    s.cms.doppler[alm_ch] += static_cast<float>(50.0 / kL1);
    for (int k = 0; k < 3; ++k) s.w->sol.pos[k] = s.r[k] + 20.0 * (k + 1);
    int ok = 0;
    for (int round = 0; round < 3 && ok != 1; ++round) ok = s.Run();
    EXPECT_EQ(ok, c.fixed ? 1 : 0);
    EXPECT_EQ(s.w->sol_valid, 1);  // the solve settled
    if (c.fixed) {
      EXPECT_LT(Dist(s.w->sol.pos, s.r), 0.05);
      EXPECT_LT(Dist(s.w->sol.vel, s.v), 0.01);
    }
  }
}

// Ranges delayed by the troposphere, four satellites one of them 4 degrees up: raw, the low
// range's extra 25 m or so moves a fix of four by 19-41 m (the higher the site, the less). The solve takes off its
// model's delays; the delays here are a textbook approximation of their own (a zenith delay falling with the height,
// mapped by 1/sin(elevation) with a small-angle term), so the fix comes within 1-3 m, not exactly.
TEST(AidedFix, TroposphereTakenOffTheRanges) {
  const std::vector<Sky> sky = {{30, 60}, {100, 55}, {200, 18}, {320, 4}};
  for (const double height : {0.0, 1006.0, 5874.0}) {
    SCOPED_TRACE(height);
    Scene s(0.6261, 2.4154, height, sky);
    for (size_t k = 0; k < sky.size(); ++k) {
      const double el = sky[k].el * kPi / 180;
      const double zenith = 2.3 * std::exp(-height / 7600.0);
      s.cms.pseudorange[k] += zenith / (std::sin(el) + 0.00143 / (std::tan(el) + 0.0445));
    }
    auto solve = [&](const PosAtmosphere* atm) {
      Scene t(0.6261, 2.4154, height, sky);
      for (int c = 0; c < 16; ++c) t.cms.pseudorange[c] = s.cms.pseudorange[c];
      for (int k = 0; k < 3; ++k) t.w->sol.pos[k] = t.r[k] + 30.0 * (k + 1);
      int ok = 0;
      for (int round = 0; round < 3 && ok != 1; ++round) ok = t.Run(nullptr, atm);
      EXPECT_EQ(ok, 1);
      return Dist(t.w->sol.pos, t.r);
    };
    const PosAtmosphere troposphere{nullptr};
    EXPECT_GT(solve(nullptr), 15.0);  // raw ranges: the fault the model mends
    EXPECT_LT(solve(&troposphere), 4.0);
  }
}

// Three satellites and a known height give a known position in the four-state solve: the
// height slot's line of sight is the down row, so its row is the up direction.
// Four or more satellites nearly on one cone about the receiver (the built-in sky shows such
// skies for minutes) leave the height and the clock one unknown: the solve says so, and only then.
TEST(AidedFix, WeakGeometryIsToldFromAFailedSolve) {
  struct Case {
    const char* name;
    std::vector<Sky> sky;
    int solved;
    uint8_t weak;
  };
  const Case cases[] = {
      {"four on one cone", {{297, 53}, {83, 53}, {254, 53}, {72, 53}}, 0, 1},
      {"four nearly on one cone", {{295, 54}, {85, 52}, {257, 62}, {69, 44}}, 0, 1},
      {"five on one cone", {{0, 45}, {72, 45}, {144, 45}, {216, 45}, {288, 45}}, 0, 1},
      {"four spread", {{10, 60}, {130, 35}, {250, 50}, {320, 15}}, 1, 0},
      {"six spread", kSix, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s(0.6, 0.3, 120.0, c.sky);
    for (int k = 0; k < 3; ++k) s.w->sol.pos[k] = s.r[k] + 200.0 * (k + 1);
    int ok = 0;
    for (int round = 0; round < 4 && ok != 1; ++round) ok = s.Run();
    EXPECT_EQ(ok, c.solved);
    EXPECT_EQ(s.w->lsq_weak_geometry, c.weak);
    if (ok == 1) {
      EXPECT_LT(Dist(s.w->sol.pos, s.r), 0.5);
    }
  }
}

TEST(AidedFix, ThreeSatellitesAndHeightRecoverPosition) {
  Scene s(0.6, 0.3, 175.0, {{10, 60}, {130, 35}, {250, 50}});
  GeoLLH truth{0.6, 0.3, 175.0};
  double p[3];
  for (int c = 0; c < 3; ++c) p[c] = s.r[c] + 300.0 * (c + 1);
  double b = 0.0;
  for (int iter = 0; iter < 5; ++iter) {
    uint8_t use[KF_LSQ_SLOTS] = {};
    float res[KF_LSQ_SLOTS] = {}, var[KF_LSQ_SLOTS] = {}, los[KF_LSQ_SLOTS][3] = {};
    for (int ch = 0; ch < 3; ++ch) {
      double u[3];
      const SvState& sv = s.svs.sv[s.w->sv[ch] - 1];
      const double rho = Geo_Calc_Range_LOS(u, p, sv.pos);
      res[ch] = static_cast<float>(s.cms.pseudorange[ch] - ((b - sv.clock_bias) * kC + rho));
      var[ch] = 1.0f;
      use[ch] = 1;
      for (int c = 0; c < 3; ++c) los[ch][c] = static_cast<float>(u[c]);
    }
    GeoLLH llh;
    Geo_Conv_ECEF_To_LLH(p, &kWgs84Datum, &llh);
    float rot[3][3];
    Geo_Calc_NED_Matrix(&llh, rot);
    use[KF_LSQ_HEIGHT_SLOT] = 1;
    res[KF_LSQ_HEIGHT_SLOT] = static_cast<float>(truth.height - llh.height);
    var[KF_LSQ_HEIGHT_SLOT] = 1.0f;
    for (int c = 0; c < 3; ++c) los[KF_LSQ_HEIGHT_SLOT][c] = rot[2][c];
    KfFilter4 f;
    float sol[4];
    ASSERT_EQ(Kf_Solve_4State(KF_LSQ_SLOTS, 4, use, res, var, los, &f, sol), 1);
    for (int c = 0; c < 3; ++c) p[c] += sol[c];
    b += sol[3] / kC;
  }
  EXPECT_LT(Dist(p, s.r), 0.05);
  EXPECT_NEAR(b, s.b, 1e-10);
}

// Three-satellite fix: a point on the raised ellipsoid and ranges without noise.
struct ThreeSv {
  Scene s;
  uint16_t count = 0;
  uint8_t geom = 0;
  SvFlagRec flags{};
  int32_t diag = 0;

  explicit ThreeSv(const std::vector<Sky>& sky) : s(0.7, -1.2, 0.0, sky) {
    // Truth on the ellipsoid raised by 150 m along the geocentric direction.
    const double n = std::sqrt(s.r[0] * s.r[0] + s.r[1] * s.r[1] + s.r[2] * s.r[2]);
    const double u[3] = {s.r[0] / n, s.r[1] / n, s.r[2] / n};
    const double a = 6378287.0, b = 6356902.3142;
    const double k = 1.0 / std::sqrt((u[0] * u[0] + u[1] * u[1]) / (a * a) + u[2] * u[2] / (b * b));
    for (int c = 0; c < 3; ++c) s.r[c] = k * u[c];
    for (size_t ch = 0; ch < sky.size(); ++ch) {
      const SvState& sv = s.svs.sv[s.w->sv[ch] - 1];
      double d2 = 0.0;
      for (int c = 0; c < 3; ++c) d2 += (sv.pos[c] - s.r[c]) * (sv.pos[c] - s.r[c]);
      s.cms.pseudorange[ch] = std::sqrt(d2) + (s.b - sv.clock_bias) * kC;
      s.w->chan_state[ch] = 10;
    }
  }
  void Run(uint8_t start = 0) {
    Pos_Solve_Three_SV_Fix(&s.svs, &s.cms, &count, &geom, s.eph_state, s.st.get(), s.w.get(), s.drop, &flags, &s.mem,
                           start, kStartHeightM, &diag);
  }
};

const std::vector<Sky> kThree = {{20, 60}, {140, 40}, {260, 50}};

TEST(ThreeSvFix, RecoversKnownPosition) {
  ThreeSv t(kThree);
  t.Run();
  ASSERT_EQ(t.s.st->start_byte, 1);
  EXPECT_LT(Dist(t.s.w->sol.pos, t.s.r), 1e-3);
  EXPECT_NEAR(t.s.w->sol.clk_bias, t.s.b, 1e-12);
  EXPECT_EQ(t.count, 1);
  EXPECT_EQ(t.geom, 0);
  EXPECT_EQ(t.s.st->sel_countdown, 3);
  EXPECT_EQ(t.s.mem.three_sv_attempts, 1);
  GeoLLH llh;
  Geo_Conv_ECEF_To_LLH(t.s.r, &kWgs84Datum, &llh);
  EXPECT_NEAR(t.s.w->sol.lat, llh.lat, 1e-9);
  EXPECT_NEAR(t.s.w->sol.hgt, llh.height, 1e-3);
}

TEST(ThreeSvFix, NotExactlyThreeChangesNothing) {
  for (const std::vector<Sky>& sky :
       {std::vector<Sky>{{20, 60}, {140, 40}}, std::vector<Sky>{{20, 60}, {140, 40}, {260, 50}, {300, 20}}}) {
    ThreeSv t(sky);
    t.Run();
    EXPECT_EQ(t.s.st->start_byte, 0);
    EXPECT_EQ(t.count, 0);
    EXPECT_EQ(t.s.w->sol.pos[0], 0.0);
  }
  // A broadcast state of class other than ephemeris, or channel state below 10, does not count.
  ThreeSv t(kThree);
  t.s.w->chan_state[1] = 9;
  t.Run();
  EXPECT_EQ(t.s.st->start_byte, 0);
}

TEST(ThreeSvFix, FourTooWeakToSolveStartOnTheStrongestThree) {
  const std::vector<Sky> cone = {{20, 50}, {140, 50}, {260, 50}, {320, 50}};
  ThreeSv t(cone);
  t.s.w->status_bits[3] = 1 << 8;  // the weakest signal class: left out of the three
  t.s.w->lsq_weak_geometry = 1;
  t.Run();
  ASSERT_EQ(t.s.st->start_byte, 1);
  EXPECT_EQ(t.count, 1);
  EXPECT_LT(Dist(t.s.w->sol.pos, t.s.r), 1e-3);
  EXPECT_NEAR(t.s.w->sol.clk_bias, t.s.b, 1e-12);

  // Four that their own solve resolved keep that solve: no start at a held height.
  ThreeSv solved(cone);
  solved.Run();
  EXPECT_EQ(solved.s.st->start_byte, 0);
  EXPECT_EQ(solved.count, 0);
}

TEST(ThreeSvFix, AttemptCounterDoneFlagAndStartFlag) {
  ThreeSv t(kThree);
  t.s.mem.three_sv_attempts = 4;
  t.Run();
  EXPECT_EQ(t.s.mem.three_sv_attempts, 0);  // the fifth attempt is skipped
  EXPECT_EQ(t.s.st->start_byte, 0);
  t.s.mem.three_sv_done = 1;
  t.Run();
  EXPECT_EQ(t.s.st->start_byte, 0);
  t.Run(1);  // the start flag re-arms
  EXPECT_EQ(t.s.st->start_byte, 1);
}

TEST(ThreeSvFix, ResetReasons) {
  ThreeSv t(kThree);
  t.s.st->reset_counter = 14;
  t.count = 7;
  t.Run();
  EXPECT_EQ(Reset_Code(t.s.st->reset.reason), 50);
  EXPECT_EQ(t.s.st->reset.flag, 1);
  EXPECT_EQ(t.s.mem.three_sv_done, 1);
  EXPECT_EQ(t.count, 0);

  ThreeSv d(kThree);
  SvState& second = d.s.svs.sv[d.s.w->sv[1] - 1];
  const SvState& first = d.s.svs.sv[d.s.w->sv[0] - 1];
  for (int c = 0; c < 3; ++c) second.pos[c] = first.pos[c] + 5.0;
  d.s.st->chan_use[4] = 1;
  d.Run();
  EXPECT_EQ(Reset_Code(d.s.st->reset.reason), 51);
  EXPECT_EQ(d.diag, POS_DIAG_DUPLICATE_SV);
  for (uint8_t f : d.flags.suspect) EXPECT_EQ(f, 1);
  EXPECT_EQ(d.s.drop[d.s.w->sv[0] - 1], 1);
  EXPECT_EQ(d.s.drop[d.s.w->sv[1] - 1], 1);
  EXPECT_EQ(d.s.drop[d.s.w->sv[2] - 1], 0);
  EXPECT_EQ(d.s.st->chan_use[4], 0);
  EXPECT_EQ(d.s.st->start_byte, 0);
}

TEST(ThreeSvFix, CloseAzimuthsSetTheGeometryByte) {
  ThreeSv t({{20, 30}, {30, 60}, {40, 80}});
  t.Run();
  EXPECT_EQ(t.geom, 1);
}

TEST(DeriveLlhVel, LocalVelocitySpeedAndHeading) {
  Scene s(0.6, 0.3, 120.0, kSix);
  PosSolution sol{};
  for (int c = 0; c < 3; ++c) {
    sol.pos[c] = s.r[c];
    sol.vel[c] = s.v[c];
  }
  Pos_Derive_LLH_Vel(&sol);
  EXPECT_NEAR(sol.lat, 0.6, 1e-9);
  EXPECT_NEAR(sol.lon, 0.3, 1e-9);
  EXPECT_NEAR(sol.hgt, 120.0, 1e-4);
  EXPECT_NEAR(sol.vel_ned[0], 3.0, 1e-5);
  EXPECT_NEAR(sol.vel_ned[1], -4.0, 1e-5);
  EXPECT_NEAR(sol.vel_ned[2], 0.5, 1e-5);
  EXPECT_NEAR(sol.speed, 5.0, 1e-5);
  EXPECT_NEAR(sol.heading, 360.0 - 53.130102, 1e-3);
  EXPECT_NEAR(sol.cos_lat, std::cos(0.6), 1e-6);
}

}  // namespace
}  // namespace pos_aided_fix_test
