#include "drivers/serialshim/vcom_sentences.h"

#include <cstdint>
#include <cstring>

const char kVcomCannedNoFix[] =
    "$GPGGA,,9000.0000,N,00000.0000,E,0,0,,137.0,M,13.0,M,,*53\r\n"
    "$GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99*30\r\n"
    "$GPRMC,,V,9000.0000,N,00000.0000,E,0.000,0.00,,,N*7D\r\n"
    "$GPVTG,0.00,T,,M,0.000,N,0.000,K,N*32\r\n";
static_assert(sizeof kVcomCannedNoFix - 1 == kVcomCannedNoFixLen, "four canned sentences");

size_t Vcom_Frame_Sentence(const char* body, char* out, size_t cap) {
  size_t len = std::strlen(body);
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
