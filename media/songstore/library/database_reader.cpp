#include "media/songstore/library/database_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "media/songstore/library/database_records.h"

namespace songstore {
namespace {

constexpr int kMaxUnits = 256;

bool ReadWord(DatabaseBytes& bytes, uint16_t& word) {
  uint8_t b[2];
  if (bytes.Read(b, 2) != 2) return false;
  word = GetWord(b);
  return true;
}

// Length word 1..256 and exactly that many units; the text ends at its first zero unit.
bool ReadFieldText(DatabaseBytes& bytes, mfc::CString& value) {
  uint16_t length = 0;
  if (!ReadWord(bytes, length) || length < 1 || length > kMaxUnits) return false;
  std::array<uint8_t, 2 * kMaxUnits> text{};
  const uint32_t n = 2u * length;
  if (bytes.Read(text.data(), n) != n) return false;
  std::u16string units;
  for (uint16_t i = 0; i < length; ++i) {
    const auto c = static_cast<char16_t>(GetWord(text.data() + 2 * i));
    if (c == 0) break;
    units.push_back(c);
  }
  value = mfc::CString(std::move(units));
  return true;
}

}  // namespace

uint32_t MemoryDatabaseBytes::Read(void* buffer, uint32_t count) {
  const size_t n = std::min<size_t>(count, bytes_.size() - position_);
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return static_cast<uint32_t>(n);
}

bool ReadItemFields(DatabaseBytes& bytes, CFileInfo& item) {
  // The writer puts the records in field order, each field once, and always ends the item.
  int nextField = 0;
  for (;;) {
    uint16_t w = 0;
    if (!ReadWord(bytes, w)) return false;  // cut inside the item
    if (w == kItemEnd) break;
    if (w < kFieldBase || w >= kFieldBase + kFieldCount) return false;
    const int field = w - kFieldBase;
    if (field < nextField) return false;
    mfc::CString value;
    if (!ReadFieldText(bytes, value)) return false;
    item.Field(field) = value;
    nextField = field + 1;
  }
  // The file name is the path's last part (a path cut to the field limit has lost it).
  const mfc::CString& path = item.m_strFilePath;
  if (!item.m_strFileName.IsEmpty() && path.GetLength() < kMaxUnits &&
      item.m_strFileName != path.Mid(path.ReverseFind(u'\\') + 1)) {
    return false;
  }
  return true;
}

DatabaseStop ReadDatabaseItems(DatabaseBytes& bytes, int32_t maxItems, const std::function<bool(CFileInfo&)>& accept) {
  int32_t accepted = 0;
  while (accepted < maxItems) {
    uint8_t b[2];
    const uint32_t got = bytes.Read(b, 2);
    if (got == 0) return DatabaseStop::kEnd;
    if (got != 2) return DatabaseStop::kDamaged;  // a file cut inside a word
    if (GetWord(b) != kItemStart) return DatabaseStop::kBadStart;
    CFileInfo item;
    if (!ReadItemFields(bytes, item)) return DatabaseStop::kDamaged;
    if (!accept(item)) return DatabaseStop::kRefused;
    ++accepted;
  }
  return DatabaseStop::kFull;
}

}  // namespace songstore
