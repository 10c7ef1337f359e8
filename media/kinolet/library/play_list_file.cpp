/*
 * Stores play lists as a file of little-endian fields behind a magic string and a version. Reading
 * loads the whole file, checks its tree and then serves the Read methods from data_ at offset_.
 * Writing gathers fields in pending_ and sends them in chunks to a temporary file, which Close
 * puts in place of the old one, so a save counts only once Close returns true. OpenMemory writes
 * the same bytes without a file, for TakeWritten to collect.
 */
#include "media/kinolet/library/play_list_file.h"

#include <cstring>

#include "ce/files.h"
#include "ce/kernel.h"
#include "media/kinolet/library/play_list_tree.h"

namespace kinolet {

namespace {

// Builds the value byte by byte, so the result does not depend on the host's byte order: 34 12
// gives 0x1234. n is at most 8.
uint64_t LoadLe(const uint8_t* p, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

void StoreLe(uint8_t* p, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

CPlayListFile::~CPlayListFile() { Close(); }

size_t CPlayListFile::MinItemBytes(int32_t version) {
  if (version < 1) return 0;
  // The sum of the fixed field widths: 74 bytes, and 90 from version 3. It must change together
  // with the record layout.
  const size_t base = 4 + 4 + 8 + 8 + 4 + 4 + 5 * 4 + 8 + 4 * 2 + 4 + 2;
  return version >= 3 ? base + 4 * 4 : base;
}

size_t CPlayListFile::MinListBytes(int32_t version) { return version < 1 ? 1 + 4 + 4 : 4 + 4 + 4 + 1 + 1 + 4 + 4; }

std::u16string CPlayListFile::PathIn(const char16_t* folder, const char16_t* name) {
  std::u16string dir = folder != nullptr ? folder : u"";
  if (dir.empty() || dir.back() != u'\\') dir += u'\\';
  return dir + name;
}

bool CPlayListFile::Exists(const char16_t* folder) {
  const std::u16string path = PathIn(folder, kFileName);
  // The temporary name counts too, even if that file was cut short, so Open can still fail after
  // this returns true.
  return ce::GetFileAttributes(path.c_str()) != ce::INVALID_FILE_ATTRIBUTES ||
         ce::GetFileAttributes((path + u".new").c_str()) != ce::INVALID_FILE_ATTRIBUTES;
}

std::u16string CPlayListFile::SourceIn(const char16_t* folder) {
  // A save stopped between removing the old file and renaming the new one leaves only the new
  // file under its temporary name; one stopped while writing the first file ever leaves only
  // part of it there.
  const std::u16string path = PathIn(folder, kFileName);
  const std::u16string temporary = path + u".new";
  if (ce::GetFileAttributes(path.c_str()) == ce::INVALID_FILE_ATTRIBUTES &&
      ce::GetFileAttributes(temporary.c_str()) != ce::INVALID_FILE_ATTRIBUTES) {
    return temporary;
  }
  return path;
}

bool CPlayListFile::BackUp(const char16_t* folder) {
  const std::u16string source = SourceIn(folder);
  const std::u16string backup = PathIn(folder, kBackupName);
  // A backup copied from a hidden file is hidden as well, and CopyFile does not overwrite a hidden
  // target, so the attributes are reset first.
  ce::SetFileAttributes(backup.c_str(), ce::FILE_ATTRIBUTE_ARCHIVE);
  return ce::CopyFile(source.c_str(), backup.c_str(), ce::FALSE) != 0;
}

bool CPlayListFile::ReadAll(const std::u16string& path, std::string& bytes, bool& tooBig) {
  tooBig = false;
  const ce::HANDLE file =
      ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) return false;
  char chunk[8192];
  for (;;) {
    ce::DWORD got = 0;
    // A failed read ends the loop just like the end of the file; OpenBytes then judges whether the
    // bytes are whole. The size is tested after each chunk, so bytes can pass the limit by up to
    // one chunk.
    if (!ce::ReadFile(file, chunk, sizeof chunk, &got, nullptr) || got == 0) break;
    bytes.append(chunk, got);
    if (bytes.size() > kMaxFileBytes) {
      tooBig = true;
      break;
    }
  }
  ce::CloseHandle(file);
  return true;
}

// True means the save may go on: there was nothing to rescue, or the rescue worked. Only a whole
// temporary file that cannot be renamed gives false.
bool CPlayListFile::KeepTemporary(const std::u16string& path, const std::u16string& temporary) {
  if (ce::GetFileAttributes(path.c_str()) != ce::INVALID_FILE_ATTRIBUTES ||
      ce::GetFileAttributes(temporary.c_str()) == ce::INVALID_FILE_ATTRIBUTES) {
    return true;
  }
  std::string bytes;
  bool tooBig = false;
  CPlayListFile probe;
  // One cut short is a first save that never ended: there is nothing whole to keep.
  if (!ReadAll(temporary, bytes, tooBig) || tooBig || !probe.OpenBytes(bytes) || !probe.whole_) return true;
  ce::SetFileAttributes(temporary.c_str(), ce::FILE_ATTRIBUTE_ARCHIVE);
  return ce::MoveFile(temporary.c_str(), path.c_str()) != 0;
}

void CPlayListFile::OpenMemory() {
  Close();
  memory_ = true;
  writeFailed_ = false;
  version_ = kVersion;
  WriteString(kMagic);
  WriteInt32(kVersion);
}

// Call this before Close, which empties pending_ and ends memory mode. Outside that mode the
// result is empty.
std::vector<uint8_t> CPlayListFile::TakeWritten() {
  std::vector<uint8_t> bytes;
  if (memory_) bytes.swap(pending_);
  return bytes;
}

bool CPlayListFile::Open(const char16_t* folder, bool forReading) {
  Close();
  path_ = PathIn(folder, kFileName);
  tempPath_ = path_ + u".new";
  if (forReading) {
    const std::u16string source = SourceIn(folder);
    std::string bytes;
    bool tooBig = false;
    if (!ReadAll(source, bytes, tooBig)) return false;
    ce::SetFileAttributes(source.c_str(),
                          ce::FILE_ATTRIBUTE_HIDDEN | ce::FILE_ATTRIBUTE_SYSTEM | ce::FILE_ATTRIBUTE_ARCHIVE);
    if (tooBig) return false;
    const std::u16string keep = path_;
    bool ok = OpenBytes(bytes);
    path_ = keep;
    // A temporary file is taken only whole: one cut short is a first save that never ended,
    // and the lists are still the none the person had before it.
    if (ok && source != path_ && !whole_) {
      Close();
      ok = false;
    }
    return ok;
  }
  // The new file is written under the temporary name: the lists kept only there (a save
  // stopped between removing the old file and renaming the new one) take the file's own name
  // first, or this save would write over the only copy.
  if (!KeepTemporary(path_, tempPath_)) return false;
  // Reading may have left this file hidden and system, and CREATE_ALWAYS fails on such a file
  // unless the same attributes are given.
  ce::SetFileAttributes(tempPath_.c_str(), ce::FILE_ATTRIBUTE_ARCHIVE);
  const ce::HANDLE file = ce::CreateFile(tempPath_.c_str(), ce::GENERIC_WRITE, ce::FILE_SHARE_READ, nullptr,
                                         ce::CREATE_ALWAYS, 0, ce::HANDLE{});
  if (!file || file == ce::INVALID_HANDLE_VALUE) return false;
  file_ = file;
  reading_ = false;
  writeFailed_ = false;
  version_ = kVersion;
  if (!WriteString(kMagic) || !WriteInt32(kVersion)) {
    // Makes the Close below delete the temporary file instead of putting it in place of the old
    // one.
    writeFailed_ = true;
    Close();
    return false;
  }
  return true;
}

bool CPlayListFile::OpenBytes(std::string_view bytes) {
  Close();
  data_.assign(bytes.begin(), bytes.end());
  offset_ = 0;
  reading_ = true;
  std::u16string magic;
  int32_t version = 0;
  const size_t magicLength = std::char_traits<char16_t>::length(kMagic);
  // The length is checked before ReadString, which cuts text at a zero and so could accept a
  // longer field.
  const bool magicLengthOk = data_.size() >= 4 && LoadLe(data_.data(), 4) == magicLength;
  if (!magicLengthOk || !ReadString(magic) || magic != kMagic || !ReadInt32(version)) {
    whole_ = false;
    reading_ = false;
    data_.clear();
    return false;
  }
  // A damaged tree is read as the records that can still be read.
  const PlayListTree tree = ReadPlayListTree(data_, offset_, version, kMaxDepth);
  version_ = tree.version;
  whole_ = tree.whole;
  if (!whole_) {
    data_.resize(offset_);
    data_.insert(data_.end(), tree.rebuilt.begin(), tree.rebuilt.end());
  }
  return true;
}

bool CPlayListFile::Close() {
  const bool wasWriting = static_cast<bool>(file_);
  bool ok = true;
  if (file_) {
    Flush();
    ce::CloseHandle(file_);
    file_ = ce::HANDLE{};
  }
  pending_.clear();
  memory_ = false;
  if (wasWriting) {
    if (writeFailed_) {
      ce::DeleteFile(tempPath_.c_str());
      ok = false;
    } else {
      // The complete new file replaces the old one.
      ce::SetFileAttributes(path_.c_str(), ce::FILE_ATTRIBUTE_ARCHIVE);
      // MoveFile does not replace an existing file, so the old one goes first. In between only the
      // temporary file exists, the state that SourceIn and KeepTemporary recover from.
      ce::DeleteFile(path_.c_str());
      ok = ce::MoveFile(tempPath_.c_str(), path_.c_str()) != 0;
    }
    ce::SetFileAttributes(path_.c_str(),
                          ce::FILE_ATTRIBUTE_HIDDEN | ce::FILE_ATTRIBUTE_SYSTEM | ce::FILE_ATTRIBUTE_ARCHIVE);
  }
  reading_ = false;
  data_.clear();
  offset_ = 0;
  return ok;
}

bool CPlayListFile::ReadBytes(void* out, size_t n) {
  // While reading, offset_ does not pass the size, so the subtraction cannot wrap. A read that
  // asks for too much takes nothing and leaves offset_ in place.
  if (!reading_ || data_.size() - offset_ < n) {
    lastRead_ = 0;
    return false;
  }
  std::memcpy(out, data_.data() + offset_, n);
  offset_ += n;
  lastRead_ = static_cast<int32_t>(n);
  return true;
}

bool CPlayListFile::WriteBytes(const void* data, size_t n) {
  if ((!file_ && !memory_) || writeFailed_) return false;
  // The extra 256 bytes let small fields pass the chunk mark without a new allocation.
  if (pending_.capacity() < kWriteChunkBytes) pending_.reserve(kWriteChunkBytes + 256);
  const size_t at = pending_.size();
  pending_.resize(at + n);
  std::memcpy(pending_.data() + at, data, n);
  lastWritten_ = static_cast<int32_t>(n);
  // True means accepted, not on disk: a write error can show up at a later field or at Close.
  return memory_ || pending_.size() < kWriteChunkBytes || Flush();
}

bool CPlayListFile::Flush() {
  if (!file_ || writeFailed_) return false;
  if (pending_.empty()) return true;
  // A list goes out in chunks, not one system call per field.
  const auto size = static_cast<ce::DWORD>(pending_.size());
  ce::DWORD written = 0;
  const bool ok = ce::WriteFile(file_, pending_.data(), size, &written, nullptr) && written == size;
  pending_.clear();
  // The failure sticks: later writes are refused and Close deletes the temporary file. A partial
  // write counts as a failure too.
  if (!ok) writeFailed_ = true;
  return ok;
}

bool CPlayListFile::WriteInt32(int32_t v) {
  uint8_t b[4];
  StoreLe(b, static_cast<uint32_t>(v), 4);
  return WriteBytes(b, 4);
}

bool CPlayListFile::WriteInt16(int16_t v) {
  uint8_t b[2];
  StoreLe(b, static_cast<uint16_t>(v), 2);
  return WriteBytes(b, 2);
}

bool CPlayListFile::WriteByte(uint8_t v) { return WriteBytes(&v, 1); }

bool CPlayListFile::WriteInt64(int64_t v) {
  uint8_t b[8];
  StoreLe(b, static_cast<uint64_t>(v), 8);
  return WriteBytes(b, 8);
}

bool CPlayListFile::WriteDouble(double v) {
  uint64_t bits = 0;
  static_assert(sizeof bits == sizeof v);
  std::memcpy(&bits, &v, 8);
  uint8_t b[8];
  StoreLe(b, bits, 8);
  return WriteBytes(b, 8);
}

bool CPlayListFile::WriteString(const std::u16string& s) {
  // The count is in UTF-16 units, not bytes: "AB" is written as 02 00 00 00 41 00 42 00.
  if (!WriteInt32(static_cast<int32_t>(s.size()))) return false;
  if (s.empty()) return true;
  std::vector<uint8_t> bytes(s.size() * 2);
  for (size_t i = 0; i < s.size(); ++i) StoreLe(bytes.data() + 2 * i, s[i], 2);
  return WriteBytes(bytes.data(), bytes.size());
}

bool CPlayListFile::ReadInt32(int32_t& v) {
  uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  v = static_cast<int32_t>(LoadLe(b, 4));
  return true;
}

bool CPlayListFile::ReadInt16(int16_t& v) {
  uint8_t b[2];
  if (!ReadBytes(b, 2)) return false;
  v = static_cast<int16_t>(LoadLe(b, 2));
  return true;
}

bool CPlayListFile::ReadByte(uint8_t& v) { return ReadBytes(&v, 1); }

bool CPlayListFile::ReadInt64(int64_t& v) {
  uint8_t b[8];
  if (!ReadBytes(b, 8)) return false;
  v = static_cast<int64_t>(LoadLe(b, 8));
  return true;
}

bool CPlayListFile::ReadDouble(double& v) {
  uint8_t b[8];
  if (!ReadBytes(b, 8)) return false;
  const uint64_t bits = LoadLe(b, 8);
  std::memcpy(&v, &bits, 8);
  return true;
}

bool CPlayListFile::ReadString(std::u16string& s) {
  int32_t count = 0;
  if (!ReadInt32(count)) return false;
  // A zero or negative count succeeds without touching s, so a caller that reuses a string keeps
  // its old text.
  if (count < 1) return true;
  // Tested before the allocation, so a damaged count cannot ask for gigabytes.
  if (data_.size() - offset_ < static_cast<size_t>(count) * 2) return false;
  std::u16string text(static_cast<size_t>(count), u'\0');
  for (int32_t i = 0; i < count; ++i)
    text[static_cast<size_t>(i)] =
        static_cast<char16_t>(LoadLe(data_.data() + offset_ + 2 * static_cast<size_t>(i), 2));
  // Moves over the full count even when the text is cut at a zero, so the next field lines up:
  // five units holding A, B, zero, C, D give "AB" and move 10 bytes.
  offset_ += static_cast<size_t>(count) * 2;
  // The reader's buffer is zeroed one beyond: the text ends at its first zero.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  s = text;
  return true;
}

}  // namespace kinolet
