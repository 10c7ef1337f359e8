// Fuzz target: the RINEX navigation reader on arbitrary text, and the encoder on every record
// and header the range checks let through (the assistance source's path).
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RinexNavFile f;
  std::string error;
  if (!Rinex_Parse_Nav(text, &f, &error)) return 0;
  for (const RinexNavEph& e : f.eph) {
    RawEphRecord rec{};
    if (NavEnc_Rinex_Fits(e, nullptr)) NavEnc_Raw_Eph_From_Rinex(e, 1000, &rec);
  }
  NavEncIonoUtc utc;
  if (NavEnc_Header_Fits(f.header, nullptr)) NavEnc_Utc_From_Header(f.header, &utc);
  return 0;
}
