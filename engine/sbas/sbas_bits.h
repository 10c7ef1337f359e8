// Bit access for SBAS message data: the 212 data bits that follow the 6-bit
// message type, bit 1 = most significant bit of the first data byte.
#pragma once
#include <cstdint>

constexpr int kSbasDataBytes = 27;  // 212 data bits, low nibble of the last byte unused
constexpr int kSbasDataBits = 212;

// Reads `width` (1-32) bits starting at data bit `first` (1-based); the first bit
// read becomes the most significant bit of the result. A field that does not lie
// inside the 27 data bytes reads as 0.
uint32_t Sbas_Get_Bits(int first, int width, const uint8_t* data);

// Sign-extends the low n bits (1-32) of value to 32 bits.
int32_t Util_Sign_Extend(uint32_t value, int n);

// Reads a signed two's-complement field of its own width.
inline int32_t Sbas_Get_Signed(int first, int width, const uint8_t* data) {
  return Util_Sign_Extend(Sbas_Get_Bits(first, width, data), width);
}
