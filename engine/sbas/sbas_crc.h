// CRC-24Q, the parity of an SBAS message (RTCA DO-229): generator 0x1864CFB,
// initial value 0, no reflection, no final xor.
#pragma once
#include <cstddef>
#include <cstdint>

// CRC over `nbits` bits of `data`, most significant bit of data[0] first.
uint32_t Sbas_Calc_Crc24q(const uint8_t* data, size_t nbits);
