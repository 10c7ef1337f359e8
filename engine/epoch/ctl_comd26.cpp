// "COMD" 26: check of the start position before the first fix. Strong channels must
// track listed SVs at code timings near their predictions; otherwise the start position
// is thrown away and the search starts over.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/base/dbg_registers.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/store/nv_records.h"
#include "engine/epoch/ctl_decisions.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/stages/epoch_stage_entries.h"
#include "engine/store/core_getters.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"
#include "engine/solution/pos_start.h"
#include "engine/base/acq_records.h"

namespace {

constexpr uint32_t kLimitAidedMs = 50000;
constexpr uint32_t kLimitMs = 90000;
constexpr uint32_t kNoStrongMs = 20000;
constexpr uint32_t kGiveUpMs = 900000;
constexpr int kGoodDiff = 100;

enum : uint8_t { kResultNone = 0, kResultWrongSvs = 1, kResultWrongRanges = 2 };

bool IsStrong(const DspChanStatus& s) {
  return s.sv >= 1 && s.sv <= 32 && s.lock >= 64 && s.state == 5 &&
         (s.lock_a >= 5000 || (s.lock_a >= 2000 && s.level > 30));
}

bool InList(const uint8_t* list, int n, uint8_t sv) {
  for (int i = 0; i < n && i < 32; ++i) {
    if (list[i] == sv) return true;
  }
  return false;
}

void SwitchOff(DspCtlState* c) {
  if (c->comd26_on != 0) {
    c->comd26_on = 0;
    Ctl_Send_Comd26(0);
  }
  c->comd26_finished = 1;
}

// Checks the strong channels against the plan; sets the result or the confirmed flag.
void CheckChannels(EngineContext* ctx) {
  DspCtlState* c = ctx->ctl;
  uint8_t direct[32], cand[32];
  const int nd = Acq_Get_Direct_List(ctx->search_plan, direct);
  const int nc = Acq_Get_Candidate_List(ctx->search_plan, cand);
  const int dyn = ctx->settings->dyn_mode;
  int good = 0;
  for (int ch = 0; ch < kDspChannels; ++ch) {
    const DspChanStatus& s = ctx->chan_raw->status[ch];
    if (!IsStrong(s)) continue;
    if (!InList(direct, nd, s.sv) && !InList(cand, nc, s.sv)) {
      c->comd26_result = kResultWrongSvs;
      return;
    }
    int16_t predicted = 0;
    uint16_t tolerance = 0;
    if (Acq_Get_Code_Timing(ctx->search_plan, s.sv, &predicted, &tolerance) == 0) continue;
    const int32_t measured = ctx->chan_raw->meas[ch].doppler / 65536;  // Hz, toward zero
    const int32_t diff = std::abs(measured - predicted);
    int32_t tol = tolerance + 100;
    if (dyn > 4) tol += (dyn - 4) * 50;
    if (diff > tol) {
      c->comd26_result = kResultWrongRanges;
      return;
    }
    if (diff < kGoodDiff) ++good;
  }
  if (good >= 3) c->comd26_confirmed = 1;
}

bool AnyStrong(const DspChanRaw* raw) {
  for (int ch = 0; ch < kDspChannels; ++ch) {
    if (IsStrong(raw->status[ch])) return true;
  }
  return false;
}

// The start position was wrong: back to the configured position, unknown.
void DropStartPosition(EngineContext* ctx) {
  NavFix* fix = ctx->fix;
  PosState* pos = ctx->pos;
  Nv_Set_Pos_LLH(ctx->nv, 0, 0, 0, 0.0, 0.0, 0.0);
  fix->valid = 0;
  fix->fix_mode = 0;
  GeoLLH llh{};
  Core_Get_Start_Position(&llh.lat, &llh.lon);
  fix->sol.lat = llh.lat;
  fix->sol.lon = llh.lon;
  fix->sol.hgt = 0.0;
  Geo_Conv_LLH_To_ECEF(&llh, &kWgs84Datum, fix->sol.pos);
  fix->pos_grade = 0;
  fix->vel_grade = 0;
  pos->reset.reason = PosResetReason::kStartPosWrong;
  pos->reset.flag = 1;
  Pos_Start_Let_Go(kPosStartLetGoStartPosWrong, pos, &fix->three_sv_count);
  pos->fixed_fix = 0;
  ctx->ctl->comd26_result = kResultNone;
  Acq_Reset_Plan(ctx->acq, ctx->settings, ctx->nav, ctx->search_plan, ctx->az_el);
  if (ctx->sv_flags != nullptr) {
    std::memset(ctx->sv_flags->req, 0, sizeof ctx->sv_flags->req);
    ctx->sv_flags->hold = 0;
  }
}

}  // namespace

void Ctl_Update_Comd26(EngineContext* ctx) {
  DspCtlState* c = ctx->ctl;
  const NavFix* fix = ctx->fix;
  const PosState* pos = ctx->pos;
  const bool inactive = (c->aid_kind == 0 && fix->restored == 0) || fix->valid == 0 || pos->first_fix_tick != 0 ||
                        pos->reset.flag == 1 || c->comd26_finished != 0 || c->comd26_confirmed != 0 ||
                        Core_Get_Fix_Readiness(ctx) == 2;
  if (inactive) {
    if (c->comd26_on != 0) SwitchOff(c);
    return;
  }
  const uint32_t dt = ctx->rx_time->tick - pos->restart_tick;
  if (c->comd26_on == 0) {
    const uint32_t limit = c->aid_kind == 2 ? kLimitAidedMs : kLimitMs;
    uint32_t wait = 0;
    if (dt > limit && dt < kGiveUpMs) {
      wait = limit;
    } else if (!AnyStrong(ctx->chan_raw) && dt > kNoStrongMs && dt < kGiveUpMs) {
      wait = kNoStrongMs;
    }
    if (wait != 0) {
      c->comd26_on = 1;
      c->comd26_wait_ms = wait;
      Ctl_Send_Comd26(1);
    }
  } else {
    CheckChannels(ctx);
    c->comd26_active_ms = dt < c->comd26_wait_ms ? 0 : dt - c->comd26_wait_ms;
  }
  Dbg_Set_Code(7, c->comd26_result);
  if (c->comd26_result != kResultNone) {
    SwitchOff(c);
    DropStartPosition(ctx);
  }
}
