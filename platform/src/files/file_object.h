// An open file of the device's file system.
#pragma once

#include <cstdint>
#include <string>

#include "ce/sim/io_object.h"
#include "platform/src/files/file_system.h"

namespace ce::sim {

class FileObject : public IoObject {
 public:
  // `path`: the device path it was opened by (for the list of the run's file operations).
  FileObject(FileSystem& fs, Fd fd, FileKey key, uint64_t token, DWORD access, std::u16string path)
      : fs_(fs), fd_(std::move(fd)), key_(key), token_(token), access_(access), path_(std::move(path)) {}

  BOOL Read(void* buffer, DWORD toRead, DWORD* read) override;
  BOOL Write(const void* data, DWORD toWrite, DWORD* written) override;
  DWORD Seek(LONG distance, LONG* distanceHigh, DWORD moveMethod) override;
  DWORD Size(DWORD* sizeHigh) override;
  BOOL SetEnd() override;
  BOOL Flush() override;
  void OnLastHandleClosed() override;
  // The file's status; false once the last handle is closed.
  bool Stat(struct stat* st) const;
  FileSystem& Files() const { return fs_; }

 private:
  FileSystem& fs_;
  Fd fd_;
  FileKey key_;
  uint64_t token_;
  DWORD access_;
  std::u16string path_;
};

}  // namespace ce::sim
