// The engine's one hooks table: how a lower folder reaches the records and services of a
// higher one (fix, navigation data, differential store, baseband link, the stores the
// solution writes). The owners fill their entries at start-up; an entry without a provider
// gets a named "no data" default (Core_Fill_No_Data_Links), and Core_Links_First_Missing
// names any entry still empty, which stops the engine's start.
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"
#include "engine/base/nav_records.h"

// One satellite of a DGPS assistance message, in engineering units.
struct AidDgpsEntry {
  uint8_t sv;
  uint8_t flag;  // status 6 or above
  uint8_t iod;
  float udre_bound;  // m
  float prc;         // m
  float rrc;         // m/s
  float time;        // time of week mod 3600, s
};

// What the host reads of the fix record (filled by the record's owner).
struct CoreFixView {
  int32_t pos_grade;  // fix type: 5 three-dimensional, 4 two-dimensional
  int32_t vel_grade;
  uint8_t pos_valid;   // the record holds a valid position
  uint8_t time_valid;  // the fix's time valid byte
  int32_t time_class;  // 0-11
  int16_t week;
  double tow;          // s
  uint32_t tick;       // ms
  double clock_bias;   // s
  double clock_drift;  // s/s
  float drift_sigma;   // m/s
  float time_error;    // m
  double lat, lon;     // rad
  double height;       // m above the ellipsoid
  double vel_ecef[3];  // m/s
  float out_speed;     // m/s, horizontal
  float heading;       // degrees
  float hdop;
  float gdop;
  float summary_acc[4];     // accuracy values 1-4 of the fix summary
  int32_t sv_count;         // satellites used
  uint16_t three_sv_count;  // three-satellite-fix counter
  uint8_t geometry_byte;
  uint8_t start_check_state;
  uint8_t start_check_result;
  uint8_t chan_sv[16];
  int32_t chan_state[16];
};

// Position aid from the assistance store.
struct PosLlhAid {
  uint32_t tick;            // ms
  double lat, lon, height;  // rad, rad, m
  float var_north, var_east, var_ne;
  float var_height;
  uint8_t height_valid;
  uint8_t source;
};

// Fix written to the store by the solution.
struct PosStoredFix {
  uint32_t stamp;  // whole GPS seconds
  float speed;     // m/s
  double vel[3];   // ECEF
  double drift;    // s/s
};

struct CoreLinks {
  // Baseband timing record.
  uint32_t (*dsp_tick)(const EngineContext*);
  // Fix record and solution.
  int (*fix_pos_grade)(const EngineContext*);
  int (*fix_valid)(const EngineContext*);
  int (*fix_raw_time)(const EngineContext*, int16_t* week, double* tow, uint32_t* tick);
  uint32_t (*first_fix_tick)(const EngineContext*);
  void (*seed_position)(EngineContext*, double lat_rad, double lon_rad, double height);  // fix LLH/ECEF, reset 26
  // Navigation-data store.
  int (*eph_state)(const EngineContext*, int sv);
  int (*get_eph_words)(const EngineContext*, int sv, RawEphRecord* out);   // 1 when state 1
  int (*get_stored_eph)(const EngineContext*, int sv, RawEphRecord* out);  // any state
  int (*sv_block)(const EngineContext*, int sv);
  int (*elevation)(const EngineContext*, int sv);  // degrees, -99 unknown
  void (*get_sv_masks)(const EngineContext*, uint32_t masks[3]);
  void (*set_sv_masks)(EngineContext*, const uint32_t masks[3]);
  void (*apply_sv_disable)(EngineContext*, const uint8_t disable[32], uint8_t usable_out[32]);
  void (*mark_ext_eph)(EngineContext*, int sv, int fit_class);       // fit class byte, extension-injected mask
  void (*complete_eph_week)(EngineContext*, int sv, int full_week);  // stored eph with week field 0
  int (*get_utc)(const EngineContext*, UtcParams* out);
  int (*current_week_tow)(const EngineContext*, int* week, uint32_t* sow);  // 0, or -1 when unknown
  // Differential store and SBAS.
  void (*diff_init_store)(EngineContext*, int mode);
  void (*dgps_put)(EngineContext*, const AidDgpsEntry* entry);
  void (*sbas_clear_geo_sel)(EngineContext*);
  // Baseband commands.
  void (*dsp_send_cfg)(EngineContext*, int on, uint32_t period);

