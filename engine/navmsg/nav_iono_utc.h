// Subframe 4 page 18: Klobuchar coefficients and UTC parameters.
#pragma once
#include <cstdint>
#include "engine/base/nav_records.h"

// Fills the coefficients and parameters (not their reception times); returns 1.
int32_t Nav_Decode_Iono_UTC(const SubframeWords* sf, IonoParams* iono, UtcParams* utc);
