// Geoid separation from a 10-degree grid.
#pragma once
#include "engine/timegeo/geo_datum.h"

double Geo_Get_Geoid_Sep(const GeoLLH* llh);
