// The platform's 172-byte time-zone record as the registry keeps it (little-endian).
#pragma once

#include <cstdint>

#include "ce/systime.h"

static_assert(sizeof(ce::TIME_ZONE_INFORMATION) == 172);
ce::TIME_ZONE_INFORMATION Time_Zone_Decode(const uint8_t* bytes172);
void Time_Zone_Encode(const ce::TIME_ZONE_INFORMATION& zone, uint8_t* bytes172);
