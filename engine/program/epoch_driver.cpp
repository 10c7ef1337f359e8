/*
 * Runs one baseband epoch, from the raw channel block to the commands for the next one.
 * ProcessEpoch takes a pending block, runs the stages that fit the run state and sends the control
 * decisions; Epoch_Send_Next then sends the next tick, the channel programme and the SV mask. The
 * epoch-end packet follows, and only after it come timekeeping, saving and output, so the baseband
 * has its orders first. The stages work on the shared context, where each finds what the earlier
 * ones left.
 */
#include "engine/program/epoch_driver.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/store/core_getters.h"
#include "engine/base/core_links.h"
#include "engine/store/core_time.h"
#include "engine/store/core_settings.h"
#include "engine/store/aid_store.h"
#include "engine/store/ast_checks.h"
#include "engine/store/ast_state.h"
#include "engine/base/dbg_registers.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_records.h"
#include "engine/link/dsp_reports.h"
#include "ce/kernel.h"
#include "engine/base/engine_context.h"
#include "engine/program/host_stage_entries.h"
#include "engine/program/host_state.h"
#include "engine/store/nv_file.h"
#include "engine/store/nv_records.h"
#include "engine/store/nv_settings.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/gps_time.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"

namespace {

uint32_t DynMode(const EngineContext* ctx) {
  uint8_t mode = 0;
  Core_Get_Dyn_Mode(ctx, &mode);
  return mode;
}

int PosGrade(const EngineContext* ctx) { return ctx->fix != nullptr ? ctx->fix->pos_grade : 0; }

// A debug line for each set of satellites newly given a predicted ephemeris (the extension's).
void NotePredictedEphemerides(const EngineContext* ctx) {
  if (ctx->nav == nullptr) return;
  HostState* h = Host_State();
  // Only bits not yet reported count, so a satellite is announced once even while its mask bit
  // stays set.
  const uint32_t taken = ctx->nav->ext_injected_mask & ~h->predicted_noted;
  if (taken == 0) return;
  h->predicted_noted |= taken;
  RETAILMSG(1, (u"Positor: predicted ephemerides taken for %d satellite(s)\r\n", std::popcount(taken)));
}

// The solution's request to send the dynamic mode again ("COMD" 21); cleared when taken.
bool TakeDynModeRequest(EngineContext* ctx) {
  if (ctx->pos == nullptr || ctx->pos->mode_changed == 0) return false;
  ctx->pos->mode_changed = 0;
  return true;
}

// Intervals that divide 1000 ms or are whole seconds, whose epochs can keep meeting the whole
// second. With 300 ms they would come at 900 and 1200 and miss it.
bool AlignableInterval(uint32_t i) {
  return i == 100 || i == 125 || i == 200 || i == 250 || i == 500 || (i >= 1000 && i % 1000 == 0);
}

void SendComdArgs(uint32_t code, uint32_t a, uint32_t b, int count) {
  const uint32_t v[3] = {code, a, b};
  Dsp_Send_Comd_Args(Dsp_Get_Link(), nullptr, "COMD", count, v);
}

void RunFirstEpoch(EngineContext* ctx) {
  const NvFixRate* rate = ctx->fix_rate;
  SendComdArgs(kComdFixLimits, rate->limit1, rate->limit2, 3);
  if (ctx->aid != nullptr && ctx->timing != nullptr) Core_Stamp_Time_Aid(ctx->aid, ctx->timing->tick);
  Epoch_Run_First(ctx);
  // The start's time, when it has one, was read from the device's clock as this epoch was taken.
  if (ctx->rx_time->valid && ctx->rx_time->time_class <= kClockTimeClassMax)
    Epoch_Lag_Note_Clock_Time(&Host_State()->epoch_lag);
  Core_Set_Fix_Interval(ctx, rate->fix_interval, rate->on_time, rate->cycle_time, rate->h_limit, rate->v_limit);
  if (ctx->aid != nullptr)
    Core_Keep_Stored_Clock(ctx->aid, ctx->settings->clock_drift, ctx->settings->clock_drift_sigma);
  SendComdArgs(kComdDynMode, DynMode(ctx), 0, 2);
}

void RunNavigationEpoch(EngineContext* ctx) {
  Epoch_Run_Nav_Msg(ctx);
  Epoch_Run_Meas(ctx);
  Epoch_Run_Visibility(ctx);
  Epoch_Run_Sbas(ctx);
  // Comes before the position stage, so settings read from there on hold this epoch's flag and not
  // the last one's.
  Epoch_Take_Vehicle_Flag(ctx->settings, Dsp_Get_Link());
  Epoch_Run_Pos(ctx);
  Epoch_Run_AcqAss(ctx);
  Sbas_Run_Geo_Sel(ctx);
}

}  // namespace

