// FM channel numbers: channel 0 is 76.0 MHz, one channel per 50 kHz.
#pragma once

#include <cstdint>

// The channel of f MHz, truncated; false outside the band 76.0 to 108.0 MHz.
bool Fm_Channel_Of(double mhz, uint32_t* channel);
// The chip's two channel registers: 8 (bits 0-7) and 11 (0x60 with bits 8-15).
uint8_t Fm_Channel_Low_Register(uint32_t channel);
uint8_t Fm_Channel_High_Register(uint32_t channel);
// MHz + (tenths mod 10) / 10, as the frequency export computes it.
double Fm_Frequency_Of(uint8_t mhz, uint8_t tenths);
