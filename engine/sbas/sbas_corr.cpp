// Fast and long-term corrections of each channel with their variance (RTCA
// DO-229 fast corrections with range-rate correction, long-term corrections and
// the degradation terms; no delta-UDRE and no en-route term).
#include <cmath>
#include <cstring>

#include "engine/sbas/sbas_stage.h"

namespace {
constexpr double kDay = 86400.0;

// Seconds from t0 (s of day) to the time of day `tod`, within half a day.
double Tod_Diff(double tod, int32_t t0) {
  // Crossing midnight is folded back: tod = 10 and t0 = 86390 give -86380, then 20 s.
  double d = tod - t0;
  while (d < -kDay / 2) d += kDay;
  while (d >= kDay / 2) d -= kDay;
  return d;
}
}  // namespace

// The vector points from receiver to satellite. Coinciding or non-finite positions give a zero
// vector instead of a division by zero.
void Sbas_Calc_Unit_LOS(const double sv[3], const double rx[3], double u[3]) {
  const double d[3] = {sv[0] - rx[0], sv[1] - rx[1], sv[2] - rx[2]};
  const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  for (int i = 0; i < 3; ++i) u[i] = r > 0.0 && std::isfinite(r) ? d[i] / r : 0.0;
}

// This is the long-term part with the opposite sign to the one in total_corr, which adds the clock
// term and subtracts the projected orbit offset.
double Sbas_Project_LT_Corr(const double u[3], const float lt[4]) {
  return u[0] * lt[0] + u[1] * lt[1] + u[2] * lt[2] - lt[3];
}

