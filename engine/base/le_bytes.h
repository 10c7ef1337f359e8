// Little-endian field access on byte buffers (stored files and link records).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

// Building the value from single bytes works at any alignment and on any host byte order: 34 12
// reads as 0x1234.
inline uint16_t Le_Get_U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Le_Get_U24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
}
// Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more would
// be shifted into the sign bit.
inline uint32_t Le_Get_U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
// The same 16 bits are read as two's complement, so FE FF gives -2.
inline int16_t Le_Get_I16(const uint8_t* p) { return static_cast<int16_t>(Le_Get_U16(p)); }
inline int32_t Le_Get_I32(const uint8_t* p) { return static_cast<int32_t>(Le_Get_U32(p)); }
inline uint64_t Le_Get_U64(const uint8_t* p) {
  return static_cast<uint64_t>(Le_Get_U32(p)) | (static_cast<uint64_t>(Le_Get_U32(p + 4)) << 32);
}
// The bit pattern is reinterpreted, not converted as a number: 00 00 80 3F gives 1.0.
inline float Le_Get_F32(const uint8_t* p) { return std::bit_cast<float>(Le_Get_U32(p)); }
inline double Le_Get_F64(const uint8_t* p) { return std::bit_cast<double>(Le_Get_U64(p)); }

inline void Le_Put_U16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
// Bits 31-24 of v are dropped: 0x12345678 is stored as 78 56 34 and reads back as 0x345678.
inline void Le_Put_U24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}
inline void Le_Put_U32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void Le_Put_I16(uint8_t* p, int16_t v) { Le_Put_U16(p, static_cast<uint16_t>(v)); }
inline void Le_Put_I32(uint8_t* p, int32_t v) { Le_Put_U32(p, static_cast<uint32_t>(v)); }
// The low half goes first, so the eight bytes run from least to most significant.
inline void Le_Put_U64(uint8_t* p, uint64_t v) {
  Le_Put_U32(p, static_cast<uint32_t>(v));
  Le_Put_U32(p + 4, static_cast<uint32_t>(v >> 32));
}
inline void Le_Put_F32(uint8_t* p, float v) { Le_Put_U32(p, std::bit_cast<uint32_t>(v)); }
inline void Le_Put_F64(uint8_t* p, double v) { Le_Put_U64(p, std::bit_cast<uint64_t>(v)); }
