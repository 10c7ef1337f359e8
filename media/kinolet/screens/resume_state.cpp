/*
 * Stores and restores the last played path and position as one small binary record. Save encodes
 * the record, writes it to a temporary file and renames that over the target, so a failed write
 * leaves the earlier record in place. Load reads a bounded number of bytes and leaves validation
 * to Decode. Encode and Decode must agree on the layout, and both use the little-endian helpers,
 * whatever the processor's byte order.
 */
#include "media/kinolet/screens/resume_state.h"

#include "ce/files.h"
#include "ce/kernel.h"
#include "media/kinolet/services/app_path.h"

namespace kinolet {
namespace {

constexpr ce::DWORD kWritableAttributes = 0xA0;  // normal and archive
constexpr ce::DWORD kStoredAttributes = 0x05;    // read-only and system
constexpr size_t kHeaderBytes = 4;
constexpr size_t kPositionBytes = 8;
// 4 + 518 + 8 = 530 bytes, the largest valid record; Load reads no more than this.
constexpr ce::DWORD kMaxFileBytes = kHeaderBytes + ResumeState::kMaxPathBytes + kPositionBytes;

void PutLe(std::vector<uint8_t>& out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t GetLe(const std::vector<uint8_t>& in, size_t at, int bytes) {
  uint64_t v = 0;
  // Widened before the shift, because a byte promotes to int and shifting that by 32 or more is
  // undefined.
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(in[at + static_cast<size_t>(i)]) << (8 * i);
  return v;
}

bool WriteAll(const std::u16string& name, const std::vector<uint8_t>& bytes) {
  const ce::HANDLE file =
      ce::CreateFile(name.c_str(), ce::GENERIC_WRITE, ce::FILE_SHARE_READ, nullptr, ce::CREATE_ALWAYS, 0, ce::HANDLE{});
  if (file == ce::INVALID_HANDLE_VALUE) return false;
  ce::DWORD written = 0;
  // A short write counts as failure, and the flush comes before the rename so that the data is
  // written out before it replaces the old record.
  const bool ok = ce::WriteFile(file, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &written, nullptr) &&
                  written == bytes.size() && ce::FlushFileBuffers(file);
  ce::CloseHandle(file);
  return ok;
}

}  // namespace

std::vector<uint8_t> ResumeState::Encode(const ResumeRecord& record) {
  std::vector<uint8_t> out;
  // The length counts bytes: a two-character path stores 4, and the record takes 4 + 4 + 8 = 16
  // bytes.
  PutLe(out, record.path.size() * 2, 4);
  for (char16_t c : record.path) PutLe(out, c, 2);
  PutLe(out, static_cast<uint64_t>(record.position), 8);
  return out;
}

std::optional<ResumeRecord> ResumeState::Decode(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kHeaderBytes) return std::nullopt;
  const uint64_t n = GetLe(bytes, 0, 4);
  // The limit on n is checked before n is used as an offset. Bytes after the position are ignored.
  if (n > kMaxPathBytes || n % 2 != 0 || bytes.size() < kHeaderBytes + n + kPositionBytes) return std::nullopt;
  ResumeRecord record;
  for (size_t i = 0; i < n; i += 2) record.path.push_back(static_cast<char16_t>(GetLe(bytes, kHeaderBytes + i, 2)));
  // The reader stops at a terminator inside the path.
  record.path.resize(std::char_traits<char16_t>::length(record.path.c_str()));
  // Located by the stored n, not by the path's length, which may just have been shortened. Eight
  // 0xFF bytes come back as -1.
  record.position = static_cast<int64_t>(GetLe(bytes, kHeaderBytes + n, 8));
  return record;
}

bool ResumeState::Save(const std::u16string& file, const ResumeRecord& record) {
  // A path of 259 units fits exactly; 260 would need 520 bytes and is refused.
  if (record.path.empty() || record.path.size() * 2 > kMaxPathBytes) return false;
  const std::u16string temporary = file + u".tmp";
  if (!WriteAll(temporary, Encode(record))) {
    ce::DeleteFile(temporary.c_str());
    return false;
  }
  if (ce::GetFileAttributes(file.c_str()) != ce::INVALID_FILE_ATTRIBUTES) {
    // An earlier Save left the file read-only, and replacing a read-only file fails.
    ce::SetFileAttributes(file.c_str(), kWritableAttributes);
  }
  if (!ce::MoveFileEx(temporary.c_str(), file.c_str(), ce::MOVEFILE_REPLACE_EXISTING)) {
    ce::DeleteFile(temporary.c_str());
    return false;
  }
  ce::SetFileAttributes(file.c_str(), kStoredAttributes);
  return true;
}

std::optional<ResumeRecord> ResumeState::Load(const std::u16string& file) {
  const ce::HANDLE handle =
      ce::CreateFile(file.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (handle == ce::INVALID_HANDLE_VALUE) return std::nullopt;
  const ce::DWORD size = ce::GetFileSize(handle, nullptr);
  std::vector<uint8_t> bytes;
  // An empty file is rejected before the buffer is sized and read.
  bool ok = size != ce::INVALID_FILE_SIZE && size > 0;
  if (ok) {
    bytes.resize(size < kMaxFileBytes ? size : kMaxFileBytes);
    ce::DWORD got = 0;
    ok = ce::ReadFile(handle, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &got, nullptr) && got == bytes.size();
  }
  ce::CloseHandle(handle);
  if (!ok) return std::nullopt;
  return Decode(bytes);
}

std::u16string ResumeState::DefaultPath() { return CAppPath::GetAppDir() + u"\\" + kFileName; }

}  // namespace kinolet
