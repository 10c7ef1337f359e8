/*
 * Turns a dynamic mode into the filter's noise and speed parameters, and builds the state a run
 * starts from. Modes 0 to 12 pick a table row, higher ones a fixed loose set. Pos_Init_State
 * zeroes the state, sets its defaults and then calls Pos_Set_Dyn_Model, which may overwrite the
 * height mode, so that call follows the default.
 */
#include "engine/solution/pos_dyn_model.h"

#include <cstring>

namespace {

struct DynRow {
  float vel_noise;
  float speed_ceiling;
  float time_const;
};

constexpr DynRow kPosDynModelTable[13] = {
    {0.04f, 0.0125f, 49.0f},   {0.04f, 0.0025f, 49.0f}, {0.04f, 0.13f, 49.0f},    {0.1f, 4.0f, 100.0f},
    {0.1f, 9.0f, 36.0f},       {0.1f, 25.0f, 16.0f},    {1.0f, 100.0f, 4.0f},     {25.0f, 400.0f, 1.0f},
    {50.0f, 1600.0f, 1.0f},    {100.0f, 6400.0f, 1.0f}, {200.0f, 25600.0f, 1.0f}, {400.0f, 102400.0f, 1.0f},
    {800.0f, 409600.0f, 1.0f},
};

}  // namespace

void Pos_Set_Dyn_Model(uint8_t mode, uint8_t high_noise, PosDynModel* dyn, uint8_t* height_mode) {
  dyn->speed_term = 0.1f;
  // This bound also guards the 13-row table against an index past its end.
  if (mode > 12) {
    dyn->time_off_factor = 0.5f;
    dyn->clk_drift_noise = 10000.0f;
    dyn->clk_bias_noise = 1e12f;
    dyn->horiz_vel_noise = 1e10f;
    dyn->vert_vel_noise = 1e10f;
    dyn->speed_ceiling = 1e6f;
    dyn->ceiling_over_tc = 1e6f;
    dyn->inv_time_const = 1.0f;
  } else {
    const DynRow& row = kPosDynModelTable[mode];
    dyn->clk_bias_noise = 0.023f;
    dyn->horiz_vel_noise = row.vel_noise;
    dyn->vert_vel_noise = row.vel_noise;
    dyn->speed_ceiling = row.speed_ceiling;
    dyn->inv_time_const = 1.0f / row.time_const;
    // Uses the inverse stored just above, so the two lines keep their order: mode 5 gives 25 / 16
    // = 1.5625.
    dyn->ceiling_over_tc = row.speed_ceiling * dyn->inv_time_const;
    if (high_noise == 1) {
      dyn->clk_drift_noise = 0.05f;
      dyn->time_off_factor = 0.5f;
    } else {
      dyn->clk_drift_noise = 0.005f;
      dyn->time_off_factor = 0.002f;
    }
    // Slow modes take half the vertical noise: mode 3 has 0.1 horizontally and 0.05 vertically.
    if (mode <= 4) dyn->vert_vel_noise *= 0.5f;
  }
  // Modes 0 to 4 leave the byte as the caller had it, so going down from a faster mode does not
  // restore an earlier value.
  if (mode > 4) *height_mode = 2;
}

void Pos_Init_State(PosState* st, double fix_height, uint8_t fix_valid, uint8_t elev_mask, uint8_t dyn_mode) {
  // Clears the whole state first, so a field not set below starts at zero, and anything stored
  // before this call is lost.
  std::memset(st, 0, sizeof(*st));
  st->elev_mask = elev_mask;
  st->chan_limit = 16;
  st->min_corr_count = 1;
  st->min_pr_level = 12;
  st->min_dr_level = 30;
  st->height_mode = 2;
  st->alm_allowed = 1;
  st->elapsed_limit = 4000;
  st->min_lock[0] = st->min_lock[1] = st->min_lock[2] = 1;
  st->interval_divisor = 5;
  st->high_noise = 1;

  st->dyn_mode = dyn_mode;
  Pos_Set_Dyn_Model(dyn_mode, 1, &st->dyn, &st->height_mode);

  st->reset.flag = 1;
  st->reset.reason = PosResetReason::kFirstEpoch;

  const bool low_dyn = dyn_mode <= 4;
  st->hold.height = fix_height;
  // The height is taken over even from an invalid fix; only its accuracy is doubled, for example
  // from 1000 to 2000 in a slow mode.
  if (fix_valid == 1)
    st->hold.height_acc = low_dyn ? 1000.0f : 3000.0f;
  else
    st->hold.height_acc = low_dyn ? 2000.0f : 6000.0f;

  st->window_chan = 20;
  st->hold.speed_acc = 9999000.0f;
  st->hold.heading_acc = 9999000.0f;
  st->model_window_step = 1;
  st->stats_hold = 1;
  st->resid_countdown = 2;
  st->sel_countdown = 5;
}
