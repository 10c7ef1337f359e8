/*
 * Computes the CRC a byte at a time through a 256-entry table that is built at compile time.
 */
#include "app_shell/shellcommon/crc16.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
  std::array<uint16_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t v = i;
    for (int bit = 0; bit < 8; ++bit) v = (v & 1u) ? (v >> 1) ^ 0xA001u : v >> 1;
    table[i] = static_cast<uint16_t>(v);
  }
  return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();
// Entry 128 shifts right seven times to reach 1, and the eighth step turns that into 0xA001.
static_assert(kTable[1] == 0xC0C1 && kTable[128] == 0xA001);

}  // namespace

// The result can be passed back in as crc, so data fed in pieces gives the same value as one call
// over the whole.
uint16_t Crc16Update(const uint8_t* data, size_t length, uint16_t crc) {
  for (size_t i = 0; i < length; ++i) crc = static_cast<uint16_t>(kTable[(data[i] ^ crc) & 0xFFu] ^ (crc >> 8));
  return crc;
}

uint16_t Crc16(const uint8_t* data, size_t length) { return Crc16Update(data, length, 0xFFFF); }