void Epoch_Take_Vehicle_Flag(EngineSettings* settings, DspLink* link) {
  // Both flags drop to 0 at every call, so a report holds for one epoch; clearing the event bit
  // below keeps the same report from counting again.
  settings->vehicle_flag = 0;
  Dbg_Set_Flag(16, 0);
  if ((link->event_bits & 0x0800) != 0 && link->raw.ch48[9] == 1) {
    settings->vehicle_flag = 1;
    Dbg_Set_Flag(16, 1);
    link->event_bits = static_cast<uint16_t>(link->event_bits & ~0x0800);
  }
}

// Works out two things from the fix: the next epoch's tick, on a grid of intervals counted from
// fix_tick, and the tick of a coming whole second for the pulse. Without a time only next is
// filled, and the zero in whole tells the caller to send no pulse.
EpochNextTiming Epoch_Calc_Next(uint32_t interval, uint32_t timing_tick, uint32_t fix_tick, bool has_time, double t,
                                double u, double clock_rate, uint32_t on_time_limit, uint32_t tcxo_hz) {
  EpochNextTiming r{};
  // A zero interval would leave the loop below stepping by nothing until its guard ran out.
  if (interval == 0) interval = 1000;
  // With fix_tick 10000, interval 1000 and timing_tick 12300, next goes 11000, 12000, 13000 and
  // stops there.
  uint32_t next = fix_tick + interval;
  // Move forward until the next epoch lies after the current tick (wrap-safe).
  for (int guard = 0; static_cast<int32_t>(next - timing_tick) <= 0 && guard < 1000000; ++guard) next += interval;
  if (!has_time) {
    r.next = next;
    return r;
  }
  const double f = t - std::trunc(t);
  // Seconds to the whole second aimed at. Late in a second the one after is taken, so that more
  // than 0.3 s remain: f 0.2 gives 0.8, f 0.8 gives 1.2.
  const double w = f < 0.7 ? 1.0 - f : 2.0 - f;
  // The clock rate turns true time into the receiver's own milliseconds. An x of 800.25 gives
  // whole = fix_tick + 800 and fraction 16384.
  const double x = (1.0 + clock_rate) * w * 1000.0;
  uint32_t whole = static_cast<uint32_t>(std::trunc(x)) + fix_tick;
  uint32_t fraction = static_cast<uint32_t>(std::trunc((x - std::trunc(x)) * 65536.0));
  if (u < 0.003 && AlignableInterval(interval) && (on_time_limit == 0 || on_time_limit >= 3000)) {
    // Distance in ms from the planned epoch to the whole second. A leftover fraction rounds it up,
    // so the epoch does not fall just before the second.
    int64_t d = static_cast<int64_t>(static_cast<int32_t>(whole - next)) + (fraction != 0 ? 1 : 0);
    const int64_t I = interval;
    if (interval < 1000) {
      while (d >= I / 2) d -= I;
      while (d < -10) d += I;
    } else {
      // Folds d into -10 to 989 ms, since the epoch may be moved any part of a second later but at
      // most 10 ms earlier: 1200 becomes 200, and -300 becomes 700.
      if (d > 499) d -= 1000 * ((d + 500) / 1000);
      if (d < -10) d += 1000 * ((-d - 11) / 1000 + 1);
    }
    // A shift of 1 or 2 ms is made only when the time is known to better than 0.1 ms; otherwise
    // the fix's own uncertainty would jitter the schedule.
    if (std::llabs(d) >= 3 || u < 0.0001) {
      next = static_cast<uint32_t>(static_cast<int64_t>(next) + d);
      r.steer = static_cast<int32_t>(d);
    }
  }
  fraction += tcxo_hz == 26000000 ? 12 : 8;
  // The added offset may pass the 65536 units of one millisecond, and the carry goes into the
  // tick: 65530 + 8 becomes one tick more and fraction 2.
  if (fraction > 0xFFFF) {
    whole += 1;
    fraction -= 0x10000;
  }
  r.next = next;
  r.whole = whole;
  r.fraction = fraction;
  return r;
}

