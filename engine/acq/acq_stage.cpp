// The acquisition stage of an epoch: plan from the fix, followed channel of the blind
// search, and the solution's per-SV requests.
#include <cmath>
#include <cstring>

#include "engine/base/dbg_registers.h"
#include "engine/store/core_getters.h"
#include "engine/store/core_report.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/base/engine_state.h"
#include "engine/acq/acq_aiding.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/rounding.h"
#include "engine/navmsg/sv_state_table.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"

namespace {

// Runs one acquisition epoch and leaves a plan of which SVs to search and where. Acq_Run_Stage
// loads the fix and the Doppler window, then goes one of three ways: assistance, visibility lists
// with predictions from a usable fix, or a blind plan that may follow one tracked channel. Pending
// per-SV requests are served last and get slots only if the plan is still empty; an epoch planned
// from assistance returns before that. The followed channel lives in one engine-wide block outside
// the plan and is dropped when a fix plans the epoch.
AcqFollowState& Follow() { return *Engine_Block<AcqFollowState>(); }

void Clear_Follow(AcqSearchPlan* plan) {
  Follow() = AcqFollowState{};
  plan->follow_flag = 0;
  plan->follow_miss = 0;
}

// Only mode 5 depends on past epochs: ramp counts calls with a speed accuracy above 30 m/s, stops
// at 60 and falls to 0 on one better value. A ramp of 30 gives 30 + 20 * 30 / 60 = 40 m/s.
void Velocity_Uncertainty(AcqAssState* st, AcqWork* work, const EngineSettings* settings, const NavFix* fix) {
  const int mode = settings != nullptr ? settings->dyn_mode : 0;
  if (mode != 5) {
    work->vel_unc = Acq_Get_Vel_Unc(mode);
    return;
  }
  const float speed_acc = fix != nullptr ? fix->acc[NAV_ACC_SPEED] : NAV_ACC_MAX;
  if (speed_acc > 30.0f) {
    if (st->ramp < 60) st->ramp++;
  } else {
    st->ramp = 0;
  }
  work->vel_unc = 30.0f + (50.0f - 30.0f) * static_cast<float>(st->ramp) / 60.0f;
}

// A null svs makes no SV selectable, while null settings only drop the per-SV disable check.
bool Sv_Selectable(const AcqSearchPlan* plan, const EngineSettings* settings, const AcqSvSources* src,
                   const SvStateTable* svs, int i) {
  return plan->assign[i] != 1 && plan->assign[i] != 2 && svs != nullptr && svs->sv[i].source_kind != kSvSourceNone &&
         src->usable[i] == 1 && (settings == nullptr || settings->sv_disable[i] == 0);
}

// Needs sv in 1-32 and a slot inside the plan; neither is checked here. The candidate list is
// compacted in place, which works because w never passes i, and the remaining SVs keep their order
// with kAcqListEnd behind them.
void Take_Into_Direct(AcqSearchPlan* plan, int sv, int slot, const CodeTimingRec& rec) {
  int w = 0;
  for (int i = 0; i < plan->candidate_count && i < 32; ++i)
    if (plan->candidate[i] != sv) plan->candidate[w++] = plan->candidate[i];
  for (int i = w; i < 32; ++i) plan->candidate[i] = kAcqListEnd;
  plan->candidate_count = static_cast<uint8_t>(w);
  if (plan->direct_count < 32) plan->direct[plan->direct_count++] = static_cast<uint8_t>(sv);
  plan->slots[slot] = rec;
  plan->slot_map[sv - 1] = static_cast<int8_t>(slot);
  plan->assign[sv - 1] = 1;
  plan->used_slots++;
}

// The code phase is left fully open: 512 chips either way spans the 1023-chip code. The travel
// time counts half milliseconds, so 150 is 75 ms, a middling GPS value.
CodeTimingRec Default_Rec(uint32_t tick, int sv, int doppler, uint16_t window) {
  CodeTimingRec r{};
  r.tick = static_cast<int32_t>(tick);
  r.valid = 1;
  r.sv = static_cast<uint8_t>(sv);
  r.travel_time = 150;
  r.doppler_window = window;
  r.doppler = static_cast<int16_t>(doppler);
  r.code_window = 512;
  return r;
}

// Blind search: follow one strongly tracked channel so its SV is searched on slot 0.
void Follow_Channel(const AcqWork* work, const ChanMeasSet* meas, AcqSearchPlan* plan) {
  if (meas == nullptr) return;
  int chosen = -1;
  int strong = 0;
  bool followed_seen = false;
  for (int c = 0; c < kNumChannels; ++c) {
    const int sv = meas->sv[c];
    const uint16_t s = meas->status_bits[c];
    if (sv < 1 || sv > 32 || meas->grade[c] <= 8) continue;
    if ((s & 0x200) == 0 && (s & 0x120) != 0x120) continue;
    if (meas->level[c] > 39) strong++;
    // The followed SV wins over the other channels wherever it sits in the loop; without it, the
    // last channel that passed the filters is chosen.
    if (Follow().sv != 0 && sv == Follow().sv) {
      chosen = c;
      followed_seen = true;
    } else if (!followed_seen) {
      chosen = c;
    }
  }
  if (strong > 2) {
    Clear_Follow(plan);
    return;
  }
  // Misses are tolerated up to a count of 10, and the count returns to 0 once the SV is seen
  // again, so a short fade does not end the following.
  if (Follow().sv != 0 && !followed_seen) {
    if (++plan->follow_miss > 10) Clear_Follow(plan);
  } else if (chosen >= 0) {
    const uint16_t a = meas->lock_count[0][chosen];
    const uint16_t b = meas->lock_count[1][chosen];
    // Starting to follow takes both lock counts at 3000 or more; refreshing the Doppler of an SV
    // already followed takes 2000. Below that the last Doppler stays in use.
    if (Follow().sv == 0 && a > 2999 && b > 2999) {
      Follow().sv = meas->sv[chosen];
      Follow().doppler = static_cast<int16_t>(Math_Round_Float(meas->doppler[chosen]));
      Follow().pending = 1;
    } else if (Follow().sv != 0 && a > 1999 && b > 1999) {
      Follow().doppler = static_cast<int16_t>(Math_Round_Float(meas->doppler[chosen]));
    }
    if (Follow().sv != 0) {
      plan->follow_miss = 0;
      plan->follow_chan = static_cast<uint8_t>(chosen);
    }
  }
  if (Follow().sv == 0) return;
  plan->follow_flag = 1;
  CodeTimingRec r = Default_Rec(work->tick, Follow().sv, Follow().doppler, 279);
  Take_Into_Direct(plan, Follow().sv, 0, r);
}

void Serve_Requests(const AcqWork* work, SvFlagRec* flags, AcqSearchPlan* plan, PosState* pos) {
  if (flags == nullptr || flags->request == 0) return;
  // Requests get slots only when the plan is wholly empty, so they never push out planned SVs.
  if (plan->direct_count == 0 && plan->used_slots == 0) {
    for (int sv = 1; sv <= 32 && plan->used_slots < kAcqSlots; ++sv) {
      if (flags->req[sv - 1] != 1 || plan->assign[sv - 1] != 0) continue;
      int slot = 0;
      while (slot < kAcqSlots && plan->slots[slot].valid != 0) ++slot;
      if (slot == kAcqSlots) break;
      Take_Into_Direct(plan, sv, slot, Default_Rec(work->tick, sv, work->doppler_centre, work->doppler_half));
    }
  }
  if (flags->request == 2) {
    std::memset(flags->suspect, 1, sizeof flags->suspect);
    Dbg_Set_Code(5, 17);
    if (pos != nullptr) std::memset(pos->chan_use, 0, sizeof pos->chan_use);
  } else {
    for (int sv = 1; sv <= 32; ++sv) {
      if (flags->req[sv - 1] != 1) continue;
      flags->suspect[sv - 1] = 1;
      Dbg_Set_Code(5, 16);
      if (pos == nullptr) continue;
      for (int c = 0; c < kNumChannels; ++c) {
        if (pos->model_sv[c] == sv) {
          pos->chan_use[c] = 0;
          break;
        }
      }
    }
  }
  std::memset(flags->req, 0, sizeof flags->req);
  flags->request = 0;
}

}  // namespace

