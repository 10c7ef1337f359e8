// Fuzz target: any bytes as a package manifest; every accepted path is absolute and plain.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "install/cabinet/cabinet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto placements = cabinet::ParseManifest(text, nullptr);
  if (!placements) return 0;
  for (const auto& p : *placements) {
    if (p.devicePath.empty() || p.devicePath[0] != '\\' || p.devicePath.find("\\..") != std::string::npos) {
      __builtin_trap();
    }
  }
  return 0;
}
