/*
 * Holds the canned no-fix sentences and completes a command body with its checksum and line end.
 */
#include "drivers/serialshim/vcom_sentences.h"

#include <cstdint>
#include <cstring>

const char kVcomCannedNoFix[] =
    "$GPGGA,,,,,,0,0,,,,,,,*56\r\n"
    "$GPGSA,A,1,,,,,,,,,,,,,,,*1E\r\n"
    "$GPRMC,,V,,,,,,,,,N*7F\r\n"
    "$GPVTG,,T,,M,,N,,K,N*2C\r\n";
static_assert(sizeof kVcomCannedNoFix - 1 == kVcomCannedNoFixLen, "four canned sentences");

size_t Vcom_Frame_Sentence(const char* body, char* out, size_t cap) {
  size_t len = std::strlen(body);
  // The five extra bytes are "*", two digits, CR and LF; no terminating zero is written.
  // "$PNVQ101" becomes 13 bytes ending in "*29".
  if (len == 0 || body[0] != '$' || len + 5 > cap) return 0;
  uint8_t sum = 0;
  for (size_t i = 1; i < len; ++i) sum ^= static_cast<uint8_t>(body[i]);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::memcpy(out, body, len);
  out[len] = '*';
  out[len + 1] = kHex[sum >> 4];
  out[len + 2] = kHex[sum & 0x0F];
  out[len + 3] = '\r';
  out[len + 4] = '\n';
  return len + 5;
}
