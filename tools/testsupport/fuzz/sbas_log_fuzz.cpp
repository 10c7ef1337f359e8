// Fuzz target: the SBAS message log reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/testsupport/sbas_log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<SbasLogEntry> log;
  int malformed = 0;
  // The malformed count is not looked at: whatever entries were read go through both extraction
  // and frame building, into buffers of 27 and 32 bytes.
  SbasLog_Parse_Text(text, &log, &malformed);
  for (const SbasLogEntry& e : log) {
    uint8_t d[27];
    uint8_t frame[32];
    SbasLog_Extract_Data(e, d);
    SbasLog_Build_Frame(e, frame);
  }
  return 0;
}
