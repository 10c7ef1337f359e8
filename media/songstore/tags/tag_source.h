// Where a tag reader takes its bytes from: a file of the device or a memory block.
#pragma once

#include <cstdint>
#include <string_view>

#include "ce/types.h"

namespace songstore {

class TagSource {
 public:
  virtual ~TagSource() = default;
  virtual uint64_t Size() const = 0;
  // Bytes copied from offset (fewer at the end, 0 past it or on a read error).
  virtual uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) = 0;
};

// A device file opened for reading with read sharing; existing files only.
class FileTagSource : public TagSource {
 public:
  explicit FileTagSource(const char16_t* path);
  ~FileTagSource() override;
  FileTagSource(const FileTagSource&) = delete;
  FileTagSource& operator=(const FileTagSource&) = delete;

  bool IsOpen() const;
  uint64_t Size() const override;
  uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override;

 private:
  ce::HANDLE file_;
  uint64_t size_ = 0;
};

class MemoryTagSource : public TagSource {
 public:
  explicit MemoryTagSource(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  uint32_t ReadAt(uint64_t offset, void* buffer, uint32_t count) override;

 private:
  std::string_view bytes_;
};

}  // namespace songstore