  // Fix record: 1 with the view filled, 0 when there is no record.
  int (*fix_view)(const EngineContext*, CoreFixView* out);
  // Navigation-data store.
  int (*alm_state)(const EngineContext*, int sv);
  int (*sv_usable)(const EngineContext*, int sv);
  int (*iono_valid)(const EngineContext*);
  int (*nav_start_check)(const EngineContext*);  // start-check byte
  // SV lists and view values.
  int (*azimuth)(const EngineContext*, int sv);  // degrees
  void (*search_lists)(const EngineContext*, uint8_t direct[32], int* n_direct, uint8_t cand[32], int* n_cand);
  int (*geo_sel)(const EngineContext*, int* prn, float* elev, float* azim);  // 1 with the selected GEO
  // Solution state.
  int (*pos_fixed_geometry)(const EngineContext*);
  int (*pos_sol_byte)(const EngineContext*);
  int (*pos_elev_mask)(const EngineContext*);  // degrees
  // Differential store and acquisition.
  int (*dgps_sv_count)(const EngineContext*);       // SVs with DGPS corrections
  int (*acq_assist_present)(const EngineContext*);  // the channel plan holds acquisition assistance
  void (*rtcm_ring_reset)(EngineContext*);
  // Context reset steps of the run states, the baseband command words and the message loop.
  void (*epoch_clear_context)(EngineContext*);
  void (*dsp_reset_cfg_words)(EngineContext*);  // further words 0xFFFF, period 1000
  void (*clear_step_request)(EngineContext*);
  // Packet intake: input-room threshold and free space of port 1's input ring.
  int (*input_room)(const EngineContext*, uint16_t* threshold, uint16_t* free_space);
  // Configured oscillator accuracy, ppb.
  uint32_t (*tcxo_ppb)(const EngineContext*);
  // Restored clock drift of the control state and its GPS-seconds stamp; 1 when held.
  int (*restored_drift)(const EngineContext*, double* drift, uint32_t* stamp);
  // Extended-ephemeris checks of the slot store: clock adjustment of an aided
  // extended ephemeris, and 1 when the SV's stored ephemeris makes it too old.
  void (*adjust_eph_clock)(EngineContext*, int sv, RawEphRecord* rec);
  int (*eph_age_check)(const EngineContext*, int sv, int64_t full_toc);
  // Host notice (event 290, 730-733) with its argument, if any.
  void (*notify_event)(EngineContext*, int code, const void* data, uint32_t size);
  // Measurement report with at least min_count entries: 1 when it can be built.
  int (*build_meas_report)(EngineContext*, int min_count);
  // Navigation-data store, for the solution's view: ephemeris drop request of an SV,
  // and the broadcast ionosphere parameters (1 when valid).
  int (*eph_drop_req)(const EngineContext*, int sv);
  int (*get_iono)(const EngineContext*, IonoParams* out);
  // Host clock (UTC): 1 with Unix seconds and milliseconds, 0 when it cannot be read.
  int (*host_utc)(const EngineContext*, int64_t* unix_seconds, double* millis);
  // Configured start position ("Lat", "Lon"), radians.
  void (*start_position)(const EngineContext*, double* lat, double* lon);

  // Services of the stores for the position solution.
  int (*get_pos_aid)(EngineContext*, uint32_t tick, PosLlhAid* out);  // 1 on success
  int (*get_clk_drift)(EngineContext*, uint32_t* tick, double* drift, float* var, uint8_t* src);
  int (*get_time_aid)(EngineContext*, uint32_t tick, int16_t* week, double* tow, float* var, uint8_t* src);
  int (*nv_get_pos)(EngineContext*, uint32_t* stamp, double* lat, double* lon, double* height);  // 1 when stored
  void (*nv_invalidate_pos)(EngineContext*);
  void (*nv_set_week_tow)(EngineContext*, int valid, int32_t time_class, uint32_t tick, int week, double tow);
  void (*nv_set_fix_time)(EngineContext*, int week, double tow, uint32_t tick, double bias, double drift);
  void (*nv_set_sv_list)(EngineContext*, int week, double tow, const uint8_t levels[32], const uint8_t flags[32]);
  void (*nv_set_last_fix)(EngineContext*, const PosStoredFix* fix);
  void (*nv_set_clk_drift)(EngineContext*, uint32_t stamp, double drift);
  void (*nv_set_pos_llh)(EngineContext*, uint32_t stamp, double lat, double lon, double height);
  void (*set_rx_mode)(EngineContext*, int level, int period_ms);
  void (*send_screen_bit)(EngineContext*, int on);  // bit 0 of the baseband's screening word, sent
  int (*fix_readiness)(EngineContext*);             // 2 = ready for a forced fix
  int (*count_eph_svs)(EngineContext*);
  void (*report)(EngineContext*, const char* text);
};

// Every entry is one function pointer: the completeness check below lists them all.
inline constexpr int kCoreLinkCount = 66;
static_assert(sizeof(CoreLinks) == kCoreLinkCount * sizeof(void (*)()), "a new hook must join the check");

// The entries that have no provider in the engine, each set to its named "no data" value:
// no SV is blocked from the orbit-module hand-over, the navigation store's start check is
// never raised, and the solution byte reads 0.
void Core_Fill_No_Data_Links(CoreLinks* links);
int Core_No_SV_Block(const EngineContext* ctx, int sv);
int Core_No_Start_Check(const EngineContext* ctx);
int Core_No_Sol_Byte(const EngineContext* ctx);

// The name of the first empty entry, or null when every entry is filled.
const char* Core_Links_First_Missing(const CoreLinks& links);
