// The atmosphere's delay of one range, for a solve of an epoch's raw ranges.
#pragma once

#include "engine/base/nav_records.h"

// What a solve takes off its ranges: the troposphere's model delay always, the broadcast
// ionosphere's when its parameters are known.
struct PosAtmosphere {
  const IonoParams* iono;  // null: the broadcast ionosphere is not known
};

// Delay (m) of a range received at pos (ECEF, m) from the direction los (unit ECEF vector from
// the receiver to the satellite) at time of week tow (s). 0 where pos lies below any ground.
float Pos_Range_Delay(const PosAtmosphere* atm, const double pos[3], const double los[3], double tow);
