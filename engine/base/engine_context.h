// The engine's master record and the two records it owns directly.
// Every engine record lives in a block of the engine (engine_state.h),
// reached through the context; records of other stages are reached by pointer only.
#pragma once

#include <cstdint>

#include "engine/base/run_state.h"

// Records of the other stages.
struct DspTiming;
struct DspChanRaw;
struct DspSubframeSet;
struct SvAzElTable;
struct AcqSearchPlan;
struct NavDataStore;
struct SvFlagRec;
struct NavFix;
struct SvStateTable;
struct ChanMeasSet;
struct SbasStore;
struct DgpsStore;
struct DiffCorrArea;
struct DspSbasMsgSet;
struct DspCtlState;
struct NavPageStore;
struct MeasState;
struct PosState;
struct PosStage;
struct NavMsgState;
struct SvRefreshState;
struct AcqAssState;
struct RunTiming;
struct SbasIonoWork;
struct SbasGeoSel;
struct EphSlotStore;
struct WeekTrack;

// Host records.
struct NvImage;
struct NvStoreState;
struct NvFixRate;
struct NvSettings;
struct AidStore;
struct AstState;
struct AidInputState;
struct OrbExchange;
struct OrbModule;
struct CoreLinks;

// Receiver time.
struct RxTime {
  uint8_t new_data;
  uint8_t valid;
  int16_t week;
  uint8_t reset_handshake;  // 0-3, stepped by the solution driver
  uint32_t tick;            // ms tick of the time
  int32_t time_class;       // time-uncertainty class 0-11, 11 best
  double tow;               // s
  double clock_bias;        // s
  double clock_rate;
};

// Last accepted time aid.
struct TimeAidRecord {
  int16_t week;
  double tow;
  float uncertainty;  // s
  uint32_t tick;
};

// Live settings.
struct EngineSettings {
  uint8_t dyn_mode;  // 0-12
  uint8_t forced_fix;
  uint8_t dyn_mode_lock;
  uint8_t doppler_mismatch;
  uint8_t turn_flag;
  uint8_t byte9;
  uint8_t vehicle_flag;
  uint8_t vehicle_timer_flag;
  uint32_t vehicle_timer_tick;
  uint8_t strong_chan_count;
  uint8_t meas_table;  // 0-4
  int32_t dgps_mode;   // 0 none, 1 DGPS, 2 SBAS
  uint8_t sbas_on;
  uint8_t option_byte;  // age limit of corrections, s (0 = 60)
  uint32_t flag_a;
  uint32_t flag_b;
  uint8_t sbas_prn;  // 0 or 120-138
  uint32_t sbas_test_flag;
  uint32_t rx_mode;  // 0-5
  uint32_t datum;    // 0-222
  uint8_t output_rates[7];
  uint8_t sv_disable[32];
  uint32_t fix_interval;  // ms
  uint32_t on_time;       // ms
  uint32_t cycle_time;    // ms
  float h_limit;          // m
  float v_limit;          // m
  double clock_drift;
  float clock_drift_sigma;
  uint8_t forced_control;
  uint8_t inconsistency_latch;
  uint8_t comd33;
  uint8_t start_window;
  uint8_t timing_flag;
  uint8_t solution_flag;
  uint32_t power_save;
  uint8_t early_start;  // 0-2
};

struct EngineContext {
  RunState run_state;
  int32_t sbas_geo_state;  // SBAS GEO selection: 0 choose, 1 search, 2 track
  DspTiming* timing;
  DspChanRaw* chan_raw;
  DspSubframeSet* subframes;
  SvAzElTable* az_el;
  AcqSearchPlan* search_plan;
  RxTime* rx_time;
  NavDataStore* nav;
  SvFlagRec* sv_flags;
  EngineSettings* settings;
  NavFix* fix;
  SvStateTable* sv_states;
  ChanMeasSet* meas;
  SbasStore* sbas;
  DgpsStore* dgps;     // RTCM corrections (DGPS mode 1)
  DiffCorrArea* diff;  // the area that holds `sbas` and `dgps`, read by the solution
  DspSbasMsgSet* sbas_msgs;
  DspCtlState* ctl;
  NavPageStore* pages;
  MeasState* meas_state;
  PosState* pos;
  PosStage* pos_stage;  // the solution's engine-wide bytes, host services and data view
  NavMsgState* nav_msg;
  SvRefreshState* sv_refresh;
  AcqAssState* acq;
  TimeAidRecord* time_aid;
  RunTiming* run_timing;
  SbasIonoWork* sbas_iono;
  SbasGeoSel* sbas_geo_sel;
  EphSlotStore* eph_slots;
  WeekTrack* week_track;
  // Host records.
  NvImage* nv;
  NvStoreState* nv_store;
  NvFixRate* fix_rate;
  NvSettings* nv_settings;
  AidStore* aid;
  AstState* ast;
  AidInputState* aid_input;
  OrbExchange* orb;
  const OrbModule* orb_module;
  const CoreLinks* links;
  // The first epoch keeps the subframe words collected before: set for a restart of the link
  // watch that found the baseband reset and loaded it again, which sees the same sky from the
  // same place; the words wait for the rest of their subframes under their issues of data.
  uint8_t keep_nav_msg;
};

// The current context and the link table: engine_state.h.
#include "engine/base/engine_state.h"
