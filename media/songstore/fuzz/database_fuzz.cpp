// Fuzz target: any bytes as "_Music.db" through the item reader; every item is taken.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/songstore/library/database_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  songstore::MemoryDatabaseBytes bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  int32_t total = 0;
  songstore::ReadDatabaseItems(bytes, 500, [&](songstore::CFileInfo& item) {
    total += item.m_strTitle.GetLength();
    return true;
  });
  return total < 0;
}
