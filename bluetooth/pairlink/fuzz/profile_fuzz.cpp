// Fuzz target: the dial-up profile reader on a file's bytes (UTF-16 after FF FE, else 8-bit).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bluetooth/pairlink/cfg_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CCfgInfo cfg;
  cfg.ReadConfigBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
