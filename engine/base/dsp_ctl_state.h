// Baseband-control decision state of a run, with the values the start-of-run restore keeps.
#pragma once
#include <cstdint>

constexpr uint16_t kCtlChnlWordStart = 7518;

struct DspCtlState {
  // Channel control ("CHNLCTRL").
  uint16_t chnl_word;         // low 4 bits carry the level; 7518 at the start of a run
  uint8_t level;              // 0-3
  uint32_t level_start_tick;  // ms, first 3-D fix tick of the level rules; 0 none
  // "COMD" 27.
  uint8_t comd27_on;
  uint16_t comd27_hold;  // epochs
  uint16_t comd27_trend;
  uint8_t comd27_confirm;  // 0-10
  // "COMD" 25.
  uint8_t comd25_value;  // 0, 1, 2, 3, 5 (7 kept as sent by others)
  uint8_t weak_signal;   // marked when "COMD" 27 switches off
  // "COMD" 26: start-position check before the first fix.
  uint8_t aid_kind;  // 0 none, 2 assistance with a 50 s limit
  uint8_t comd26_on;
  uint8_t comd26_finished;
  uint8_t comd26_confirmed;
  uint8_t comd26_result;  // 0 none, 1 wrong satellites, 2 wrong ranges
  uint32_t comd26_active_ms;
  uint32_t comd26_wait_ms;
  // Channel programme.
  uint8_t all_sv;         // search every SV
  uint8_t control_mode;   // 3 once an SV mask was sent in all-SV mode
  int32_t state_value;    // -1 at the start of a run
  uint32_t time_value;    // ms
  int32_t last_code;      // last command code, -1 at the start of a run
  uint8_t mode_flags_hi;  // high byte of the operating-mode flags
  // Restored at the start of a run.
  uint16_t fix_week;
  double fix_tow;      // s
  uint32_t fix_grade;  // fix-quality byte; 0 none
  uint32_t fix_tick;
  uint8_t fix_age_class;  // 0 within 1800 s, 1 within 7200 s, 2 older or none
  uint8_t recent_fix;
  int16_t sv_list_week;
  double sv_list_tow;
  uint8_t sv_list_age_class;  // 0 none or old, 1 within 7200 s, 2 within 1800 s
  uint8_t sv_list_count;
  uint8_t sv_list[16];
  uint8_t sv_list_level[16];
  uint32_t last_fix_stamp;  // GPS seconds
  float last_fix_speed;     // m/s, 3-D
  double last_fix_vel[3];   // m/s ECEF
  float vel_term;
  double drift;          // restored clock drift
  uint32_t drift_stamp;  // GPS seconds
  // Search state of the SV-state refresh.
  uint16_t max_lock_a;
  uint8_t search_phase;
};
