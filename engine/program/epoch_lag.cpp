/*
 * Measures each epoch's lag against a slowly rising minimum and judges from the excess whether it
 * came on time. Epoch_Lag_Note must run first, as the other calls read the sample it left as floor
 * plus excess.
 */
#include "engine/program/epoch_lag.h"

void Epoch_Lag_Reset(EpochLag* lag) { *lag = EpochLag{}; }

void Epoch_Lag_Note(EpochLag* lag, uint32_t host_tick, uint32_t epoch_tick) {
  // The two ticks' difference, as a signed count: each clock wraps at 2^32 ms.
  const int32_t sample = static_cast<int32_t>(host_tick - epoch_tick);
  if (lag->epochs == 0 || sample < lag->floor_ms + kEpochLagRelaxMs) {
    lag->floor_ms = sample;
  } else {
    lag->floor_ms += kEpochLagRelaxMs;
  }
  lag->late_ms = sample - lag->floor_ms;
  if (lag->epochs < kEpochLagWarmUp) ++lag->epochs;
}

bool Epoch_Lag_On_Time(const EpochLag* lag) { return lag->epochs >= kEpochLagWarmUp && lag->late_ms <= kEpochOnTimeMs; }

void Epoch_Lag_Note_Clock_Time(EpochLag* lag) {
  lag->clock_time_lag_ms = lag->floor_ms + lag->late_ms;
  lag->clock_time_checks = kEpochLagWarmUp;
}

int32_t Epoch_Lag_Clock_Time_Late_Ms(EpochLag* lag) {
  if (lag->clock_time_checks == 0) return 0;
  --lag->clock_time_checks;
  const int32_t sample = lag->floor_ms + lag->late_ms;
  if (sample + kEpochOnTimeMs >= lag->clock_time_lag_ms) return 0;
  // Paired at a lag of 2000 and now at 40, this returns 1960; the reference drops to 40, so the
  // same delay is not returned twice.
  const int32_t late = lag->clock_time_lag_ms - sample;
  lag->clock_time_lag_ms = sample;
  return late;
}
