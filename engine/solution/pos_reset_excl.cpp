#include "engine/solution/pos_reset_excl.h"

#include "engine/base/engine_constants.h"
#include "engine/solution/pos_start.h"

namespace {

constexpr int kNearLevels[5] = {30, 35, 39, 40, 42};
constexpr int kFarLevels[5] = {15, 20, 25, 35, 39};

void CapTimeClass(PosEpochWork* w, int32_t cap) {
  if (w->time_class > cap) w->time_class = cap;
  if (w->sol.time_class > cap) w->sol.time_class = cap;
}

void ExcludeChan(int ch, int code, PosState* st, PosEpochWork* w, SvFlagRec* flags, PosEngineEnv* env) {
  const int sv = w->sv[ch];
  if (!st->condition_flag && sv >= 1 && sv <= 32) {
    flags->suspect[sv - 1] = 1;
    flags->req[sv - 1] = 1;
    env->diag.code[5] = code;
  }
  st->chan_use[ch] = 0;
  w->request_code = 1;
}

void SuspectAll(int code, PosState* st, PosEpochWork* w, SvFlagRec* flags, PosEngineEnv* env) {
  for (uint8_t& s : flags->suspect) s = 1;
  env->diag.code[5] = code;
  for (int ch = 0; ch < kNumChannels; ++ch) st->chan_use[ch] = 0;
  w->request_code = 2;
}

}  // namespace

int Pos_Get_Reset_Level_Threshold(int f, bool sol_valid, float pos_corr, bool* weak_check) {
  *weak_check = false;
  if (f > 5) return 100;
  int fp = sol_valid ? (f < 4 ? f : 4) : f - 1;
  if (fp < 0) fp = 0;
  if (fp > 4) fp = 4;
  *weak_check = fp > 2;
  return pos_corr < 50000.0f ? kNearLevels[fp] : kFarLevels[fp];
}

void Pos_Handle_Sanity_Reset(PosState* st, PosEpochWork* w, SvFlagRec* flags, const uint8_t* eph_states,
                             bool only_soft_causes, bool far_height, PosEngineEnv* env) {
  const uint8_t before = st->reset_counter;
  if (st->reset_counter < 255) ++st->reset_counter;
  if (st->fix_counter == 1) st->fix_counter = 0;
  const bool first_fix = st->first_fix_tick != 0;
  const bool escalate = before == 119 || (before >= 179 && before <= 254);
  if ((w->fix_mode <= 1 && first_fix) || !escalate) {
    if (flags->request == 0 && (st->stats_hold || far_height)) {
      CapTimeClass(w, 9);
      if (w->fix_mode > 1) {
        bool weak = false;
        const int thr = Pos_Get_Reset_Level_Threshold(st->reset_counter, w->sol_valid != 0, w->corr_norm[0], &weak);
        if (thr == 100 && (w->sol_valid || st->fixed_fix)) return;
        int weakest = -1;
        for (int ch = 0; ch < kNumChannels; ++ch) {
          if (!w->pr_set.usable[ch]) continue;
          const int sv = w->sv[ch];
          const bool ext = sv >= 1 && sv <= 32 && eph_states && eph_states[sv - 1] == 2;
          if (ext) continue;
          if (w->level[ch] < thr) {
            ExcludeChan(ch, 6, st, w, flags, env);
            continue;
          }
          if (weakest < 0 || w->level[ch] < w->level[weakest]) weakest = ch;
        }
        if (weak && weakest >= 0) ExcludeChan(weakest, 7, st, w, flags, env);
      } else {
        SuspectAll(5, st, w, flags, env);
        for (int ch = 0; ch < kNumChannels; ++ch) {
          const int sv = w->sv[ch];
          if (w->chan_state[ch] > 3 && sv >= 1 && sv <= 32) flags->req[sv - 1] = 1;
        }
        st->reset_counter = 0;
        w->fix_mode = 0;
      }
    } else if (only_soft_causes) {
      if (st->reset_counter < 10) st->reset_counter = 10;
      w->sol_valid = 0;
      Pos_Start_Let_Go(kPosStartLetGoSoftReset, st, nullptr);
    }
    return;
  }
  CapTimeClass(w, 9);
  SuspectAll(4, st, w, flags, env);
  if (st->reset_counter < 255) ++st->reset_counter;
  if (st->reset_counter > 178 && st->reset_counter < 255) {
    w->sol_valid = 0;
    st->stats_hold = 1;
    Pos_Start_Let_Go(kPosStartLetGoRepeatedResets, st, nullptr);
    st->reset_counter = 0;
    w->fix_mode = 0;
    w->new_data = 0;
    w->sol.clk_bias = 0.0;
    st->time_valid_tick = 0;
    CapTimeClass(w, 5);
  }
}
