// Fuzz target: any bytes as an MP3 file through both ID3 readers, in a single-byte and a
// double-byte code page.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/songstore/tags/id3_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (uint32_t codePage : {1252u, 932u}) {
    songstore::MemoryTagSource source(bytes);
    songstore::TagTexts texts;
    songstore::ReadId3Tags(source, codePage, texts);
    songstore::ReadId3v2(source, codePage, texts);
  }
  return 0;
}
