// "_Music.db" and "_MusicCheck.dc": reading, saving and the check data.
#include <array>
#include <cstdint>

#include "ce/files.h"
#include "media/songstore/library/database_reader.h"
#include "media/songstore/library/database_records.h"
#include "media/songstore/library/music_database.h"

namespace songstore {
namespace {

// The database file's buffered reads as the item reader's bytes.
class DatabaseFileBytes : public DatabaseBytes {
 public:
  explicit DatabaseFileBytes(mfc::CDatabaseFile& file) : file_(file) {}
  uint32_t Read(void* buffer, uint32_t count) override { return file_.ReadBuffered(buffer, count); }

 private:
  mfc::CDatabaseFile& file_;
};

bool FileExists(const mfc::CString& path) { return ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES; }

// Replaces target by the finished temporary file in one step.
bool PutInPlace(const mfc::CString& temporary, const mfc::CString& target) {
  ce::SetFileAttributes(target, ce::FILE_ATTRIBUTE_NORMAL);
  if (ce::MoveFileEx(temporary, target, ce::MOVEFILE_REPLACE_EXISTING)) return true;
  ce::DeleteFile(temporary);
  return false;
}

// Decimal text as the C library's wide atoi reads it: blanks, a sign, digits.
int64_t ParseDecimal(const std::array<uint8_t, kCheckReadBytes>& bytes, uint32_t length) {
  uint32_t i = 0;
  auto unit = [&](uint32_t at) -> char16_t { return static_cast<char16_t>(GetWord(bytes.data() + 2 * at)); };
  const uint32_t units = length / 2;
  while (i < units && (unit(i) == u' ' || unit(i) == u'\t')) ++i;
  bool negative = false;
  if (i < units && (unit(i) == u'-' || unit(i) == u'+')) negative = unit(i++) == u'-';
  int64_t value = 0;
  for (; i < units && unit(i) >= u'0' && unit(i) <= u'9' && value < (int64_t{1} << 40); ++i) {
    value = value * 10 + (unit(i) - u'0');
  }
  return negative ? -value : value;
}

}  // namespace

bool CMusicDatabase::ReadDatabase(const mfc::CString& path, int32_t storage) {
  if (!FileExists(path) || !m_DatabaseFile.Open(path, kOpenRead)) return false;
  if (m_DatabaseFile.GetLength() < kMinDatabaseBytes) {
    m_DatabaseFile.Close();
    ReSearchFolder(path, storage);
    return false;
  }
  DatabaseFileBytes bytes(m_DatabaseFile);
  bool any = false;
  const DatabaseStop stop = ReadDatabaseItems(bytes, kMaxItems - m_ItemCount, [&](CFileInfo& read) {
    if (!FileExists(read.m_strFilePath)) return false;  // a vanished song: the folder is scanned again
    auto* item = new CFileInfo;
    item->CopyStrings(read);
    item->m_byStorage = static_cast<uint8_t>(storage);
    m_pItems[static_cast<size_t>(m_ItemCount)] = item;
    IncreaseItemCount(*item);
    any = true;
    return true;
  });
  m_DatabaseFile.Close();
  // A file that fails any check is rebuilt: it holds nothing a scan cannot find again.
  if (stop == DatabaseStop::kBadStart || stop == DatabaseStop::kDamaged || stop == DatabaseStop::kRefused) {
    ReSearchFolder(path, storage);
    return false;
  }
  return any;
}

void CMusicDatabase::WriteItem(mfc::CDatabaseFile& file, const CFileInfo& item) {
  std::array<uint8_t, kFieldRecordBytes> record{};
  PutWord(record.data(), kItemStart);
  file.WriteBuffered(record.data(), 2);
  for (int field = 0; field < kFieldCount; ++field) {
    const mfc::CString& text = item.Field(field);
    if (text.IsEmpty()) continue;
    const int n = text.GetLength() < kMaxFieldUnits ? text.GetLength() : kMaxFieldUnits;
    PutWord(record.data(), static_cast<uint16_t>(kFieldBase + field));
    PutWord(record.data() + 2, static_cast<uint16_t>(n));
    for (int i = 0; i < n; ++i) PutWord(record.data() + 4 + 2 * i, static_cast<uint16_t>(text[i]));
    file.WriteBuffered(record.data(), 4u + 2u * static_cast<ce::UINT>(n));
  }
  PutWord(record.data(), kItemEnd);
  file.WriteBuffered(record.data(), 2);
}

bool CMusicDatabase::SaveDatabase(const mfc::CString& path, int32_t storage) {
  // Written whole under a temporary name, then put in place: a stop half way leaves the old file.
  const mfc::CString temporary = path + u"~";
  ce::SetFileAttributes(temporary, ce::FILE_ATTRIBUTE_NORMAL);
  if (!m_DatabaseFile.Open(temporary, kOpenCreateWrite)) return false;
  for (int32_t i = 0; i < m_ItemCount; ++i) {
    const CFileInfo& item = *m_pItems[static_cast<size_t>(i)];
    if (item.m_byStorage == storage) WriteItem(m_DatabaseFile, item);
  }
  m_DatabaseFile.Close();
  if (m_DatabaseFile.WriteFailed()) {
    ce::DeleteFile(temporary);
    return false;
  }
  if (!PutInPlace(temporary, path)) return false;
  // The check data describe the volume with the new file in place.
  WriteCheckData(path.Left(path.ReverseFind(u'\\') + 1) + kCheckFileName);
  return true;
}

bool CMusicDatabase::QueryFreeBytes(const mfc::CString& checkPath, int32_t& value) {
  const int slash = checkPath.ReverseFind(u'\\');
  uint64_t bytes = 0;
  if (!m_pFreeSpace->FreeBytes(checkPath.Left(slash < 0 ? 0 : slash), bytes)) return false;
  value = static_cast<int32_t>(static_cast<uint32_t>(bytes & 0xFFFFFFFFu));
  return true;
}

bool CMusicDatabase::WriteCheckData(const mfc::CString& checkPath) {
  const mfc::CString temporary = checkPath + u"~";
  ce::SetFileAttributes(temporary, ce::FILE_ATTRIBUTE_NORMAL);
  if (!m_CheckFile.Open(temporary, kOpenCreateWrite)) {
    m_CheckFile.Close();
    return false;
  }
  int32_t free = 0;
  const bool known = QueryFreeBytes(checkPath, free);
  if (known) {
    mfc::CString text;
    text.Format(u"%d", free);
    std::array<uint8_t, 64> bytes{};
    for (int i = 0; i < text.GetLength() && i < 32; ++i) PutWord(bytes.data() + 2 * i, static_cast<uint16_t>(text[i]));
    m_CheckFile.WriteBuffered(bytes.data(), 2u * static_cast<ce::UINT>(text.GetLength()));
  }
  m_CheckFile.Close();
  // An unknown free space leaves an empty check file: the next load scans again.
  const bool placed = !m_CheckFile.WriteFailed() && PutInPlace(temporary, checkPath);
  return known && placed;
}

bool CMusicDatabase::ReadCheckData(const mfc::CString& checkPath) {
  if (!FileExists(checkPath) || !m_CheckFile.Open(checkPath, kOpenRead)) return false;
  std::array<uint8_t, kCheckReadBytes> bytes{};
  const ce::UINT length = m_CheckFile.ReadBuffered(bytes.data(), kCheckReadBytes);
  m_CheckFile.Close();
  if (length < 2) return false;  // an empty check file never matches
  const int64_t stored = ParseDecimal(bytes, length);
  int32_t current = 0;
  if (!QueryFreeBytes(checkPath, current)) return false;
  const int64_t difference = stored - current;
  return (difference < 0 ? -difference : difference) < kCheckTolerance;
}

}  // namespace songstore
