// The item reader of "_Music.db": item start words, field records and item end words from a
// byte source, independent of where the bytes come from.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "media/songstore/library/file_info.h"

namespace songstore {

class DatabaseBytes {
 public:
  virtual ~DatabaseBytes() = default;
  // Bytes copied, fewer at the end.
  virtual uint32_t Read(void* buffer, uint32_t count) = 0;
};

class MemoryDatabaseBytes : public DatabaseBytes {
 public:
  explicit MemoryDatabaseBytes(std::string_view bytes) : bytes_(bytes) {}
  uint32_t Read(void* buffer, uint32_t count) override;

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

enum class DatabaseStop { kEnd, kBadStart, kRefused, kFull };

// Reads items until the end, a word other than the item start, maxItems accepted items, or
// an item that accept refuses. Invalid items are dropped and reading goes on.
// accept takes the complete item; false stops the read (kRefused).
DatabaseStop ReadDatabaseItems(DatabaseBytes& bytes, int32_t maxItems, const std::function<bool(CFileInfo&)>& accept);

// One item's field records after its start word; false when the item is invalid.
bool ReadItemFields(DatabaseBytes& bytes, CFileInfo& item);

}  // namespace songstore
