#include "engine/solution/kf_lsq_aided.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "engine/solution/kf_lsq_4state.h"
#include "engine/solution/pos_meas_var.h"
#include "engine/solution/pos_range_delay.h"
#include "engine/solution/pos_start.h"

namespace {

constexpr double kL1Wavelength = 0.19029367279836487;  // m
constexpr double kMsOfLight75 = 22484434.35;           // 75 ms of light, m
constexpr double kOneMsRange = 329771.7038;            // just over 1.1 ms of light, m
// A range further than this from a first fix's solution has a fault of its own (a damaged
// ephemeris): clean ranges disagree by tens of metres at most (atmosphere, noise).
constexpr double kLsqGrossResidual = 100.0;  // m
constexpr int kLsqScreenRounds = 4;          // solves (of three iterations each) without one range
constexpr int kLsqStateCount = 4;            // position and clock: the ranges that fix them

struct Linearisation {
  double p[3], v[3];
  double b;  // s
  double d;  // s/s
};

struct Slots {
  float rres[KF_LSQ_SLOTS], rvar[KF_LSQ_SLOTS];
  float vres[KF_LSQ_SLOTS], vvar[KF_LSQ_SLOTS];
  float los[KF_LSQ_SLOTS][3];
  uint8_t use_r[KF_LSQ_SLOTS], use_v[KF_LSQ_SLOTS];
  uint8_t level[KF_LSQ_SLOTS];
};

bool ChannelUsable(const PosEpochWork* w, const uint8_t* usable, const uint8_t* exclusion, int ch, int* sv) {
  *sv = w->sv[ch];
  return *sv >= 1 && *sv <= kNumSv && w->chan_state[ch] >= 12 && usable[*sv - 1] && !exclusion[ch];
}

// Pseudorange of a channel as the solve takes it (sub-millisecond ranges moved by 75 ms).
double ChannelRange(const ChanMeasSet* cms, int ch) {
  double pr = cms->pseudorange[ch];
  if (pr < kOneMsRange) pr += kMsOfLight75;
  return pr;
}

// Steps a-c of a range: propagated SV state, line of sight and residual, the atmosphere's delay
// taken off when atm is given. Returns 0 when the state does not reach the time, -1 on a
// degenerate range, else 1.
int RangeResidual(const SvState* s, int week, double t, double pr, const Linearisation& x, const PosAtmosphere* atm,
                  SvStateAtTime* at, double los[3], double* resid) {
  if (!Sv_Propagate_State(600, week, t, pr, s, at)) return 0;
  const double rho = Geo_Calc_Range_LOS(los, x.p, at->pos);
  if (!(rho >= 0.05)) return -1;
  const double delay = atm != nullptr ? Pos_Range_Delay(atm, x.p, los, t) : 0.0;
  *resid = pr - ((x.b - at->clock_bias) * kSpeedOfLight + rho + delay);
  return 1;
}

float PrVar(const PosEpochWork* w, int ch) {
  uint32_t base = 0;
  return static_cast<float>(Pos_Calc_PR_Var(0, w->level[ch], w->ref_level[ch], w->level_offset[ch],
                                            w->lock_count[0][ch], w->lock_count[1][ch], w->lock_count[2][ch],
                                            w->lock_count[3][ch], w->track_level[ch], &base)) +
         w->carried_range_var[ch];
}

// Receive time of the linearisation point, brought into the week.
void ReceiveTime(const PosEpochWork* w, double b, int* week, double* t) {
  *week = w->week;
  *t = w->tow - b;
  while (*t < 0.0) {
    *t += kWeekSeconds;
    --*week;
  }
  while (*t >= kWeekSeconds) {
    *t -= kWeekSeconds;
    ++*week;
  }
}

double Height(const double p[3]) {
  GeoLLH llh;
  Geo_Conv_ECEF_To_LLH(p, &kWgs84Datum, &llh);
  return llh.height;
}

void Fail(bool ext, PosEpochWork* w, PosFirstFixMemory* mem) {
  if (!ext) return;
  w->aided_fix_failed = 1;
  if (mem->height_aid_count > 0) --mem->height_aid_count;
}

void RequestReset(PosState* st, PosResetReason reason) {
  st->reset.reason = reason;
  st->reset.flag = 1;
}

}  // namespace

