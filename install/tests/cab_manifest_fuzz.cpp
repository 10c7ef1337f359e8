// Fuzz target: any bytes as a package manifest; every accepted path is absolute and plain
// (no empty, "." or ".." component; a name such as "..x.exe" is a plain name).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "install/cabinet/cabinet.h"

namespace {

bool PlainAbsolute(std::string_view path) {
  if (path.empty() || path[0] != '\\') return false;
  size_t start = 1;
  for (;;) {
    const size_t end = path.find('\\', start);
    const std::string_view part =
        path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto placements = cabinet::ParseManifest(text, nullptr);
  if (!placements) return 0;
  for (const auto& p : *placements) {
    if (!PlainAbsolute(p.devicePath)) __builtin_trap();
  }
  return 0;
}
