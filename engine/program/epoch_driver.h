// The per-epoch driver: stages by run state, baseband-control decisions, the timing
// command of the next epoch, the store's periodic save and the output flag.
#pragma once

#include <cstdint>

struct DspLink;
struct EngineContext;
struct EngineSettings;

int ProcessEpoch(EngineContext* ctx);
void Epoch_Send_Next(EngineContext* ctx);
void Epoch_Keep_Time(EngineContext* ctx);
// The baseband's vehicle report (event bit 0x0800, status block byte 9 = 1) sets the settings'
// vehicle flag and diagnostic flag 16 for this epoch, and is taken.
void Epoch_Take_Vehicle_Flag(EngineSettings* settings, DspLink* link);

// The "NEXT" tick and the pulse time of an epoch, as Epoch_Send_Next computes them.
struct EpochNextTiming {
  uint32_t next;      // tick of the next epoch
  uint32_t whole;     // tick of the next whole GPS second (0: no time)
  uint32_t fraction;  // 1/65536 ms
  int32_t steer;      // ms by which the next epoch was moved onto the whole second (0: not moved)
};
// interval: fix interval in ms; timing_tick: the baseband's current tick; fix_tick and t,
// u: the fix's tick, time of week and its uncertainty (s) (has_time false: no time yet).
EpochNextTiming Epoch_Calc_Next(uint32_t interval, uint32_t timing_tick, uint32_t fix_tick, bool has_time, double t,
                                double u, double clock_rate, uint32_t on_time_limit, uint32_t tcxo_hz);
