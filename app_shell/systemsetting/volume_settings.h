// The transmitter's stored state: HKCU\ControlPanel\Volume "FMTrans" and "FMTransFreq". The
// key is opened, never created: without it reads give the defaults and writes do nothing.
#pragma once

#include "ce/types.h"

namespace applets {

struct FmSetting {
  bool on = false;
  int frequency = 882;  // units of 0.1 MHz
};

// Defaults: off; 76.0 MHz when the platform flag "Freq_JPN" is 1, else 88.2 MHz. A stored
// frequency the transmitter cannot take reads as 76.0 MHz.
FmSetting ReadFmSetting();
void WriteFmState(bool on, int frequency);
void WriteFmFrequency(int frequency);

}  // namespace applets
