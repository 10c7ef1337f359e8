/*
 * Converts megahertz to channel numbers and splits a channel over two registers. For 100.0 MHz,
 * 100 x 20 - 1520 = 480 = 0x1E0, so the low register gets 0xE0 and the high one 0x61.
 */
#include "drivers/airwave/fm_channel.h"

#include <cmath>

namespace {

constexpr double kTopChannel = 640.0;  // 108.0 MHz

}  // namespace

bool Fm_Channel_Of(double mhz, uint32_t* channel) {
  const double raw = mhz * 20.0 - 1520.0;
  // NaN passes both range comparisons, so isfinite must keep it from the integer cast.
  if (!std::isfinite(raw) || raw < 0.0 || raw > kTopChannel) return false;
  *channel = static_cast<uint32_t>(static_cast<int64_t>(raw));
  return true;
}

uint8_t Fm_Channel_Low_Register(uint32_t channel) { return static_cast<uint8_t>(channel & 0xFF); }

uint8_t Fm_Channel_High_Register(uint32_t channel) { return static_cast<uint8_t>(0x60 | ((channel >> 8) & 0xFF)); }

double Fm_Frequency_Of(uint8_t mhz, uint8_t tenths) { return mhz + (tenths % 10) * 0.1; }