void Epoch_Send_Next(EngineContext* ctx) {
  DspLink* link = Dsp_Get_Link();
  EngineSettings* s = ctx->settings;
  int16_t week = 0;
  double t = 0, u = 1e9;
  uint32_t fix_tick = 0;
  const bool has_time = Time_Get_Fix_Time(ctx, &week, &t, &u, &fix_tick) == 1;
  const EpochNextTiming n = Epoch_Calc_Next(s->fix_interval, ctx->timing->tick, fix_tick, has_time, t, u,
                                            ctx->rx_time->clock_rate, s->on_time, Host_State()->config.engine.tcxo_hz);
  Dsp_Send_Comd(link, nullptr, "NEXT", n.next);
  Host_Note_Next_Epoch(n.steer);
  Dsp_Send_Chan_Prog(ctx);
  Epoch_Send_SV_Mask(ctx);
  DspCfgWords* cfg = Dsp_Get_Cfg_Words();
  const uint16_t words[5] = {6, cfg->config, cfg->period, cfg->word3, cfg->word4};
  Dsp_Send_Words(link, DspGroup::kConfig, 5, words);
  // The pulse needs both a time (whole is 0 without one) and a position grade above 4.
  if (n.whole != 0 && PosGrade(ctx) > 4) {
    SendComdArgs(kComdPps, n.whole, n.fraction, 3);
    SendComdArgs(kComdPpsDuty, Host_State()->config.engine.pps_duty, 0, 2);
  }
}

