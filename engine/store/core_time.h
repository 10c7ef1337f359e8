// Receiver-time accessors of the engine context.
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"
#include "engine/base/nav_records.h"

// Time-uncertainty class (0-11) of an uncertainty in microseconds.
int Core_Time_Class_Of(double microseconds);
// Upper bound in microseconds of a class (class 0: no bound).
double Core_Time_Class_Bound(int time_class);

int Core_Set_Time_Aid(EngineContext* ctx, int week, double tow, double uncertainty_s, uint32_t tick);

// Full week of a week count modulo 256 (the UTC page's WNt and WNLSF): the one within 128 weeks
// of the given week, either side.
int64_t Time_Nearest_Week_Mod256(int32_t week_mod256, int32_t week);
// GPS minus UTC in seconds at a week and time of week: from the UTC page's parameters, or
// without them (utc null) the leap seconds in force at that time.
double Time_Calc_UTC_Offset(const UtcParams* utc, int week, double tow);
// The satellites' UTC page the engine holds: false, out untouched, before one has come.
bool Core_Get_UTC_Params(const EngineContext* ctx, UtcParams* out);
int Core_Get_UTC_Offset(const EngineContext* ctx, double* out);
// Whether the whole GPS second of (week, tow) is a leap second inserted into UTC (23:59:60): the
// count in force steps up by one at the next second.
bool Time_Is_Inserted_Leap_Second(const UtcParams* utc, int week, double tow);
