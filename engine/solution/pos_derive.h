// Geodetic values of a solution block derived from its ECEF position and velocity.
#pragma once

#include "engine/solution/pos_solution.h"

void Pos_Derive_LLH_Vel(PosSolution* sol);
