// Words of "_Music.db": item start and end markers and the field records between them.
#pragma once

#include <cstdint>

namespace songstore {

inline constexpr uint16_t kItemStart = 0xA0F0;
inline constexpr uint16_t kItemEnd = 0xA0F1;
inline constexpr uint16_t kFieldBase = 0xA000;
inline constexpr uint32_t kOpenRead = 0x0000;
inline constexpr uint32_t kOpenCreateWrite = 0x1001;
inline constexpr uint32_t kMinDatabaseBytes = 5;
inline constexpr uint32_t kCheckReadBytes = 512;
// The staging record of one field: field word, length word and 256 units.
inline constexpr uint32_t kFieldRecordBytes = 4 + 2 * 256;
static_assert(kFieldRecordBytes == 516);

inline void PutWord(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value & 0xFF);
  at[1] = static_cast<uint8_t>(value >> 8);
}
inline uint16_t GetWord(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

}  // namespace songstore
