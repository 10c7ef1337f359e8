// The per-channel differential corrections of one epoch, from the RTCM store
// (DGPS mode 1) or from the SBAS stage's per-channel results (mode 2).
#pragma once
#include <cstdint>

#include "engine/sbas/dgps_store.h"
#include "engine/sbas/diff_corr_set.h"

// What the epoch supplies besides the correction area.
struct DiffEpochInput {
  int32_t dgps_mode;    // 0 none, 1 DGPS, 2 SBAS
  uint8_t option_byte;  // correction age limit in s (60 when 0)
  int32_t flag_a;       // SBAS: 0 = ionospheric term required
  uint8_t time_class;
  double tow;  // s
  uint8_t chan_sv[16];
  uint8_t sv_issue[32];  // issue of data of each SV's state (by SV - 1)
};

// Fills `out` (cleared first) and returns the DGPS mode for the epoch work's
// tropospheric-mode field. Ages and old flags of the DGPS tables are updated.
int32_t Pos_Build_Diff_Corr(const DiffEpochInput& in, DiffCorrArea* area, DiffCorrSet* out);
