// Predicted code timing of one SV: one slot of the search plan, one baseband channel.
// Its fields are sent to the baseband in the channel programme, so the layout is fixed.
#pragma once
#include <cstddef>
#include <cstdint>

// GPS code timing: a transmit time is a count of 1.5 s periods, a chip count within the period
// and a fraction of a chip in 2^-16 units.
constexpr int32_t kCodeChipsPerMs = 1023;
constexpr int32_t kCodeChipsPerPeriod = 1534500;  // chips in 1.5 s
constexpr int32_t kCodePeriodsPerWeek = 403200;
constexpr double kCodeL1Hz = 1575420000.0;  // the L1 carrier: 1540 cycles a chip

struct CodeTimingRec {
  int32_t tick;             // 0: ms tick at which the prediction holds
  uint8_t valid;            // 4
  uint8_t sv;               // 5
  uint8_t eph_state;        // 6: 0 none, 1 broadcast, 2 extended
  uint8_t confidence;       // 7: 0, 2 or 3
  uint8_t travel_time;      // 8: half-milliseconds
  uint8_t synced;           // 9: range known within 120 km
  uint16_t doppler_window;  // 10: Hz
  int16_t doppler_rate;     // 12: Hz/ms in 2^-16 units
  int16_t doppler;          // 14: Hz
  uint16_t code_window;     // 16: chips
  uint16_t pad18;           // 18
  int32_t period_count;     // 20: 1.5 s periods
  int32_t chip_count;       // 24: chips within the period
};
static_assert(sizeof(CodeTimingRec) == 28);
static_assert(offsetof(CodeTimingRec, doppler_window) == 10);
static_assert(offsetof(CodeTimingRec, doppler) == 14);
static_assert(offsetof(CodeTimingRec, code_window) == 16);
static_assert(offsetof(CodeTimingRec, period_count) == 20);
static_assert(offsetof(CodeTimingRec, chip_count) == 24);
