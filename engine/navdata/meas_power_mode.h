// Receiver power mode: duty-cycled tracking only while the navigation data is complete
// and fresh enough; continuous tracking whenever data is still to be collected.
#pragma once
#include <cstdint>

struct ChanMeasSet;
struct NavDataStore;

struct MeasPowerIn {
  uint8_t mode_flags;   // engine mode flags (bits 0x01, 0x80)
  uint8_t op_flags_hi;  // high byte of the operating-mode flags
  int32_t rx_mode;      // current receiver mode level 0-5
  int64_t now;          // GPS seconds: week * 604800 + whole seconds of week
  const NavDataStore* nav;
  const ChanMeasSet* meas;
  const int8_t* elev;  // 32 elevations, degrees, -99 unknown
};

struct MeasPowerOut {
  int8_t set_level;  // level to send with Core_Set_Rx_Mode, -1 none
  uint32_t period;   // ms, with set_level
  int8_t flag29;     // diagnostic flag 29: -1 unchanged, 0 clear, 1 set
};

void Meas_Decide_Power_Mode(const MeasPowerIn* in, MeasPowerOut* out);
