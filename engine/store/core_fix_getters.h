// Getters of the fix record's clock, velocity, accuracy and channel figures.
// Without a fix record every output reads 0 and the result is 0.
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"

constexpr int kCoreSummaryChans = 16;
constexpr int kCoreSummaryAcc = 10;

// Summary of the fix: positions and velocities in fixed point, grades, status bytes
// and ten accuracy words.
struct CoreFixSummary {
  int32_t lat;         // 1e-7 degrees
  int32_t lon;         // 1e-7 degrees
  int32_t height;      // cm above the ellipsoid
  int32_t vel_ned[3];  // mm/s north, east, down
  uint8_t pos_grade;   // 0-5
  uint8_t vel_grade;   // 0-5
  uint8_t fix_mode;
  uint8_t valid;
  uint8_t differential;
  uint8_t sv_used;     // channels used in the fix
  uint8_t time_class;  // 0-11
  uint8_t source_byte;
  uint16_t acc[kCoreSummaryAcc];  // north, east, horizontal, vertical, 3-D, clock, time (dm);
                                  // speed (cm/s), heading (0.1 degree), drift (cm/s); 65535 at most
};

// Per channel of the fix.
struct CoreChanSummary {
  uint8_t source_byte;
  uint8_t sv[kCoreSummaryChans];
  int32_t state[kCoreSummaryChans];
  uint8_t level[kCoreSummaryChans];      // smoothed, dB-Hz
  uint8_t chan_byte[kCoreSummaryChans];  // second level byte
  int16_t lock[kCoreSummaryChans];
  uint8_t used[kCoreSummaryChans];
};

// Clock bias (s) and drift (s/s); clock-bias, time and drift accuracies in ns (ns/s).
int Core_Get_Fix_Clock(const EngineContext* ctx, double clock[2], float acc_ns[3]);
// ECEF velocity (m/s) and the time accuracy figure.
int Core_Get_Fix_Velocity(const EngineContext* ctx, float vel[3], float* time_acc);
// Output speed (m/s), course (degrees), third ECEF velocity component, time and speed accuracies.
int Core_Get_Fix_Misc(const EngineContext* ctx, float* speed, float* course, float* vel_z, float* time_acc,
                      float* speed_acc);
int Core_Get_Fix_Summary(const EngineContext* ctx, CoreFixSummary* out);
int Core_Get_Chan_Summary(const EngineContext* ctx, CoreChanSummary* out);
