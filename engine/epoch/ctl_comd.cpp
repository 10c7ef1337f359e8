// "COMD" 25 (receiver mode for the signal situation) and 27 (weak-signal mode).
#include <cstdint>

#include "engine/link/dsp_control.h"
#include "engine/link/dsp_records.h"
#include "engine/base/engine_context.h"
#include "engine/base/chan_meas_set.h"
#include "engine/epoch/ctl_decisions.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/base/engine_constants.h"
#include "engine/stages/epoch_stage_entries.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"
#include "engine/solution/pos_start.h"

namespace {

bool IsGps(uint8_t sv) { return sv >= 1 && sv <= 32; }

constexpr uint8_t kLevelNone = 60;  // minimum's start value: no used channel
constexpr uint16_t kHoldEpochs = 1800;

void SendArgs(uint32_t code, uint32_t value) {
  const uint32_t v[3] = {code, value, 0};
  Dsp_Send_Comd_Args(Dsp_Get_Link(), nullptr, "COMD", 2, v);
}

}  // namespace

void Ctl_Send_Comd25(uint32_t value) { SendArgs(kComdMode, value); }
void Ctl_Send_Comd26(uint32_t value) { SendArgs(kComdOpt26, value); }

void Ctl_Update_Comd27(EngineContext* ctx) {
  const NavFix* fix = ctx->fix;
  PosState* pos = ctx->pos;
  DspCtlState* c = ctx->ctl;
  uint8_t max = 0, min = kLevelNone;
  int c22 = 0, c26 = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (fix->chan_used[ch] == 0 || !IsGps(fix->chan_sv[ch])) continue;
    const uint8_t l = fix->chan_cn0[ch];
    if (l > max) max = l;
    if (l < min) min = l;
    if (l >= 22) ++c22;
    if (l >= 26) ++c26;
  }
  const float speed = fix->sol.speed_3d;
  const bool first_fix = pos->first_fix_tick != 0;
  if (speed >= 3.0f && Pos_Start_First_Fix_Age(pos, fix->sol.tick) > kFirstFixVelocityMs && max >= 30) {
    c->comd27_trend = static_cast<uint16_t>(c->comd27_trend + 1);
  } else if (speed >= 8.0f && first_fix && fix->vel_grade >= 4 && max >= 34) {
    c->comd27_trend = static_cast<uint16_t>(c->comd27_trend + 5);
  } else {
    c->comd27_trend = 0;
  }
  if (c->comd27_trend > 30) c->comd27_hold = kHoldEpochs;
  if (c->comd27_hold > 0) --c->comd27_hold;

  uint8_t on;
  if (c->comd27_on != 0 && c->comd27_hold == 0 && c26 <= 1) {
    on = 1;
  } else if (fix->pos_grade < 4 || c->comd27_hold != 0 || max == 0 || c22 > 1) {
    c->comd27_confirm = 0;
    on = 0;
  } else {
    if (c->comd27_confirm < 10) ++c->comd27_confirm;
    on = c->comd27_confirm > 9 ? 1 : 0;
  }
  if (on != c->comd27_on) {
    c->comd27_on = on;
    if (on == 0) c->weak_signal = 1;
    SendArgs(kComdOpt27, on);
  }
  // Signals strong again after the weak-signal mode: one filter reset.
  if (c->weak_signal != 0 && min != kLevelNone && min > 32) {
    c->weak_signal = 0;
    pos->reset.reason = PosResetReason::kWeakSignalEnd;
    pos->reset.flag = 1;
  }
}

void Ctl_Update_Comd25(EngineContext* ctx) {
  const ChanMeasSet* m = ctx->meas;
  DspCtlState* c = ctx->ctl;
  if (m == nullptr) return;
  const uint8_t v = c->comd25_value;
  int locked = 0;
  uint8_t max_level = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (m->lock_byte[ch] < 64) continue;
    if (IsGps(m->sv[ch])) ++locked;
    if (m->level[ch] > max_level) max_level = m->level[ch];
  }
  const bool strong = v != 0 && ctx->pos->first_fix_tick != 0 && ctx->fix->pos_grade > 4 && locked >= 4;
  uint8_t next = v;
  if (strong) {
    next = 0;
  } else if (v == 0) {
    return;
  } else {
    switch (Core_Get_Fix_Readiness(ctx)) {
      case 2:
        next = (max_level <= 32 && c->weak_signal != 0) ? 2 : 1;
        break;
      case 0:
        if (v != 3 && v != 7) next = 3;
        break;
      case 1:
        next = 5;
        break;
      default:
        break;
    }
  }
  if (next == v) return;
  c->comd25_value = next;
  Ctl_Send_Comd25(next);
}
