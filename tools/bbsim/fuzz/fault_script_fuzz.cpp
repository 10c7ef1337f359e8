// Fuzz target: the simulator's fault script reader and the command parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/bbsim/bb_faults.h"
#include "tools/bbsim/bb_frames.h"

// Feeds one input to both parsers: as script text, whose faults are then applied to the same
// bytes, and byte by byte as commands. Results are ignored; only crashes and sanitizer reports
// matter.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<bbsim::Fault> faults;
  std::string error;
  bbsim::ParseFaultScript(std::string(reinterpret_cast<const char*>(data), size), &faults, &error);
  std::vector<uint8_t> bytes(data, data + size);
  bbsim::ApplyByteFaults(faults, true, 100, 0, &bytes);
  bbsim::CommandParser parser;
  bbsim::Command c;
  for (size_t i = 0; i < size; ++i) parser.Feed(data[i], &c);
  return 0;
}
