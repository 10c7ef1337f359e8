// The battery indicator's choice of frame, and the reading of the power status through the
// calls bound from "CoreDll.Dll" (the extended one first).
#pragma once

#include <cstdint>

#include "ce/power.h"
#include "ce/types.h"

namespace kinolet {

struct PowerReading {
  int32_t source = 0;  // 2: extended call answered, 1: only the older one, 0: neither
  uint8_t acLine = 0;
  uint8_t batteryFlag = 0;
  uint8_t percent = 0;
};

// The frame to draw for a strip of frameCount frames; -1 draws nothing.
int32_t BatteryFrame(int32_t frameCount, const PowerReading& reading);
// A 4-frame indicator hides itself on mains (extended source) or while charging (older one).
bool BatteryIndicatorHidden(int32_t frameCount, const PowerReading& reading);

class CPowerStatusReader {
 public:
  CPowerStatusReader();
  ~CPowerStatusReader();
  CPowerStatusReader(const CPowerStatusReader&) = delete;
  CPowerStatusReader& operator=(const CPowerStatusReader&) = delete;

  // Reads the extended status, else the older one; the source tells which answered.
  PowerReading Read();

 private:
  using StatusEx = ce::BOOL (*)(ce::SYSTEM_POWER_STATUS_EX*, ce::BOOL);
  using StatusEx2 = ce::DWORD (*)(ce::SYSTEM_POWER_STATUS_EX2*, ce::DWORD, ce::BOOL);
  ce::HMODULE library_{};
  StatusEx statusEx_ = nullptr;
  StatusEx2 statusEx2_ = nullptr;
};

}  // namespace kinolet
