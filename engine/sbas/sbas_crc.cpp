/*
 * Runs a 24-bit register one message bit at a time, so nbits need not fill whole bytes.
 */
#include "engine/sbas/sbas_crc.h"

uint32_t Sbas_Calc_Crc24q(const uint8_t* data, size_t nbits) {
  uint32_t crc = 0;
  for (size_t i = 0; i < nbits; ++i) {
    const uint32_t bit = (data[i >> 3] >> (7 - (i & 7))) & 1u;
    const uint32_t top = ((crc >> 23) & 1u) ^ bit;
    crc = (crc << 1) & 0xFFFFFFu;
    if (top) crc ^= 0x864CFBu;
  }
  return crc;
}
