/*
 * Gives receiver time as whole seconds from week 0, or 0 when the time cannot be used.
 */
#include "engine/measure/nav_data_store.h"

#include <cmath>

#include "engine/host/engine_context.h"

int64_t Nav_Get_Now(const RxTime* rx) {
  if (!rx->valid || rx->time_class <= 2 || !std::isfinite(rx->tow) || rx->tow < 0.0 || rx->tow >= 604800.0) return 0;
  return static_cast<int64_t>(rx->week) * 604800 + static_cast<int64_t>(rx->tow);
}