// For each channel, finds the satellite's slot, extrapolates the fast correction, adds the
// long-term one and then builds the variance. Validity flags are cleared before the first return,
// while values may remain from an earlier call, so readers must test the flags. An option_byte of
// 0 selects the broadcast or built-in time limits; any other value replaces them as a limit in
// seconds.
void Sbas_Calc_Fast_LT_Corr(uint32_t t, const SbasSvView& sv, const SbasFixView& fix, uint8_t option_byte,
                            SbasStore* s) {
  SbasChanCorr& cc = s->chan;
  std::memset(cc.slot, kSbasNoSlot, sizeof cc.slot);
  std::memset(cc.fast_valid, 0, sizeof cc.fast_valid);
  std::memset(cc.lt_valid, 0, sizeof cc.lt_valid);
  std::memset(cc.corr_valid, 0, sizeof cc.corr_valid);
  std::memset(cc.var_computed, 0, sizeof cc.var_computed);
  // The degradation factors must belong to the current mask, and the degradation parameters must
  // have been received, or no channel gets a correction.
  if (s->mask.iodp == kSbasNone || s->degr.iodp != s->mask.iodp || !s->params.valid) return;
  const double a = option_byte;
  const SbasDegrParams& p = s->params;
  // Time of day at t from the fix time, for the long-term reference time t0.
  double tod = 0.0;
  if (fix.valid) {
    const double tow =
        fix.tow + (static_cast<double>(static_cast<int64_t>(t) - static_cast<int64_t>(fix.tick))) * 0.001;
    tod = std::fmod(tow, kDay);
    if (tod < 0) tod += kDay;
  }

  for (int c = 0; c < kSbasChannels; ++c) {
    const int v = s->chan_sv[c];
    cc.fast_corr[c] = cc.rrc[c] = cc.rrc_term[c] = 0.0f;
    for (float& x : cc.lt_terms[c]) x = 0.0f;
    cc.total_corr[c] = 0.0f;
    cc.corr_var[c] = 0.0f;
    if (v < 1 || v > kSbasNumSv) continue;
    int k = -1;
    for (int j = 0; j < kSbasSlots; ++j) {
      if (s->slot_sv[j] == v) {
        k = j;
        break;
      }
    }
    if (k < 0) continue;
    cc.slot[c] = static_cast<uint8_t>(k);

    // Fast correction with its range-rate correction.
    const SbasFastCorr& f0 = s->fast[k][0];
    const SbasFastCorr& f1 = s->fast[k][1];
    const float factor = s->degr.factor[k];
    const double tmo = s->degr.timeout[k];
    double dt = 1.0, fast_age = 0.0;
    if (f0.status == 1 && f1.status == 1 && f1.iodp == s->mask.iodp) {
      dt = (static_cast<double>(static_cast<int64_t>(f0.corr_time) - static_cast<int64_t>(f1.corr_time))) * 0.001;
      // Keeps the later divisions by dt away from zero when both corrections arrived together.
      if (dt < 1.0) dt = 1.0;
      fast_age = Sbas_Age_Sec(t, f0.corr_time);
      // With the default limits the age may also not exceed eight times the spacing: corrections 6
      // s apart serve for at most 48 s.
      const bool ok = a == 0 ? (dt <= tmo && fast_age <= tmo && fast_age <= 8 * dt) : (dt <= a && fast_age <= a);
      if (ok) {
        double rrc = 0.0, term = 0.0;
        if (factor != 0.0f) {
          rrc = (static_cast<double>(f0.prc) - f1.prc) / dt;
          term = 0.125 / dt;
        }
        // Limits the rate to 0.8 m/s and raises the rate variance. For corrections 3.0 and -3.0
        // taken 6 s apart the rate of 1.0 becomes 0.8, and the term is 0.125 / 6 + 1, about 1.02.
        if (rrc > 0.8 || rrc < -0.8) {
          rrc = rrc > 0 ? 0.8 : -0.8;
          term += 1.0;
        }
        cc.rrc[c] = static_cast<float>(rrc);
        cc.rrc_term[c] = static_cast<float>(term);
        cc.fast_corr[c] = static_cast<float>(f0.prc + rrc * fast_age);
        cc.fast_valid[c] = 1;
      }
    }

    // Long-term correction.
    const SbasLtCorr& lt = s->lt[k];
    double lt_age = 0.0;
    // The offsets apply to one particular ephemeris, so its issue must be the one the satellite
    // state was computed from.
    if (lt.iodp == s->mask.iodp && lt.iode == sv.iode[v - 1] && sv.eph_state[v - 1] == 1) {
      lt_age = Sbas_Age_Sec(t, lt.rx_time);
      if ((a == 0 && lt_age <= 360.0) || (a != 0 && lt_age <= a)) {
        // Rate terms run from the reference time t0 (velocity code 1 only).
        const double d = lt.vel_code == 1 ? Tod_Diff(tod, lt.t0) : 0.0;
        cc.lt_terms[c][0] = static_cast<float>(lt.dx + lt.dxr * d);
        cc.lt_terms[c][1] = static_cast<float>(lt.dy + lt.dyr * d);
        cc.lt_terms[c][2] = static_cast<float>(lt.dz + lt.dzr * d);
        cc.lt_terms[c][3] = static_cast<float>(lt.daf0 + lt.daf1 * d);
        cc.lt_valid[c] = 1;
      }
    }

    // Total range correction.
    if ((cc.fast_valid[c] || cc.lt_valid[c]) && sv.source[v - 1] == 1 && fix.valid) {
      double u[3];
      Sbas_Calc_Unit_LOS(sv.pos[v - 1], fix.ecef, u);
      const double total = (cc.fast_corr[c] + static_cast<double>(cc.lt_terms[c][3])) -
                           (u[0] * cc.lt_terms[c][0] + u[1] * cc.lt_terms[c][1] + u[2] * cc.lt_terms[c][2]);
      cc.total_corr[c] = static_cast<float>(total);
      cc.corr_valid[c] = 1;
    }

    // Variance.
    const double u_age = Sbas_Age_Sec(t, f0.udre_time);
    // Measured from the UDRE time, which integrity messages renew without a new correction.
    const bool fast_var = cc.fast_valid[c] && (a == 0 ? u_age <= 18.0 : u_age <= a);
    if (!(cc.lt_valid[c] || fast_var)) continue;
    // Grows with the square of age plus latency: factor 2, age 6 and latency 4 give 0.001 * 2 *
    // 100 / 2 = 0.1 m.
    const double e_fc = 0.001 * factor * (u_age + s->degr.t_lat) * (u_age + s->degr.t_lat) / 2.0;
    double e_rrc = 0.0;
    if (factor != 0.0f) {
      const double half = tmo / 2.0;
      if (f0.iodf == 3 || f1.iodf == 3) {
        e_rrc = dt == half ? 0.0 : (0.001 * factor * std::fabs(dt - half) / 2.0 + p.brrc / dt) * fast_age;
      } else {
        // The IODF cycles through 0, 1 and 2, so a step of 1, or -2 on the wrap from 2 to 0, means
        // consecutive corrections and adds no penalty.
        const int diff = static_cast<int>(f0.iodf) - static_cast<int>(f1.iodf);
        e_rrc = (diff == 1 || diff == -2) ? 0.0 : (0.001 * factor * tmo / 4.0 + p.brrc / dt) * fast_age;
      }
    }
    double e_ltc = 0.0;
    if (lt.vel_code == 1) {
      const double d = Tod_Diff(tod, lt.t0);
      if (!(d > 0 && d < p.iltc_v1)) {
        // Counts the seconds outside the interval from 0 to iltc_v1. With an interval of 120, d =
        // -5 gives 5 and d = 130 gives 10.
        double m = -d;
        if (d - p.iltc_v1 > m) m = d - p.iltc_v1;
        if (m < 0) m = 0;
        e_ltc = p.cltc_lsb + p.cltc_v1 * m;
      }
    } else if (lt.vel_code == 0) {
      // An interval of 0 is below the field's 1-s resolution: counted as 1 s.
      const double interval = p.iltc_v0 > 0 ? p.iltc_v0 : 1.0;
      // Rises in steps: an age of 250 s with an interval of 120 s counts twice.
      e_ltc = p.cltc_v0 * std::floor(lt_age / interval);
    }
    cc.var_computed[c] = 1;
    const double udre = f0.sigma_udre;
    double var;
    // The flag chooses between adding the terms before squaring and adding their squares. For
    // terms 1, 0.5 and 0.5 the variance is 4 in the first case and 1.5 in the second.
    if (p.rss_udre == 0) {
      const double sig = (cc.fast_valid[c] ? udre + e_rrc + e_fc : 0.0) + (cc.lt_valid[c] ? e_ltc : 0.0);
      var = sig * sig;
    } else {
      var =
          (cc.fast_valid[c] ? udre * udre + e_rrc * e_rrc + e_fc * e_fc : 0.0) + (cc.lt_valid[c] ? e_ltc * e_ltc : 0.0);
    }
    cc.corr_var[c] = static_cast<float>(var);
  }
}
