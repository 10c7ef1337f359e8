// Loading of a satellite's best orbit source and the full rebuild of the state table.
#pragma once
#include <cstdint>

#include "engine/timegeo/gps_time.h"
#include "engine/base/nav_records.h"
#include "engine/navmsg/sv_state.h"

// Refresh bookkeeping of the state table.
struct SvRefreshState {
  int32_t tow;          // s, time of week of the last refresh
  int16_t week;         // week of the last refresh
  int16_t age[kNumSv];  // s: minus the state's look-ahead when computed, growing with time
  uint8_t any_state;    // 1 when at least one state has a source
};

// Current time of one computation.
struct SvCurrentTime {
  int32_t elapsed;  // s since the last refresh
  int32_t tow;      // s
  int16_t week;
  int32_t source_kind;  // written by Sv_Load_Source
};

// The navigation-data store as the loader sees it: per-SV bytes and records, index SV - 1.
// The store's owner points the fields at its arrays; the loader writes only the flag bytes.
struct SvSourceView {
  uint8_t* usable;
  uint8_t* eph_valid;
  uint8_t* alm_valid;
  uint8_t* eph_drop_req;
  uint8_t* alm_drop_req;
  uint8_t* eph_state;  // 0 none, 1 broadcast, 2 extended
  uint8_t* alm_state;  // 0 none, 1 present
  const RawEphRecord* eph;
  const RawAlmRecord* alm;
  uint32_t* alm_check_mask;  // bit n for SV index n
  // Ephemeris cross-checks of the slot store (null entries are skipped); ctx is passed back.
  void* ctx;
  int32_t (*sv_change_kind)(void* ctx, int32_t sv);
  void (*check_ext_eph)(void* ctx, int32_t sv, const double pos[3], double clock_bias, int32_t week, int32_t tow);
  void (*check_aid_eph)(void* ctx, int32_t sv, const SvEphemeris* eph, const SvState* state, int32_t week, int32_t tow);
};

// Decodes the best source of SV index sv (0-31) into eph and sets src->source_kind (0 none,
// 1 ephemeris, 2 almanac). sv_disable: 32 bytes of the settings. An ephemeris or almanac
// that fails to decode is dropped from the store (state 0, drop request 1).
void Sv_Load_Source(int32_t sv, SvCurrentTime* src, const uint8_t* sv_disable, SvSourceView* store, SvEphemeris* eph);

// Loads the source and computes the state at the current time plus the offset of its kind
// (eoff for an ephemeris, aoff for an almanac); the SV's age becomes minus that offset.
void Sv_Calc_State_At_Offset(int32_t sv, int32_t eoff, int32_t aoff, SvState* out, SvCurrentTime* src,
                             SvRefreshState* vis, const uint8_t* sv_disable, SvSourceView* store);

// Full rebuild of all 32 states at the receiver time (or the aided time when it is better;
// aid may be null). rx_tick: the receiver's millisecond tick; fix_readiness: the engine's
// fix readiness. *early_start is set to 1 when a rebuild in the first two seconds finds the
// engine ready.
void Sv_Build_State_Table(SvRefreshState* vis, SvCurrentTime* src, const TimeRxSample* rx, const TimeAidSample* aid,
                          uint32_t rx_tick, SvSourceView* store, const uint8_t* sv_disable, int32_t fix_readiness,
                          uint8_t* early_start, SvStateTable* table);
