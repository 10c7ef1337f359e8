// CPlayListFile: "ksiPlayFolder.lst", the stored user play lists: a magic string, a version
// and the list tree as little-endian fields (strings: int32 count + UTF-16LE).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ce/types.h"

namespace kinolet {

class CPlayListFile {
 public:
  static constexpr const char16_t* kMagic = u"KSIPLAYLISTFILE_HARBOURS_TIMBERS_LOWELL_914";
  static constexpr const char16_t* kFileName = u"ksiPlayFolder.lst";
  static constexpr int32_t kVersion = 3;
  // Nesting of list records that a load follows.
  static constexpr int32_t kMaxDepth = 32;
  static constexpr size_t kMaxFileBytes = 64u << 20;

  CPlayListFile() = default;
  virtual ~CPlayListFile();
  CPlayListFile(const CPlayListFile&) = delete;
  CPlayListFile& operator=(const CPlayListFile&) = delete;

  // Reading: the file must exist, carry the magic and a well-formed list tree (counts and
  // lengths inside the file, nesting below kMaxDepth). Writing: a temporary file that Close
  // puts in place of the old one.
  bool Open(const char16_t* folder, bool forReading);
  // Reading from bytes already in memory (the fuzz target's entry).
  bool OpenBytes(std::string_view bytes);
  // Closes; a written file replaces the old one; the file is hidden as a system file.
  bool Close();
  // A write that went wrong: Close keeps the old file.
  void Discard() { writeFailed_ = true; }
  int32_t GetVersion() const { return version_; }
  const std::u16string& Path() const { return path_; }

  bool WriteInt32(int32_t v);
  bool WriteInt16(int16_t v);
  bool WriteByte(uint8_t v);
  bool WriteInt64(int64_t v);
  bool WriteDouble(double v);
  bool WriteString(const std::u16string& s);
  bool ReadInt32(int32_t& v);
  bool ReadInt16(int16_t& v);
  bool ReadByte(uint8_t& v);
  bool ReadInt64(int64_t& v);
  bool ReadDouble(double& v);
  // A count below 1 succeeds without touching the string.
  bool ReadString(std::u16string& s);

  // Fewest bytes an item record and a list record take in a file of this version.
  static size_t MinItemBytes(int32_t version);
  static size_t MinListBytes(int32_t version);
  // Bytes not yet read.
  size_t Remaining() const { return reading_ ? data_.size() - offset_ : 0; }

 private:
  bool ReadBytes(void* out, size_t n);
  bool WriteBytes(const void* data, size_t n);
  // Writes what WriteBytes gathered; false (and the write failed) when the file took less.
  bool Flush();
  bool Validate() const;
  static constexpr size_t kWriteChunkBytes = 64 * 1024;

  ce::HANDLE file_{};
  std::u16string path_;
  std::u16string tempPath_;
  int32_t version_ = kVersion;
  bool reading_ = false;
  std::vector<uint8_t> data_;
  size_t offset_ = 0;
  std::vector<uint8_t> pending_;  // written, not yet in the file
  bool writeFailed_ = false;
  int32_t lastRead_ = 0;
  int32_t lastWritten_ = 0;
};

}  // namespace kinolet
