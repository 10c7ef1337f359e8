/*
 * Tests clock drift, then height, then horizontal position against the epoch's aids, correcting
 * w->sol and the caller's variances in place. Each state goes through the same scalar comparison
 * in metres or m/s, and the outcomes are merged into flags that separate a replaced value from a
 * changed variance.
 */
#include "engine/solution/pos_aid_compare.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/pos_height_check.h"

namespace {

constexpr double kEarthRadius = 6378137.0;

}  // namespace

int Pos_Compare_With_Aid(double* value, float* var, double aided, float aid_var, bool pending) {
  // Written negated so that a NaN variance is refused along with zero and negative ones.
  if (!(aid_var > 0.0f)) return POS_AID_KEPT;
  const double d = aided - *value;
  const double q = d * d / aid_var;
  // With d = 35 and aid_var = 100, q is 12.25: replaced while pending, otherwise kept with its
  // variance capped at 222.5. A NaN state gives a non-finite q and is replaced too.
  if (!std::isfinite(q) || q > (pending ? 11.0 : 16.0)) {
    *value = aided;
    *var = aid_var;
    return POS_AID_REPLACED;
  }
  const double low = 0.1 * d * d + aid_var;
  // While pending, the variance is overwritten even if it was already smaller.
  if (pending || *var > low) {
    *var = static_cast<float>(low);
    return POS_AID_LOWERED;
  }
  return POS_AID_KEPT;
}

PosAidRepair Pos_Compare_Aids(PosEpochWork* w, bool pending, double osc_var, float* var) {
  PosAidRepair r{};
  PosSolution& sol = w->sol;
  const KfAidMeas& da = w->aids.clk_drift;
  if (da.enabled && da.validity == 1) {
    // Drift is compared in m/s, the unit var[1] is held in, and scaled back only when replaced.
    double drift = sol.clk_drift * kSpeedOfLight;
    const int k = Pos_Compare_With_Aid(&drift, &var[1], da.value, da.variance, pending);
    if (k == POS_AID_REPLACED) {
      sol.clk_drift = drift / kSpeedOfLight;
      r.rebuild = 1;
    } else if (k == POS_AID_LOWERED) {
      r.lowered = 1;
    }
  } else if (pending) {
    var[1] = static_cast<float>(osc_var);
    r.lowered = 1;
  }
  const KfAidMeas& ht = w->aids.height;
  if (ht.enabled && ht.validity == 1) {
    const float aid_var = ht.variance * 2.25f;
    const float limit = w->sol_valid ? 4e10f : 1e16f;
    if (aid_var < limit) {
      const int k = Pos_Compare_With_Aid(&sol.hgt, &var[5], ht.value, aid_var, pending);
      if (k == POS_AID_REPLACED) {
        // Undoes the 2.25 widening used for the test, so a replaced height carries about the aid's
        // own variance.
        var[5] *= 0.4444f;
        r.rebuild = 1;
        r.position = 1;
      } else if (k == POS_AID_LOWERED) {
        r.lowered = 1;
      }
    }
  }
  const KfHorizAid& hz = w->aids.horiz;
  if (hz.base.enabled && hz.base.validity == 1) {
    float vn, ve;
    Pos_Get_Horiz_Aid_Var(hz, &vn, &ve);
    const double cl = std::cos(sol.lat);
    // The floor of 1 m per radian keeps the east scale positive at the poles.
    const double m_lon = cl * kEarthRadius > 1.0 ? cl * kEarthRadius : 1.0;
    double n = (sol.lat - hz.base.value) * kEarthRadius;
    double e = (sol.lon - hz.lon) * m_lon;
    // The offsets are already relative to the aid, hence the aided value of 0; the angles
    // themselves are copied from the aid below.
    const int kn = Pos_Compare_With_Aid(&n, &var[3], 0.0, vn, pending);
    const int ke = Pos_Compare_With_Aid(&e, &var[4], 0.0, ve, pending);
    if (kn == POS_AID_REPLACED) sol.lat = hz.base.value;
    if (ke == POS_AID_REPLACED) sol.lon = hz.lon;
    if (kn == POS_AID_REPLACED || ke == POS_AID_REPLACED) {
      r.rebuild = 1;
      r.position = 1;
    } else if (kn == POS_AID_LOWERED || ke == POS_AID_LOWERED) {
      r.lowered = 1;
    }
  }
  return r;
}
