// Divergence check, time-variance adaptation, height and aid checks and the sanity step's
// reset reasons, by tables of their edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/solution/kf_divergence.h"
#include "engine/solution/kf_time_var.h"
#include "engine/solution/kf_ud.h"
#include "engine/solution/pos_aid_compare.h"
#include "engine/solution/pos_grade.h"
#include "engine/solution/pos_height_check.h"
#include "engine/solution/pos_reset_excl.h"
#include "engine/solution/pos_sanity.h"
#include "engine/solution/pos_settle_grade.h"

namespace {

void SetDiag(KfPackedUD* ud, const float* d) {
  std::memset(ud->v, 0, sizeof ud->v);
  for (int i = 0; i < KF_NUM_STATES; ++i) ud->v[Kf_Packed_Index(i, i)] = d[i];
}

// Eight range channels spread over the sky, each with the given innovation.
void FillRanges(PosEpochWork* w, const float* innov, int n, float r) {
  for (int ch = 0; ch < n; ++ch) {
    const double az = ch * 0.785398, el = 0.3 + 0.1 * ch;
    w->geom[ch][0] = static_cast<float>(std::cos(el) * std::cos(az));
    w->geom[ch][1] = static_cast<float>(std::cos(el) * std::sin(az));
    w->geom[ch][2] = static_cast<float>(std::sin(el));
    w->pr_set.usable[ch] = w->pr_set.modelled[ch] = 1;
    w->pr_set.residual[ch] = innov[ch];
    w->pr_set.total_var[ch] = r;
  }
}

struct GateCase {
  int corrected;
  uint8_t prev_diff;
  uint8_t dyn_mode;
  uint8_t prev_grade;
  float gate;
};

TEST(KfDivergence, OutlierGate) {
  const GateCase cases[] = {
      {4, 0, 2, 5, 0.0f},   // differential corrections appear
      {4, 1, 2, 5, 16.0f},  // already differential
      {3, 0, 2, 5, 16.0f},  // three corrected channels are not enough
      {0, 0, 6, 4, 0.0f},   // fast mode, poor previous grade
      {0, 0, 6, 5, 16.0f}, {0, 0, 5, 4, 16.0f},
  };
  for (const GateCase& c : cases) {
    KfMeasSet pr{};
    DiffCorrSet diff{};
    for (int ch = 0; ch < 6; ++ch) pr.usable[ch] = 1;
    for (int ch = 0; ch < c.corrected; ++ch) diff.pr_flag[ch] = 1;
    EXPECT_EQ(Kf_Get_Divergence_Gate(c.prev_diff, c.prev_grade, c.dyn_mode, pr, diff), c.gate)
        << c.corrected << " " << int(c.dyn_mode);
  }
}

struct DivCase {
  float common;  // common innovation of every channel (m)
  float single;  // extra innovation of channel 0 (m)
  uint8_t pending;
  int32_t epochs_since;
  bool clk_grows;
  bool pos_grows;
  uint32_t counter2_after;  // from 7
};

TEST(KfDivergence, InflatesOnlyForInconsistentInnovations) {
  const DivCase cases[] = {
      {0.0f, 0.0f, 0, 5, false, false, 8},    // consistent: the counter advances
      {500.0f, 0.0f, 0, 5, true, false, 0},   // common bias: clock variance grows
      {0.0f, 400.0f, 0, 5, true, true, 0},    // single outlier while the statistics are held
      {500.0f, 0.0f, 1, 5, false, false, 7},  // reset pending: nothing
      {500.0f, 0.0f, 0, 0, false, false, 7},  // just reset: nothing
  };
  for (const DivCase& c : cases) {
    PosState st{};
    PosEpochWork w{};
    const float d[KF_NUM_STATES] = {100.0f, 1.0f, 1e-6f, 100.0f, 100.0f, 100.0f, 1.0f, 1.0f, 1.0f};
    SetDiag(&st.kf.ud, d);
    st.reset.flag = c.pending;
    st.reset.epochs_since = c.epochs_since;
    st.reset.counter2 = 7;
    st.stats_hold = 1;
    st.dyn_mode = 2;
    w.time_class = 10;
    float innov[8];
    for (float& v : innov) v = c.common;
    innov[0] += c.single;
    FillRanges(&w, innov, 8, 25.0f);
    for (int ch = 0; ch < 8; ++ch) w.pr_set.innov_var[ch] = 250.0f;
    Kf_Check_Divergence(5, 0, &st, &w);
    SCOPED_TRACE(testing::Message() << c.common << " " << c.single << " " << int(c.pending));
    EXPECT_EQ(Kf_Get_Cov(st.kf.ud.v, KF_NUM_STATES, 0, 0) > 101.0, c.clk_grows);
    EXPECT_EQ(Kf_Get_Cov(st.kf.ud.v, KF_NUM_STATES, 3, 3) > 101.0, c.pos_grows);
    EXPECT_EQ(st.reset.counter2, c.counter2_after);
    EXPECT_EQ(st.reset.flag, c.pending);
  }
}

TEST(KfDivergence, CounterStopsAtItsLimit) {
  PosState st{};
  PosEpochWork w{};
  st.reset.epochs_since = 1;
  st.reset.counter2 = 100000000u;
  Kf_Check_Divergence(5, 0, &st, &w);
  EXPECT_EQ(st.reset.counter2, 100000000u);
}

TEST(KfDivergence, CommonBiasMadeConsistent) {
  // Mean 300 m with R = 25 over 8 channels: the clock variance reaches mean^2 / 16 - 1/sum(1/R).
  PosState st{};
  PosEpochWork w{};
  const float d[KF_NUM_STATES] = {100.0f, 1.0f, 1e-6f, 100.0f, 100.0f, 100.0f, 1.0f, 1.0f, 1.0f};
  SetDiag(&st.kf.ud, d);
  st.reset.epochs_since = 3;
  w.time_class = 10;
  float innov[8];
  for (float& v : innov) v = 300.0f;
  FillRanges(&w, innov, 8, 25.0f);
  for (int ch = 0; ch < 8; ++ch) w.pr_set.innov_var[ch] = 1e9f;  // no single outlier
  Kf_Check_Divergence(5, 0, &st, &w);
  EXPECT_NEAR(Kf_Get_Cov(st.kf.ud.v, KF_NUM_STATES, 0, 0), 300.0 * 300.0 / 16.0 - 25.0 / 8.0, 1.0);
}

struct TimeVarCase {
  double p22, rate, term, aid_var;
  double next;
};

TEST(KfTimeVar, StepTable) {
  const TimeVarCase cases[] = {
      {2.0, 3.0, 1.0, 0.0, 0.4444 * 9.0},  // large rate: jump to 0.4444 rate^2
      {2.0, 1.0, 1.0, 0.0, 2.0 + 0.15 * (1.0 - 2.0) + 0.02},
      {0.5, 0.0, 1.0, 0.0, 0.5 + 0.15 * 0.5},  // below 1.0: no rate term
      {2.0, 3.0, 1.0, 3.0, 3.0},               // bounded by the stored aid variance
      {3.9, 10.0, 1.0, 0.0, 4.0},              // at most 4.0
      {1e-9, 0.0, 0.0, 0.0, 2.5e-9},           // at least 2.5e-9
  };
  for (const TimeVarCase& c : cases)
    EXPECT_NEAR(c.p22 + Kf_Calc_Time_Var_Step(c.p22, c.rate, c.term, c.aid_var), c.next, 1e-6)
        << c.p22 << " " << c.rate;
}

TEST(KfTimeVar, OnlyWithCoarseTimeAndNoPendingReset) {
  for (int variant = 0; variant < 3; ++variant) {
    PosState st{};
    PosEpochWork w{};
    const float d[KF_NUM_STATES] = {100.0f, 1.0f, 2.0f, 100.0f, 100.0f, 100.0f, 1.0f, 1.0f, 1.0f};
    SetDiag(&st.kf.ud_work, d);
    w.sol.dt = 1.0f;
    w.corr_vec[KF_ST_TIME_TAG] = 3.0f;
    w.var_term[KF_ST_TIME_TAG] = 1.0f;
    w.aids.time_tag.enabled = 1;
    if (variant == 1) st.reset.flag = 1;
    if (variant == 2) w.time_set_state = 2;
    Kf_Adapt_Time_Var(&st, &w);
    const double p = Kf_Get_Cov(st.kf.ud_work.v, KF_NUM_STATES, 2, 2);
    if (variant == 0) {
      EXPECT_NEAR(p, 0.4444 * 9.0, 1e-4);
      EXPECT_NEAR(w.std_dev[KF_ST_TIME_TAG], std::sqrt(0.4444f * 9.0f), 1e-4f);
    } else {
      EXPECT_NEAR(p, 2.0, 1e-6) << variant;
    }
  }
}

struct HeightCase {
  uint8_t mode;
  double g;
  float speed;
  uint8_t first_fix;
  uint32_t age;
  float vvar;
  uint8_t rate_suspect;
  float stat_h;
  int pass;
};

TEST(PosHeightCheck, Table) {
  const HeightCase cases[] = {
      {2, -2001, 0, 1, 60000, 10, 0, 0, 0},                                          // far below the ellipsoid
      {2, -1999, 0, 1, 60000, 10, 0, 0, 1},   {2, 10001, 0, 1, 60000, 10, 0, 0, 1},  // high but settled
      {2, 10001, 0, 1, 20000, 10, 0, 0, 0},                                          // high and early
      {2, 10001, 0, 1, 60000, 101, 0, 0, 0},  // high with a loose vertical variance
      {5, 10001, 0, 1, 60000, 225, 0, 0, 1},  // mode 5: settled and tight enough
      {5, 10001, 0, 1, 60000, 226, 0, 0, 0},  {5, 10001, 80, 0, 0, 1e6f, 0, 0, 1},  // mode 5: fast enough
      {2, 50001, 79, 1, 60000, 10, 0, 0, 1},  {2, 50001, 80, 1, 60000, 10, 0, 0, 0},
      {2, 100, 0, 1, 60000, 10, 1, 0, 0},                                           // height moving too fast
      {6, -201, 0, 1, 60000, 10, 0, 0, 0},                                          // airborne modes: -200 .. 50000
      {6, -200, 0, 1, 60000, 10, 0, 0, 1},    {2, 100, 0, 1, 60000, 10, 0, 64, 1},  // height statistic at the limit
      {2, 100, 0, 1, 60000, 10, 0, 64.5f, 0},
  };
  for (const HeightCase& c : cases) {
    PosHeightCheckIn in{};
    in.settings_mode = c.mode;
    in.g = c.g;
    in.speed_3d = c.speed;
    in.first_fix = c.first_fix;
    in.first_fix_age = c.age;
    in.vert_var = c.vvar;
    in.rate_suspect = c.rate_suspect;
    in.stats.height = c.stat_h;
    in.lim_horiz = 49.0f;
    in.lim_height = 64.0f;
    EXPECT_EQ(Pos_Height_Check_Passes(in), c.pass) << int(c.mode) << " g " << c.g << " v " << c.speed;
  }
}

TEST(PosHeightCheck, BelowGeoidCounter) {
  struct Step {
    double g;
    int good;
    int applies;
    uint8_t counter;
  };
  // Heights above mean sea level; the lowest ground is at -600 m (below the Dead Sea shore with
  // the geoid's spread).
  const Step steps[] = {
      {-610, 3, 1, 1}, {-610, 3, 1, 2}, {-610, 3, 1, 3},
      {-610, 3, 1, 4}, {-610, 3, 1, 5}, {-610, 3, 0, 6},  // the sixth consecutive epoch is left alone
      {-610, 4, 0, 0},                                    // enough trusted channels restart the count
      {-430, 0, 0, 0},                                    // the Dead Sea shore is ground
      {-599, 2, 0, 0},                                    // just above the lowest ground
      {-900, 2, 1, 1},
  };
  uint8_t counter = 0;
  for (const Step& s : steps) {
    EXPECT_EQ(Pos_Count_Below_Geoid(s.g, s.good, &counter), s.applies) << s.g << " " << int(counter);
    EXPECT_EQ(counter, s.counter);
  }
}

TEST(PosHeightCheck, HorizontalStatisticsFromTheAid) {
  PosEpochWork w{};
  w.sol.lat = 0.5 + 70.0 / 6378137.0;  // 70 m north of the aid
  w.sol.lon = 0.1;
  w.sol.hgt = 130.0;
  w.aids.horiz.base.enabled = 1;
  w.aids.horiz.base.value = 0.5;
  w.aids.horiz.lon = 0.1;
  w.aids.horiz.along_var = 100.0f;  // north-south along track
  w.aids.horiz.cross_var = 400.0f;
  w.aids.horiz.angle = 0.0f;
  w.aids.height.enabled = 1;
  w.aids.height.value = 100.0;
  w.aids.height.variance = 100.0f;
  const PosAidStats s = Pos_Calc_Aid_Stats(&w);
  EXPECT_NEAR(s.north, 49.0f, 1e-3f);
  EXPECT_NEAR(s.east, 0.0f, 1e-6f);
  EXPECT_NEAR(s.height, 9.0f, 1e-4f);
  w.aids.height.variance = 250000.0f;  // too loose to be compared
  EXPECT_EQ(Pos_Calc_Aid_Stats(&w).height, 0.0f);
}

struct AidCase {
  double value;
  float var;
  double aided;
  float aid_var;
  bool pending;
  int kind;
  double value_after;
  float var_after;
};

TEST(PosAidCompare, Table) {
  const AidCase cases[] = {
      {0.0, 50.0f, 5.0, 1.0f, false, POS_AID_REPLACED, 5.0, 1.0f},  // 25 > 16
      {0.0, 50.0f, 4.0, 1.0f, false, POS_AID_LOWERED, 0.0, 2.6f},   // 16 is not above 16
      {0.0, 50.0f, 3.5, 1.0f, true, POS_AID_REPLACED, 3.5, 1.0f},   // 12.25 > 11 while pending
      {0.0, 1.0f, 1.0, 1.0f, false, POS_AID_KEPT, 0.0, 1.0f},       // variance already small
      {0.0, 0.5f, 1.0, 1.0f, true, POS_AID_LOWERED, 0.0, 1.1f},     // pending: always set
      {0.0, 50.0f, 100.0, 0.0f, false, POS_AID_KEPT, 0.0, 50.0f},   // no aid variance
  };
  for (const AidCase& c : cases) {
    double v = c.value;
    float var = c.var;
    EXPECT_EQ(Pos_Compare_With_Aid(&v, &var, c.aided, c.aid_var, c.pending), c.kind) << c.aided;
    EXPECT_DOUBLE_EQ(v, c.value_after);
    EXPECT_NEAR(var, c.var_after, 1e-5f);
  }
}

TEST(PosAidCompare, HeightReplacementTightensTheVerticalVariance) {
  PosEpochWork w{};
  w.sol_valid = 1;
  w.sol.hgt = 500.0;
  w.aids.height.enabled = 1;
  w.aids.height.validity = 1;
  w.aids.height.value = 100.0;
  w.aids.height.variance = 100.0f;
  float V[KF_NUM_STATES] = {1, 1, 1, 10, 10, 1e4f, 1, 1, 1};
  const PosAidRepair r = Pos_Compare_Aids(&w, false, 1.0, V);
  EXPECT_TRUE(r.rebuild && r.position);
  EXPECT_DOUBLE_EQ(w.sol.hgt, 100.0);
  EXPECT_NEAR(V[5], 225.0f * 0.4444f, 1e-3f);
}

struct LevelCase {
  int f;
  bool valid;
  float corr;
  int thr;
  bool weak;
};

TEST(PosResetExcl, LevelThresholds) {
  const LevelCase cases[] = {
      {1, false, 0, 30, false},     {2, false, 0, 35, false},    {3, false, 0, 39, false},  {4, false, 0, 40, true},
      {5, false, 0, 42, true},      {5, true, 0, 42, true},      {2, true, 0, 39, false},   {0, false, 0, 30, false},
      {1, false, 60000, 15, false}, {5, false, 60000, 39, true}, {6, false, 0, 100, false},
  };
  for (const LevelCase& c : cases) {
    bool weak = false;
    EXPECT_EQ(Pos_Get_Reset_Level_Threshold(c.f, c.valid, c.corr, &weak), c.thr) << c.f << " " << c.corr;
    EXPECT_EQ(weak, c.weak) << c.f;
  }
}

TEST(PosResetExcl, WeakChannelsExcludedAfterAReset) {
  PosState st{};
  PosEpochWork w{};
  SvFlagRec flags{};
  PosEngineEnv env{};
  uint8_t eph[32] = {};
  st.stats_hold = 1;
  st.reset_counter = 1;  // becomes 2: threshold 35 dB-Hz
  w.fix_mode = 2;
  const uint8_t levels[5] = {30, 34, 35, 45, 33};
  for (int ch = 0; ch < 5; ++ch) {
    w.pr_set.usable[ch] = 1;
    w.sv[ch] = static_cast<uint8_t>(ch + 1);
    w.level[ch] = levels[ch];
    st.chan_use[ch] = 1;
  }
  eph[4] = 2;  // SV 5 on an extended ephemeris is kept
  Pos_Handle_Sanity_Reset(&st, &w, &flags, eph, false, false, &env);
  const uint8_t expect_out[5] = {1, 1, 0, 0, 0};
  for (int ch = 0; ch < 5; ++ch) {
    EXPECT_EQ(flags.suspect[ch], expect_out[ch]) << ch;
    EXPECT_EQ(st.chan_use[ch], expect_out[ch] ? 0 : 1) << ch;
  }
  EXPECT_EQ(w.request_code, 1);
  EXPECT_EQ(st.reset_counter, 2);
}

TEST(PosResetExcl, RepeatedResetsReturnToNoFix) {
  for (uint8_t before : {119, 177, 179}) {
    PosState st{};
    PosEpochWork w{};
    SvFlagRec flags{};
    PosEngineEnv env{};
    st.reset_counter = before;
    st.first_fix_tick = 1000;
    st.start_byte = 1;
    w.fix_mode = 3;
    w.sol_valid = 1;
    w.time_class = 11;
    Pos_Handle_Sanity_Reset(&st, &w, &flags, nullptr, false, false, &env);
    SCOPED_TRACE(int(before));
    if (before == 177) {  // not an escalation point
      EXPECT_EQ(st.reset_counter, 178);
      EXPECT_EQ(flags.suspect[0], 0);
      continue;
    }
    EXPECT_EQ(flags.suspect[0], 1);
    EXPECT_EQ(flags.suspect[31], 1);
    EXPECT_EQ(w.request_code, 2);
    EXPECT_EQ(env.diag.code[5], 4);
    if (before == 119) {
      EXPECT_EQ(st.reset_counter, 121);
      EXPECT_EQ(w.time_class, 9);
      EXPECT_EQ(st.first_fix_tick, 1000u);
    } else {
      EXPECT_EQ(st.reset_counter, 0);
      EXPECT_EQ(w.sol_valid, 0);
      EXPECT_EQ(st.first_fix_tick, 0u);
      EXPECT_EQ(w.fix_mode, 0);
      EXPECT_EQ(w.time_class, 5);
      EXPECT_EQ(st.stats_hold, 1);
    }
  }
}

// The sanity step on a quiet, settled solution.
struct SanityRig {
  PosState st{};
  PosEpochWork w{};
  SvFlagRec flags{};
  EngineSettings settings{};
  PosEngineEnv env{};
  uint8_t eph[32] = {};
  SanityRig() {
    const float d[KF_NUM_STATES] = {10.0f, 0.1f, 1e-6f, 4.0f, 4.0f, 9.0f, 0.01f, 0.01f, 0.01f};
    SetDiag(&st.kf.ud_work, d);
    for (int i = 0; i < KF_NUM_STATES; ++i) w.state_var[i] = w.var_term[i] = d[i];
    for (int i = 0; i < KF_NUM_STATES; ++i) w.std_dev[i] = std::sqrt(d[i]);
    st.first_fix_tick = 1000;
    w.tick = 100000;
    st.dyn_mode = 2;
    st.fix_counter = 50;
    w.fix_mode = 3;
    w.sol_valid = 1;
    w.sol.lat = 0.8;
    w.sol.lon = 0.2;
    w.sol.hgt = 150.0;
    w.sol.geoid_sep = 40.0;
    settings.clock_drift_sigma = 2.5e-6f;
    settings.dyn_mode = 2;
    env.freq_half_width = 4000;
    for (int ch = 0; ch < 8; ++ch) {
      w.pr_set.usable[ch] = w.pr_set.modelled[ch] = 1;
      w.sv[ch] = static_cast<uint8_t>(ch + 1);
      w.level[ch] = 45;
      st.model_source[ch] = 1;
    }
  }
  void Run() { Kf_Check_Sanity(&st, &w, &flags, &settings, eph, nullptr, &env); }
};

TEST(KfCheckSanity, QuietSolutionFilesNothing) {
  SanityRig r;
  r.Run();
  EXPECT_EQ(r.st.reset.flag, 0);
  EXPECT_EQ(r.w.sol_valid, 1);
}

TEST(KfCheckSanity, DriftLimit) {
  const struct {
    uint16_t half_width;
    double drift;
    bool fires;
  } cases[] = {
      {4000, 9e-6, true}, {4000, 8e-6, false}, {2000, 6.3e-6, true}, {2000, 6.2e-6, false}, {4000, -9e-6, true}};
  for (const auto& c : cases) {
    SanityRig r;
    r.env.freq_half_width = c.half_width;
    r.w.sol.clk_drift = c.drift;
    r.settings.clock_drift = 1e-7;
    r.Run();
    EXPECT_EQ(r.st.reset.flag == 1 && r.st.reset.reason == PosResetReason::kDriftRange, c.fires) << c.drift;
    if (c.fires) {
      EXPECT_DOUBLE_EQ(r.w.sol.clk_drift, 1e-7);
    }
  }
}

TEST(KfCheckSanity, DriftVarianceAndStateVarianceLimits) {
  const double osc = static_cast<double>(2.5e-6f) * 99930816.0;
  // The largest float variance not above twice the limit square.
  float at_limit = static_cast<float>(2.0 * osc * osc);
  if (static_cast<double>(at_limit) > 2.0 * osc * osc) at_limit = std::nextafter(at_limit, 0.0f);
  const struct {
    float drift_var;
    float big_var;
    uint8_t pending;
    int32_t fix_mode;
    uint8_t reason;  // 0 none
  } cases[] = {
      {at_limit, 0.0f, 0, 1, 0},  // twice the limit: no reason 72
      {static_cast<float>(2.0 * osc * osc) * 1.01f, 0.0f, 0, 1, 72},
      {0.1f, 2e18f, 0, 3, 80},
      {0.1f, 2e18f, 1, 3, 0},  // reset already pending
  };
  for (const auto& c : cases) {
    SanityRig r;
    r.w.fix_mode = c.fix_mode;
    for (int ch = 3; ch < 8; ++ch) r.w.pr_set.usable[ch] = 0;  // fix mode stays as set
    r.w.state_var[1] = c.drift_var;
    if (c.big_var > 0.0f) r.w.state_var[0] = c.big_var;
    r.st.reset.flag = c.pending;
    r.Run();
    SCOPED_TRACE(testing::Message() << c.drift_var << " " << c.big_var);
    if (c.reason) {
      EXPECT_EQ(r.st.reset.flag, 1);
      EXPECT_EQ(Reset_Code(r.st.reset.reason), c.reason);
    } else {
      EXPECT_EQ(Reset_Code(r.st.reset.reason), 0);
    }
  }
}

// A height far below the lowest ground with few trusted channels is put back to sea level; the
// Dead Sea shore (430 m below sea level) is ground, kept as it is.
TEST(KfCheckSanity, HeightFarBelowTheLowestGroundIsRestored) {
  const struct {
    double below_geoid;
    bool restored;
  } cases[] = {{300.0, false}, {430.0, false}, {600.0, false}, {760.0, true}, {3000.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.below_geoid);
    SanityRig r;
    r.w.sol.hgt = 40.0 - c.below_geoid;  // the geoid lies 40 m above the ellipsoid
    r.w.fix_mode = 1;
    for (int ch = 2; ch < 8; ++ch) r.w.pr_set.usable[ch] = 0;
    r.Run();
    EXPECT_NEAR(r.w.sol.hgt, c.restored ? 40.0 : 40.0 - c.below_geoid, 1e-9);
    EXPECT_EQ(r.st.reset.flag, c.restored ? 1 : 0);
    EXPECT_EQ(Reset_Code(r.st.reset.reason), c.restored ? 74 : 0);
  }
}

TEST(KfCheckSanity, HeightAidInconsistencyFilesReason83) {
  SanityRig r;
  r.w.aids.height.enabled = 1;
  r.w.aids.height.validity = 2;
  r.w.aids.height.value = 100.0;
  r.w.aids.height.variance = 100.0f;  // 50 m off: statistic 25 < 64 passes
  r.w.sol.hgt = 150.0;
  r.Run();
  EXPECT_EQ(r.st.reset.flag, 0);
  SanityRig q;
  q.w.aids.height = r.w.aids.height;
  q.w.sol.hgt = 190.0;  // statistic 81 > 64
  q.Run();
  EXPECT_EQ(Reset_Code(q.st.reset.reason), 83);
  EXPECT_NEAR(q.w.sol.hgt, 100.0, 1e-9);
}

// A first solution taken in one step from a linearisation thousands of kilometres away: the
// grading dropped it (its accuracy figures marked as dropped) and its height, 2,356 km, is
// repaired from the height aid. The repair refreshes the figures of a kept solution, not those of
// a dropped one, which the host would otherwise give as a fix (it was 1,108 km off).
TEST(KfCheckSanity, HeightRepairKeepsADroppedSolutionDropped) {
  for (const bool dropped : {false, true}) {
    SCOPED_TRACE(dropped ? "dropped" : "kept");
    SanityRig r;
    r.st.first_fix_tick = 0;
    r.w.sol_valid = 0;
    r.w.fix_mode = 1;
    r.w.aids.height.enabled = 1;
    r.w.aids.height.validity = 2;
    r.w.aids.height.value = 150.0;
    r.w.aids.height.variance = 1e8f;
    r.w.sol.hgt = 2355905.7;
    if (dropped) {
      for (int i = 0; i < KF_NUM_STATES; ++i) {
        r.w.var_term[i] = POS_TERM_DROPPED;
        r.w.std_dev[i] = POS_SD_DROPPED;
      }
    }
    r.Run();
    ASSERT_EQ(Reset_Code(r.st.reset.reason), 83);
    EXPECT_NEAR(r.w.sol.hgt, 150.0, 1e-6);
    for (int i = KF_ST_POS; i < KF_ST_POS + 3; ++i) {
      if (dropped) {
        EXPECT_EQ(r.w.std_dev[i], POS_SD_DROPPED) << i;
        EXPECT_EQ(r.w.var_term[i], POS_TERM_DROPPED) << i;
      } else {
        EXPECT_LT(r.w.std_dev[i], 1000.0f) << i;
      }
    }
  }
}

// A solution that fails the height check is held at the last position (the horizontal aid) and a
// reset is filed: the held position was not solved, so the epoch is graded no fix, at rest and
// while the receiver moves on from the held point. A solution that passes keeps its grade.
TEST(KfCheckSanity, PositionHeldByTheHeightCheckIsNoFix) {
  const struct {
    const char* name;
    double hgt;      // ellipsoidal height of the solution (m; the geoid lies 40 m above)
    double north_m;  // solution north of the held position
    float speed;     // m/s
    double aid_hgt;  // height aid (0: none)
    bool held;
  } cases[] = {
      {"at rest, 2,100 m below sea level", -2060.0, 0.0, 0.0f, 0.0, true},
      {"moving, 2,100 m below sea level", -2060.0, 35.0, 34.0f, 0.0, true},
      {"moving, height aid 120 m off", 160.0, 35.0, 34.0f, 40.0, true},
      {"moving, 1,900 m below sea level", -1860.0, 35.0, 34.0f, 0.0, false},
      {"moving, height on its aid", 160.0, 35.0, 34.0f, 160.0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SanityRig r;
    r.w.pos_grade = r.w.vel_grade = 5;
    r.w.aids.horiz.base.enabled = 1;
    r.w.aids.horiz.base.validity = 2;
    r.w.aids.horiz.base.value = r.w.sol.lat;
    r.w.aids.horiz.lon = r.w.sol.lon;
    r.w.aids.horiz.along_var = r.w.aids.horiz.cross_var = 1e6f;  // 1 km: the horizontal statistics pass
    if (c.aid_hgt != 0.0) {
      r.w.aids.height.enabled = 1;
      r.w.aids.height.validity = 2;
      r.w.aids.height.value = c.aid_hgt;
      r.w.aids.height.variance = 100.0f;
    }
    r.w.sol.lat += c.north_m / 6378137.0;
    r.w.sol.hgt = c.hgt;
    r.w.sol.speed = r.w.sol.speed_3d = c.speed;
    r.Run();
    EXPECT_EQ(r.st.reset.flag == 1 && r.st.reset.reason == PosResetReason::kHeightCheck, c.held);
    if (c.held) {
      EXPECT_EQ(r.w.pos_grade, POS_GRADE_DOUBTED);
      EXPECT_DOUBLE_EQ(r.w.sol.lat, r.w.aids.horiz.base.value);
    } else {
      EXPECT_EQ(r.w.pos_grade, 5);
      EXPECT_NEAR(r.w.sol.lat, 0.8 + c.north_m / 6378137.0, 1e-12);
    }
  }
}

TEST(KfCheckSanity, SettingsModeAdaptation) {
  const struct {
    uint8_t settings_mode;
    float speed_h, speed_3d;
    uint8_t dyn_after, settings_after;
  } cases[] = {
      {2, 14.0f, 14.0f, 4, 2}, {5, 40.0f, 40.0f, 4, 2},   {0, 40.0f, 40.0f, 2, 0},
      {2, 60.0f, 60.0f, 5, 5}, {5, 100.0f, 100.0f, 5, 5},
  };
  for (const auto& c : cases) {
    SanityRig r;
    r.settings.dyn_mode = c.settings_mode;
    r.w.pos_grade = r.w.vel_grade = 5;
    r.w.sol.speed = c.speed_h;
    r.w.sol.speed_3d = c.speed_3d;
    r.Run();
    EXPECT_EQ(r.st.dyn_mode, c.dyn_after) << int(c.settings_mode) << " " << c.speed_3d;
    EXPECT_EQ(r.settings.dyn_mode, c.settings_after) << int(c.settings_mode) << " " << c.speed_3d;
  }
}

TEST(KfCheckSanity, BothPositionAidsMakeTheSolutionValid) {
  SanityRig r;
  r.w.sol_valid = 0;
  r.w.aids.horiz.base.enabled = 1;
  r.w.aids.horiz.base.validity = 2;
  r.w.aids.horiz.base.value = r.w.sol.lat;
  r.w.aids.horiz.lon = r.w.sol.lon;
  r.w.aids.horiz.along_var = r.w.aids.horiz.cross_var = 1e10f;
  r.w.aids.height.enabled = 1;
  r.w.aids.height.validity = 2;
  r.w.aids.height.value = r.w.sol.hgt;
  r.w.aids.height.variance = 1e6f;
  r.Run();
  EXPECT_EQ(r.w.sol_valid, 1);
}

TEST(KfReinitStates, SoftResetKeepsTheFilterRunning) {
  for (uint8_t reason : {62, 83}) {
    PosState st{};
    PosEpochWork w{};
    const float d[KF_NUM_STATES] = {10.0f, 0.1f, 1e-6f, 4.0f, 4.0f, 9.0f, 0.01f, 0.01f, 0.01f};
    SetDiag(&st.kf.ud, d);
    SetDiag(&st.kf.ud_work, d);
    st.reset.flag = 1;
    st.reset.reason = static_cast<PosResetReason>(reason);
    st.reset_scale = 4.0f;  // below 9: 9 is used
    Kf_Reinit_States(&st, &w, 2.5e-6f, 2);
    EXPECT_EQ(st.reset.flag, reason == 62 ? 0 : 1) << int(reason);
    if (reason == 62) {
      EXPECT_NEAR(Kf_Get_Cov(st.kf.ud_work.v, KF_NUM_STATES, 0, 0), 90.0, 1e-3);
    }
  }
}

TEST(KfReinitStates, WeakSolutionCovarianceGrows) {
  const struct {
    uint8_t valid;
    uint8_t ranges;
    bool grows;
  } cases[] = {{0, 3, true}, {1, 3, false}, {0, 4, false}};
  for (const auto& c : cases) {
    PosState st{};
    PosEpochWork w{};
    const float d[KF_NUM_STATES] = {10.0f, 0.1f, 1e-6f, 4.0f, 4.0f, 9.0f, 0.01f, 0.01f, 0.01f};
    SetDiag(&st.kf.ud_work, d);
    for (int i = 0; i < KF_NUM_STATES; ++i) {
      w.state_var[i] = w.var_term[i] = d[i];
      w.std_dev[i] = 1.0f;
      w.validity[i] = 1;
    }
    w.sol_valid = c.valid;
    w.status.range_count = c.ranges;
    Kf_Reinit_States(&st, &w, 2.5e-6f, 2);
    const double p = Kf_Get_Cov(st.kf.ud_work.v, KF_NUM_STATES, 0, 0);
    EXPECT_NEAR(p, c.grows ? 11.5 : 10.0, 1e-4) << int(c.valid) << " " << int(c.ranges);
    EXPECT_NEAR(w.std_dev[0], c.grows ? 1.07f : 1.0f, 1e-6f);
  }
}

// A position correction of four ranges or more beyond what the prior's spread allows is refused,
// and the position's variance goes back to the prior's. Back at the prior alone, a start on three
// satellites at its 150 m height guess 5931 m up (prior 938 m, correction 6.4 km up) was refused at
// every epoch while each update shrank its spread to metres. Rows: the refused correction widens
// the spread to itself; one within the spread is taken; three ranges leave the prior as it was.
TEST(KfReinitStates, ARefusedPositionCorrectionWidensTheSpreadItReturnsTo) {
  const struct {
    const char* name;
    float up_m;
    uint8_t ranges;
    uint8_t refused;
    double var;  // the position's variance after (m^2)
  } cases[] = {
      {"6.4 km up, five ranges", 6400.0f, 5, 1, 6400.0 * 6400.0},
      {"3 km up, five ranges", 3000.0f, 5, 0, 100.0},
      {"6.4 km up, three ranges", 6400.0f, 3, 0, 938.0 * 938.0},
  };
  for (const auto& c : cases) {
    PosState st{};
    PosEpochWork w{};
    NavFix fix{};
    SvFlagRec flags{};
    PosEngineEnv env{};
    st.dyn_mode = 2;
    for (int a = 0; a < 3; ++a) w.sol.rot[a][a] = 1.0f;
    w.var.clk_bias = w.var.clk_drift = w.var.time_tag = 1.0f;
    for (int a = 0; a < 3; ++a) {
      w.var.pos_ned[a] = 938.0f * 938.0f;
      w.var.vel_ned[a] = 1.0f;
    }
    const float d[KF_NUM_STATES] = {1.0f, 1.0f, 1.0f, 100.0f, 100.0f, 100.0f, 1.0f, 1.0f, 1.0f};
    SetDiag(&st.kf.ud_work, d);
    for (int i = 0; i < KF_NUM_STATES; ++i) w.state_var[i] = w.var_term[i] = d[i];
    w.status.range_count = c.ranges;
    w.status.rate_count = 4;
    w.corr_vec[KF_ST_POS + 2] = c.up_m;
    Pos_Grade_Fix(&st, &w, 0, 0, &fix, &flags, &env);
    EXPECT_EQ(w.pos_refused, c.refused) << c.name;
    Kf_Reinit_States(&st, &w, 2.5e-6f, 2);
    EXPECT_NEAR(Kf_Get_Cov(st.kf.ud_work.v, KF_NUM_STATES, KF_ST_POS + 2, KF_ST_POS + 2), c.var, c.var * 1e-4)
        << c.name;
  }
}

}  // namespace
