/*
 * Turns signal levels and tracking counters into measurement variances for pseudoranges, range
 * rates and delta ranges. Each variance is split in two: a base looked up by level class, and an
 * extra for short counters or a level close to its reference. The set functions walk the available
 * channels, read PosEpochWork and write the pairs of a KfMeasSet, so the work arrays and avail
 * flags must be filled first. Nothing is kept between calls.
 */
#include "engine/solution/pos_meas_var.h"

#include "engine/base/engine_constants.h"

namespace {

constexpr uint16_t kPosPrVarTable[16] = {4900, 3844, 2025, 1444, 1024, 676, 441, 225, 100, 49, 25, 16, 9, 4, 2, 1};
constexpr float kPosDoppVarTable[16] = {12.96f, 9.0f,  5.76f, 4.0f,  3.24f, 2.56f, 1.96f, 1.44f,
                                        1.0f,   0.64f, 0.36f, 0.25f, 0.16f, 0.1f,  0.07f, 0.04f};
constexpr uint8_t kPosPrVarOffsetTable[5] = {9, 4, 9, 16, 25};
constexpr float kPosDRangeVarTable[8] = {0.0225f, 0.01f, 0.0049f, 0.002025f, 0.0009f, 0.000625f, 0.0004f, 0.000225f};

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Counters count faster at high level: weak channels have theirs scaled down.
uint32_t ScaleByLevel(uint16_t counter, uint8_t level) {
  // A counter of 800 counts as 100 at level 20, as 200 at level 24 and in full from level 30, so
  // the thresholds below ask for longer tracking on weak channels.
  if (level <= 21) return counter >> 3;
  if (level <= 25) return counter >> 2;
  if (level <= 29) return counter >> 1;
  return counter;
}

}  // namespace

int Pos_Calc_Level_Class(uint8_t level, uint8_t offset) {
  // Three level units make one class, counted after the offset. Level 40 with offset 3 gives 31 /
  // 3 = 10; the clamp keeps the result a valid index into the 16-entry tables.
  return Clamp((static_cast<int>(level) - offset - 6) / 3, 0, 15);
}

int Pos_Calc_DRange_Class(uint8_t level2, uint8_t offset) {
  return Clamp((static_cast<int>(level2) - offset - 18) / 3, 0, 7);
}

uint32_t Pos_Calc_PR_Var(uint8_t selector, uint8_t level, uint8_t ref_level, uint8_t offset, uint16_t c1, uint16_t c2,
                         uint16_t c3, uint16_t c4, uint8_t track_level, uint32_t* base) {
  const int k = Pos_Calc_Level_Class(level, offset);
  // A selector above 4 falls back to the first offset instead of reading past the table.
  const uint8_t off = selector < 5 ? kPosPrVarOffsetTable[selector] : kPosPrVarOffsetTable[0];
  int64_t b = kPosPrVarTable[k] + off;
  // The long-tracking term of counter 4 (table x counter x -0.04) is never positive, and
  // a negative amount is not converted to an unsigned count: the base stays as it is.
  (void)c4;
  *base = static_cast<uint32_t>(b);
  int64_t total = b;

  if (c3 > 100 && c3 < 1600) {
    if (c3 > 1000)
      total += 1;
    else if (c3 > 600)
      total += 2;
    else if (c3 > 400)
      total += 9;
    else if (c3 > 200)
      total += 25;
    else
      total += 100;
  }

  const uint32_t s1 = ScaleByLevel(c1, level);
  const uint32_t s2 = ScaleByLevel(c2, level);
  if (s2 < 400) {
    if (s2 > 200) {
      total += 25;
    } else if (s2 > 30) {
      total += 100;
    } else {
      if (s1 > 400) total += 2500;
      if (s1 > 100) total += 22500;
      total += s1 > 30 ? 10000 : 90000;
    }
  }
  if (s1 < 1600) {
    if (s1 > 1200)
      total += 1;
    else if (s1 > 800)
      total += 9;
    else if (s1 > 600)
      total += 36;
    else if (s1 > 400)
      total += 100;
    else if (s1 > 200)
      total += 256;
    else if (s1 > 100)
      total += 625;
    else if (s1 > 50)
      total += 1600;
    else if (s1 > 5)
      total += 3600;
    else if (s1 > 2)
      total += 22500;
    else
      total += 90000;
  }

  const int64_t v = static_cast<int64_t>(track_level) - level - 3;
  // A level more than 3 below the tracking level costs extra: 5 below gives v = 2 and (18 + 25) *
  // 2 = 86. Pos_Load_Chan_Meas copies level into track_level, so an epoch as loaded adds nothing
  // here.
  if (v > 0) total += (9 * v + 25) * v;
  const int64_t w = static_cast<int64_t>(ref_level) - level + 6;
  // The cubic starts while the level is still less than 6 above the reference: equal levels give w
  // = 6 and add 5 * 216 = 1080.
  if (w > 0) total += 5 * w * w * w;
  return static_cast<uint32_t>(total);
}

