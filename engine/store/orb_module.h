// Entry points of the ephemeris-extension (orbit prediction) module. The host
// reaches the module only through this table.
#pragma once

#include <cstdint>

#include "engine/base/nav_records.h"

struct OrbModule {
  int (*set_path)(const char* directory);
  int (*init)();
  int (*put_eph)(int sv, const RawEphWords* words);
  int (*get_due_count)(int week, int tow_s);
  int (*run_step)(int week, int tow_s);
  int (*get_avail)(int week, int tow_s, uint8_t avail[32]);
  int (*get_ext_eph)(int sv, int week, int tow_s, uint8_t record[48]);
};

// The module as it is in this build: absent (init fails, nothing is ever
// available, hand-overs are ignored).
const OrbModule* Orb_Absent_Module();
// The orbit-prediction module of this build.
const OrbModule* Orb_Live_Module();
