/*
 * Turns receiver time into whole GPS seconds: week 2300 and 10.9 s give 1391040010, an unusable
 * time gives 0.
 */
#include "engine/navdata/nav_data_store.h"

#include <cmath>

#include "engine/base/engine_context.h"
#include "engine/base/engine_constants.h"

int64_t Nav_Get_Now(const RxTime* rx) {
  if (!rx->valid || rx->time_class <= 2 || !std::isfinite(rx->tow) || rx->tow < 0.0 || rx->tow >= kWeekSeconds)
    return 0;
  return static_cast<int64_t>(rx->week) * kSecondsPerWeek + static_cast<int64_t>(rx->tow);
}
