// Airwave: the FM transmitter chip on the I2C bus ("I2C0:", slave 0x56). Every process that
// loads "Airwave.dll" has its own chip settings, I2C handle and lock.
#pragma once

#include <cstdint>

#include "ce/types.h"

// 1 when the chip was started, tuned to the stored frequency and set to digital input.
int QLM_InitFMT();
// 1 when the chip went to standby.
int QLM_UnInitFMT();
// mode 1: digital audio input; anything else: analogue. 0 before the I2C bus is open.
int QLM_SetFMTMode(int mode);
// RF power, low 4 bits used. 0 before the I2C bus is open.
int QLM_SetFMTRFPower(ce::BYTE power);
// The RF power setting's low 8 bits; 0 before the I2C bus is open.
int QLM_GetFMTRFPower();
// mhz + (tenths mod 10) / 10 MHz; frequencies below 76.0 MHz are refused. 0 before the I2C bus is open.
int QLM_SetFMTFrequency(ce::BYTE mhz, ce::BYTE tenths);
// Region 0 Japan, 1 USA, 2 Europe, 3 none; above 3 as 0.
int QLM_SetLocate(ce::BYTE region);
int QLM_SetMute(int mute);
// "v1.0.0.14".
const ce::WCHAR* QLM_FMTGetVersion();

// Exported, unused: 0.
extern const int32_t nAirwave;

// The module's entry: DLL_PROCESS_ATTACH starts the resume-notification thread, detach ends it.
ce::BOOL Airwave_DllEntry(ce::HINSTANCE module, ce::DWORD reason, ce::LPVOID reserved);
