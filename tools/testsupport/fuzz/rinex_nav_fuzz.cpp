// Fuzz target: the RINEX navigation reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/testsupport/rinex_nav.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RinexNavFile f;
  std::string error;
  Rinex_Parse_Nav(text, &f, &error);
  return 0;
}