AcqFollowState* Acq_Get_Follow_State() { return &Follow(); }

void Acq_Run_Stage(AcqAssState* st, EngineSettings* settings, NavFix* fix, SvFlagRec* flags, NavDataStore* nav,
                   SvStateTable* svs, ChanMeasSet* meas, AcqSearchPlan* plan, PosState* pos, DspCtlState* ctl,
                   DspChanRaw* raw, SvAzElTable* az_el) {
  if (st == nullptr || plan == nullptr || az_el == nullptr) return;
  AcqSvSources src;
  Nav_Get_Acq_Sources(nav, &src);

  // Copied before Acq_Load_Fix is handed st, because the refresh test below compares the new fix
  // with this earlier one.
  const int16_t prev_week = st->fix_week;
  const int64_t prev_sec = static_cast<int64_t>(st->fix_time);
  double prev_pos[3] = {st->fix_pos[0], st->fix_pos[1], st->fix_pos[2]};

  AcqWork work{};
  if (settings != nullptr) {
    work.settings_drift = settings->clock_drift;
    work.clock_drift = settings->clock_drift;
    work.drift_unc = settings->clock_drift_sigma * 99930816.0f;
  }
  Velocity_Uncertainty(st, &work, settings, fix);
  const int usable = fix != nullptr ? Acq_Load_Fix(&work, st, flags, fix) : 0;
  Acq_Calc_Doppler_Window(&work, meas, plan);

  if (Acq_Get_AGPS_Mode() == 2) {
    plan->aiding_result = static_cast<uint8_t>(Acq_Apply_Aiding(st, &work, plan, az_el));
    if (plan->aiding_result == 1) {
      if (EngineContext* ctx = Core_Get_Context()) Core_Put_Report(ctx, "$PNVQ%03d,ACQASS,USED", kCoreReportNo);
      return;
    }
  }

  if (usable == 1) {
    uint8_t selected[32] = {};
    // The week term keeps the difference right over a rollover: week 1590 second 604799 to week
    // 1591 second 0 gives 604800 + 0 - 604799 = 1 s.
    const int64_t moved = (static_cast<int64_t>(st->fix_week) - prev_week) * kSecondsPerWeek +
                          static_cast<int64_t>(st->fix_time) - prev_sec;
    // The distance is squared, so 1e10 stands for 100 km. A time step of 4 s either way stays
    // partial, 5 s forces the full pass.
    const bool full = st->rr_index == -1 || (plan->direct_count == 0 && plan->below_count == 0) ||
                      az_el->refresh_req == 1 || moved >= 5 || moved <= -5 ||
                      Math_Dist_Sq(st->fix_pos, prev_pos, 3) > 1e10f;
    if (full) {
      az_el->refresh_req = 0;
      std::memset(selected, 1, sizeof selected);
      st->rr_index = 32;
    } else {
      bool any = false;
      for (int i = 0; i < 32; ++i) {
        if (Sv_Selectable(plan, settings, &src, svs, i)) {
          selected[i] = 1;
          any = true;
        }
      }
      if (!any) {
        // With nothing left to add, one SV per epoch is recomputed in turn. The 32 left by a full
        // pass wraps to index 0, and so does 31.
        st->rr_index = static_cast<int8_t>(st->rr_index >= 31 || st->rr_index < 0 ? 0 : st->rr_index + 1);
        selected[st->rr_index] = 1;
      }
    }
    int8_t new_elev[32];
    Acq_Build_Vis_Lists(st, &work, selected, settings, fix, &src, pos, svs, plan, az_el, new_elev);
    if (plan->direct_count != 0 || plan->used_slots != 0) {
      const EngineContext* ctx = Core_Get_Context();
      AcqPredictInput in{settings, fix, &src, svs,         pos,
                         meas,     raw, ctl,  st->fix_pos, ctx != nullptr ? Core_Get_Fix_Readiness(ctx) : 2};
      const int comd33 = Acq_Build_Predictions(st, &work, &in, plan, new_elev);
      if (comd33 >= 0 && settings != nullptr) {
        settings->comd33 = static_cast<uint8_t>(comd33);
        const uint32_t v[3] = {33, static_cast<uint32_t>(comd33), 0};
        Dsp_Send_Comd_Args(Dsp_Get_Link(), nullptr, "COMD", 2, v);
      }
    }
    Clear_Follow(plan);
  } else {
    // The reset comes first because Follow_Channel takes slot 0 without looking whether it is
    // occupied.
    Acq_Reset_Plan_Src(st, settings, &src, plan, az_el);
    if (fix == nullptr || fix->acc[NAV_ACC_HORIZ] >= NAV_ACC_MAX) Follow_Channel(&work, meas, plan);
  }
  Serve_Requests(&work, flags, plan, pos);
}
