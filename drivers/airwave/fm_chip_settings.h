// The chip settings one process keeps, and their image under HKCU\ControlPanel\FMT.
#pragma once

#include <cstdint>

#include "ce/types.h"

struct FmChipSettings {
  double frequencyMhz = 92.1;
  int32_t digital = 1;       // FMTDigital
  int32_t power = 0x45;      // FMTPower, low 8 bits used
  int32_t bandwidth = 0xB9;  // FMTBandWidth, low 8 bits used
  int32_t current = 0;       // FMTCurrent, low 2 bits used
  int32_t mute = 0;          // FMTTransmitMode, never written
  ce::HANDLE i2c = ce::INVALID_HANDLE_VALUE;
  ce::HANDLE lock = ce::INVALID_HANDLE_VALUE;
  ce::HANDLE thread = ce::INVALID_HANDLE_VALUE;
  ce::HANDLE stop = ce::INVALID_HANDLE_VALUE;  // wakes the notification thread to end
  ce::HANDLE queue = ce::INVALID_HANDLE_VALUE;
  ce::HANDLE notifications = ce::INVALID_HANDLE_VALUE;
  ce::DWORD gpioAddress = 0xB2100000u;
};

// Mask bits of the registry values.
inline constexpr ce::DWORD kFmtPowerBit = 0x02;
inline constexpr ce::DWORD kFmtBandwidthBit = 0x04;
inline constexpr ce::DWORD kFmtCurrentBit = 0x08;
inline constexpr ce::DWORD kFmtDigitalBit = 0x10;
inline constexpr ce::DWORD kFmtMuteBit = 0x20;

// This process's settings.
FmChipSettings& Fm_Settings();

// Reads the selected values into the settings (a missing value leaves its field); nothing
// when the key does not exist.
void Fm_Registry_Read(FmChipSettings& s, ce::DWORD mask);
// Creates the key when missing and writes the selected values.
void Fm_Registry_Write(const FmChipSettings& s, ce::DWORD mask);
