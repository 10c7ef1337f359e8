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
  // The damaged file's copy, made before the first save over it.
  static constexpr const char16_t* kBackupName = u"ksiPlayFolder.bak";
  static constexpr int32_t kVersion = 3;
  // Nesting of list records that a load follows.
  static constexpr int32_t kMaxDepth = 32;
  static constexpr size_t kMaxFileBytes = 64u << 20;

  CPlayListFile() = default;
  virtual ~CPlayListFile();
  CPlayListFile(const CPlayListFile&) = delete;
  CPlayListFile& operator=(const CPlayListFile&) = delete;

  // Reading: the file must exist and carry the magic. A damaged list tree (a count or length
  // past the file's end, nesting beyond kMaxDepth, bytes after the tree) is read as the records
  // that can still be read (IsWhole false); a save's temporary file only whole. Writing: a temporary file that Close
  // puts in place of the old one.
  bool Open(const char16_t* folder, bool forReading);
  // Reading from bytes already in memory (the fuzz target's entry).
  bool OpenBytes(std::string_view bytes);
  // Writing into memory: the bytes a save to a file would write, for TakeWritten.
  void OpenMemory();
  std::vector<uint8_t> TakeWritten();
  // Whether the file read holds its whole list tree (false: damaged, read up to the damage).
  bool IsWhole() const { return whole_; }
  // Whether the folder holds a play-list file (or a save's complete temporary one).
  static bool Exists(const char16_t* folder);
  // The file a read of the folder takes: the play-list file, or the temporary file of a save
  // that stopped before putting it in place.
  static std::u16string SourceIn(const char16_t* folder);
  // Copies the file a read takes to kBackupName beside it.
  static bool BackUp(const char16_t* folder);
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
  static std::u16string PathIn(const char16_t* folder, const char16_t* name);
  // The whole file at `path` (false when it cannot be opened; tooBig past kMaxFileBytes).
  static bool ReadAll(const std::u16string& path, std::string& bytes, bool& tooBig);
  // Gives a whole file found only under its temporary name the file's own name (false when
  // that rename fails).
  static bool KeepTemporary(const std::u16string& path, const std::u16string& temporary);
  static constexpr size_t kWriteChunkBytes = 64 * 1024;

  ce::HANDLE file_{};
  std::u16string path_;
  std::u16string tempPath_;
  int32_t version_ = kVersion;
  bool reading_ = false;
  bool whole_ = true;
  bool memory_ = false;
  std::vector<uint8_t> data_;
  size_t offset_ = 0;
  std::vector<uint8_t> pending_;  // written, not yet in the file
  bool writeFailed_ = false;
  int32_t lastRead_ = 0;
  int32_t lastWritten_ = 0;
};

}  // namespace kinolet