void Epoch_Keep_Time(EngineContext* ctx) {
  const RxTime* rx = ctx->rx_time;
  if (ctx->timing->tick == 0 || !rx->valid || !rx->new_data) return;
  // The unsigned difference turns away a time 5 s old or more, and also one ahead of the current
  // tick, which wraps to a huge value.
  if (static_cast<uint32_t>(ctx->timing->tick - rx->tick) >= 5000) return;
  const int c = rx->time_class < kClockTimeClassMax ? rx->time_class : kClockTimeClassMax;
  HostState* h = Host_State();
  // The device's clock is read now: an epoch held up on the line would pair it with a time
  // seconds old.
  if (!Epoch_Lag_On_Time(&h->epoch_lag)) return;
  // A lower class does not replace a kept one, however old that is. An equal class waits until 5 s
  // have passed since the last store, and a higher one is stored at once.
  if (c < h->kept_time_class) return;
  const bool due =
      h->kept_time_tick == 0 || static_cast<uint32_t>(rx->tick - h->kept_time_tick) >= 5000 || c > h->kept_time_class;
  if (!due) return;
  double tow = rx->tow - rx->clock_bias;
  int week = rx->week;
  // Taking off the clock bias can cross a week boundary: tow 0.0 with a bias of 0.001 s becomes
  // 604799.999 of the week before.
  while (tow < 0) {
    tow += kWeekSeconds;
    --week;
  }
  while (tow >= kWeekSeconds) {
    tow -= kWeekSeconds;
    ++week;
  }
  Nv_Set_Week_TOW(ctx->nv, 1, static_cast<uint32_t>(c), rx->tick, week, tow);
  // The device clock's offset from GPS-derived UTC, and the clock-set record the next start
  // takes its time from.
  const double whole = std::floor(tow);
  double leap = 18.0;
  Core_Get_UTC_Offset(ctx, &leap);
  const int64_t utc = Time_GPS_To_Unix(week, static_cast<int32_t>(whole)) - std::llround(leap);
  int64_t device_s = 0;
  double device_ms = 0.0;
  const CoreLinks* l = ctx->links;
  if (l && l->host_utc && l->host_utc(ctx, &device_s, &device_ms) == 1) {
    CivilTime cal{};
    Time_Unix_To_Civil(utc, &cal);
    const uint32_t date_word = static_cast<uint32_t>(cal.year % 100) | static_cast<uint32_t>(cal.month) << 8 |
                               static_cast<uint32_t>(cal.day) << 16 | static_cast<uint32_t>(cal.weekday) << 24;
    // One byte per field, lowest first: 12:34:56 packs to 0x0038220C.
    const uint32_t time_word = static_cast<uint32_t>(cal.hour) | static_cast<uint32_t>(cal.minute) << 8 |
                               static_cast<uint32_t>(cal.second) << 16;
    // The offset is whole seconds: against the device's whole seconds alone it flips by one
    // whenever the clock runs a few milliseconds behind GPS time (as it does once set from a fix),
    // and the next start's time is a second ahead.
    const int64_t device_at_whole = Time_Device_At_Whole_Second(device_s, device_ms, tow - whole);
    TimeClockState clock{};
    Time_Set_Clock_Offset(&clock, date_word, time_word, 0, device_at_whole);
    Nv_Set_Host_Clock_Offset(ctx->nv, clock.clock_offset);
  }
  Nv_Set_Clock_Set_Time(ctx->nv, week, static_cast<uint32_t>(whole), static_cast<uint32_t>(c), tow - whole);
  // Noted last, so an epoch that returned early above does not hold back the next one's attempt.
  h->kept_time_tick = rx->tick;
  h->kept_time_class = c;
}

int ProcessEpoch(EngineContext* ctx) {
  DspChanRaw* raw = ctx->chan_raw;
  if (raw == nullptr || raw->present == 0) return static_cast<int>(ctx->run_state);
  // Cleared before the work, so a block is processed once, even when the run state below leads to
  // an early return.
  raw->present = 0;
  Dbg_Clear();
  switch (ctx->run_state) {
    case RunState::kFirstEpoch:
      RunFirstEpoch(ctx);
      break;
    case RunState::kRestartEpoch:
      Epoch_Run_Restart(ctx);
      break;
    case RunState::kNormal:
      RunNavigationEpoch(ctx);
      break;
    default:
      return static_cast<int>(ctx->run_state);
  }
  DspLink* link = Dsp_Get_Link();
  Ctl_Update_Comd26(ctx);
  if (TakeDynModeRequest(ctx)) SendComdArgs(kComdDynMode, DynMode(ctx), 0, 2);
  Ctl_Update_Comd25(ctx);
  Ctl_Update_Comd27(ctx);
  if ((Dsp_Get_Cfg_Words()->mode_flags & 0x02) == 0) Ctl_Update_Chnl_Ctrl(ctx);
  if (Dsp_Get_Test_State()->active == 1) Tst_Step(ctx);
  Epoch_Send_Next(ctx);
  Dsp_Send_Cmd(link, DspGroup::kEpochEnd, {});
  Epoch_Keep_Time(ctx);
  Ast_Epoch(ctx);
  if (PosGrade(ctx) > 4) Nv_Save(ctx->nv_store, ctx->nv, 0);
  if (Core_Is_Output_Allowed(ctx) == 1) {
    Dbg_Fill_Status(ctx);
    Host_State()->epoch_output = 1;
    Ast_Refresh(ctx);
    Dbg_Write_Epoch_Trace(ctx);
    NotePredictedEphemerides(ctx);
    Nav_Clear_Change_Word(ctx);
  }
  // The first and restart epochs run once; whichever was handled, the next one is a navigation
  // epoch.
  ctx->run_state = RunState::kNormal;
  return static_cast<int>(ctx->run_state);
}
