/*
 * Turns stored corrections into one per-channel set for the epoch. Pos_Build_Diff_Corr clears the
 * set, then picks the source by mode: RTCM entries, aged here and matched to each satellite's
 * issue of data, or SBAS results computed beforehand, joined with their ionospheric terms. Both
 * paths raise a flag beside the values they write, and a last pass puts a floor under the range
 * variances. Only the DGPS path writes back to its store.
 */
#include "engine/sbas/dgps_corr.h"

#include <cmath>
#include <initializer_list>

namespace {
void Dgps_Corrections(const DiffEpochInput& in, DgpsStore* d, DiffCorrSet* out) {
  out->station = d->header;
  const float lim = in.option_byte != 0 ? static_cast<float>(in.option_byte) : 60.0f;
  if (in.time_class <= 1) return;
  const float t = std::fmod(static_cast<float>(in.tow), 3600.0f);
  for (DgpsCorrEntry* tab : {d->corr, d->delta}) {
    for (int i = 0; i < 32; ++i) {
      DgpsCorrEntry& e = tab[i];
      if (e.sv < 1 || e.sv > 32) continue;
      float age = t - e.ref_time;
      // Reference times restart each hour, so the difference is folded to within half an hour: t =
      // 10 and ref_time = 3590 give -3580, then 20 s.
      if (age >= 1800.0f)
        age -= 3600.0f;
      else if (age <= -1800.0f)
        age += 3600.0f;
      e.age = age;
      // The mark is never cleared here; it lasts until a newly stored message overwrites the
      // entry.
      if (age >= lim) e.old = 1;
    }
  }
  for (int c = 0; c < 16; ++c) {
    const int s = in.chan_sv[c];
    if (s < 1 || s > 32) continue;
    const DgpsCorrEntry& a = d->corr[s - 1];
    const DgpsCorrEntry& b = d->delta[s - 1];
    const int issue = in.sv_issue[s - 1];
    if (a.sv == s && !a.old && a.iod == issue && a.age < 60.0f) {
      out->age[c] = static_cast<uint16_t>(std::trunc(std::fmax(a.age, 0.0f) * 10.0f));
      out->pr_corr[c] = a.rrc * a.age + a.prc;
      // Sigma grows with age: lim 60, age 30 and udre 2 give (1 + 1) * 2 = 4, so the variance is
      // 16.
      const float k = (2.0f * a.age / lim + 1.0f) * a.udre;
      out->pr_var[c] = k * k;
      out->rr_corr[c] = a.rrc;
      out->rr_var[c] = (0.2f * a.udre) * (0.2f * a.udre);
      out->pr_flag[c] = out->rr_flag[c] = 1;
    } else if (a.sv == s && b.sv == s && !a.old && !b.old && a.iod != issue && b.iod == issue && a.age < 60.0f &&
               b.age < 60.0f) {
      out->age[c] = static_cast<uint16_t>(std::trunc(std::fmax(a.age, 0.0f) * 10.0f));
      // The satellite's issue matches the delta entry but not the main one, so the delta
      // correction bridges the two issues and both parts are extrapolated by their own ages.
      out->pr_corr[c] = b.rrc * b.age + a.rrc * a.age + b.prc + a.prc;
      const float k = (2.0f * b.age / lim + 1.0f) * b.udre + (2.0f * a.age / lim + 1.0f) * a.udre;
      out->pr_var[c] = k * k;
      out->rr_corr[c] = b.rrc + a.rrc;
      out->rr_var[c] = (0.2f * (b.udre + a.udre)) * (0.2f * (b.udre + a.udre));
      out->pr_flag[c] = out->rr_flag[c] = 1;
    }
  }
}

void Sbas_Corrections(const DiffEpochInput& in, const SbasStore& s, DiffCorrSet* out) {
  const SbasChanCorr& cc = s.chan;
  for (int c = 0; c < 16; ++c) {
    const int v = in.chan_sv[c];
    if (v < 1 || v > 32 || s.chan_sv[c] != v) continue;
    const bool range = cc.corr_valid[c] && cc.var_computed[c];
    const bool iono = cc.iono_valid[c] != 0;
    if (in.flag_a == 0) {
      if (!(range && iono)) continue;
      out->pr_corr[c] = cc.total_corr[c] + cc.iono_corr[c];
      out->pr_var[c] = cc.corr_var[c] + cc.iono_var[c];
      out->pr_flag[c] = 1;
    } else {
      if (!(range || iono)) continue;
      out->pr_flag[c] = 1;
      if (range) {
        out->pr_corr[c] = cc.total_corr[c];
        out->pr_var[c] = cc.corr_var[c];
      }
      if (iono) {
        out->pr_corr[c] += cc.iono_corr[c];
        out->pr_var[c] += cc.iono_var[c];
      } else {
        // Flag 2 tells the reader that the range part stands alone.
        out->pr_flag[c] = 2;
      }
      if (!range) continue;
    }
    if (cc.fast_valid[c]) {
      out->rr_corr[c] = cc.rrc[c];
      out->rr_var[c] = cc.rrc_term[c];
      out->rr_flag[c] = 1;
    }
  }
}
}  // namespace

int32_t Pos_Build_Diff_Corr(const DiffEpochInput& in, DiffCorrArea* area, DiffCorrSet* out) {
  *out = DiffCorrSet{};
  if (in.dgps_mode == 1)
    Dgps_Corrections(in, &area->dgps, out);
  else if (in.dgps_mode == 2)
    Sbas_Corrections(in, area->sbas, out);
  for (int c = 0; c < 16; ++c) {
    if (out->pr_flag[c] && out->pr_var[c] < 1.0f) out->pr_var[c] = 1.0f;
  }
  return in.dgps_mode;
}
