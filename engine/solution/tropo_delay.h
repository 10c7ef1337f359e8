// Tropospheric zenith delay and elevation mapping.
#pragma once
#include <cstdint>

#include "engine/timegeo/geo_local.h"

// The model the solution takes: a standard atmosphere's delay falling with the height.
constexpr int32_t kTropoModel = 3;

// Zenith delay (m) of model 0-4 at height h (m); -9999 for an unknown model.
float Tropo_Calc_Zenith_Delay(int32_t model, float height);
// Dry mapping factor for an elevation (sine and cosine used).
float Tropo_Calc_Mapping(const ElAzAngle* el);
