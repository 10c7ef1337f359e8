// The per-channel differential corrections of one epoch, from the RTCM store
// (DGPS mode 1) or from the SBAS stage's per-channel results (mode 2).
#pragma once
#include <cstdint>

#include "engine/solution/dgps_store.h"

struct DiffCorrSet {
  uint16_t station;            // DGPS reference station (0 with SBAS)
  uint16_t age[16];            // 0.1 s (0 with SBAS)
  uint8_t pr_flag[16];         // 1 = correction, 2 = SBAS without its ionospheric term
  uint8_t rr_flag[16];
  float pr_corr[16];           // m
  float pr_var[16];            // m^2
  float rr_corr[16];           // m/s
  float rr_var[16];
};

// What the epoch supplies besides the correction area.
struct DiffEpochInput {
  int32_t dgps_mode;           // 0 none, 1 DGPS, 2 SBAS
  uint8_t option_byte;         // correction age limit in s (60 when 0)
  int32_t flag_a;              // SBAS: 0 = ionospheric term required
  uint8_t time_class;
  double tow;                  // s
  uint8_t chan_sv[16];
  uint8_t sv_issue[32];        // issue of data of each SV's state (by SV - 1)
};

// Fills `out` (cleared first) and returns the DGPS mode for the epoch work's
// tropospheric-mode field. Ages and old flags of the DGPS tables are updated.
int32_t Pos_Build_Diff_Corr(const DiffEpochInput& in, DiffCorrArea* area, DiffCorrSet* out);
