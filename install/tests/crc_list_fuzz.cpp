// Fuzz target: any bytes as a CRC list file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "install/tallywise/crc_list.h"

// Feeds arbitrary bytes to the CRC list parser, runs the comparison on each parsed line, and traps
// if the parsed parts together exceed the input's length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t total = 0;
  for (const auto& line : tallywise::ParseCrcList(text)) {
    total += line.crcText.size() + line.path.size();
    (void)tallywise::CrcMatches(line.crcText, 0xFFFF);
  }
  if (total > size) __builtin_trap();
  return 0;
}