int Kf_Run_Lsq_Aided(const SvStateTable* svs, const ChanMeasSet* cms, const SvAzElTable* azel, uint8_t* exclusion,
                     const uint8_t* usable, const uint8_t* eph_states, uint8_t* drop_req, const PosAtmosphere* atm,
                     PosState* st, PosEpochWork* w, PosFirstFixMemory* mem, uint8_t* mark_sv) {
  if (mark_sv) *mark_sv = 0;
  Slots s{};
  Linearisation x{};
  for (int c = 0; c < 3; ++c) {
    x.p[c] = w->sol.pos[c];
    x.v[c] = w->sol.vel[c];
  }
  x.b = w->sol.clk_bias;
  x.d = w->sol.clk_drift;

  bool ext = false;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    int sv;
    if (ChannelUsable(w, usable, exclusion, ch, &sv) && eph_states[sv - 1] == 2) ext = true;
  }

  bool accepted = false;
  int n_ranges = 0, n_eph = 0;
  double corr_norm = 0.0;
  Linearisation lin{};  // linearisation point of the last iteration
  KfFilter4 fr{}, fv{};
  for (int iter = 0; iter < 3; ++iter) {
    lin = x;
    for (int i = 0; i < KF_LSQ_SLOTS; ++i) s.use_r[i] = s.use_v[i] = 0;
    int week;
    double t;
    ReceiveTime(w, x.b, &week, &t);
    int n_rates = 0;
    n_ranges = n_eph = 0;
    for (int32_t src : {kSvSourceEphemeris, kSvSourceAlmanac}) {
      for (int ch = 0; ch < kNumChannels; ++ch) {
        int sv;
        if (!ChannelUsable(w, usable, exclusion, ch, &sv)) continue;
        const SvState* state = &svs->sv[sv - 1];
        if (state->source_kind != src) continue;
        const double pr = ChannelRange(cms, ch);
        SvStateAtTime at;
        double los[3], res;
        const int rr = RangeResidual(state, week, t, pr, x, atm, &at, los, &res);
        if (rr < 0) return 0;
        if (rr == 0) continue;
        const float var = PrVar(w, ch);
        const int el = azel->elev[sv - 1];
        const uint8_t level = w->level[ch];
        const uint16_t lock = w->lock_count[0][ch];
        bool excl;
        excl = ext && level < 35 && (lock < 50 || (el >= 0 && el <= 5) || (el >= 6 && el <= 19 && lock < 601));
        if (excl) {
          exclusion[ch] = 1;
          continue;
        }
        for (int c = 0; c < 3; ++c) s.los[ch][c] = static_cast<float>(los[c]);
        s.level[ch] = level;
        s.rres[ch] = static_cast<float>(res);
        s.rvar[ch] = var;
        // An almanac's orbit is kilometres off (a range variance of 1200 m squared or more): once
        // four ephemeris ranges fix the position and clock, its range only pulls the fix away
        // from them, the most at a low elevation and in the height.
        const bool range_wanted = src == kSvSourceEphemeris || n_eph < kLsqStateCount;
        if (range_wanted && std::fabs(res) < 6.0e8) {
          s.use_r[ch] = 1;
          ++n_ranges;
        }
        double rate = 0.0;
        for (int c = 0; c < 3; ++c) rate += (at.vel[c] - x.v[c]) * los[c];
        const double vres =
            -static_cast<double>(cms->doppler[ch]) * kL1Wavelength - ((x.d - at.clock_drift) * kSpeedOfLight + rate);
        KfVarPair pair{};
        Pos_Calc_Dopp_Var(1, level, w->ref_level[ch], w->level_offset[ch], w->lock_count[1][ch], w->lock_count[2][ch],
                          w->chan_state[ch], w->track_level[ch], &pair);
        s.vres[ch] = static_cast<float>(vres);
        s.vvar[ch] = pair.base + pair.extra + w->carried_rate_var[ch];
        // Its rate is taken on the same terms: beside four ephemeris rates, the rate of an almanac
        // satellite whose range is 495 km off (over the week's turn) puts a still receiver's
        // velocity at 292 m/s, and the start then runs in a mode for aircraft.
        if (range_wanted && std::fabs(vres) < 6000.0) {
          s.use_v[ch] = 1;
          ++n_rates;
        }
        if (src == kSvSourceEphemeris) ++n_eph;
      }
    }
    if (n_ranges < 4 || n_rates < 4 || (w->sol_valid && n_eph < 4)) return 0;

    // Height pseudo-measurement: 175 m above the ellipsoid, sigma 10 m.
    if (ext && mem->height_aid_count < 10) {
      GeoLLH llh;
      Geo_Conv_ECEF_To_LLH(x.p, &kWgs84Datum, &llh);
      Geo_Calc_NED_Matrix(&llh, w->sol.rot);
      if (mem->height_aid_count < 255) ++mem->height_aid_count;
      const int h = KF_LSQ_HEIGHT_SLOT;
      s.use_r[h] = 1;
      s.rres[h] = static_cast<float>(175.0 - llh.height);
      s.rvar[h] = 100.0f;
      s.level[h] = 0;
      // Line of sight along down, so that the row (-los) is the up direction and a
      // positive residual raises the height.
      for (int c = 0; c < 3; ++c) s.los[h][c] = w->sol.rot[2][c];
      ++n_ranges;
    }

    float sol[4];
    if (!Kf_Solve_4State(KF_LSQ_SLOTS, n_ranges, s.use_r, s.rres, s.rvar, s.los, &fr, sol)) {
      if (!ext) w->lsq_weak_geometry = 1;
      Fail(ext, w, mem);
      return 0;
    }
    for (int c = 0; c < 3; ++c) x.p[c] += sol[c];
    x.b += sol[3] / kSpeedOfLight;
    corr_norm = std::sqrt(static_cast<double>(sol[0]) * sol[0] + static_cast<double>(sol[1]) * sol[1] +
                          static_cast<double>(sol[2]) * sol[2]);
    // Far outside the orbits on either side of any axis.
    for (int c = 0; c < 3; ++c)
      if (!(std::fabs(x.p[c]) <= 2.6e7)) {
        Fail(ext, w, mem);
        return 0;
      }
    float vsol[4];
    if (!Kf_Solve_4State(kNumChannels, n_rates, s.use_v, s.vres, s.vvar, s.los, &fv, vsol)) {
      Fail(ext, w, mem);
      return 0;
    }
    for (int c = 0; c < 3; ++c) x.v[c] += vsol[c];
    x.d += vsol[3] / kSpeedOfLight;
    if (x.v[0] * x.v[0] + x.v[1] * x.v[1] + x.v[2] * x.v[2] >= 265224.0) {
      for (int c = 0; c < 3; ++c) x.v[c] = w->sol.vel[c];
      x.d = w->sol.clk_drift;
    }

    if (corr_norm < 1.0) {
      if (!ext) {
        w->sol_valid = 1;
        Pos_Start_Hold(st);
      }
      if (n_eph > 3) {
        accepted = true;
        if (!ext) st->aided_fix_block = 1;
      }
      break;
    }
  }

  // Broadcast-ephemeris ranges among the used channels.
  int m = 0;
  for (int ch = 0; ch < kNumChannels; ++ch)
    if (s.use_r[ch] && w->sv[ch] >= 1 && w->sv[ch] <= kNumSv && eph_states[w->sv[ch] - 1] == 1) ++m;

  if (ext) {
    const int ranges_before = n_ranges;
    int worst_r = -1, worst_v = -1;
    float rsol[4], vsol[4];
    const int scr_r = Kf_Screen_4State(accepted ? 1 : 0, s.level, static_cast<float>(corr_norm), KF_LSQ_SLOTS, s.use_r,
                                       s.rres, s.rvar, s.los, &fr, rsol, &worst_r);
    const int scr_v = Kf_Screen_4State(accepted ? 1 : 0, s.level, static_cast<float>(corr_norm), kNumChannels, s.use_v,
                                       s.vres, s.vvar, s.los, &fv, vsol, &worst_v);
    // A screened solution is a full correction from the linearisation point: it replaces
    // the first correction.
    if (scr_v) {
      for (int c = 0; c < 3; ++c) x.v[c] = lin.v[c] + vsol[c];
      x.d = lin.d + vsol[3] / kSpeedOfLight;
    }
    if (scr_r && worst_r >= 0) {
      for (int c = 0; c < 3; ++c) x.p[c] = lin.p[c] + rsol[c];
      x.b = lin.b + rsol[3] / kSpeedOfLight;
      s.use_r[worst_r] = 0;
      --n_ranges;
      if (worst_r != KF_LSQ_HEIGHT_SLOT) w->excluded_chan = static_cast<uint8_t>(worst_r);
      int week;
      double t;
      ReceiveTime(w, x.b, &week, &t);
      double r_max = 0.0;
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (!s.use_r[ch]) continue;
        SvStateAtTime at;
        double los[3], res;
        if (RangeResidual(&svs->sv[w->sv[ch] - 1], week, t, ChannelRange(cms, ch), x, atm, &at, los, &res) != 1)
          continue;
        s.rres[ch] = static_cast<float>(res);
        if (std::fabs(res) > r_max) r_max = std::fabs(res);
      }
      if (accepted && r_max > 0.0 && r_max < 80.0) {
        if (s.use_r[KF_LSQ_HEIGHT_SLOT]) {
          s.use_r[KF_LSQ_HEIGHT_SLOT] = 0;
          --n_ranges;
        }
        if (scr_r == 2 && ranges_before > 5 && worst_r < kNumChannels) {
          const int sv = w->sv[worst_r];
          if (sv >= 1 && sv <= kNumSv && eph_states[sv - 1] == 2) {
            drop_req[sv - 1] = 1;
            if (mark_sv) *mark_sv = static_cast<uint8_t>(sv);
          }
        }
      }
    }
    // Counting of bad residuals; the range count is that before the screening.
    if (ranges_before > 3) {
      int bad = 0;
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (!s.use_r[ch]) continue;
        const double r = std::fabs(s.rres[ch]);
        if (r > 300.0)
          bad += 2;
        else if (r > 150.0)
          bad += 1;
      }
      const int n = ranges_before;
      const bool poor = (n >= 4 && n <= 6 && bad > 0) || (n == 7 && bad > 1) || (n >= 8 && bad > 2);
      if (accepted) {
        const double h = Height(x.p);
        if ((poor && m < 5) || ((h < kLowestGroundHeightM || h > 18000.0) && m < 5)) {
          w->aided_fix_failed = 1;
          accepted = false;
        } else if (n > 5 || (n == 5 && (mem->height_aid_count > 10 || m > 2))) {
          st->aided_fix_block = 1;
          Pos_Start_Hold(st);
        }
      }
    }
  } else {
    double d2 = 0.0;
    for (int c = 0; c < 3; ++c) d2 += (x.p[c] - w->sol.pos[c]) * (x.p[c] - w->sol.pos[c]);
    if (d2 > 200000.0 * 200000.0) RequestReset(st, PosResetReason::kFarFix);
  }

  // Write-back.
  if (m > 3 && !ext) {
    for (int c = 0; c < 3; ++c) w->sol.pos[c] = x.p[c];
    st->sel_countdown = 3;
  }
  if (accepted) {
    for (int c = 0; c < 3; ++c) {
      w->sol.pos[c] = x.p[c];
      w->sol.vel[c] = x.v[c];
    }
    w->sol.clk_bias = x.b;
    w->sol.clk_drift = x.d;
    st->sel_countdown = 3;
  }
  GeoLLH llh;
  Geo_Conv_ECEF_To_LLH(w->sol.pos, &kWgs84Datum, &llh);
  w->sol.lat = llh.lat;
  w->sol.lon = llh.lon;
  w->sol.hgt = llh.height;
  return accepted ? 1 : 0;
}

