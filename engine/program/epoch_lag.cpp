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
