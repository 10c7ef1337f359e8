// Reaches the records of other stages (fix, navigation data, differential
// store, baseband link) from the host code. The owners of those records fill
// the table; a missing entry reads as "no data" and a missing action does nothing.
#pragma once

#include <cstdint>

#include "engine/host/engine_context.h"
#include "engine/measure/nav_records.h"

// One satellite of a DGPS assistance message, in engineering units.
struct AidDgpsEntry {
    uint8_t sv;
    uint8_t flag;     // status 6 or above
    uint8_t iod;
    float udre_bound; // m
    float prc;        // m
    float rrc;        // m/s
    float time;       // time of week mod 3600, s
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
    int (*get_eph_words)(const EngineContext*, int sv, RawEphRecord* out);  // 1 when state 1
    int (*get_stored_eph)(const EngineContext*, int sv, RawEphRecord* out);  // any state
    int (*sv_block)(const EngineContext*, int sv);
    int (*elevation)(const EngineContext*, int sv);  // degrees, -99 unknown
    void (*get_sv_masks)(const EngineContext*, uint32_t masks[3]);
    void (*set_sv_masks)(EngineContext*, const uint32_t masks[3]);
    void (*apply_sv_disable)(EngineContext*, const uint8_t disable[32], uint8_t usable_out[32]);
    void (*mark_ext_eph)(EngineContext*, int sv, int fit_class);  // fit class byte, extension-injected mask
    void (*complete_eph_week)(EngineContext*, int sv, int full_week);  // stored eph with week field 0
    int (*get_utc)(const EngineContext*, UtcParams* out);
    int (*current_week_tow)(const EngineContext*, int* week, uint32_t* sow);  // 0, or -1 when unknown
    // Differential store and SBAS.
    void (*diff_init_store)(EngineContext*, int mode);
    void (*dgps_put)(EngineContext*, const AidDgpsEntry* entry);
    void (*sbas_clear_geo_sel)(EngineContext*);
    // Baseband commands.
    void (*dsp_send_cfg)(EngineContext*, int on, uint32_t period);
};
