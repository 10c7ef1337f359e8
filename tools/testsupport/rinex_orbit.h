// Broadcast orbit and clock of a RINEX navigation record by IS-GPS-200: the simulator's model
// and the tests' independent oracle of the engine's satellite states.
#pragma once

#include "tools/testsupport/rinex_nav.h"

// ECEF position (m, at the time, Earth-fixed axes of that time) and L1 C/A clock offset (s,
// relativity and TGD included) of the SV at GPS time (week, sow).
void Rinex_Sv_Position(const RinexNavEph& e, int week, double sow, double pos[3], double* clock);
