// The stored broadcast ephemeris and almanac of an SV, for the trace, the
// extension exchange and the stages. SV numbers outside 1-32 give 0.
#pragma once

#include "engine/base/engine_context.h"
#include "engine/base/nav_records.h"

// 1 with the stored ephemeris when the SV's ephemeris state is 1 (broadcast), else 0.
int Core_Get_Eph_Words(int sv, RawEphRecord* out);
// The stored almanac when present; returns the almanac state byte.
int Core_Get_Alm_Words(int sv, RawAlmRecord* out);
