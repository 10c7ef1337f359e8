// The navigation-data store: per-SV ephemerides, almanacs and health, and the
// ionosphere and UTC parameters, as the navigation-message stage keeps them.
#pragma once
#include <cstdint>

#include "engine/base/nav_records.h"

constexpr uint8_t kEphStateNone = 0;
constexpr uint8_t kEphStateBroadcast = 1;
constexpr uint8_t kEphStateExtended = 2;
constexpr uint8_t kEphOriginSky = 1;
constexpr uint8_t kEphOriginAiding = 2;

struct NavDataStore {
  uint8_t usable[kNumSv];  // 1 when the SV's signal health allows use
  uint8_t eph_valid[kNumSv];
  uint8_t alm_valid[kNumSv];
  uint8_t eph_drop_req[kNumSv];
  uint8_t alm_drop_req[kNumSv];
  uint8_t eph_state[kNumSv];  // kEphState*
  uint8_t alm_state[kNumSv];  // 0 none, 1 present
  uint8_t iono_valid;
  uint8_t utc_valid;
  uint8_t eph_origin[kNumSv];    // kEphOrigin*
  uint32_t fresh_eph_mask;       // new broadcast ephemerides not yet handed to the extension
  uint32_t unchanged_eph_mask;   // complete sets received again unchanged
  uint8_t fit_class[kNumSv];     // 1-3, of an extended ephemeris
  uint32_t aid_exclude_mask;     // aided ephemerides not taken
  uint32_t commit_exclude_mask;  // received ephemerides not committed
  uint8_t ext_aid_count;         // aided extended ephemerides taken
  uint32_t ext_injected_mask;
  uint32_t alm_check_mask;  // extended ephemeris compared with the almanac
  RawEphRecord eph[kNumSv];
  RawAlmRecord alm[kNumSv];
  IonoParams iono;
  UtcParams utc;
  uint8_t page25_flag;
  uint8_t frame_clock;
  uint8_t page_counter;
  uint8_t meas_counter;
  uint32_t cross_check_mask;  // almanac-only states to compare with a new extended ephemeris
};

// GPS seconds of "now": week x 604800 + whole seconds of week when the receiver
// time is valid with a class above 2, else 0.
struct RxTime;
int64_t Nav_Get_Now(const RxTime* rx);
