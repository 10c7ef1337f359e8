// Values derived from the solution's ECEF position and velocity.
#pragma once

#include "engine/solution/pos_solution.h"

// Latitude, longitude and height (WGS-84), geoid separation, ECEF-to-local rotation and cos
// latitude, local velocity, horizontal and 3-D speed and heading of the block.
void Pos_Derive_LLH_Vel(PosSolution* sol);