namespace {

// Largest range residual, over the channels with a broadcast-ephemeris state, at the
// solution's position and clock; *n counts them.
double Worst_Eph_Residual(const SvStateTable* svs, const ChanMeasSet* cms, const uint8_t* exclusion,
                          const uint8_t* usable, const uint8_t* eph_states, const PosAtmosphere* atm,
                          const PosEpochWork* w, int* n) {
  Linearisation x{};
  for (int c = 0; c < 3; ++c) x.p[c] = w->sol.pos[c];
  x.b = w->sol.clk_bias;
  int week;
  double t;
  ReceiveTime(w, x.b, &week, &t);
  double worst = 0.0;
  *n = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    int sv;
    if (!ChannelUsable(w, usable, exclusion, ch, &sv) || eph_states[sv - 1] != 1) continue;
    const SvState* state = &svs->sv[sv - 1];
    if (state->source_kind != kSvSourceEphemeris) continue;
    SvStateAtTime at;
    double los[3], res;
    if (RangeResidual(state, week, t, ChannelRange(cms, ch), x, atm, &at, los, &res) != 1) continue;
    ++*n;
    if (std::fabs(res) > worst) worst = std::fabs(res);
  }
  return worst;
}

}  // namespace

int Kf_Run_Lsq_Screened(const SvStateTable* svs, const ChanMeasSet* cms, const SvAzElTable* azel, uint8_t* exclusion,
                        const uint8_t* usable, const uint8_t* eph_states, uint8_t* drop_req, const PosAtmosphere* atm,
                        PosState* st, PosEpochWork* w, PosFirstFixMemory* mem, uint8_t* mark_sv, uint8_t* refused_sv) {
  *refused_sv = 0;
  bool ext = false;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    int sv;
    if (ChannelUsable(w, usable, exclusion, ch, &sv) && eph_states[sv - 1] == 2) ext = true;
  }
  // A reset's re-solve has its own gate (ranges over 300 m off are left out) and starts from a
  // position that may be far off: only a first fix from broadcast ephemerides is screened.
  if (ext) return Kf_Run_Lsq_Aided(svs, cms, azel, exclusion, usable, eph_states, drop_req, atm, st, w, mem, mark_sv);
  // What a refused or repeated solve starts from.
  const PosState st0 = *st;
  const PosEpochWork w0 = *w;
  const PosFirstFixMemory mem0 = *mem;
  uint8_t excl0[kNumChannels];
  std::memcpy(excl0, exclusion, sizeof excl0);
  auto restore = [&]() {
    *st = st0;
    *w = w0;
    *mem = mem0;
    std::memcpy(exclusion, excl0, sizeof excl0);
  };
  const int first = Kf_Run_Lsq_Aided(svs, cms, azel, exclusion, usable, eph_states, drop_req, atm, st, w, mem, mark_sv);
  int n = 0;
  double worst = Worst_Eph_Residual(svs, cms, exclusion, usable, eph_states, atm, w, &n);
  if (first == 1 && worst <= kLsqGrossResidual) return first;
  // A solve that did not settle, or one range that disagrees grossly with the rest: with a range
  // to spare, the solve without each range in turn finds the one whose removal leaves the
  // others in agreement.
  const PosState st1 = *st;
  const PosEpochWork w1 = *w;
  const PosFirstFixMemory mem1 = *mem;
  uint8_t excl1[kNumChannels];
  std::memcpy(excl1, exclusion, sizeof excl1);
  const uint8_t mark1 = mark_sv != nullptr ? *mark_sv : 0;
  auto keep_first = [&]() {
    *st = st1;
    *w = w1;
    *mem = mem1;
    std::memcpy(exclusion, excl1, sizeof excl1);
    if (mark_sv != nullptr) *mark_sv = mark1;
  };
  if (first != 1) {
    // A solve that started far from the receiver may only need more iterations: the full set is
    // carried on; when it settles with every range in agreement nothing is screened and the
    // epoch keeps its own unsettled result, as without the screening.
    int ok = 0;
    for (int round = 0; round < kLsqScreenRounds && ok != 1; ++round)
      ok = Kf_Run_Lsq_Aided(svs, cms, azel, exclusion, usable, eph_states, drop_req, atm, st, w, mem, mark_sv);
    int m = 0;
    const bool agrees =
        ok == 1 && Worst_Eph_Residual(svs, cms, exclusion, usable, eph_states, atm, w, &m) <= kLsqGrossResidual;
    keep_first();
    if (agrees) return first;
  }
  if (n >= 6) {
    // From the point the full set pulled it to, a solve may need a few more rounds.
    auto solve_without = [&](int c) {
      restore();
      exclusion[c] = 1;
      int ok = 0;
      for (int round = 0; round < kLsqScreenRounds && ok != 1; ++round)
        ok = Kf_Run_Lsq_Aided(svs, cms, azel, exclusion, usable, eph_states, drop_req, atm, st, w, mem, mark_sv);
      return ok;
    };
    int best = -1;
    double best_worst = kLsqGrossResidual;
    for (int c = 0; c < kNumChannels; ++c) {
      int sv;
      if (!ChannelUsable(&w0, usable, excl0, c, &sv) || eph_states[sv - 1] != 1) continue;
      if (solve_without(c) != 1) continue;
      int m = 0;
      worst = Worst_Eph_Residual(svs, cms, exclusion, usable, eph_states, atm, w, &m);
      if (worst <= best_worst) {
        best_worst = worst;
        best = c;
      }
    }
    if (best >= 0 && solve_without(best) == 1) {
      *refused_sv = w0.sv[best];
      return 1;
    }
  }
  if (first == 1) {
    // Accepted, but inconsistent: nothing of it is kept.
    restore();
    return 0;
  }
  keep_first();
  return first;
}
