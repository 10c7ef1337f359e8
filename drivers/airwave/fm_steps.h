// The chip's operations as steps on this process's settings: each ends with 0 at the first
// failed register write, leaving the fields it would set unchanged.
#pragma once

#include <cstdint>

#include "drivers/airwave/fm_chip_settings.h"

// Power pins on, start sequence, stored RF power and bandwidth.
int Fm_Start(FmChipSettings& s);
// Power pins, then standby.
int Fm_Stop(FmChipSettings& s);
int Fm_Set_Frequency(FmChipSettings& s, double mhz);
int Fm_Set_Mode(FmChipSettings& s, int32_t digital);
int Fm_Set_Rf_Power(FmChipSettings& s, int32_t power);
int Fm_Set_Bandwidth(FmChipSettings& s, int32_t bandwidth);
int Fm_Set_Region(FmChipSettings& s, uint8_t region);
int Fm_Set_Mute(FmChipSettings& s, int32_t mute);
