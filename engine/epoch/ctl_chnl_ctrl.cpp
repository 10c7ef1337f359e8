#include <cstdint>

#include "engine/link/dsp_control.h"
#include "engine/link/dsp_records.h"
#include "engine/base/engine_context.h"
#include "engine/epoch/ctl_decisions.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/base/engine_constants.h"
#include "engine/stages/epoch_stage_entries.h"
#include "engine/solution/nav_fix.h"
#include "engine/sbas/sbas_geo_sel.h"

namespace {

constexpr uint32_t kRuleAWindowMs = 10000;
constexpr float kHaccLimit = 30.0f;

bool IsGps(uint8_t sv) { return sv >= 1 && sv <= 32; }
bool IsSbas(uint8_t prn) { return prn >= 120 && prn <= 138; }

int RuleA(float hacc, int n, int l1, int l2) {
  const bool few_missing = l1 - n <= 2;
  return hacc < kHaccLimit && ((l2 == 0 && few_missing) || (n >= 5 && few_missing) || n >= 6) ? 1 : 0;
}

int LevelFor3dFix(EngineContext* ctx) {
  const NavFix* fix = ctx->fix;
  DspCtlState* c = ctx->ctl;
  if (c->level_start_tick == 0) c->level_start_tick = fix->sol.tick;
  int n = 0;
  for (int ch = 0; ch < kNumChannels; ++ch) {
    if (IsGps(fix->chan_sv[ch]) && fix->chan_lock[ch] >= 150) ++n;
  }
  uint8_t list[32];
  const int l1 = Acq_Get_Direct_List(ctx->search_plan, list);
  const int l2 = Acq_Get_Candidate_List(ctx->search_plan, list);
  const float hacc = fix->acc[NAV_ACC_HORIZ];
  int level;
  if (fix->sol.tick - c->level_start_tick < kRuleAWindowMs) {
    level = RuleA(hacc, n, l1, l2);
  } else if (hacc >= kHaccLimit) {
    level = 0;
  } else if ((l2 == 0 && l1 - n <= 1) || (n >= 6 && l1 - n <= 1) || n >= 8) {
    level = 2;
  } else {
    level = RuleA(hacc, n, l1, l2);
  }
  // Leave room for the SBAS GEO while it is not yet on channel 10.
  const SbasGeoSel* geo = ctx->sbas_geo_sel;
  if (ctx->settings->sbas_on != 0 && geo != nullptr && IsSbas(geo->prn) && c->level != 0 && !IsSbas(fix->chan_sv[10])) {
    if (IsGps(fix->chan_sv[11]) && fix->chan_lock[11] > 50 && level == 2) level = 1;
    if (IsGps(fix->chan_sv[12]) && fix->chan_lock[12] > 50 && level != 0) level = 0;
  }
  return level;
}

}  // namespace

void Ctl_Update_Chnl_Ctrl(EngineContext* ctx) {
  DspCtlState* c = ctx->ctl;
  const NavFix* fix = ctx->fix;
  int level;
  if (ctx->settings->forced_control != 0 && fix->pos_grade >= 4) {
    level = 2;
  } else if (fix->pos_grade == 5) {
    level = LevelFor3dFix(ctx);
  } else {
    c->level_start_tick = 0;
    level = 0;
  }
  if (level == c->level) return;
  c->level = static_cast<uint8_t>(level);
  Dsp_Set_Chnl_Ctrl(Dsp_Get_Link(), &c->chnl_word, level);
}
