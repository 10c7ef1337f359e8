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

enum class DatabaseStop { kEnd, kBadStart, kDamaged, kRefused, kFull };

// Reads items until the end, a word other than the item start, an item that is not as the
// writer writes it (kDamaged), maxItems accepted items, or an item that accept refuses.
// accept takes the complete item; false stops the read (kRefused).
DatabaseStop ReadDatabaseItems(DatabaseBytes& bytes, int32_t maxItems, const std::function<bool(CFileInfo&)>& accept);

// One item's field records after its start word and its end word; false when the item is not
// as the writer writes it: a cut, a word that is neither a field record nor the end, a length
// outside 1..256 or past the end, fields out of order or twice, a file name that is not the
// path's last part.
bool ReadItemFields(DatabaseBytes& bytes, CFileInfo& item);

}  // namespace songstore
