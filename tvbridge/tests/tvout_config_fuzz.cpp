// Fuzz target: any bytes as "Tvbridge.xml" (both encodings) through the configuration parser.
#include <cstddef>
#include <cstdint>
#include <span>

#include "tvbridge/tvout_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tvbridge::TvOutConfig config;
  const std::u16string text = tvbridge::DecodeConfigText(std::span<const uint8_t>(data, size));
  if (!tvbridge::ParseTvOutConfig(text, config)) {
    const tvbridge::TvOutConfig defaults;
    if (config.port != defaults.port || config.baudRate != defaults.baudRate) __builtin_trap();
  }
  return 0;
}
