/*
 * Looks for ranges spoiled by a poor extended ephemeris, by comparing absolute residuals sorted
 * from largest to smallest. A marking step works on sorted positions alone, with one rule for the
 * first epochs and another for later ones. Pos_Screen_Ext_Eph builds that list, maps the marks
 * back to channels through the sorted index, then drops ranges or raises their variance. Before
 * the first fix it also loosens all modelled ranges when the navigation data are old.
 */
#include "engine/solution/pos_ext_eph_screen.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/solution/pos_meas_model.h"

namespace {

constexpr int kEarlyEpochs = 5;

// Lowers k, the count of ranges left, only for positions newly marked, so overlapping ranges are
// not counted twice.
void MarkRange(uint8_t* mark, int from, int to, int* k) {
  for (int q = from; q <= to; ++q) {
    if (mark[q]) continue;
    mark[q] = 1;
    --*k;
  }
}

void MarkEarly(const double* v, const uint8_t* ext, int n, double mean, uint8_t* mark) {
  for (int i = 0; i < n - 1; ++i) {
    if (!ext[i]) continue;
    const bool big = v[i] > 1000.0;
    const bool far_above_next = v[i] > 20.0 * v[i + 1];
    if (i < n - 2) {
      // A residual stands out by ratio or, while the mean is moderate, by its distance from the
      // mean or the next value. With 30000 followed by 1200, 30000 exceeds 20 * 1200 and is
      // marked.
      if ((far_above_next && big) || (big && mean < 2000.0 && (v[i] - mean > 500.0 || v[i] > 2.0 * v[i + 1]))) {
        // Everything above the break is marked with it, channels on broadcast ephemerides
        // included; the caller skips those. From position 6 on nothing is marked, but the search
        // still ends.
        if (i < 6)
          for (int q = 0; q <= i; ++q) mark[q] = 1;
        return;
      }
    } else if (far_above_next && big) {
      mark[i] = 1;  // the last pair: the larger residual is the outlier
      continue;
    }
    if (!big) return;
  }
}

void MarkLate(const double* v, const uint8_t* ext, int n, double mean, uint8_t* mark) {
  int k = n;
  // Stops once six ranges remain: of nine residuals over 150, all on extended ephemerides, the
  // first three are marked.
  for (int p = 0; p < n && k >= 7; ++p) {
    if (!ext[p]) continue;
    if (!(v[p] > 150.0)) break;
    mark[p] = 1;
    --k;
  }
  int s = n - k;
  if (k > 6) {
    for (int j = s; j < n && k >= 7; ++j) {
      if (ext[j] && v[j] > 50.0 && v[j] - mean > 20.0) {
        MarkRange(mark, s, j, &k);
        s = j + 1;
      }
    }
  }
  if (k > 5) {
    for (int j = s; j + 1 < n && k >= 6; ++j) {
      // Here a gap to the next residual decides, not the size: 120 followed by 50 differs by 70
      // and marks the positions from s up to the 120.
      if (ext[j] && v[j] - v[j + 1] > 60.0) {
        MarkRange(mark, s, j, &k);
        s = j + 1;
      }
    }
  }
}

bool OnExtEph(const PosNavData* nav, int sv) { return sv >= 1 && sv <= 32 && nav->eph_state[sv - 1] == 2; }

}  // namespace

void Pos_Mark_Ext_Eph_Outliers(const double* v, const uint8_t* ext, int n, uint32_t epochs, double mean,
                               uint8_t* mark) {
  for (int p = 0; p < kNumChannels; ++p) mark[p] = 0;
  if (n > kNumChannels) n = kNumChannels;
  if (epochs < kEarlyEpochs)
    MarkEarly(v, ext, n, mean, mark);
  else
    MarkLate(v, ext, n, mean, mark);
}

void Pos_Screen_Ext_Eph(const PosNavData* nav, int64_t time_diff, PosState* st, PosEpochWork* w) {
  KfMeasSet* pr = &w->pr_set;
  double v[kNumChannels];
  uint8_t idx[kNumChannels];
  double sum = 0.0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    // Unusable channels enter as 0, so they sort to the end and add nothing to the sum, which is
    // divided by the usable count.
    v[ch] = pr->usable[ch] ? std::fabs(static_cast<double>(pr->residual[ch])) : 0.0;
    idx[ch] = static_cast<uint8_t>(ch);
    sum += v[ch];
  }
  const int n = pr->usable_count;
  const double mean = n > 0 ? sum / n : 0.0;
  st->mean_abs_residual = static_cast<float>(mean);
  Math_QSort_Desc_Dbl(v, idx, 0, kNumChannels - 1);
  uint8_t ext[kNumChannels], mark[kNumChannels];
  for (int p = 0; p < kNumChannels; ++p) ext[p] = OnExtEph(nav, w->sv[idx[p]]) ? 1 : 0;
  Pos_Mark_Ext_Eph_Outliers(v, ext, n, st->xeph_epochs, mean, mark);

  const bool late = st->xeph_epochs >= kEarlyEpochs;
  for (int p = 0; p < kNumChannels; ++p) {
    const int ch = idx[p];
    if (!ext[p] || !pr->usable[ch] || !(w->eph_state_mask & (1u << ch))) continue;
    if (mark[p]) {
      Pos_Drop_Usable(pr, ch);
    } else if (late && mean < 2000.0) {
      if (v[p] > 150.0)
        Pos_Raise_Var(pr, ch, 3e8f);
      else if (v[p] > 70.0)
        Pos_Raise_Var(pr, ch, 3e6f);
    }
  }

  if (st->first_fix_tick != 0 || st->xeph_epochs >= 6) return;
  const uint64_t age = static_cast<uint64_t>(time_diff);  // a negative difference counts as very old
  // The limits are 10 and 6 days in seconds: data 7 days old (604800) add 10000.
  const float add = age > 864000u ? 40000.0f : (age > 518400u ? 10000.0f : 0.0f);
  if (add == 0.0f) return;
  for (int ch = 0; ch < kNumChannels; ++ch)
    if (pr->modelled[ch]) Pos_Add_Var(pr, ch, add);
}
