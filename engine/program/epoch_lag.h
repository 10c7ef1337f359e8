// How late each epoch reaches the host. The line brings an epoch's reports a few tens of
// milliseconds after its baseband tick; a hold on the line (a stall, a delay) brings those held
// seconds late, in a burst. A GPS time paired with the device's clock (the clock set from a fix,
// the clock offset kept for the next start) is taken only from an epoch that came on time: one
// taken seconds late puts the device's clock, or the next start's time, that far off. The other
// way round, the time a start reads from the device's clock is paired with its first epoch, whose
// hold shows only once the epochs after it come: the time is then moved back by it.
#pragma once

#include <cstdint>

struct EpochLag {
  uint32_t epochs = 0;   // epochs noted since the baseband's ticks started
  int32_t floor_ms = 0;  // the least lag (host tick - baseband tick) of recent epochs
  int32_t late_ms = 0;   // how far the last epoch's lag lies above the floor
  // The time read from the device's clock at a start: the lag of the epoch it was paired with, and
  // how many epochs after it may still show that epoch was held up.
  int32_t clock_time_lag_ms = 0;
  uint32_t clock_time_checks = 0;
};

// The floor rises this much an epoch, so that it follows the two clocks' drift and forgets an
// old minimum.
inline constexpr int32_t kEpochLagRelaxMs = 1;
// An epoch at most this far above the floor came on time (the engine's own processing varies by
// about a tenth of a second).
inline constexpr int32_t kEpochOnTimeMs = 250;
// Epochs that lay the floor before any is taken as on time: a hold from the first epoch on is
// seen only once the epochs after it come.
inline constexpr uint32_t kEpochLagWarmUp = 5;
// The best time class a time kept by the device's clock is given (a second or so): one read from
// the satellites is better.
inline constexpr int32_t kClockTimeClassMax = 5;

// The baseband's ticks start over (a re-initialisation).
void Epoch_Lag_Reset(EpochLag* lag);
// Notes an epoch of baseband tick `epoch_tick` taken at host tick `host_tick`.
void Epoch_Lag_Note(EpochLag* lag, uint32_t host_tick, uint32_t epoch_tick);
// Whether the last epoch noted came on time.
bool Epoch_Lag_On_Time(const EpochLag* lag);
// The engine paired the device's clock with the last epoch noted (a start's time).
void Epoch_Lag_Note_Clock_Time(EpochLag* lag);
// After an epoch is noted: how many milliseconds later than this one the epoch the device's clock
// was paired with came (a burst of epochs held up on the line from the start's first on), by which
// the time taken then runs ahead; 0 when it came as these do, or the epochs that could show it
// have passed.
int32_t Epoch_Lag_Clock_Time_Late_Ms(EpochLag* lag);
