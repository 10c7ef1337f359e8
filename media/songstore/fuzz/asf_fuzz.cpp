// Fuzz target: any bytes as a WMA file through the ASF header walk.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/songstore/tags/asf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  songstore::MemoryTagSource source(std::string_view(reinterpret_cast<const char*>(data), size));
  songstore::TagTexts texts;
  songstore::ReadAsfTags(source, texts);
  return 0;
}
