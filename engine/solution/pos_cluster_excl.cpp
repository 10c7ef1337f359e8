/*
 * Thins satellites that stand close together in the sky down to the highest of each group by
 * setting exclusion for the others. Angles still at nought are filled in first, then channels are
 * grouped, then each group is thinned. Channels excluded beforehand still shape the groups but do
 * not count as members left.
 */
#include "engine/solution/pos_cluster_excl.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_local.h"
#include "engine/solution/kf_numeric.h"

void Pos_Exclude_Clustered_SVs(const SvStateTable* svs, PosState* st, PosEpochWork* w, uint8_t* exclusion) {
  bool considered[kNumChannels] = {};
  bool all_weak = true;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    const int sv = w->sv[ch];
    if (sv < 1 || sv > kNumSv || svs->sv[sv - 1].source_kind != kSvSourceEphemeris) continue;
    if (st->azim[ch].degrees == 0.0f) {
      double los[3], ned[3];
      Geo_Calc_Range_LOS(los, w->sol.pos, svs->sv[sv - 1].pos);
      Geo_Rot_Vec_To_NED(w->sol.rot, los, ned);
      Geo_Calc_El_Az_Trig(ned, &st->azim[ch], &st->elev[ch]);
      Geo_Calc_El_Az_Deg(&st->azim[ch], &st->elev[ch]);
    }
    considered[ch] = true;
    if (w->level[ch] >= 33) all_weak = false;
  }
  const float max_daz = all_weak ? 20.0f : 10.0f;
  const float max_del = all_weak ? 15.0f : 10.0f;

  // Groups by their first member, in channel order.
  int group_of[kNumChannels];
  // Channels are compared with a group's first member alone, so a group can span nearly twice the
  // limit: at equal elevation, azimuths 50, 42 and 58 join under a 10 deg limit.
  int first_of[kNumChannels];
  int groups = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    group_of[ch] = -1;
    // An azimuth below 1 deg keeps a channel ungrouped, so it is not excluded here.
    if (!considered[ch] || st->azim[ch].degrees < 1.0f) continue;
    for (int g = 0; g < groups && group_of[ch] < 0; ++g) {
      const int f = first_of[g];
      const float daz = std::fabs(Math_Wrap_180(st->azim[ch].degrees - st->azim[f].degrees));
      const float del = std::fabs(Math_Wrap_180(st->elev[ch].degrees - st->elev[f].degrees));
      if (daz < max_daz && del < max_del) group_of[ch] = g;
    }
    if (group_of[ch] < 0) {
      first_of[groups] = ch;
      group_of[ch] = groups++;
    }
  }
  for (int g = 0; g < groups; ++g) {
    for (;;) {
      int left = 0, lowest = -1;
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (group_of[ch] != g || exclusion[ch]) continue;
        ++left;
        if (lowest < 0 || st->elev[ch].degrees < st->elev[lowest].degrees) lowest = ch;
      }
      if (left < 2) break;
      exclusion[lowest] = 1;
      st->fixed_geometry = 1;
    }
  }
}