void Pos_Calc_Dopp_Var(uint8_t avail, uint8_t level, uint8_t ref_level, uint8_t offset, uint16_t c2, uint16_t c3,
                       int32_t chan_state, uint8_t track_level, KfVarPair* pair) {
  if (!avail) return;
  pair->base = kPosDoppVarTable[Pos_Calc_Level_Class(level, offset)];
  const uint32_t s2 = ScaleByLevel(c2, level);
  float t;
  if (s2 >= 1200)
    t = 0.0f;
  else if (s2 < 33)
    t = 16.0f;
  else if (s2 < 100)
    t = 9.0f;
  else if (s2 < 200)
    t = 4.0f;
  else if (s2 < 400)
    t = 1.0f;
  else if (s2 < 800)
    t = 0.16f;
  else
    t = 0.04f;
  if (chan_state >= 14 && c3 >= 101 && c3 <= 799) {
    if (c3 < 200)
      t += 0.36f;
    else if (c3 < 400)
      t += 0.16f;
    else
      t += 0.04f;
  }
  const int v = static_cast<int>(track_level) - level - 3;
  if (v > 0) t += static_cast<float>((v + 2) * v) * 0.05f;
  const int w = static_cast<int>(ref_level) - level + 6;
  if (w > 0) t += static_cast<float>(w * w * w) * 0.1f;
  pair->extra = t;
}

void Pos_Calc_PR_Var_Set(const PosEpochWork* w, uint8_t selector, int nchan, KfMeasSet* set) {
  if (nchan > kNumChannels) nchan = kNumChannels;
  for (int ch = 0; ch < nchan; ++ch) {
    if (!set->avail[ch]) continue;
    uint32_t base = 0;
    const uint32_t total =
        Pos_Calc_PR_Var(selector, w->level[ch], w->ref_level[ch], w->level_offset[ch], w->lock_count[0][ch],
                        w->lock_count[1][ch], w->lock_count[2][ch], w->lock_count[3][ch], w->track_level[ch], &base);
    set->var[ch].base = static_cast<float>(base);
    // The additions in Pos_Calc_PR_Var are zero or positive, so total is at least base and the
    // unsigned difference can't wrap. The variance of a carried range joins the extra part.
    set->var[ch].extra = static_cast<float>(total - base) + w->carried_range_var[ch];
  }
}

void Pos_Calc_Dopp_Var_Set(const PosEpochWork* w, int nchan, KfMeasSet* set) {
  if (nchan > kNumChannels) nchan = kNumChannels;
  for (int ch = 0; ch < nchan; ++ch)
    Pos_Calc_Dopp_Var(set->avail[ch], w->level[ch], w->ref_level[ch], w->level_offset[ch], w->lock_count[1][ch],
                      w->lock_count[2][ch], w->chan_state[ch], w->track_level[ch], &set->var[ch]);
}

void Pos_Calc_DRange_Var_Set(const PosEpochWork* w, int nchan, KfMeasSet* set) {
  if (nchan > kNumChannels) nchan = kNumChannels;
  for (int ch = 0; ch < nchan; ++ch) {
    if (!set->avail[ch]) continue;
    set->var[ch].base = kPosDRangeVarTable[Pos_Calc_DRange_Class(w->level2[ch], w->level_offset[ch])];
    const uint16_t c3 = w->lock_count[2][ch];
    float e;
    // Counter 3 is used unscaled here. From 400 counts there is no extra, and 250 falls to the
    // last case, 0.0001.
    if (c3 >= 400)
      e = 0.0f;
    else if (c3 < 30)
      e = 0.0025f;
    else if (c3 < 100)
      e = 0.0009f;
    else if (c3 < 200)
      e = 0.000225f;
    else
      e = 0.0001f;
    set->var[ch].extra = e;
  }
}
